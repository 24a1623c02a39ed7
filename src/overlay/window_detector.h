#pragma once

#include <windows.h>

#include <string>

namespace tesselora::overlay {

// Finds the top-level window of another process under a screen point. Positions are physical
// screen pixels, as the cursor position reports them.
class WindowDetector {
public:
    // The topmost visible, unminimised, uncloaked, not click-through window of another process
    // whose frame holds p; else what WindowFromPoint finds there, raised to its root, unless
    // that is `exclude` or ours. Null when nothing qualifies.
    static HWND DetectWindowAtPoint(POINT p, HWND exclude);
    // The visible frame (without invisible resize borders and shadow); all zero for a window
    // that does not exist.
    static RECT GetWindowRect(HWND window);
    // Empty for a window that does not exist or has no title.
    static std::wstring GetWindowTitle(HWND window);
};

}  // namespace tesselora::overlay
