#pragma once

#include <windows.h>

namespace tesselora::ui {

// The small launcher bar with the capture buttons.
class LauncherWindow {
public:
    LauncherWindow();
    ~LauncherWindow();
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    bool Show();
    void Hide();
    HWND GetHwnd() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
};

}  // namespace tesselora::ui
