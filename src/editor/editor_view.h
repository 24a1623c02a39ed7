#pragma once

#include <windows.h>

#include <string>

#include "app/geometry.h"

// The editor's view and window placement as plain arithmetic: the window procedure, painting
// and the tests all go through these functions, so what is drawn and what is hit agree.
namespace tesselora::editor {

inline constexpr float kMinZoom = 0.1f;
inline constexpr float kMaxZoom = 8.0f;
// The fit on opening never enlarges a capture: at most one screen pixel per capture pixel.
inline constexpr float kMaxFitZoom = 1.0f;
inline constexpr float kWheelZoomStep = 0.12f;  // per notch
inline constexpr float kKeyZoomStep = 0.25f;
inline constexpr float kWheelPanStep = 40.0f;   // DIPs per notch
// Size of the view while the window has no render target.
inline constexpr float kFallbackViewSize = 500.0f;

float ClampZoom(float zoom);

// The capture under a zoom (DIPs per capture pixel) and a pan (DIPs from the centred position)
// in a view of W x H DIPs.
struct ViewTransform {
    float viewWidth = kFallbackViewSize;
    float viewHeight = kFallbackViewSize;
    float imageWidth = 0.0f;
    float imageHeight = 0.0f;
    float zoom = 1.0f;
    Point2F pan;
    // Device pixels per DIP (the window's DPI / 96). When set, the capture's corner lies on a
    // whole device pixel, so at one screen pixel per capture pixel it shows sharp at any
    // scale; 0 leaves the corner where the arithmetic puts it.
    float deviceScale = 0.0f;

    // Top-left corner of the capture on screen, in DIPs.
    Point2F Origin() const;
    Point2F ToImage(Point2F dip) const;
    Point2F ToView(Point2F image) const;
    // The capture's area on screen; every edge counts as inside.
    Rect2F ImageArea() const;
    bool IsInsideImage(Point2F dip) const { return ImageArea().Contains(dip); }
    // The zoom badge at the bottom right; every edge counts as inside.
    Rect2F BadgeRect() const;
    bool IsOverBadge(Point2F dip) const { return BadgeRect().Contains(dip); }
};

// Ctrl+wheel by `notches` (a standard notch is +-1) with the cursor at `cursor` (DIPs): the zoom
// moves by 0.12 a notch within the limits and the capture point under the cursor stays there.
void ZoomAboutPoint(ViewTransform& view, float notches, Point2F cursor);
// Ctrl+plus / Ctrl+minus: the pan is kept, so the capture's centre stays where it is.
void ZoomByKeyStep(ViewTransform& view, int direction);
// The wheel without Ctrl: vertical only; rolling away from the user moves the image down.
void PanByWheel(ViewTransform& view, float notches);
// The badge text: the zoom in percent, rounded ("28%").
std::wstring FormatZoomPercent(float zoom);

// The view's zoom counts DIPs per capture pixel; what the user sees and sets counts screen
// pixels per capture pixel, so that 100% shows the capture pixel for pixel at any scale.
// `scale` is the window's DPI / 96.
float ScreenZoom(float zoom, float scale);
float ViewZoomForScreenZoom(float screenZoom, float scale);

// The window moved to a monitor at another scale: the capture keeps its size on the screen and
// its place in the window (zoom and pan are in DIPs, which change size).
void KeepScreenSizeAcrossScales(ViewTransform& view, float oldScale, float newScale);

// Where a new editor window opens and with which zoom.
struct PlacementInput {
    int imageWidth = 0;
    int imageHeight = 0;
    RECT workArea{};            // of the capture's monitor
    int dpi = 96;               // of that monitor; 0 counts as 96
    int frameExtraWidth = 0;    // outer minus client size for the editor's window styles
    int frameExtraHeight = 0;
    float toolbarWidthAtScale = 0.0f;  // the toolbar's required width at dpi / 96
};

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float zoom = 1.0f;
    int minTrackWidth = 0;   // the minimum outer size, also for WM_GETMINMAXINFO
    int minTrackHeight = 0;
};

// The smallest client area that holds the toolbar and the save bar: (ceil(36 s + toolbar width
// at s), ceil(520 s)) pixels.
SIZE MinimumClientSize(float scale, float toolbarWidthAtScale);

// Minimum client = (ceil(36 s + toolbar), ceil(520 s)) grown by the frame; maximum = work area
// less (40, 60), which lowers the minimum where it is smaller; outer = capture + (80, 140)
// between the two; the fit zoom leaves those margins around the capture; centred in the work
// area. The fit is computed in screen pixels and capped at one screen pixel per capture pixel,
// then given in DIPs (over s): a capture taken on the monitor fills a window of its size there,
// pixel for pixel, at any scaling.
Placement ComputeEditorPlacement(const PlacementInput& input);

// "<app name> — <source> [W×H]"; without the source part for an empty source title.
std::wstring FormatEditorTitle(const std::wstring& appName, const std::wstring& sourceTitle, int width, int height);

}  // namespace tesselora::editor
