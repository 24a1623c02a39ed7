/*
 * Helpers for the end-to-end tests: they start and stop the program as a child process, find its
 * windows, read its debug log, send synthetic keyboard and mouse input through SendInput, and read
 * the clipboard's DIB and the config file. The log helpers reread the whole log file on every
 * call, so the waits poll by rereading it. WaitUntil sleeps between checks, while WaitUntilPumping
 * dispatches this thread's messages, which a test needs while its own thread owns windows. Most
 * waits return nullptr or false on timeout rather than failing the test, leaving the assertion to
 * the caller.
 */
#include "e2e/driver.h"

#include <algorithm>

#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/app_config.h"
#include "app/module_path.h"
#include "overlay/overlay_window.h"
#include "test_support/input_support.h"
#include "test_support/message_pump.h"
#include "test_support/process_support.h"
#include "test_support/test_files.h"

namespace tesselora::e2e {
namespace {

std::filesystem::path ConfigFilePath() { return AppDataFolder() / L"config.json"; }

}  // namespace

// This thread's messages are not dispatched while it waits; WaitUntilPumping does that.
bool WaitUntil(const std::function<bool()>& condition, Duration timeout, Duration interval) {
    return testing_support::PollUntil(condition, timeout, [interval] { std::this_thread::sleep_for(interval); });
}

std::wstring AppDirectory() { return core::GetExecutableDirectory(); }

std::filesystem::path LogFilePath() { return std::filesystem::path(AppDirectory()) / L"tesselora_debug.log"; }

std::filesystem::path AppDataFolder() { return GetAppDataFolder(); }

// Deletes the log and the whole app data folder; missing ones are fine, since errors are ignored.
void ResetAppState() {
    std::error_code ignored;
    std::filesystem::remove(LogFilePath(), ignored);
    std::filesystem::remove_all(AppDataFolder(), ignored);
}

std::vector<std::string> ReadLogMessages(size_t first) { return ReadLogMessagesAt(LogFilePath(), first); }

// `first` counts raw lines of the file to skip; an unreadable or missing file gives an empty list.
std::vector<std::string> ReadLogMessagesAt(const std::filesystem::path& log, size_t first) {
    std::vector<std::string> messages;
    std::ifstream stream(log, std::ios::binary);
    std::string line;
    for (size_t index = 0; std::getline(stream, line); ++index) {
        if (index < first) {
            continue;
        }
        // The file is read in binary, so CRLF endings leave a '\r' to drop; then a line starting
        // with '[' that has at least 15 characters loses the 15-character "[hh:mm:ss.mmm] "
        // prefix, space included, and any other line is kept whole.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // "[hh:mm:ss.mmm] message"
        messages.push_back(line.size() >= 15 && line[0] == '[' ? line.substr(15) : line);
    }
    return messages;
}

// Whole-message equality, unlike LogLinesContaining, which matches substrings.
bool LogContains(const std::string& message) {
    for (const auto& line : ReadLogMessages()) {
        if (line == message) {
            return true;
        }
    }
    return false;
}

// Counts lines, so a message logged 1500 times counts 1500.
size_t LogLinesContaining(const std::string& text) {
    const std::vector<std::string> lines = ReadLogMessages();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

bool WaitForLogLine(const std::string& message, Duration timeout) {
    return WaitUntil([&] { return LogContains(message); }, timeout);
}

// Waits for the startup line and then up to 5 s for the hidden window; a log still holding an
// earlier run's startup line answers the first wait at once.
HWND WaitForStartup(Duration timeout) {
    return WaitForLogLine(kStartupCompleteLine, timeout) ? WaitForHiddenWindow(5s) : nullptr;
}

// Matches `expected` greedily as a subsequence of `lines` and returns the first entry not found in
// order, or an empty string when all were. For lines {a, x, b} and expected {a, b, c} it returns
// "c"; for lines {b, a} and expected {a, b} it returns "b", since no b follows the a.
std::string FirstMissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const auto& line : lines) {
        if (next < expected.size() && line == expected[next]) {
            ++next;
        }
    }
    return next < expected.size() ? expected[next] : std::string();
}

