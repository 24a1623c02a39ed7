#include "capture/gdi_capture.h"

#include <dwmapi.h>  // attribute names only

#include <algorithm>
#include <vector>

#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "capture/monitor_enumerator.h"

#ifndef PW_RENDERFULLCONTENT
#define PW_RENDERFULLCONTENT 0x00000002
#endif

namespace tesselora::capture {

namespace {

// How long a window just restored or raised gets to repaint before it is grabbed.
constexpr DWORD kWindowRepaintWaitMs = 50;

int RectWidth(const RECT& rect) { return rect.right - rect.left; }
int RectHeight(const RECT& rect) { return rect.bottom - rect.top; }

// A new bitmap compatible with the screen, `width` x `height`, filled from `fill(memoryDc)`.
// Null when it cannot be made or when `fill` reports failure.
template <typename Fill>
core::UniqueBitmap MakeScreenBitmap(int width, int height, Fill fill) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    core::WindowDC screen(nullptr);
    if (!screen) {
        return nullptr;
    }
    core::UniqueMemoryDC memory(screen.get());
    if (!memory) {
        return nullptr;
    }
    core::UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    if (!bitmap) {
        return nullptr;
    }
    bool filled = false;
    {
        // The bitmap is put back out of the DC before it may be deleted or handed on.
        core::ScopedSelectObject selected(memory.get(), bitmap.get());
        filled = selected && fill(memory.get(), screen.get());
    }
    if (!filled) {
        bitmap.reset();
    }
    return bitmap;
}

}  // namespace

HBITMAP GdiCapture::CaptureScreen(const RECT& rect) {
    // A copy that failed would otherwise travel on as a plausible all-black capture.
    core::UniqueBitmap copy = MakeScreenBitmap(RectWidth(rect), RectHeight(rect), [&](HDC memory, HDC screen) {
        return BitBlt(memory, 0, 0, RectWidth(rect), RectHeight(rect), screen, rect.left, rect.top, SRCCOPY) != FALSE;
    });
    return copy.release();
}

HBITMAP GdiCapture::CaptureFullVirtualScreen() { return CaptureScreen(MonitorEnumerator::GetVirtualScreenRect()); }

HBITMAP GdiCapture::CaptureMonitor(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) {
        return nullptr;
    }
    return CaptureScreen(info.rcMonitor);
}

HBITMAP GdiCapture::CropBitmap(HBITMAP source, const RECT& sourceRect, const RECT& cropRect) {
    if (!source) {
        return nullptr;
    }
    const int width = RectWidth(cropRect);
    const int height = RectHeight(cropRect);
    core::UniqueBitmap cropped = MakeScreenBitmap(width, height, [&](HDC memory, HDC screen) {
        core::UniqueMemoryDC sourceDc(screen);
        core::ScopedSelectObject selected(sourceDc.get(), source);
        if (!selected) {
            return false;
        }
        // Whatever of the crop lies outside the source stays black rather than undefined.
        PatBlt(memory, 0, 0, width, height, BLACKNESS);
        return BitBlt(memory, 0, 0, width, height, sourceDc.get(), cropRect.left - sourceRect.left,
                      cropRect.top - sourceRect.top, SRCCOPY) != FALSE;
    });
    return cropped.release();
}

bool GdiCapture::GetWindowFrameRect(HWND window, RECT* frame) {
    RECT windowRect{};
    if (!window || !GetWindowRect(window, &windowRect)) {
        return false;
    }
    RECT bounds{};
    if (SUCCEEDED(core::DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds))) &&
        RectWidth(bounds) > 0 && RectHeight(bounds) > 0) {
        *frame = bounds;
    } else {
        *frame = windowRect;
    }
    return true;
}

PrintCrop GdiCapture::ComputePrintCrop(const RECT& windowRect, const RECT& frameRect) {
    PrintCrop result;
    const int windowWidth = RectWidth(windowRect);
    const int windowHeight = RectHeight(windowRect);
    const bool startsInside = frameRect.left > windowRect.left || frameRect.top > windowRect.top;
    const bool sizeDiffers = RectWidth(frameRect) != windowWidth || RectHeight(frameRect) != windowHeight;
    if (!startsInside && !sizeDiffers) {
        return result;
    }
    const int x = std::max(0, static_cast<int>(frameRect.left - windowRect.left));
    const int y = std::max(0, static_cast<int>(frameRect.top - windowRect.top));
    const int width = std::min(RectWidth(frameRect), windowWidth - x);
    const int height = std::min(RectHeight(frameRect), windowHeight - y);
    if (width <= 0 || height <= 0) {
        return result;
    }
    result.crop = true;
    result.x = x;
    result.y = y;
    result.width = width;
    result.height = height;
    return result;
}

