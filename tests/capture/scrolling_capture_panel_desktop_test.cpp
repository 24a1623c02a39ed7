// The scrolling capture's windows on the real desktop, in this process: what a session shows,
// that none of its marks takes the pointer, and that every way out takes all of it down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/scoped_handles.h"
#include "app/log.h"
#include "app/system_libraries.h"
#include "capture/scrolling_capture_panel.h"
#include "i18n/i18n.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "test_support/test_files.h"
#include "test_support/test_window.h"
#include "ui/dip_scale.h"

namespace tesselora::ui {
namespace {

using namespace std::chrono_literals;
using testing_support::PumpMessagesFor;

const RECT kTargetRect{200, 150, 700, 550};

std::vector<HWND> SessionWindows() {
    std::vector<HWND> found;
    for (const wchar_t* name :
         {kScrollingPanelClass, kScrollingDimClass, kScrollingBorderClass, kScrollingIndicatorClass}) {
        found.push_back(FindWindowW(name, nullptr));
    }
    return found;
}

bool NoSessionWindow() {
    for (HWND window : SessionWindows()) {
        if (window) return false;
    }
    return true;
}

// A page of text-like stripes with a plain right margin, as a window to scroll.
std::unique_ptr<testing_support::TestWindow> ShowTarget() {
    auto window = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
        .className = L"TesseloraScrollPanelTarget",
        .title = L"A page with a title longer than thirty characters",
        .rect = kTargetRect,
        .paint = testing_support::PaintingPixels([](int x, int y) -> uint32_t {
            if (x >= 440) return 0xFFFFFF;
            return ((x / 7 + y * 3) % 11 < 5) ? 0x303036 : 0xE8E8F0 - static_cast<uint32_t>(y % 13);
        })});
    PumpMessagesFor(200ms);
    return window;
}

struct Calls {
    int completed = 0;
    int cancelled = 0;
    SIZE bitmapSize{};
};

bool Start(ScrollingCapturePanel& panel, HWND target, Calls& calls, const RECT& rect = kTargetRect) {
    return panel.StartSession(
        rect, target,
        [&calls](HBITMAP bitmap, RECT) {
            ++calls.completed;
            BITMAP info{};
            GetObjectW(bitmap, sizeof(info), &info);
            calls.bitmapSize = SIZE{info.bmWidth, info.bmHeight};
            core::UniqueBitmap owned(bitmap);
        },
        [&calls] { ++calls.cancelled; });
}

TEST(ScrollingCapturePanelDesktop, ARegionTooSmallStartsNothing) {
    ScrollingCapturePanel panel;
    Calls calls;
    EXPECT_FALSE(Start(panel, nullptr, calls, RECT{100, 100, 120, 400}));
    EXPECT_FALSE(panel.IsSessionRunning());
    EXPECT_TRUE(NoSessionWindow());
    panel.FinishCapture();
    panel.CancelCapture();
    EXPECT_EQ(calls.completed, 0);
    EXPECT_EQ(calls.cancelled, 0) << "a start that failed never calls back";
}

