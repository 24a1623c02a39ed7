#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/geometry.h"
#include "overlay/region_selector.h"

namespace tesselora::overlay {

enum class OverlayMode : int { Region = 0, Window = 1, ScrollingTarget = 2 };

// What the left button is doing on the overlay.
enum class DragMode : int32_t { None = 0, Selecting = 1, Moving = 2, Resizing = 3, ClickPending = 4 };

// The pointer shapes the overlay shows; the window maps them to cursors.
enum class CursorKind { Crosshair, Hand, SizeAll, SizeNWSE, SizeNS, SizeNESW, SizeWE };

// A top-level window found under the pointer.
struct WindowInfo {
    HWND handle = nullptr;
    RECT rect{};
    std::wstring title;
};

// Finds the window under a screen point (never the overlay itself); handle null when none.
using WindowFinder = std::function<WindowInfo(POINT)>;
// The DPI of the monitor that holds a screen point.
using DpiFinder = std::function<int(POINT)>;

// What the overlay window must do after one input event.
struct OverlayAction {
    enum class Kind {
        None,           // stay open
        Capture,        // crop the frozen image to `rect`, hide, report it
        Scrolling,      // hide, hand `rect` and `window` to the scrolling capture
        WindowCapture,  // capture `window` (frame `rect`, `title`), hide, report it
        Close,          // hide without a result
    };
    Kind kind = Kind::None;
    RECT rect{};
    HWND window = nullptr;
    std::wstring title;
    bool invalidate = false;
    bool captureMouse = false;
    bool updateCursor = false;
};

// The overlay's input rules without a window: events with screen points in, actions out. The
// selection outlives each showing, so the last one can be offered again ("remembered"): a click
// inside it captures it at once, anything else turns it into an ordinary selection.
class OverlayController {
public:
    // How far from an edge a press still takes it, in DIPs: pixels at the DPI of the pointer's
    // monitor (HandleTolerance).
    static constexpr int kHandleTolerance = 8;
    static constexpr int kClickSlop = 4;           // a press that moves further starts a drag
    static constexpr int kMinRegionSize = 6;       // a smaller region drag is dropped
    static constexpr int kMinScrollingSize = 21;   // a smaller scrolling drag counts as a click

    explicit OverlayController(WindowFinder finder = {});

    void SetWindowFinder(WindowFinder finder) { m_finder = std::move(finder); }
    // Without one, every monitor counts as 96 DPI.
    void SetDpiFinder(DpiFinder finder) { m_dpiFinder = std::move(finder); }
    void SetMode(OverlayMode mode) { m_mode = mode; }
    OverlayMode GetMode() const { return m_mode; }

    // A new showing over the frozen screen at `screenRect`: a selection left from the last
    // showing is offered again.
    void BeginShowing(const RECT& screenRect);
    // In the window-picking modes, the window under the pointer (if any) becomes the hovered one.
    void DetectHoveredWindow(POINT cursor);
    // The showing ended: drags end and nothing is hovered; the selection stays.
    void EndShowing();

    OverlayAction OnKeyDown(UINT virtualKey);
    OverlayAction OnLeftButtonDown(POINT p);
    OverlayAction OnMouseMove(POINT p);
    OverlayAction OnLeftButtonUp(POINT p);
    OverlayAction OnLeftButtonDoubleClick(POINT p);
    OverlayAction OnRightButtonUp();

    CursorKind CursorAt(POINT p) const;

    const RegionSelector& Selector() const { return m_selector; }
    RegionSelector& Selector() { return m_selector; }
    bool IsRememberedSelection() const { return m_rememberedSelection; }
    DragMode GetDragMode() const { return m_dragMode; }
    const WindowInfo& GetHovered() const { return m_hovered; }

private:
    OverlayAction Escape();
    OverlayAction StartNewSelection(POINT p);
    OverlayAction PressInRegion(POINT p);
    void AdoptWindowAt(POINT p);
    OverlayAction TriggerCapture(const RECT& rect);
    OverlayAction TriggerScrolling(const RECT& rect, HWND window);
    OverlayAction TriggerWindowCapture(const WindowInfo& window);
    WindowInfo FindWindowAt(POINT p) const;
    RegionSelector::HitHandle HitTestAt(POINT p) const;

    WindowFinder m_finder;
    DpiFinder m_dpiFinder;
    OverlayMode m_mode = OverlayMode::Region;
    RegionSelector m_selector;
    bool m_rememberedSelection = false;
    DragMode m_dragMode = DragMode::None;
    RegionSelector::HitHandle m_activeHandle = RegionSelector::HitHandle::None;
    POINT m_dragStart{};
    RECT m_dragStartRect{};
    WindowInfo m_hovered;
    RECT m_screenRect{};
};

// The label under a selection: its size, and a hint that depends on the mode and on whether the
// selection is finished or remembered.
std::wstring SelectionLabelText(OverlayMode mode, const RegionSelector& selector, bool remembered);
// The label over a hovered window: an icon, its title (or a default) and the mode's hint.
std::wstring WindowLabelText(OverlayMode mode, const std::wstring& title);

// Where the selection label's text goes (its box reaches 8 px left and right and 4 px up and
// down of it), in window pixels: below the selection's bottom-right corner, inside the selection
// near the screen's bottom, never past the screen's left or right edge. Every gap is multiplied
// by `scale`, the DPI / 96 of the monitor the label is on.
Point2F PlaceSelectionLabel(const Rect2F& selection, float textWidth, float textHeight, float screenWidth,
                            float screenHeight, float scale = 1.0f);
// The top-left corner of a window label's box of `boxWidth`: centred on the window, 16 px below
// its top, kept 10 px inside the screen's left and right edges (gaps times `scale`).
Point2F PlaceWindowLabel(const Rect2F& window, float boxWidth, float screenWidth, float scale = 1.0f);

// The handles' hit tolerance in pixels on a monitor at `dpi`: kHandleTolerance DIPs.
int HandleTolerance(int dpi);

// The overlay's drawing surfaces for a frozen image of `width` x `height`: the fewest columns and
// rows of nearly equal size whose sides stay within `maxSide` (the device's largest bitmap),
// covering every pixel exactly once, left to right and top to bottom, in client coordinates.
// Empty for an empty image or a limit below 1.
std::vector<RECT> OverlayTiles(int width, int height, int maxSide);

}  // namespace tesselora::overlay