bool GdiCapture::IsPixelBufferAllBlack(const uint32_t* pixels, size_t count) {
    if (!pixels) {
        return true;
    }
    // An ordinary picture shows colour within the first few samples; only a black (or nearly
    // black) one pays for the full scan.
    for (size_t i = 0; i < count; i += 11) {
        if ((pixels[i] & 0x00FFFFFFu) != 0) {
            return false;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if ((pixels[i] & 0x00FFFFFFu) != 0) {
            return false;
        }
    }
    return true;
}

BITMAPINFO GdiCapture::TopDownBitmapInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

bool GdiCapture::ReadPixels(HBITMAP bitmap, std::vector<uint32_t>& pixels, int& width, int& height) {
    pixels.clear();
    width = 0;
    height = 0;
    BITMAP description{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(description), &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0) {
        return false;
    }
    try {
        pixels.assign(static_cast<size_t>(description.bmWidth) * static_cast<size_t>(description.bmHeight), 0);
    } catch (...) {
        pixels.clear();
        return false;
    }
    BITMAPINFO info = TopDownBitmapInfo(description.bmWidth, description.bmHeight);
    core::WindowDC screen(nullptr);
    const int lines = screen ? GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(description.bmHeight),
                                         pixels.data(), &info, DIB_RGB_COLORS)
                             : 0;
    if (lines <= 0) {
        pixels.clear();
        return false;
    }
    width = description.bmWidth;
    height = description.bmHeight;
    return true;
}

bool GdiCapture::IsBitmapAllBlack(HBITMAP bitmap, int width, int height) {
    if (!bitmap || width <= 0 || height <= 0) {
        return true;
    }
    std::vector<uint32_t> pixels;
    int readWidth = 0;
    int readHeight = 0;
    if (!ReadPixels(bitmap, pixels, readWidth, readHeight)) {
        return true;
    }
    return IsPixelBufferAllBlack(pixels.data(), pixels.size());
}

HBITMAP GdiCapture::CaptureWindow(HWND window, RECT* captured) {
    if (!window || !IsWindow(window)) {
        return nullptr;
    }
    if (IsIconic(window)) {
        // The window stays restored: minimising it again would surprise the user who asked
        // to capture it.
        ShowWindow(window, SW_RESTORE);
        Sleep(kWindowRepaintWaitMs);
    }
    RECT windowRect{};
    if (!GetWindowRect(window, &windowRect) || RectWidth(windowRect) <= 0 || RectHeight(windowRect) <= 0) {
        return nullptr;
    }
    RECT frame = windowRect;
    GetWindowFrameRect(window, &frame);

    const int width = RectWidth(windowRect);
    const int height = RectHeight(windowRect);
    bool printed = false;
    core::UniqueBitmap print = MakeScreenBitmap(width, height, [&](HDC memory, HDC) {
        printed = PrintWindow(window, memory, PW_RENDERFULLCONTENT) != FALSE;
        return true;
    });
    if (print && printed && !IsBitmapAllBlack(print.get(), width, height)) {
        const PrintCrop crop = ComputePrintCrop(windowRect, frame);
        if (captured) {
            *captured = crop.crop ? frame : windowRect;
        }
        if (!crop.crop) {
            return print.release();
        }
        const RECT printRect{0, 0, width, height};
        const RECT cropRect{crop.x, crop.y, crop.x + crop.width, crop.y + crop.height};
        return CropBitmap(print.get(), printRect, cropRect);
    }
    print.reset();

    // The window could not draw itself (or drew only black, as many GPU-drawn windows do and
    // as Wine always does): raise it and copy what the screen shows of its frame.
    HWND previousForeground = core::GetForegroundWindow();
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    core::SetForegroundWindow(window);
    Sleep(kWindowRepaintWaitMs);
    // Only what lies on the virtual screen can be copied from it: a copy reaching past its edge
    // comes back all black on some systems.
    RECT onScreen{};
    const RECT virtualScreen = MonitorEnumerator::GetVirtualScreenRect();
    HBITMAP copy = IntersectRect(&onScreen, &frame, &virtualScreen) ? CaptureScreen(onScreen) : nullptr;
    if (copy && captured) {
        *captured = onScreen;
    }
    if (previousForeground && previousForeground != window && IsWindow(previousForeground)) {
        core::SetForegroundWindow(previousForeground);
    }
    return copy;
}

}  // namespace tesselora::capture