TEST(ScrollingCapturePanelDesktop, MarksLetThePointerThroughAndEveryWayOutTakesThemDown) {
    const auto target = ShowTarget();
    ScrollingCapturePanel panel;
    Calls calls;
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    PumpMessagesFor(200ms);

    const std::vector<HWND> windows = SessionWindows();
    for (HWND window : windows) {
        ASSERT_NE(window, nullptr);
        const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
        EXPECT_EQ(exStyle & (WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
                  static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
        EXPECT_TRUE(IsWindowVisible(window));
    }
    // The mask, the ring and the indicator are out of hit-testing for every process.
    for (HWND window : {windows[1], windows[2], windows[3]}) {
        const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
        EXPECT_EQ(exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT), static_cast<DWORD>(WS_EX_LAYERED | WS_EX_TRANSPARENT));
    }
    RECT panelRect{};
    RECT indicatorRect{};
    GetWindowRect(windows[0], &panelRect);
    GetWindowRect(windows[3], &indicatorRect);
    EXPECT_EQ(panelRect.left, 450 - kControlPanelWidth / 2);
    EXPECT_EQ(panelRect.top, kTargetRect.bottom + 12);
    EXPECT_EQ(indicatorRect.left, kTargetRect.right + 4);

    // The pointer reaches the page through the hole, and whatever lies under the marks.
    EXPECT_EQ(WindowFromPoint(POINT{450, 350}), target->Handle());
    EXPECT_NE(WindowFromPoint(POINT{kTargetRect.left - 1, 350}), windows[2]) << "the ring";
    EXPECT_NE(WindowFromPoint(POINT{indicatorRect.left + 17, indicatorRect.top + 34}), windows[3]);
    EXPECT_NE(WindowFromPoint(POINT{1500, 900}), windows[1]) << "the mask";
    EXPECT_EQ(WindowFromPoint(POINT{panelRect.left + 100, panelRect.top + 20}), windows[0]) << "the panel takes clicks";

    // Close: everything goes, and nothing is told.
    panel.CancelCapture();
    EXPECT_EQ(calls.cancelled, 1);
    EXPECT_EQ(calls.completed, 0);
    EXPECT_FALSE(panel.IsSessionRunning());
    EXPECT_TRUE(NoSessionWindow());

    // A second session reuses the classes; finishing right away delivers the first frame.
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    PumpMessagesFor(100ms);
    panel.FinishCapture();
    EXPECT_EQ(calls.completed, 1);
    EXPECT_EQ(calls.cancelled, 1);
    EXPECT_EQ(calls.bitmapSize.cx, kTargetRect.right - kTargetRect.left);
    EXPECT_EQ(calls.bitmapSize.cy, kTargetRect.bottom - kTargetRect.top);
    EXPECT_TRUE(NoSessionWindow());

    // A session that the panel's owner ends (as the program does at its end) goes the same way.
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    {
        ScrollingCapturePanel second;
        Calls secondCalls;
        ASSERT_TRUE(Start(second, target->Handle(), secondCalls));
    }
    panel.Close();
    EXPECT_TRUE(NoSessionWindow());
    EXPECT_EQ(calls.completed, 1);
    EXPECT_EQ(calls.cancelled, 1);
}

TEST(ScrollingCapturePanelDesktop, CloseFromOutsideEndsTheSessionAsTheCloseButtonDoes) {
    const auto target = ShowTarget();
    ScrollingCapturePanel panel;
    Calls calls;
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    PumpMessagesFor(100ms);
    HWND panelWindow = FindWindowW(kScrollingPanelClass, nullptr);
    ASSERT_NE(panelWindow, nullptr);

    SendMessageW(panelWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(calls.cancelled, 1);
    EXPECT_EQ(calls.completed, 0);
    EXPECT_FALSE(panel.IsSessionRunning());
    EXPECT_TRUE(NoSessionWindow()) << "the mask, the ring and the indicator go with the panel";
}

// The capture's hooks answer every program's input at once, however busy the interface thread
// is (it sleeps between automatic steps and builds the final image while the capture still runs):
// a wheel notch and Escape sent while it takes no message for 500 ms pass the hooks meanwhile,
// and Escape, swallowed, ends the capture once the thread is free again.
TEST(ScrollingCapturePanelDesktop, InputPassesTheHooksWhileTheInterfaceThreadIsBusy) {
    const auto target = ShowTarget();
    ScrollingCapturePanel panel;
    Calls calls;
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    PumpMessagesFor(200ms);

    const core::UniqueHandle passed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(passed);
    double slowestMs = 0.0;  // reported, not judged: the machine is shared
    std::thread input([&passed, &slowestMs] {
        INPUT events[3]{};
        events[0].type = INPUT_MOUSE;
        events[0].mi.dwFlags = MOUSEEVENTF_WHEEL;
        events[0].mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
        events[1].type = events[2].type = INPUT_KEYBOARD;
        events[1].ki.wVk = events[2].ki.wVk = VK_ESCAPE;
        events[2].ki.dwFlags = KEYEVENTF_KEYUP;
        for (INPUT& event : events) {
            const auto sent = std::chrono::steady_clock::now();
            SendInput(1, &event, sizeof(INPUT));  // returns once the hooks have answered
            slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - sent).count());
        }
        SetEvent(passed.get());
    });
    const DWORD busy = WaitForSingleObject(passed.get(), 500);  // no message is taken meanwhile
    input.join();
    EXPECT_EQ(busy, WAIT_OBJECT_0) << "the input waited for the busy interface thread";
    std::printf("slowest input through the hooks while the interface thread was busy: %.1f ms\n", slowestMs);

    PumpMessagesFor(300ms);
    EXPECT_EQ(calls.cancelled, 1) << "Escape did not reach the capture";
    EXPECT_FALSE(panel.IsSessionRunning());
}

