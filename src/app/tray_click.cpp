/*
 * Tells apart a single left click, a double-click and a right click on the tray icon. A left
 * release only starts a wait, which the caller ends by calling OnDoubleClickTimeElapsed once the
 * double-click time has passed.
 */
#include "app/tray_click.h"

namespace tesselora {

TrayClickAction TrayClickTracker::OnMouseMessage(UINT mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONDOWN:
        m_afterDoubleClick = false;
        return TrayClickAction::None;
    case WM_LBUTTONUP:
        if (m_afterDoubleClick) {
            m_afterDoubleClick = false;
            return TrayClickAction::None;
        }
        m_waiting = true;
        return TrayClickAction::WaitForSecondClick;
    case WM_LBUTTONDBLCLK:
        m_waiting = false;
        // Marks the release that follows so that it opens nothing.
        m_afterDoubleClick = true;
        return TrayClickAction::ShowLauncher;
    case WM_RBUTTONUP:
        m_waiting = false;
        return TrayClickAction::OpenMenu;
    default:
        return TrayClickAction::None;
    }
}

TrayClickAction TrayClickTracker::OnDoubleClickTimeElapsed() {
    if (!m_waiting) {
        return TrayClickAction::None;
    }
    m_waiting = false;
    return TrayClickAction::OpenMenu;
}

}  // namespace tesselora