AppProcess::AppProcess(const std::wstring& arguments, const std::wstring& executable) {
    // Without an explicit executable, the program beside the test executable is started, with its
    // own folder as the working directory and its path quoted for spaces.
    const std::wstring exe = executable.empty() ? AppDirectory() + TESSELORA_EXE_NAME : executable;
    const std::wstring folder = std::filesystem::path(exe).parent_path().wstring();
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    m_process = testing_support::StartProcess(exe.c_str(), commandLine, 0, folder.c_str());
}

// Asks the program to close and gives it 5 s before terminating it, so a failed test leaves no
// instance for the next one.
AppProcess::~AppProcess() {
    if (m_process) {
        if (!HasExited()) {
            RequestClose();
            if (!WaitForExit(5s)) {
                Kill();
            }
        }
    }
}

bool AppProcess::WaitForExit(Duration timeout, DWORD* exitCode) {
    // The timeout's count is passed to WaitForSingleObject as milliseconds; `exitCode` is written
    // only when the process has ended.
    if (!m_process || WaitForSingleObject(m_process.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return false;
    }
    if (exitCode) {
        GetExitCodeProcess(m_process.get(), exitCode);
    }
    return true;
}

// A process that never started counts as exited.
bool AppProcess::HasExited() const {
    return !m_process || WaitForSingleObject(m_process.get(), 0) == WAIT_OBJECT_0;
}

// Finds the hidden window by class and title, whatever its process, so with several instances the
// message can reach any one of them.
bool AppProcess::RequestClose() {
    HWND hidden = FindHiddenWindow();
    return hidden && PostMessageW(hidden, WM_CLOSE, 0, 0);
}

void AppProcess::Kill() {
    if (m_process) {
        // Exit code 99 marks a forced end; waits up to 5 s so the process is gone before the
        // handle is used again.
        TerminateProcess(m_process.get(), 99);
        WaitForSingleObject(m_process.get(), 5000);
    }
}

HWND FindHiddenWindow() { return FindWindowW(kHiddenWindowClass, kHiddenWindowTitle); }

// Counts every top-level window of the process, or only the visible ones when `visibleOnly` is
// set.
int TopLevelWindowsOf(DWORD processId, bool visibleOnly) {
    struct Search {
        DWORD processId;
        bool visibleOnly;
        int count;
    } search{processId, visibleOnly, 0};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->processId && (!s->visibleOnly || IsWindowVisible(window))) {
                ++s->count;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

HWND WaitForHiddenWindow(Duration timeout) { return WaitForWindowOfClass(kHiddenWindowClass, timeout); }

// Walks all top-level windows of the class and returns the first visible one, not simply the first
// one found.
HWND FindVisibleWindowOfClass(const wchar_t* className) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, className, nullptr)) != nullptr) {
        if (IsWindowVisible(window)) {
            return window;
        }
    }
    return nullptr;
}

// Uses testing_support::ShowsOnScreen rather than IsWindowVisible to decide whether an overlay
// counts as shown.
HWND FindShownOverlay() {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, overlay::kOverlayWindowClass, nullptr)) != nullptr) {
        if (testing_support::ShowsOnScreen(window)) {
            return window;
        }
    }
    return nullptr;
}

HWND WaitForShownOverlay(Duration timeout) {
    HWND overlay = nullptr;
    WaitUntilPumping([&] { return (overlay = FindShownOverlay()) != nullptr; }, timeout);
    // Shown, it takes the foreground a moment later: keys sent before then go to the window the
    // user was in, as they would on Windows.
    if (overlay) {
        // The result of this wait is ignored: an overlay that never takes the foreground within 2
        // s is still returned.
        WaitUntilPumping([&] { return GetForegroundWindow() == overlay; }, 2s);
    }
    return overlay;
}

