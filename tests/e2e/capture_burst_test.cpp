// One capture at a time: requests that pile up (a held key, a script, a burst of wake-ups) never
// run inside each other, never photograph the overlay, and never bring it back after Escape;
// tray clicks never stack menus; a start after a crashed instance still starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "e2e/driver.h"
#include "test_support/image_support.h"
#include "test_support/registry_value.h"
#include "test_support/test_window.h"

namespace tesselora::e2e {
namespace {

using namespace testing_support;

constexpr wchar_t kMenuClass[] = L"#32768";
constexpr WPARAM kRegion = static_cast<WPARAM>(AppCaptureMode::Region);
constexpr WPARAM kFullScreen = static_cast<WPARAM>(AppCaptureMode::FullScreen);

// The visible top-level windows of `className` that belong to `process`.
int VisibleWindowsOf(DWORD process, const wchar_t* className) {
    struct Search {
        DWORD process;
        const wchar_t* className;
        int count = 0;
    } search{process, className};
    EnumWindows(
        [](HWND hwnd, LPARAM data) {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (owner == s.process && IsWindowVisible(hwnd) && wcscmp(name, s.className) == 0) {
                ++s.count;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// How long the hidden window takes to answer a message, or nothing when it did not within 10 s.
std::optional<double> AnswerMilliseconds(HWND hidden) {
    const auto start = std::chrono::steady_clock::now();
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(hidden, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored)) {
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class CaptureBurstTest : public ClipboardCaptureTest {
protected:
    HWND Start() {
        m_app.emplace(L"--silent");
        HWND hidden = m_app->Started() ? WaitForStartup(20s) : nullptr;
        MoveMouseTo(POINT{1800, 1000});
        return hidden;
    }
    DWORD ProcessId() const { return GetProcessId(m_app->Handle()); }

    std::optional<AppProcess> m_app;
};

// Thousands of requests at once (a stuck key, a script): the program keeps answering, shows one
// overlay, and once the user closes it nothing comes back.
TEST_F(CaptureBurstTest, ABurstOfRequestsShowsOneOverlayAndEscapeEndsIt) {
    HWND hidden = Start();
    ASSERT_NE(hidden, nullptr);
    // Spread over about two seconds, so that requests come while the first is taken, after it,
    // and while the overlay of a later one is open.
    PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreen, 0);
    std::this_thread::sleep_for(30ms);
    for (int i = 0; i < 1500; ++i) {
        PostMessageW(hidden, App::kCaptureRequestMsg, i % 3 == 0 ? kFullScreen : kRegion, 0);
        if (i % 50 == 49) {
            std::this_thread::sleep_for(60ms);
        }
    }
    ASSERT_NE(WaitForShownOverlay(20s), nullptr);
    double slowest = 0.0;
    for (int i = 0; i < 20; ++i) {
        const std::optional<double> answer = AnswerMilliseconds(hidden);
        ASSERT_TRUE(answer) << "the program stopped answering during the burst";
        slowest = std::max(slowest, *answer);
        EXPECT_LE(VisibleWindowsOf(ProcessId(), L"TesseloraOverlayWindow"), 1);
        std::this_thread::sleep_for(50ms);
    }
    std::printf("slowest answer of the hidden window during the burst: %.1f ms\n", slowest);
    ASSERT_TRUE(WaitUntil([] { return LogLinesContaining("Capture request (") >= 1501; }, 60s))
        << "not every request was answered";
    EXPECT_GE(LogLinesContaining("ignored: the selection overlay is open"), 100u);
    EXPECT_LE(LogLinesContaining(") taken"), 3u) << "piled-up requests ran one after another";

    ASSERT_TRUE(CloseShownOverlay(10s));
    PumpMessagesFor(3s);
    EXPECT_EQ(FindShownOverlay(), nullptr) << "the overlay came back after Escape";
    EXPECT_FALSE(m_app->HasExited());
    EXPECT_TRUE(AnswerMilliseconds(hidden));
}

// A dozen requests 30 ms apart over a bright window: every image delivered is the screen itself,
// never the dimmed overlay of another request.
TEST_F(CaptureBurstTest, ABurstNeverDeliversTheOverlay) {
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    TestWindow bright(TestWindowOptions{.className = L"TesseloraE2EBurstPattern",
                                        .rect = RECT{0, 0, width, height},
                                        .exStyle = WS_EX_TOOLWINDOW,
                                        .paint = PaintingPixels(TestPattern)});
    PumpMessagesFor(300ms);
    HWND hidden = Start();
    ASSERT_NE(hidden, nullptr);
    PumpMessagesFor(1s);
    const std::vector<uint32_t> screen = ScreenPixels(RECT{0, 0, width, height});  // the truth
    const std::vector<WPARAM> modes = {kFullScreen, kRegion, kRegion, kRegion, kRegion, kFullScreen,
                                       kRegion,     kRegion, kRegion, kRegion, kRegion, kRegion};
    for (WPARAM mode : modes) {
        PostMessageW(hidden, App::kCaptureRequestMsg, mode, 0);
        PumpMessagesFor(30ms);
    }
    ASSERT_TRUE(WaitForClipboardImage(20s));
    // Any later full-screen request that ran would have replaced it by now.
    PumpMessagesFor(3s);
    SIZE size{};
    const std::vector<uint32_t> delivered = ClipboardDibPixels(&size);
    ASSERT_EQ(size.cx, width);
    ASSERT_EQ(size.cy, height);
    size_t differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            differing += (delivered[i] & 0xFFFFFFu) != (screen[i] & 0xFFFFFFu);
        }
    }
    EXPECT_EQ(differing, 0u) << "the delivered image is not the screen (the overlay, dimmed?)";
    EXPECT_LE(VisibleWindowsOf(ProcessId(), L"TesseloraOverlayWindow"), 1);
    CloseShownOverlay(10s);
    PumpMessagesFor(3s);
    EXPECT_EQ(FindShownOverlay(), nullptr);
    EXPECT_FALSE(m_app->HasExited());
}

// Twenty tray clicks open one menu, not twenty nested ones; a capture asked for while the menu is
// open closes it first and then shows the overlay.
TEST_F(CaptureBurstTest, TrayClicksOpenOneMenuAndACaptureClosesIt) {
    HWND hidden = Start();
    ASSERT_NE(hidden, nullptr);
    for (int i = 0; i < 20; ++i) {
        PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_RBUTTONUP);
    }
    ASSERT_NE(WaitForWindowOfClass(kMenuClass, 10s), nullptr);
    PumpMessagesFor(1s);
    EXPECT_EQ(VisibleWindowsOf(ProcessId(), kMenuClass), 1);
    EXPECT_GE(LogLinesContaining("Tray menu not opened"), 1u);

    PostMessageW(hidden, App::kCaptureRequestMsg, kRegion, 0);
    ASSERT_NE(WaitForShownOverlay(15s), nullptr);
    EXPECT_EQ(VisibleWindowsOf(ProcessId(), kMenuClass), 0) << "the overlay opened under the tray menu";
    EXPECT_GE(LogLinesContaining("held: it is taken once the open menu has closed"), 1u);
    EXPECT_TRUE(CloseShownOverlay(10s));
}

// A capture asked for while the user drags the editor by its empty canvas waits for the release:
// run inside the drag's loop it would open the overlay beside a window still moving with the
// pointer.
TEST_F(CaptureBurstTest, ACaptureDuringAWindowDragWaitsForTheRelease) {
    WriteConfig(R"({"showEditorAfterCapture": true})");
    HWND hidden = Start();
    ASSERT_NE(hidden, nullptr);
    PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreen, 0);
    HWND editor = WaitForVisibleWindowOfClass(L"TesseloraEditorWindow", 20s);
    ASSERT_NE(editor, nullptr);
    PumpMessagesFor(500ms);
    RECT client{};
    GetClientRect(editor, &client);
    POINT canvas{8, client.bottom / 2};  // left of the fitted image
    ClientToScreen(editor, &canvas);
    MoveMouseTo(canvas);
    PumpMessagesFor(200ms);
    SendLeftButton(true);
    PumpMessagesFor(500ms);
    MoveMouseTo(POINT{canvas.x + 20, canvas.y + 10});
    PumpMessagesFor(300ms);

    PostMessageW(hidden, App::kCaptureRequestMsg, kRegion, 0);
    ASSERT_TRUE(WaitUntil([] { return LogLinesContaining("Capture request (region)") >= 1; }, 10s));
    PumpMessagesFor(1s);
    EXPECT_EQ(FindShownOverlay(), nullptr) << "the capture ran inside the drag";
    EXPECT_EQ(LogLinesContaining("held: it is taken once the window drag ends"), 1u);

    SendLeftButton(false);
    EXPECT_NE(WaitForShownOverlay(15s), nullptr) << "the held capture never ran";
    EXPECT_TRUE(CloseShownOverlay(10s));
}

// Windows' own loops for the program's windows, with the windows unmanaged as the run script has
// them (Wine draws their title bars and runs the move loop and the system menu itself). A capture
// asked for inside one runs once it has ended, and a tray click opens no second menu.
class SystemLoopTest : public CaptureBurstTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CaptureBurstTest::SetUp());
        ASSERT_TRUE(m_unmanaged.SetString(L"N"));
    }

    // Starts the program and opens its settings window (it has a title bar and a system menu).
    HWND StartWithSettings() {
        m_hidden = Start();
        if (!m_hidden) return nullptr;
        PostMessageW(m_hidden, App::kShowSettingsMsg, 0, 0);
        HWND settings = WaitForVisibleWindowOfClass(L"TesseloraSettingsWindow", 10s);
        PumpMessagesFor(800ms);
        return settings;
    }

    // A point of the window's title bar, which Wine draws above the client area.
    static POINT TitleBarPoint(HWND window) {
        RECT frame{};
        GetWindowRect(window, &frame);
        POINT client{0, 0};
        ClientToScreen(window, &client);
        return POINT{frame.left + (frame.right - frame.left) / 3, (frame.top + client.y) / 2};
    }

    testing_support::ScopedRegistryValue m_unmanaged{
        std::wstring(L"Software\\Wine\\AppDefaults\\") + TESSELORA_EXE_NAME + L"\\X11 Driver", L"Managed"};
    HWND m_hidden = nullptr;
};

