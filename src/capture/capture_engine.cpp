#include "capture/capture_engine.h"

#include "capture/gdi_capture.h"
#include "capture/monitor_enumerator.h"

namespace tesselora::capture {

// Not yet: only the full-screen and region modes grab; the others return no bitmap.

CaptureResult CaptureEngine::Capture(CaptureMode mode, const RECT& rect, HWND, HMONITOR) {
    CaptureResult result;
    if (mode == CaptureMode::FullScreen) {
        result.sourceRect = MonitorEnumerator::GetVirtualScreenRect();
    } else if (mode == CaptureMode::Region) {
        result.sourceRect = rect;
    } else {
        return result;
    }
    result.bitmap = GdiCapture::CaptureScreen(result.sourceRect);
    if (result.bitmap) {
        BITMAP info{};
        GetObjectW(result.bitmap, sizeof(info), &info);
        result.width = info.bmWidth;
        result.height = info.bmHeight;
    }
    return result;
}

}  // namespace tesselora::capture