// Returns true when no overlay is shown, so a call after the overlay has closed by itself does not
// fail.
bool CloseShownOverlay(Duration timeout) {
    HWND overlay = FindShownOverlay();
    if (!overlay) {
        return true;
    }
    // Escape is posted to the overlay directly instead of being typed, so it does not depend on
    // which window has the focus.
    PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0);
    if (!WaitUntilPumping([&] { return !testing_support::ShowsOnScreen(overlay); }, timeout)) {
        return false;
    }
    // Hiding a full-screen window can hold the program's thread for a while under Wine (it waits
    // for a window manager that Xvfb does not have); input sent meanwhile could be lost, so wait
    // until the program answers messages again.
    DWORD_PTR ignored = 0;
    // The timeout's count is used again as milliseconds, so the total wait can reach twice the
    // timeout.
    return SendMessageTimeoutW(overlay, WM_NULL, 0, 0, SMTO_BLOCK, static_cast<UINT>(timeout.count()), &ignored) != 0;
}

// Matches any window of the class, visible or hidden.
HWND WaitForWindowOfClass(const wchar_t* className, Duration timeout) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindowW(className, nullptr)) != nullptr; }, timeout);
    return found;
}

HWND WaitForVisibleWindowOfClass(const wchar_t* className, Duration timeout) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindVisibleWindowOfClass(className)) != nullptr; }, timeout);
    return found;
}

// Presses the modifiers in order, taps the key, then releases the modifiers in reverse, all in one
// SendInput: Control+Shift+K becomes Ctrl down, Shift down, K down, K up, Shift up, Ctrl up.
void SendKeyPress(WORD virtualKey, std::initializer_list<WORD> modifiers) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD m : modifiers) key(m, false);
    key(virtualKey, false);
    key(virtualKey, true);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) key(*it, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Gives 0 x 0 when the clipboard cannot be opened or holds no DIB; a negative, top-down height is
// returned as positive.
SIZE ClipboardDibSize() {
    SIZE size{};
    if (!OpenClipboard(nullptr)) {
        return size;
    }
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        if (const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data))) {
            size.cx = header->biWidth;
            size.cy = header->biHeight < 0 ? -header->biHeight : header->biHeight;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return size;
}

void ClearClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

bool WaitForClipboardImage(Duration timeout) {
    return WaitUntilPumping([] { return ClipboardDibSize().cx != 0; }, timeout);
}