TEST_F(SystemLoopTest, ACaptureAskedForWhileATitleBarIsDraggedWaitsForTheRelease) {
    HWND settings = StartWithSettings();
    ASSERT_NE(settings, nullptr);
    RECT before{};
    GetWindowRect(settings, &before);
    POINT client{0, 0};
    ClientToScreen(settings, &client);
    ASSERT_GT(client.y, before.top) << "the window has no title bar: is it managed?";

    const POINT grip = TitleBarPoint(settings);
    MoveMouseTo(grip);
    PumpMessagesFor(200ms);
    SendLeftButton(true);
    PumpMessagesFor(300ms);
    MoveMouseTo(POINT{grip.x + 30, grip.y + 20});
    PumpMessagesFor(300ms);
    MoveMouseTo(POINT{grip.x + 60, grip.y + 40});
    PumpMessagesFor(300ms);

    PostMessageW(m_hidden, App::kCaptureRequestMsg, kRegion, 0);
    ASSERT_TRUE(WaitUntil([] { return LogLinesContaining("Capture request (region)") >= 1; }, 10s));
    PumpMessagesFor(1s);
    EXPECT_EQ(FindShownOverlay(), nullptr) << "the capture ran inside the move loop";
    EXPECT_EQ(LogLinesContaining("held: it is taken once the window drag ends"), 1u);
    EXPECT_TRUE(IsWindowVisible(settings)) << "the window closed under the pointer";

    SendLeftButton(false);
    EXPECT_NE(WaitForShownOverlay(15s), nullptr) << "the held capture never ran";
    EXPECT_TRUE(CloseShownOverlay(10s));
}

