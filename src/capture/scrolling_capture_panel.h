#pragma once

#include <windows.h>

#include <functional>

namespace tesselora::ui {

// Drives one scrolling capture session over a chosen window.
class ScrollingCapturePanel {
public:
    ScrollingCapturePanel();
    ~ScrollingCapturePanel();
    ScrollingCapturePanel(const ScrollingCapturePanel&) = delete;
    ScrollingCapturePanel& operator=(const ScrollingCapturePanel&) = delete;

    bool StartSession(const RECT& rect, HWND target, std::function<void(HBITMAP, RECT)> completion,
                      std::function<void()> cancellation);
    void FinishCapture();
    void CancelCapture();
    void Close();
};

}  // namespace tesselora::ui
