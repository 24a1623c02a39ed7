#pragma once

#include <windows.h>

#include <string>

namespace tesselora::capture {

enum class CaptureMode : int { Region = 0, Window = 1, Monitor = 2, FullScreen = 3 };

// The answer of one capture. The bitmap belongs to the caller; the record never frees it.
struct CaptureResult {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    int dpi = 96;
    RECT sourceRect{};
    std::wstring windowTitle;
};

// The window's title bar text; empty for no window, a closed one or one without a title.
std::wstring GetWindowTitle(HWND window);

// Bundles one grab with its facts. Each mode reads only its own argument.
class CaptureEngine {
public:
    CaptureResult Capture(CaptureMode mode, const RECT& rect, HWND window, HMONITOR monitor);
};

}  // namespace tesselora::capture
