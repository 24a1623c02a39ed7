#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselora::capture {

// Where a window's own print is cut to its visible frame: `x`, `y` is the offset into the
// print, `width` x `height` the part kept. `crop` is false when the print is kept whole.
struct PrintCrop {
    bool crop = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Screen grabs into new bitmaps compatible with the screen; the caller owns each result.
// Coordinates are virtual-screen pixels.
class GdiCapture {
public:
    // Copy of a screen area; null when the area is empty or the copy fails.
    static HBITMAP CaptureScreen(const RECT& rect);
    static HBITMAP CaptureFullVirtualScreen();
    // The window's own rendering cut to its visible frame; a copy of what the screen shows of the
    // raised window (the part on the virtual screen) when the window cannot print itself (or
    // prints only black). `captured`, when given, receives the screen rectangle the image shows.
    // Null when nothing of it could be copied.
    static HBITMAP CaptureWindow(HWND window, RECT* captured = nullptr);
    // Copy of the monitor's rectangle; null when the monitor cannot be queried.
    static HBITMAP CaptureMonitor(HMONITOR monitor);
    // New bitmap of `cropRect`'s size holding the source pixels under it. `sourceRect` is where
    // the source lies on the screen; parts of the crop outside the source come out black.
    // Null when the crop is empty or the source is null; the source is left alone.
    static HBITMAP CropBitmap(HBITMAP source, const RECT& sourceRect, const RECT& cropRect);

    // The window's visible frame: the compositor's extended frame bounds, else its window
    // rectangle. False when neither can be learned.
    static bool GetWindowFrameRect(HWND window, RECT* frame);

    // The bitmap's pixels as top-down 32-bit B8G8R8X8 rows (`width` x `height`, no padding);
    // alpha is whatever the bitmap holds. False (and `pixels` empty) when it cannot be read.
    static bool ReadPixels(HBITMAP bitmap, std::vector<uint32_t>& pixels, int& width, int& height);
    // The header that describes such rows to GDI (negative height: the first row is the top).
    static BITMAPINFO TopDownBitmapInfo(int width, int height);

    // Plain-data parts of the window capture, exposed for tests.
    static PrintCrop ComputePrintCrop(const RECT& windowRect, const RECT& frameRect);
    // True when every pixel's blue, green and red are 0 (alpha is ignored). An empty buffer is black.
    static bool IsPixelBufferAllBlack(const uint32_t* pixels, size_t count);

private:
    static bool IsBitmapAllBlack(HBITMAP bitmap, int width, int height);
};

}  // namespace tesselora::capture
