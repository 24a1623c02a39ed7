/*
 * Defines rectangle and ellipse annotations that keep their box exactly as set, edges possibly
 * crossed, and normalise it when drawing, testing or bounding. The free hit-test and handle
 * functions hold the geometry that HitTest and Render call through. The rectangle draws a rounded
 * outline over an optional light fill and corner handles when selected; the ellipse is inscribed
 * in its box, filled or outlined, with a dashed ring when selected. Both are resizable through
 * GetRect and SetRect and serialise their own fields, the rectangle as edges, the ellipse as a
 * "rect" array.
 */
#include "editor/annotations/rectangle_annotation.h"

#include <algorithm>
#include <cmath>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

namespace {

constexpr float kHandleRadius = 5.0f;
constexpr float kRectangleFillAlpha = 0.25f;
const Color4F kEllipseSelectionBlue{30.0f / 255.0f, 144.0f / 255.0f, 1.0f, 1.0f};

}  // namespace

float RectangleHitBand(float thickness) { return std::max(6.0f, thickness + 3.0f); }

bool RectangleHitTest(const Rect2F& rect, float thickness, bool filled, Point2F p) {
    const Rect2F box = NormalizeRect(rect);
    if (filled) {
        return box.Contains(p);
    }
    const float w = RectangleHitBand(thickness);
    if (!InflateRect(box, w).Contains(p)) {
        return false;
    }
    // With the box (0,0)-(100,50) and thickness 3 the band is 6: the grown box runs from -6 to 106
    // and -6 to 56, and only points with x in (6,94) and y in (6,44) count as inside and miss;
    // (3,25) is a hit, (50,25) is not.
    const bool strictlyInside = p.x > box.left + w && p.x < box.right - w && p.y > box.top + w && p.y < box.bottom - w;
    return !strictlyInside;
}

std::array<Point2F, 4> RectangleHandleCenters(const Rect2F& rect) {
    const Rect2F box = NormalizeRect(rect);
    return {Point2F(box.left, box.top), Point2F(box.right, box.top), Point2F(box.right, box.bottom),
            Point2F(box.left, box.bottom)};
}

RectangleAnnotation::RectangleAnnotation(const Rect2F& rect, float cornerRadius, bool filled)
    : m_rect(rect), m_cornerRadius(cornerRadius), m_filled(filled) {}

RectangleAnnotation::~RectangleAnnotation() = default;

void RectangleAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    const Rect2F box = NormalizeRect(m_rect);
    // A box under a pixel wide or high, or with NaN sides, draws nothing.
    if (!(box.Width() >= 1.0f) || !(box.Height() >= 1.0f)) {
        return;
    }
    const D2D1_ROUNDED_RECT rounded = D2D1::RoundedRect(box.ToD2D1(), m_cornerRadius, m_cornerRadius);
    // The fill goes down before the outline, so the stroke covers the fill's edge; at opacity 1
    // the fill's alpha is 0.25.
    if (m_filled) {
        if (ComPtr<ID2D1SolidColorBrush> fill = CreateBrush(target, WithAlpha(m_color, m_opacity * kRectangleFillAlpha))) {
            target->FillRoundedRectangle(rounded, fill.Get());
        }
    }
    if (ComPtr<ID2D1SolidColorBrush> outline = CreateBrush(target, MainColor())) {
        target->DrawRoundedRectangle(rounded, outline.Get(), m_thickness);
    }
    if (m_selected) {
        ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor));
        ComPtr<ID2D1SolidColorBrush> white = CreateBrush(target, ToD2DColor(kSelectionPairWhite));
        // Handles sit at the normalised corners even when the stored edges are crossed.
        for (Point2F corner : RectangleHandleCenters(box)) {
            const D2D1_ELLIPSE handle = D2D1::Ellipse(corner.ToD2D1(), kHandleRadius, kHandleRadius);
            if (accent) {
                target->FillEllipse(handle, accent.Get());
            }
            if (white) {
                target->DrawEllipse(handle, white.Get(), kSelectionStrokeWidth);
            }
        }
    }
}

bool RectangleAnnotation::HitTest(Point2F point) const {
    return RectangleHitTest(m_rect, m_thickness, m_filled, point);
}

Rect2F RectangleAnnotation::GetBounds() const {
    // The margin is the stroke thickness but at least 6: thickness 3 gives 6, thickness 10 gives
    // 10.
    return InflateRect(NormalizeRect(m_rect), std::max(6.0f, m_thickness));
}

void RectangleAnnotation::MoveBy(float dx, float dy) {
    m_rect = m_rect.Offset(dx, dy);
}

std::unique_ptr<Annotation> RectangleAnnotation::Clone() const {
    auto copy = std::make_unique<RectangleAnnotation>(m_rect, m_cornerRadius, m_filled);
    CopyCommonTo(*copy);
    return copy;
}

json RectangleAnnotation::ToJson() const {
    json layer = BeginLayerJson("rectangle");
    WriteJsonEdges(layer, m_rect);
    layer["corner_radius"] = m_cornerRadius;
    layer["fill"] = m_filled;
    layer["thickness"] = m_thickness;
    layer["opacity"] = m_opacity;
    layer["color"] = ColorToJson(m_color);
    return layer;
}