TEST_F(SystemLoopTest, TheSystemMenuHoldsACaptureAndATrayClickOpensNoSecondMenu) {
    HWND settings = StartWithSettings();
    ASSERT_NE(settings, nullptr);
    ClickAt(TitleBarPoint(settings), 200ms);
    PumpMessagesFor(300ms);
    SendKeyPress(VK_SPACE, {VK_MENU});
    ASSERT_TRUE(WaitUntil([this] { return VisibleWindowsOf(ProcessId(), kMenuClass) == 1; }, 5s))
        << "Alt+Space opened no system menu";

    PostMessageW(m_hidden, App::kTrayCallbackMsg, 1, WM_RBUTTONUP);
    ASSERT_TRUE(WaitUntil([] { return LogLinesContaining("Tray menu not opened") >= 1; }, 10s));
    PumpMessagesFor(500ms);
    EXPECT_EQ(VisibleWindowsOf(ProcessId(), kMenuClass), 1) << "a second menu opened over the system menu";

    PostMessageW(m_hidden, App::kCaptureRequestMsg, kRegion, 0);
    ASSERT_NE(WaitForShownOverlay(15s), nullptr);
    EXPECT_EQ(VisibleWindowsOf(ProcessId(), kMenuClass), 0) << "the overlay opened under the system menu";
    EXPECT_EQ(LogLinesContaining("held: it is taken once the open menu has closed"), 1u);
    EXPECT_TRUE(CloseShownOverlay(10s));
}

