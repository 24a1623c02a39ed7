#pragma once

#include <windows.h>

namespace tesselora::capture {

// Screen grabs into new bitmaps compatible with the screen; the caller owns each result.
class GdiCapture {
public:
    static HBITMAP CaptureScreen(const RECT& rect);
    static HBITMAP CaptureFullVirtualScreen();
};

}  // namespace tesselora::capture
