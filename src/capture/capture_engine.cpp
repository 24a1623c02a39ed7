/*
 * Takes one capture through GdiCapture for the chosen mode and records where on the virtual screen
 * it came from, its pixel size as read back from the bitmap, and, for a window, its title. The dpi
 * field holds the primary monitor's value for every mode.
 */
#include "capture/capture_engine.h"

#include "capture/gdi_capture.h"
#include "capture/monitor_enumerator.h"

namespace tesselora::capture {

std::wstring GetWindowTitle(HWND window) {
    if (!window || !IsWindow(window)) {
        return {};
    }
    const int length = GetWindowTextLengthW(window);
    if (length < 1) {
        return {};
    }
    // One extra character makes room for the terminator. The result is cut to what was actually
    // copied, since the title can change between the two calls, and a failed copy gives an empty
    // string.
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, title.data(), length + 1);
    title.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return title;
}

CaptureResult CaptureEngine::Capture(CaptureMode mode, const RECT& rect, HWND window, HMONITOR monitor) {
    CaptureResult result;
    switch (mode) {
        case CaptureMode::Region:
            result.bitmap = GdiCapture::CaptureScreen(rect);
            result.sourceRect = rect;
            break;
        case CaptureMode::Window: {
            result.bitmap = GdiCapture::CaptureWindow(window, &result.sourceRect);
            result.windowTitle = GetWindowTitle(window);
            break;
        }
        case CaptureMode::Monitor: {
            result.bitmap = GdiCapture::CaptureMonitor(monitor);
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            // sourceRect stays all zero when the monitor is null or unknown.
            if (monitor && GetMonitorInfoW(monitor, &info)) {
                result.sourceRect = info.rcMonitor;
            }
            break;
        }
        case CaptureMode::FullScreen:
            result.bitmap = GdiCapture::CaptureFullVirtualScreen();
            result.sourceRect = MonitorEnumerator::GetVirtualScreenRect();
            break;
        // An unlisted mode returns the empty result: no bitmap, size 0 and dpi 96.
        default:
            return result;
    }
    if (result.bitmap) {
        BITMAP info{};
        if (GetObjectW(result.bitmap, sizeof(info), &info)) {
            result.width = info.bmWidth;
            result.height = info.bmHeight;
        }
        result.dpi = MonitorEnumerator::GetPrimaryMonitor().dpi;
    }
    return result;
}

}  // namespace tesselora::capture
