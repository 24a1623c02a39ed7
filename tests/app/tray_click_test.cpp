/*
 * Drives TrayClickTracker through scripted tray-icon gestures and checks the action each step
 * returns. Each case uses a new tracker and feeds mouse messages to OnMouseMessage; a kTimeElapsed
 * step goes to OnDoubleClickTimeElapsed instead. A left release asks the caller to wait, and the
 * menu opens only if the double-click time passes with no second click. A double-click shows the
 * launcher and cancels that wait.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/tray_click.h"

namespace tesselora {
namespace {

// One step of a gesture: a callback of the icon, or (message 0) the double-click time passing.
struct Step {
    UINT message;
    TrayClickAction expected;
};

struct GestureCase {
    const char* name;
    std::vector<Step> steps;
};

// Message 0 is never sent to the tracker as a click in these cases, so it can mark the timer step
// in the same list.
constexpr UINT kTimeElapsed = 0;
using A = TrayClickAction;

TEST(TrayClickTrackerTest, ASingleClickWaitsOutTheDoubleClickAndADoubleClickNeverOpensTheMenu) {
    // In the double-click case the double-click message cancels the pending wait, so the timer
    // step that follows gives None instead of OpenMenu.
    const GestureCase cases[] = {
        {"single left click opens the menu once the double-click time passed",
         {{WM_LBUTTONDOWN, A::None}, {WM_LBUTTONUP, A::WaitForSecondClick}, {kTimeElapsed, A::OpenMenu}}},
        // The shell's order for a double-click: down, up, double-click, up.
        {"double-click shows the launcher and nothing else",
         {{WM_LBUTTONDOWN, A::None},
          {WM_LBUTTONUP, A::WaitForSecondClick},
          {WM_LBUTTONDBLCLK, A::ShowLauncher},
          {WM_LBUTTONUP, A::None},
          {kTimeElapsed, A::None}}},
        {"a single click after a double-click is a click again",
         {{WM_LBUTTONDOWN, A::None},
          {WM_LBUTTONUP, A::WaitForSecondClick},
          {WM_LBUTTONDBLCLK, A::ShowLauncher},
          {WM_LBUTTONUP, A::None},
          {WM_LBUTTONDOWN, A::None},
          {WM_LBUTTONUP, A::WaitForSecondClick},
          {kTimeElapsed, A::OpenMenu}}},
        {"a double-click reported without its last release leaves the next click whole",
         {{WM_LBUTTONUP, A::WaitForSecondClick},
          {WM_LBUTTONDBLCLK, A::ShowLauncher},
          {WM_LBUTTONDOWN, A::None},
          {WM_LBUTTONUP, A::WaitForSecondClick},
          {kTimeElapsed, A::OpenMenu}}},
        {"right click opens the menu at once and ends a left click's wait",
         {{WM_LBUTTONUP, A::WaitForSecondClick}, {WM_RBUTTONUP, A::OpenMenu}, {kTimeElapsed, A::None}}},
        {"moves and presses alone do nothing",
         {{WM_MOUSEMOVE, A::None}, {WM_RBUTTONDOWN, A::None}, {kTimeElapsed, A::None}}},
    };
    for (const GestureCase& gesture : cases) {
        SCOPED_TRACE(gesture.name);
        // A new tracker for each case keeps one gesture's pending wait from carrying into the
        // next.
        TrayClickTracker tracker;
        for (size_t i = 0; i < gesture.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = gesture.steps[i];
            // Timer steps and mouse steps go through different tracker methods but are checked
            // against the same expected action.
            const TrayClickAction action = step.message == kTimeElapsed ? tracker.OnDoubleClickTimeElapsed()
                                                                        : tracker.OnMouseMessage(step.message);
            EXPECT_EQ(action, step.expected);
        }
    }
}

}  // namespace
}  // namespace tesselora