TEST(ScrollingCapturePanelDesktop, FinishRightAfterANotchWaitsWithoutHoldingTheThread) {
    const auto target = ShowTarget();
    ScrollingCapturePanel panel;
    Calls calls;
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    PumpMessagesFor(100ms);
    HWND panelWindow = FindWindowW(kScrollingPanelClass, nullptr);
    ASSERT_NE(panelWindow, nullptr);

    // A notch as the mouse hook reports it, then Enter at once.
    PostMessageW(panelWindow, ScrollingCapturePanel::kScrollWheelMsg, static_cast<WPARAM>(-WHEEL_DELTA), 0);
    PumpMessagesFor(0ms);
    const auto before = std::chrono::steady_clock::now();
    panel.FinishCapture();
    const auto held = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(calls.completed, 0) << "the final grab waits for the target's repaint on a timer";
    EXPECT_LT(held, 50ms) << "the thread that serves the global hooks never sleeps";
    EXPECT_TRUE(panel.IsSessionRunning());
    panel.FinishCapture();  // a second Enter while it waits

    PumpMessagesFor(400ms);
    EXPECT_EQ(calls.completed, 1);
    EXPECT_EQ(calls.cancelled, 0);
    EXPECT_TRUE(NoSessionWindow());
}

// A page that jumps past the whole view between two grabs (Page Down twice, the thumb dragged)
// cannot be joined: the panel says so while it lasts, and the log names it; a move that joins
// again clears it.
TEST(ScrollingCapturePanelDesktop, AStepThatJoinsNothingIsToldWhileItLasts) {
    int scroll = 0;
    auto target = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
        .className = L"TesseloraScrollPanelJumpingTarget",
        .title = L"Jumping page",
        .rect = kTargetRect,
        .paint = testing_support::PaintingPixels([&scroll](int x, int y) -> uint32_t {
            const uint32_t line = static_cast<uint32_t>(y + scroll) / 4;
            const uint32_t word = static_cast<uint32_t>(x) / 9;
            return ((line * 2654435761u) ^ (word * 40503u)) % 5 < 2 ? 0x303036 : 0xF4F4F8;
        })});
    PumpMessagesFor(200ms);
    auto scrollTo = [&](int rows) {
        scroll = rows;
        InvalidateRect(target->Handle(), nullptr, FALSE);
        UpdateWindow(target->Handle());
        PumpMessagesFor(700ms);  // a few of the panel's polls
    };
    ScrollingCapturePanel panel;
    Calls calls;
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    PumpMessagesFor(300ms);
    const std::wstring missed = i18n::I18n::Instance().Get("scrolling.step_missed");
    ASSERT_FALSE(missed.empty());

    scrollTo(1500);
    EXPECT_EQ(panel.GetStatusText(), missed);
    EXPECT_NE(testing_support::ReadBytes(core::GetLogFilePath()).find("the page moved past what the image holds"),
              std::string::npos);
    scrollTo(0);
    scrollTo(60);
    EXPECT_TRUE(panel.GetStatusText().empty()) << "a joined step clears it";
    panel.Close();
    PumpMessagesFor(200ms);
    EXPECT_TRUE(NoSessionWindow());
}

