// The capture road inside one process: the App object is initialised here, on this thread,
// and every message its hidden window takes is watched through a message hook.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "e2e/driver.h"

namespace tesselora::e2e {
namespace {

struct SeenMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::chrono::steady_clock::time_point when;
};

std::vector<SeenMessage> g_seen;

LRESULT CALLBACK WatchMessages(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->hwnd == App::GetInstance().GetHwnd() &&
            (msg->message == App::kCaptureRequestMsg ||
             (msg->message == WM_TIMER && msg->wParam == App::kDelayedCaptureTimerId))) {
            g_seen.push_back({msg->message, msg->wParam, msg->lParam, std::chrono::steady_clock::now()});
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

std::vector<SeenMessage> ImmediateRequests() {
    std::vector<SeenMessage> result;
    for (const auto& m : g_seen) {
        if (m.message == App::kCaptureRequestMsg && m.lParam <= 0) {
            result.push_back(m);
        }
    }
    return result;
}

double MillisecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Timers may fire up to one system tick before their time; a capture is early only beyond that.
constexpr double kTimerTickMs = 50.0;
// How long a request may take to come through on a loaded machine. Only a bound for waiting:
// the assertions are about order and "not before the delay", never about promptness.
constexpr Duration kArrivalTimeout = 15s;

// Dispatches messages until `count` immediate requests have been seen.
bool WaitForImmediateRequests(size_t count) {
    return WaitUntilPumping([count] { return ImmediateRequests().size() >= count; }, kArrivalTimeout);
}

using CaptureRoutingTest = FreshStartTest;

TEST_F(CaptureRoutingTest, DelayedRequestsShareOneReplaceableTimer) {
    App& app = App::GetInstance();
    ASSERT_TRUE(app.Initialize(GetModuleHandleW(nullptr), false));
    core::UniqueHook hook(SetWindowsHookExW(WH_GETMESSAGE, &WatchMessages, nullptr, GetCurrentThreadId()));
    ASSERT_TRUE(hook);

    // A second delayed request before the first fires: one capture, in the second request's
    // mode, not before the second request's time.
    app.RequestCapture(AppCaptureMode::FullScreen, 300);
    PumpMessagesFor(100ms);
    const auto secondRequest = std::chrono::steady_clock::now();
    app.RequestCapture(AppCaptureMode::Window, 600);
    ASSERT_TRUE(WaitForImmediateRequests(1));
    // Longer than the replaced request had left to run: had it survived, it would show now.
    PumpMessagesFor(500ms);
    {
        const auto immediate = ImmediateRequests();
        ASSERT_EQ(immediate.size(), 1u);
        EXPECT_EQ(immediate[0].wParam, static_cast<WPARAM>(AppCaptureMode::Window));
        EXPECT_GE(MillisecondsBetween(secondRequest, immediate[0].when), 600.0 - kTimerTickMs);
        int timerFires = 0;
        for (const auto& m : g_seen) timerFires += m.message == WM_TIMER;
        EXPECT_EQ(timerFires, 1);
    }

    // A delayed request followed by an immediate one: the immediate capture runs first and the
    // delayed one still fires, not before its time.
    g_seen.clear();
    const auto start = std::chrono::steady_clock::now();
    app.RequestCapture(AppCaptureMode::Region, 500);
    app.RequestCapture(AppCaptureMode::FullScreen, 0);
    ASSERT_TRUE(WaitForImmediateRequests(2));
    {
        const auto immediate = ImmediateRequests();
        ASSERT_EQ(immediate.size(), 2u);
        EXPECT_EQ(immediate[0].wParam, static_cast<WPARAM>(AppCaptureMode::FullScreen));
        EXPECT_EQ(immediate[1].wParam, static_cast<WPARAM>(AppCaptureMode::Region));
        EXPECT_LE(immediate[0].when, immediate[1].when);
        EXPECT_GE(MillisecondsBetween(start, immediate[1].when), 500.0 - kTimerTickMs);
    }

    // The hidden window's destruction ends the loop with exit code 0.
    hook.reset();
    PostMessageW(app.GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.Run(), 0);
    app.Shutdown();
    EXPECT_EQ(app.GetHwnd(), nullptr);
    EXPECT_EQ(app.GetEditor(), nullptr);
}

}  // namespace
}  // namespace tesselora::e2e
