#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "test_support/test_window.h"

// The end-to-end driver: starts tesselora.exe, finds its windows, posts messages, sends real
// input, reads the clipboard and waits for log lines, always with time-outs.
namespace tesselora::e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition, Duration timeout, Duration interval = 25ms);

// The log line that ends a first start: from here on the program takes requests.
inline constexpr char kStartupCompleteLine[] = "App initialized successfully, entering message loop...";

// The folder holding tesselora.exe (and this driver), with its trailing separator.
std::wstring AppDirectory();
std::filesystem::path LogFilePath();
std::filesystem::path AppDataFolder();  // <roaming AppData>\Tesselora

// Removes the debug log and the application-data folder, so a start is a first start.
void ResetAppState();

// The debug log's messages (time stamps removed), in file order, from line `first` on. The log
// is never deleted while the program runs (it may hold the file for a moment): tests note
// the line count and read on from there.
std::vector<std::string> ReadLogMessages(size_t first = 0);
// The same for the log of a copy of the program elsewhere (it writes its log beside itself).
std::vector<std::string> ReadLogMessagesAt(const std::filesystem::path& log, size_t first = 0);
bool LogContains(const std::string& message);
// The number of the log's messages that contain `text` anywhere.
size_t LogLinesContaining(const std::string& text);
bool WaitForLogLine(const std::string& message, Duration timeout);
// Waits for kStartupCompleteLine, then (for at most 5 s more) for the hidden window; the hidden
// window, or null when either did not come.
HWND WaitForStartup(Duration timeout = 20s);

// Asserts nothing; finds `expected` as a subsequence of `lines` and returns the first missing one
// (empty when all were found in order).
std::string FirstMissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected);

// One started tesselora.exe (or a copy of it at `executable`, started in its own folder); ended
// (closed, then killed) when the object goes.
class AppProcess {
public:
    explicit AppProcess(const std::wstring& arguments, const std::wstring& executable = {});
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool Started() const { return static_cast<bool>(m_process); }
    // Waits for the process to end; its exit code, or nothing on time-out.
    bool WaitForExit(Duration timeout, DWORD* exitCode = nullptr);
    bool HasExited() const;
    HANDLE Handle() const { return m_process.get(); }
    // Asks the program to end the way the system does: its hidden window is closed.
    bool RequestClose();
    void Kill();

private:
    core::UniqueHandle m_process;
};

HWND FindHiddenWindow();
// The number of top-level windows of a process (only the visible ones when `visibleOnly`).
int TopLevelWindowsOf(DWORD processId, bool visibleOnly);
HWND WaitForHiddenWindow(Duration timeout);
HWND WaitForWindowOfClass(const wchar_t* className, Duration timeout);
// Windows the program keeps hidden between showings (the overlay) count only while shown.
HWND FindVisibleWindowOfClass(const wchar_t* className);
HWND WaitForVisibleWindowOfClass(const wchar_t* className, Duration timeout);

// The overlay while it is shown (its window is kept, hidden, between showings), or null.
HWND FindShownOverlay();
// Waits (dispatching this thread's messages) for the overlay to be shown and to take the
// foreground, so that keys reach it; null when it was not shown.
HWND WaitForShownOverlay(Duration timeout = 10s);
// Posts Escape to a shown overlay and waits until it is hidden; true when none is shown after.
bool CloseShownOverlay(Duration timeout = 10s);

// Real input through SendInput.
void SendKeyPress(WORD virtualKey, std::initializer_list<WORD> modifiers = {});

// The size of the CF_DIB image on the clipboard, or {0, 0} when there is none.
SIZE ClipboardDibSize();
void ClearClipboard();
// Waits, dispatching this thread's messages, until the clipboard holds an image.
bool WaitForClipboardImage(Duration timeout);

// The CF_DIB image on the clipboard as top-down 0x00RRGGBB pixels (24- and 32-bit images);
// empty when there is none. `size` receives its width and height.
std::vector<uint32_t> ClipboardDibPixels(SIZE* size);

// Real pointer input through SendInput: an absolute move to a virtual-screen point, and the left
// button (each press or release in an INPUT record of its own).
void MoveMouseTo(POINT point);
// Moves to `point` and waits until the program whose window lies there has taken the move and
// the pointer stands there. Wine turns each move of the display's pointer into input of the
// program under it whenever that program gets to it: a busy program can report an earlier
// position after a later move and put the pointer back there, and a press sent then lands there.
void MovePointerAndSettle(POINT point);
void SendLeftButton(bool down);
// Press at `from`, move there in `steps` even steps, release at `to`.
void DragMouse(POINT from, POINT to, int steps = 8);
// The same drag sent as one batch of input, as a fast hand or a script makes it: by the time the
// target handles the press, the pointer is already at `to`.
void DragMouseAtOnce(POINT from, POINT to, int steps = 8);
// Moves to `point`, lets this thread's windows take the move for `settle`, then presses and
// releases the left button there (`held` apart).
void ClickAt(POINT point, Duration settle, Duration held = Duration::zero());

// One real wheel movement of `delta` (negative: towards the user) at the pointer.
void SendWheel(int delta);

// WaitUntil for tests that own windows: this thread's messages are dispatched while waiting,
// so its windows keep painting.
bool WaitUntilPumping(const std::function<bool()>& condition, Duration timeout);
// Dispatches this thread's messages for `duration`.
void PumpMessagesFor(Duration duration);

// Writes config.json in the application-data folder from a JSON object's text.
void WriteConfig(const std::string& json);
// config.json's text as the program left it (empty when there is none).
std::string ReadConfigText();

// Fixture of tests that start the program: no other instance may be running (it would answer
// instead), and the log and application data are gone, so every start is a first start.
class FreshStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FindHiddenWindow(), nullptr) << "another Tesselora instance is running";
        ResetAppState();
    }
};

// A fresh start whose captures go to the clipboard alone (no editor), which starts out empty.
class ClipboardCaptureTest : public FreshStartTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        WriteConfig(R"({"showEditorAfterCapture": false})");
        ClearClipboard();
    }
};

// Starts the program with `arguments`, waits until start-up is over, closes it and expects exit
// code 0. Call through ASSERT_NO_FATAL_FAILURE.
void StartAndClose(const std::wstring& arguments);

}  // namespace tesselora::e2e
