#include "capture/gdi_capture.h"

#include "capture/monitor_enumerator.h"

namespace tesselora::capture {

HBITMAP GdiCapture::CaptureScreen(const RECT& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    HDC screen = GetDC(nullptr);
    if (!screen) {
        return nullptr;
    }
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
        SelectObject(memory, previous);
        if (!copied) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    if (memory) {
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HBITMAP GdiCapture::CaptureFullVirtualScreen() { return CaptureScreen(MonitorEnumerator::GetVirtualScreenRect()); }

}  // namespace tesselora::capture
