#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <vector>

#include "app/app.h"
#include "ui/accessible_controls.h"
#include "ui/launcher_layout.h"

namespace tesselora::ui {

// The small bar from which the user starts captures: New (with its capture-mode menu), Delay,
// Scrolling, Settings and More. Its window exists only while it is shown. The capture mode it
// picks stays the one for Print Screen and the hotkey until the bar is shown again.
class LauncherWindow {
public:
    LauncherWindow();
    ~LauncherWindow();
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    // False only when the window cannot be created.
    bool Show();
    void Hide();
    HWND GetHwnd() const { return m_hwnd; }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Render();
    void InitializeD2D();
    void CleanupD2D();
    void OnMouseMove(Point2F dip);
    void OnPress(Point2F dip);
    // What a click on the button does; `menuPart` is the New button's menu part.
    void Press(LauncherButton button, bool menuPart);
    // Tab, Shift+Tab, the arrows, Enter, Space and Escape; false for any other key.
    bool OnKey(WPARAM key);
    void MoveKeyboardFocus(int stop);
    std::vector<AccessibleControl> AccessibleList() const;
    void UpdateAccessible();
    void ShowNewCaptureMenu();
    void ShowDelayMenu();
    void ShowMoreMenu();
    // Hides the bar and asks for a capture; the mode becomes Print Screen's first when `sticky`.
    void StartCapture(AppCaptureMode mode, int delayMs, bool sticky);
    Point2F ClientPixelToDip(LPARAM lParam) const;
    POINT MenuAnchorOnScreen(Point2F dip) const;
    void ResetPointerState();
    // The window's outer size at `dpi`.
    static PixelSize WindowSizeAt(int dpi);

    HWND m_hwnd = nullptr;
    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2dFactory;
    Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> m_renderTarget;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwriteFactory;
    LauncherButton m_hoveredButton = LauncherButton::None;
    bool m_trackingMouse = false;
    // The stop of LAUNCHER_STOPS that Enter and Space press; its ring shows once a key moved it.
    int m_focusStop = 0;
    bool m_focusVisible = false;
    Microsoft::WRL::ComPtr<AccessibleControls> m_accessible;
    AppCaptureMode m_captureMode = AppCaptureMode::Region;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    // The system took the acrylic blur; without it the bar paints an opaque background.
    bool m_acrylic = false;
};

}  // namespace tesselora::ui
