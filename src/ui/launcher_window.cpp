#include "ui/launcher_window.h"

#include "app/log.h"

namespace tesselora::ui {

// Not yet: the launcher opens no window, so Show reports failure and the program rests in
// the tray.

LauncherWindow::LauncherWindow() = default;

LauncherWindow::~LauncherWindow() { Hide(); }

bool LauncherWindow::Show() {
    core::Log(L"LauncherWindow::Show called");
    return false;
}

void LauncherWindow::Hide() {}

}  // namespace tesselora::ui