// Only 24- and 32-bit DIBs that are uncompressed or use bit fields are read; any other DIB, or one
// too short for its rows, gives no pixels and a 0 x 0 size.
std::vector<uint32_t> ClipboardDibPixels(SIZE* size) {
    std::vector<uint32_t> pixels;
    *size = SIZE{};
    if (!OpenClipboard(nullptr)) {
        return pixels;
    }
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
        const size_t available = GlobalSize(data);
        if (header && (header->biBitCount == 24 || header->biBitCount == 32) &&
            (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS)) {
            const int width = header->biWidth;
            const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
            const bool bottomUp = header->biHeight > 0;
            // With BI_BITFIELDS, a plain 40-byte header is followed by three DWORD colour masks
            // before the pixels; larger headers hold the masks themselves.
            const size_t masks = header->biCompression == BI_BITFIELDS && header->biSize == sizeof(BITMAPINFOHEADER)
                                     ? 3 * sizeof(DWORD)
                                     : 0;
            // Rows are padded to 4 bytes: a width of 1001 at 24 bits gives (24024 + 31) / 32 * 4 =
            // 3004 bytes instead of 3003.
            const size_t stride = ((static_cast<size_t>(width) * header->biBitCount + 31) / 32) * 4;
            const size_t offset = header->biSize + masks + header->biClrUsed * sizeof(RGBQUAD);
            // The pixel data must lie within the block's GlobalSize, so a truncated DIB is never
            // read past its end.
            if (width > 0 && height > 0 && offset + stride * height <= available) {
                const auto* bits = reinterpret_cast<const uint8_t*>(header) + offset;
                const size_t bytesPerPixel = header->biBitCount / 8;
                pixels.resize(static_cast<size_t>(width) * height);
                for (int y = 0; y < height; ++y) {
                    // Bottom-up DIBs store the last row first; flipping here makes every result
                    // top-down.
                    const uint8_t* row = bits + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
                    for (int x = 0; x < width; ++x) {
                        const uint8_t* p = row + bytesPerPixel * x;
                        // The bytes are stored blue, green, red; each pixel becomes 0x00RRGGBB.
                        pixels[static_cast<size_t>(y) * width + x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
                    }
                }
                *size = SIZE{width, height};
            }
        }
        if (header) {
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return pixels;
}

using testing_support::AbsoluteMoveInput;
using testing_support::LeftButtonInput;

void MoveMouseTo(POINT point) {
    INPUT input = AbsoluteMoveInput(point);
    SendInput(1, &input, sizeof(INPUT));
}

// Tries the move up to three times, waiting up to 1 s each for the cursor to reach the point; it
// returns without a sign when all attempts fail.
void MovePointerAndSettle(POINT point) {
    const auto there = [&] {
        POINT now{};
        return GetCursorPos(&now) && now.x == point.x && now.y == point.y;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        MoveMouseTo(point);
        // The answer comes once the program has read what the display told it until then.
        if (HWND under = WindowFromPoint(point)) {
            DWORD_PTR ignored = 0;
            // Sending WM_NULL with a timeout returns once the window's thread has taken the input
            // queued before it.
            SendMessageTimeoutW(under, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
        }
        if (WaitUntilPumping(there, 1s)) {
            return;
        }
    }
}

void SendLeftButton(bool down) {
    INPUT input = LeftButtonInput(down);
    SendInput(1, &input, sizeof(INPUT));
}

// The press, the moves and the release go out in one SendInput with no pumping between them. From
// (0, 0) to (100, 50) in 4 steps the moves are (25, 12), (50, 25), (75, 37) and (100, 50), by
// integer division.
void DragMouseAtOnce(POINT from, POINT to, int steps) {
    MovePointerAndSettle(from);
    PumpMessagesFor(50ms);
    std::vector<INPUT> inputs{LeftButtonInput(true)};
    for (int i = 1; i <= steps; ++i) {
        inputs.push_back(
            AbsoluteMoveInput(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}));
    }
    inputs.push_back(LeftButtonInput(false));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void DragMouse(POINT from, POINT to, int steps) {
    MovePointerAndSettle(from);
    PumpMessagesFor(50ms);
    SendLeftButton(true);
    PumpMessagesFor(50ms);
    // Stops before the last step, since MovePointerAndSettle places the end point below.
    for (int i = 1; i < steps; ++i) {
        MoveMouseTo(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        PumpMessagesFor(20ms);
    }
    // The release is read where the pointer is then: under Wine a move still on its way from the
    // display can put it back at an earlier step (a 400 x 300 drag once ended as 50 x 37).
    MovePointerAndSettle(to);
    PumpMessagesFor(50ms);
    SendLeftButton(false);
}

// A zero `held` presses and releases the button back to back.
void ClickAt(POINT point, Duration settle, Duration held) {
    MovePointerAndSettle(point);
    PumpMessagesFor(settle);
    SendLeftButton(true);
    if (held > Duration::zero()) {
        PumpMessagesFor(held);
    }
    SendLeftButton(false);
}

void SendWheel(int delta) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // A negative delta scrolls toward the user; 120, WHEEL_DELTA, is one notch.
    input.mi.mouseData = static_cast<DWORD>(delta);
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    SendInput(1, &input, sizeof(INPUT));
}

void PumpMessagesFor(Duration duration) { testing_support::PumpMessagesFor(duration); }

bool WaitUntilPumping(const std::function<bool()>& condition, Duration timeout) {
    return testing_support::PumpMessagesUntil(condition, timeout);
}

void WriteConfig(const std::string& json) {
    std::error_code ignored;
    // The folder is created first because ResetAppState removes it entirely.
    std::filesystem::create_directories(AppDataFolder(), ignored);
    testing_support::WriteBytes(ConfigFilePath(), json);
}

std::string ReadConfigText() { return testing_support::ReadBytes(ConfigFilePath()); }

void StartAndClose(const std::wstring& arguments) {
    // The log of an earlier start would answer the wait below at once.
    std::error_code ignored;
    std::filesystem::remove(LogFilePath(), ignored);
    AppProcess app(arguments);
    ASSERT_TRUE(app.Started());
    // These assertions leave only this function on failure, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their test as well.
    ASSERT_NE(WaitForStartup(), nullptr);
    ASSERT_TRUE(app.RequestClose());
    DWORD exitCode = 1;
    ASSERT_TRUE(app.WaitForExit(10s, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

}  // namespace tesselora::e2e