std::unique_ptr<RectangleAnnotation> RectangleAnnotation::FromJson(const json& layer) {
    auto rectangle = std::make_unique<RectangleAnnotation>(
        ReadJsonEdges(layer), ReadJsonFloat(layer, "corner_radius", 6.0f), ReadJsonBool(layer, "fill", false));
    rectangle->SetThickness(ReadJsonFloat(layer, "thickness", 3.0f));
    rectangle->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *rectangle);
    return rectangle;
}

bool EllipseHitTest(const Rect2F& rect, float strokeWidth, Point2F p) {
    const float cx = (rect.left + rect.right) / 2.0f;
    const float cy = (rect.top + rect.bottom) / 2.0f;
    // fabs gives crossed edges the same radii, and the centre is the midpoint either way.
    const float rx = std::fabs(rect.right - rect.left) / 2.0f;
    const float ry = std::fabs(rect.bottom - rect.top) / 2.0f;
    if (!(rx > 0.0f) || !(ry > 0.0f)) {
        return false;
    }
    const float nx = (p.x - cx) / rx;
    const float ny = (p.y - cy) / ry;
    const float d = nx * nx + ny * ny;
    // The band is in normalised units of the smaller radius: for (0,0)-(100,50) and stroke 4, rx
    // is 50, ry 25 and w 0.16, so d must lie between 0.7056 and 1.3456; (100,25) gives d 1 and
    // hits, the centre gives 0 and misses.
    const float w = std::max(2.0f, strokeWidth) / std::min(rx, ry);
    return (1.0f - w) * (1.0f - w) <= d && d <= (1.0f + w) * (1.0f + w);
}

EllipseAnnotation::EllipseAnnotation(const Rect2F& rect, float strokeWidth, bool filled)
    : m_rect(rect), m_strokeWidth(strokeWidth), m_filled(filled) {}

EllipseAnnotation::~EllipseAnnotation() = default;

void EllipseAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    ComPtr<ID2D1SolidColorBrush> brush = CreateBrush(target, MainColor());
    // Without the main brush nothing is drawn, not even the selection ring.
    if (!brush) {
        return;
    }
    const D2D1_ELLIPSE ellipse =
        D2D1::Ellipse(D2D1::Point2F((m_rect.left + m_rect.right) / 2.0f, (m_rect.top + m_rect.bottom) / 2.0f),
                      std::fabs(m_rect.right - m_rect.left) / 2.0f, std::fabs(m_rect.bottom - m_rect.top) / 2.0f);
    if (m_filled) {
        target->FillEllipse(ellipse, brush.Get());
    } else {
        target->DrawEllipse(ellipse, brush.Get(), m_strokeWidth);
    }
    if (m_selected) {
        ComPtr<ID2D1SolidColorBrush> ring = CreateBrush(target, ToD2DColor(kEllipseSelectionBlue));
        if (!ring) {
            return;
        }
        ComPtr<ID2D1StrokeStyle> dashed;
        if (ComPtr<ID2D1Factory> factory = GetTargetFactory(target)) {
            // Dash and gap lengths are in multiples of the stroke width.
            const float dashes[] = {2.0f, 2.0f};
            const D2D1_STROKE_STYLE_PROPERTIES properties =
                D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_ROUND,
                                            D2D1_LINE_JOIN_MITER, 10.0f, D2D1_DASH_STYLE_CUSTOM, 0.0f);
            factory->CreateStrokeStyle(properties, dashes, 2, &dashed);
        }
        // When the factory or the style cannot be had, dashed stays null and the ring is drawn
        // solid.
        target->DrawEllipse(ellipse, ring.Get(), kSelectionStrokeWidth, dashed.Get());
    }
}

bool EllipseAnnotation::HitTest(Point2F point) const { return EllipseHitTest(m_rect, m_strokeWidth, point); }

// Grown by half the stroke, the part of an outline that lies outside the box.
Rect2F EllipseAnnotation::GetBounds() const { return InflateRect(NormalizeRect(m_rect), m_strokeWidth / 2.0f); }

void EllipseAnnotation::MoveBy(float dx, float dy) {
    m_rect = m_rect.Offset(dx, dy);
}

std::unique_ptr<Annotation> EllipseAnnotation::Clone() const {
    auto copy = std::make_unique<EllipseAnnotation>(m_rect, m_strokeWidth, m_filled);
    CopyCommonTo(*copy);
    return copy;
}

json EllipseAnnotation::ToJson() const {
    json layer = BeginLayerJson("ellipse");
    // The box goes out as one array, which FromJson reads back through FindJsonArray and
    // JsonArrayToRect.
    layer["rect"] = RectToJsonArray(m_rect);
    layer["thickness"] = m_strokeWidth;
    layer["opacity"] = m_opacity;
    layer["color"] = ColorToJson(m_color);
    layer["fill"] = m_filled;
    return layer;
}

std::unique_ptr<EllipseAnnotation> EllipseAnnotation::FromJson(const json& layer) {
    Rect2F rect;
    // Without a "rect" array the ellipse keeps the empty default box.
    if (const json* values = FindJsonArray(layer, "rect")) {
        rect = JsonArrayToRect(*values);
    }
    // Missing thickness falls back to 6 and missing fill to outlined; opacity defaults to 1.
    auto ellipse = std::make_unique<EllipseAnnotation>(rect, ReadJsonFloat(layer, "thickness", 6.0f),
                                                       ReadJsonBool(layer, "fill", false));
    ellipse->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *ellipse);
    return ellipse;
}

}  // namespace tesselora::editor
