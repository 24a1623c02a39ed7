/*
 * Finds the window under a screen point, first by scanning top-level windows with EnumWindows and
 * then, if nothing matches, with WindowFromPoint. The scan passes a WindowSearchContext to its
 * callback through the LPARAM: the point and the windows to skip go in, and the first match comes
 * out. Rectangles come from the same frame function the capture code uses.
 */
#include "overlay/window_detector.h"

#include <dwmapi.h>  // attribute names only

#include "app/system_libraries.h"
#include "capture/capture_engine.h"
#include "capture/gdi_capture.h"

namespace tesselora::overlay {

namespace {

struct WindowSearchContext {
    POINT point{};
    HWND exclude = nullptr;
    DWORD processId = 0;
    HWND found = nullptr;
};

bool IsCloaked(HWND window) {
    DWORD cloaked = 0;
    // True only when the query succeeds and reports a non-zero value; a failed query counts as not
    // cloaked.
    return SUCCEEDED(core::DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked))) && cloaked != 0;
}

BOOL CALLBACK EnumWindowsProc(HWND window, LPARAM lParam) {
    auto* context = reinterpret_cast<WindowSearchContext*>(lParam);
    if (window == context->exclude) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == context->processId) return TRUE;
    if (!IsWindowVisible(window) || IsIconic(window) || IsCloaked(window)) return TRUE;
    if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT) return TRUE;
    const RECT rect = WindowDetector::GetWindowRect(window);
    // A window that no longer exists comes back as an all-zero rectangle and is dropped here,
    // along with empty frames.
    if (rect.left >= rect.right || rect.top >= rect.bottom) return TRUE;
    if (!PtInRect(&rect, context->point)) return TRUE;
    context->found = window;
    // Returning FALSE stops EnumWindows, which visits top-level windows from the top of the Z
    // order, so the first match is the topmost one.
    return FALSE;
}

}  // namespace

HWND WindowDetector::DetectWindowAtPoint(POINT p, HWND exclude) {
    WindowSearchContext context;
    context.point = p;
    context.exclude = exclude;
    context.processId = GetCurrentProcessId();
    EnumWindows(&EnumWindowsProc, reinterpret_cast<LPARAM>(&context));
    if (context.found) {
        return context.found;
    }

    HWND window = WindowFromPoint(p);
    if (!window || window == exclude) {
        return nullptr;
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == context.processId) {
        return nullptr;
    }
    HWND root = GetAncestor(window, GA_ROOT);
    // WindowFromPoint can return a child control; its root ancestor is the top-level window that
    // holds it.
    return root ? root : window;
}

RECT WindowDetector::GetWindowRect(HWND window) {
    RECT rect{};
    if (!window || !IsWindow(window) || !capture::GdiCapture::GetWindowFrameRect(window, &rect)) {
        return RECT{};
    }
    return rect;
}

std::wstring WindowDetector::GetWindowTitle(HWND window) { return capture::GetWindowTitle(window); }

}  // namespace tesselora::overlay
