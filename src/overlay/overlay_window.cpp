#include "overlay/overlay_window.h"

namespace tesselora::overlay {

// Not yet: the overlay opens no window; a frozen screen handed to it is freed at once.

OverlayWindow::OverlayWindow() = default;

OverlayWindow::~OverlayWindow() { Hide(); }

void OverlayWindow::SetMode(OverlayMode mode) { m_mode = mode; }

void OverlayWindow::SetCaptureCallback(CaptureCallback callback) { m_captureCallback = std::move(callback); }

void OverlayWindow::SetScrollingCallback(ScrollingCallback callback) { m_scrollingCallback = std::move(callback); }

bool OverlayWindow::ShowWithBitmap(HBITMAP screenshot, RECT) {
    if (screenshot) {
        DeleteObject(screenshot);
    }
    return false;
}

void OverlayWindow::Hide() {}

}  // namespace tesselora::overlay