// What a crashed instance leaves: the single-instance mutex held by a process that has no
// window. The next start must start; a holder whose window does not answer must not be joined.
TEST_F(CaptureBurstTest, AStartAfterACrashedInstanceStarts) {
    const core::UniqueHandle leftover(CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName));
    ASSERT_TRUE(leftover);
    HWND hidden = Start();
    ASSERT_NE(hidden, nullptr) << "the program did not start beside a leftover mutex";
    EXPECT_GE(LogLinesContaining("no instance has a window; starting as the first instance"), 1u);
    EXPECT_TRUE(m_app->RequestClose());
    DWORD exitCode = 1;
    EXPECT_TRUE(m_app->WaitForExit(20s, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST_F(CaptureBurstTest, AStartBesideAnInstanceThatDoesNotAnswerSaysSoAndFails) {
    const core::UniqueHandle leftover(CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName));
    ASSERT_TRUE(leftover);
    // A hidden window of the program's class on a thread that never takes its messages.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const core::UniqueHandle releaseOwner(release);
    std::atomic<HWND> stuck{nullptr};
    std::thread hung([&] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kHiddenWindowClass;
        RegisterClassW(&windowClass);
        stuck = CreateWindowExW(0, kHiddenWindowClass, kHiddenWindowTitle, WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        WaitForSingleObject(release, 60000);
        DestroyWindow(stuck);
    });
    ASSERT_TRUE(WaitUntil([&] { return stuck.load() != nullptr; }, 5s));

    AppProcess second(L"--silent");
    ASSERT_TRUE(second.Started());
    DWORD exitCode = 0;
    EXPECT_TRUE(second.WaitForExit(30s, &exitCode));
    EXPECT_NE(exitCode, 0u);
    EXPECT_GE(LogLinesContaining("The running instance does not answer; not started"), 1u);
    SetEvent(release);
    hung.join();
}

}  // namespace
}  // namespace tesselora::e2e
