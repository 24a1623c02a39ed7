#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tesselora::overlay {

enum class OverlayMode : int { Region = 0, Window = 1, ScrollingTarget = 2 };

// The full-screen selection overlay over a frozen image of the screen.
class OverlayWindow {
public:
    using CaptureCallback = std::function<void(HBITMAP, RECT, const std::wstring&)>;
    using ScrollingCallback = std::function<void(RECT, HWND)>;

    OverlayWindow();
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    void SetMode(OverlayMode mode);
    void SetCaptureCallback(CaptureCallback callback);
    void SetScrollingCallback(ScrollingCallback callback);
    // Takes over `screenshot` (the frozen virtual screen at `screenRect`).
    bool ShowWithBitmap(HBITMAP screenshot, RECT screenRect);
    void Hide();

private:
    OverlayMode m_mode = OverlayMode::Region;
    CaptureCallback m_captureCallback;
    ScrollingCallback m_scrollingCallback;
};

}  // namespace tesselora::overlay
