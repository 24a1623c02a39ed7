#pragma once

#include <windows.h>

namespace tesselora {

// What a mouse message of the tray icon leads to. A menu opened on a left click's release runs a
// modal loop that takes the next click, so the double-click the shell would have reported never
// came: a left click acts only once the double-click time has passed without a second one.
enum class TrayClickAction { None, WaitForSecondClick, OpenMenu, ShowLauncher };

class TrayClickTracker {
public:
    // One callback of the icon (lParam's mouse message).
    TrayClickAction OnMouseMessage(UINT mouseMessage);
    // The double-click time has passed since the wait began.
    TrayClickAction OnDoubleClickTimeElapsed();

private:
    bool m_waiting = false;           // a left click waits to know whether a second one follows
    bool m_afterDoubleClick = false;  // the release that ends a double-click is not a click
};

}  // namespace tesselora