// The window being scrolled is moved away: the region now shows another place, which must never
// be stitched. The capture ends with what it holds, delivered once, and the log says why.
TEST(ScrollingCapturePanelDesktop, AMovedTargetEndsTheCaptureWithWhatItHolds) {
    auto target = ShowTarget();
    ScrollingCapturePanel panel;
    Calls calls;
    ASSERT_TRUE(Start(panel, target->Handle(), calls));
    PumpMessagesFor(300ms);
    ASSERT_TRUE(panel.IsSessionRunning());
    SetWindowPos(target->Handle(), nullptr, kTargetRect.left + 300, kTargetRect.top + 120, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessagesFor(600ms);  // the next poll's step
    EXPECT_FALSE(panel.IsSessionRunning());
    EXPECT_EQ(calls.completed, 1);
    EXPECT_EQ(calls.cancelled, 0);
    EXPECT_EQ(calls.bitmapSize.cy, kTargetRect.bottom - kTargetRect.top) << "the first view, nothing of elsewhere";
    EXPECT_TRUE(NoSessionWindow());
    EXPECT_NE(testing_support::ReadBytes(core::GetLogFilePath()).find("the window being scrolled moved"),
              std::string::npos);
}

// A press at the middle of the Finish button, given in the panel's DIPs, at `dpi`.
void PressFinishAt(HWND panel, int dpi) {
    const RECT& finish = GetControlPanelLayout().finishButton;
    const int x = DipsToPixels((finish.left + finish.right) / 2, dpi);
    const int y = DipsToPixels((finish.top + finish.bottom) / 2, dpi);
    SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

TEST(ScrollingCapturePanelDesktop, ThePanelTakesItsMonitorsScaleAndFollowsAMoveToAnother) {
    const auto target = ShowTarget();
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved from 96 to 144 DPI" : "opened at 144 DPI");
        core::OverrideDpiForTests(moved ? 96u : 144u);
        ScrollingCapturePanel panel;
        Calls calls;
        ASSERT_TRUE(Start(panel, target->Handle(), calls));
        PumpMessagesFor(200ms);
        const HWND window = FindWindowW(kScrollingPanelClass, nullptr);
        ASSERT_NE(window, nullptr);
        if (moved) {
            RECT suggested{100, 40, 100 + 690, 40 + 72};
            core::OverrideDpiForTests(144u);
            SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
            PumpMessagesFor(100ms);
            RECT at{};
            GetWindowRect(window, &at);
            EXPECT_EQ(at.left, 100);
            EXPECT_EQ(at.top, 40);
        }
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, 690);
        EXPECT_EQ(client.bottom, 72);
        // The buttons are where the panel draws them at that scale.
        PressFinishAt(window, 144);
        ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return calls.completed == 1; }, 5s));
        core::OverrideDpiForTests(std::nullopt);
    }
}

// The arrow beside the region is drawn at the scale of the region's monitor, where the layout
// puts it.
TEST(ScrollingCapturePanelDesktop, TheIndicatorTakesTheScaleOfTheRegionsMonitor) {
    const auto target = ShowTarget();
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        core::OverrideDpiForTests(static_cast<UINT>(dpi));
        {
            ScrollingCapturePanel panel;
            Calls calls;
            ASSERT_TRUE(Start(panel, target->Handle(), calls));
            PumpMessagesFor(200ms);
            const HWND indicator = FindWindowW(kScrollingIndicatorClass, nullptr);
            ASSERT_NE(indicator, nullptr);
            RECT client{};
            GetClientRect(indicator, &client);
            const SIZE expected = IndicatorSize(dpi);
            EXPECT_EQ(client.right, expected.cx);
            EXPECT_EQ(client.bottom, expected.cy);
            EXPECT_EQ(expected.cx, 34 * dpi / 96);
            RECT at{};
            GetWindowRect(indicator, &at);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof(monitor);
            GetMonitorInfoW(MonitorFromWindow(target->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
            RECT region{};
            GetWindowRect(FindWindowW(kScrollingBorderClass, nullptr), &region);
            InflateRect(&region, -2, -2);  // inside the ring
            const POINT placed = PlaceIndicator(region, monitor.rcWork, dpi);
            EXPECT_EQ(at.left, placed.x);
            EXPECT_EQ(at.top, placed.y);
            panel.CancelCapture();
        }
        core::OverrideDpiForTests(std::nullopt);
    }
}

}  // namespace
}  // namespace tesselora::ui
