#include "capture/scrolling_capture_panel.h"

namespace tesselora::ui {

// Not yet: no scrolling session starts.

ScrollingCapturePanel::ScrollingCapturePanel() = default;

ScrollingCapturePanel::~ScrollingCapturePanel() { Close(); }

bool ScrollingCapturePanel::StartSession(const RECT&, HWND, std::function<void(HBITMAP, RECT)>,
                                         std::function<void()>) {
    return false;
}

void ScrollingCapturePanel::FinishCapture() {}

void ScrollingCapturePanel::CancelCapture() {}

void ScrollingCapturePanel::Close() {}

}  // namespace tesselora::ui
