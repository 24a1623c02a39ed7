/*
 * Maps between capture pixels and the editor's view units, and sizes and places the editor window.
 * ViewTransform centres the zoomed capture in the view, shifts it by pan and snaps that origin to
 * whole device pixels; ToImage and ToView invert each other through the same origin. The zoom
 * helpers change zoom and pan in place, keeping zoom within kMinZoom..kMaxZoom except where scales
 * are carried across. ComputeEditorPlacement derives the window size from the capture, the DPI and
 * the work area, then picks a starting zoom that fits the capture.
 */
#include "editor/editor_view.h"

#include <algorithm>
#include <cmath>

namespace tesselora::editor {

namespace {

constexpr float kBadgeRightInset = 10.0f;
constexpr float kBadgeBottomInset = 10.0f;
constexpr float kBadgeWidth = 62.0f;
constexpr float kBadgeHeight = 28.0f;

// Room the window leaves around the capture for the frame, the toolbar and the save bar.
constexpr int kImageMarginWidth = 80;
constexpr int kImageMarginHeight = 140;
constexpr int kWorkAreaMarginWidth = 40;
constexpr int kWorkAreaMarginHeight = 60;
constexpr float kMinClientPadding = 36.0f;
constexpr float kMinClientHeight = 520.0f;

}  // namespace

float ClampZoom(float zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

Point2F ViewTransform::Origin() const {
    const Point2F origin((viewWidth - imageWidth * zoom) * 0.5f + pan.x, (viewHeight - imageHeight * zoom) * 0.5f + pan.y);
    // A zero, negative or NaN deviceScale skips snapping; otherwise x = 10.3 at scale 1.5 becomes
    // round(15.45) / 1.5 = 10.0.
    if (!(deviceScale > 0.0f)) {
        return origin;
    }
    return Point2F(std::round(origin.x * deviceScale) / deviceScale, std::round(origin.y * deviceScale) / deviceScale);
}

Point2F ViewTransform::ToImage(Point2F dip) const {
    const Point2F origin = Origin();
    return Point2F((dip.x - origin.x) / zoom, (dip.y - origin.y) / zoom);
}

Point2F ViewTransform::ToView(Point2F image) const {
    const Point2F origin = Origin();
    return Point2F(origin.x + image.x * zoom, origin.y + image.y * zoom);
}

Rect2F ViewTransform::ImageArea() const {
    const Point2F origin = Origin();
    return Rect2F(origin.x, origin.y, origin.x + imageWidth * zoom, origin.y + imageHeight * zoom);
}

Rect2F ViewTransform::BadgeRect() const {
    const float right = viewWidth - kBadgeRightInset;
    const float bottom = viewHeight - kBadgeBottomInset;
    return Rect2F(right - kBadgeWidth, bottom - kBadgeHeight, right, bottom);
}

// Keeps the capture pixel under the cursor fixed: pan is solved so that the unsnapped origin
// equals cursor minus anchor times the new zoom, so the point may drift by under one device pixel
// after snapping.
void ZoomAboutPoint(ViewTransform& view, float notches, Point2F cursor) {
    const Point2F anchor = view.ToImage(cursor);
    view.zoom = ClampZoom(view.zoom + notches * kWheelZoomStep);
    view.pan.x = (cursor.x - (view.viewWidth - view.imageWidth * view.zoom) * 0.5f) - anchor.x * view.zoom;
    view.pan.y = (cursor.y - (view.viewHeight - view.imageHeight * view.zoom) * 0.5f) - anchor.y * view.zoom;
}

// Pan is left alone, so the capture's centre stays at the view centre plus pan while it grows or
// shrinks.
void ZoomByKeyStep(ViewTransform& view, int direction) {
    view.zoom = ClampZoom(view.zoom + (direction > 0 ? kKeyZoomStep : -kKeyZoomStep));
}

void PanByWheel(ViewTransform& view, float notches) { view.pan.y += notches * kWheelPanStep; }

// Rounded to whole percent, e.g. a zoom of 0.5 gives "50%".
std::wstring FormatZoomPercent(float zoom) {
    return std::to_wstring(static_cast<long>(std::lround(zoom * 100.0f))) + L"%";
}

// A scale of zero or less counts as 1 here and in ViewZoomForScreenZoom.
float ScreenZoom(float zoom, float scale) { return zoom * (scale > 0.0f ? scale : 1.0f); }

float ViewZoomForScreenZoom(float screenZoom, float scale) { return screenZoom / (scale > 0.0f ? scale : 1.0f); }

// Keeps zoom times scale constant: moving from scale 1.0 to 1.5 multiplies zoom and pan by 2/3,
// with no clamping.
void KeepScreenSizeAcrossScales(ViewTransform& view, float oldScale, float newScale) {
    if (!(oldScale > 0.0f) || !(newScale > 0.0f)) {
        return;
    }
    const float ratio = oldScale / newScale;
    view.zoom *= ratio;
    view.pan = Point2F(view.pan.x * ratio, view.pan.y * ratio);
}

SIZE MinimumClientSize(float scale, float toolbarWidthAtScale) {
    return SIZE{static_cast<LONG>(std::ceil(kMinClientPadding * scale + toolbarWidthAtScale)),
                static_cast<LONG>(std::ceil(kMinClientHeight * scale))};
}

Placement ComputeEditorPlacement(const PlacementInput& input) {
    // A DPI of zero or less counts as 96.
    const float scale = input.dpi > 0 ? static_cast<float>(input.dpi) / 96.0f : 1.0f;
    const int workWidth = input.workArea.right - input.workArea.left;
    const int workHeight = input.workArea.bottom - input.workArea.top;

    const SIZE minClient = MinimumClientSize(scale, input.toolbarWidthAtScale);
    int minWidth = static_cast<int>(minClient.cx) + input.frameExtraWidth;
    int minHeight = static_cast<int>(minClient.cy) + input.frameExtraHeight;
    const int maxWidth = workWidth - kWorkAreaMarginWidth;
    const int maxHeight = workHeight - kWorkAreaMarginHeight;
    // On a small work area the minimum gives way, so the window never exceeds the work area less
    // its margins.
    minWidth = std::min(minWidth, maxWidth);
    minHeight = std::min(minHeight, maxHeight);

    Placement placement;
    placement.minTrackWidth = minWidth;
    placement.minTrackHeight = minHeight;
    placement.width = std::clamp(input.imageWidth + kImageMarginWidth, minWidth, std::max(minWidth, maxWidth));
    placement.height = std::clamp(input.imageHeight + kImageMarginHeight, minHeight, std::max(minHeight, maxHeight));

    // Screen pixels here: a capture is as many pixels as it covered on its monitor.
    const float availableWidth = static_cast<float>(placement.width - kImageMarginWidth);
    const float availableHeight = static_cast<float>(placement.height - kImageMarginHeight);
    // Starts at kMaxFitZoom and shrinks only when the capture overflows the room inside the
    // margins: a 2000×1000 capture with 1200×800 room gives min(0.6, 0.8) = 0.6, and at 150% DPI
    // that becomes a view zoom of 0.4 before clamping.
    float screenZoom = kMaxFitZoom;
    if (availableWidth > 0.0f && availableHeight > 0.0f && input.imageWidth > 0 && input.imageHeight > 0 &&
        (static_cast<float>(input.imageWidth) > availableWidth || static_cast<float>(input.imageHeight) > availableHeight)) {
        screenZoom = std::min(availableWidth / static_cast<float>(input.imageWidth),
                              availableHeight / static_cast<float>(input.imageHeight));
    }
    placement.zoom = ClampZoom(ViewZoomForScreenZoom(std::min(screenZoom, kMaxFitZoom), scale));

    // Centred in the work area; integer division drops an odd leftover pixel.
    placement.x = input.workArea.left + (workWidth - placement.width) / 2;
    placement.y = input.workArea.top + (workHeight - placement.height) / 2;
    return placement;
}

std::wstring FormatEditorTitle(const std::wstring& appName, const std::wstring& sourceTitle, int width, int height) {
    std::wstring title = appName;
    if (!sourceTitle.empty()) {
        // The em dash and source title appear only when a source title exists; the size follows as
        // width×height.
        title += L" \u2014 " + sourceTitle;
    }
    title += L" [" + std::to_wstring(width) + L"\u00D7" + std::to_wstring(height) + L"]";
    return title;
}

}  // namespace tesselora::editor
