/*
 * Works out an arrow's drawable geometry from its two ends, its style and its thickness, then
 * draws, hit-tests, bounds, clones and serialises the arrow annotation. ComputeArrowGeometry feeds
 * Render. It decides whether anything is drawn, pulls the shaft back to each head's notch, and
 * lays out one head for Arrow, two for DoubleArrow and none for Line. Head length, hit tolerance
 * and bounds margin all grow with thickness within fixed floors or caps. FromJson reads the keys
 * ToJson writes and turns the stored style code back into a style, with Arrow as the fallback.
 */
#include "editor/annotations/arrow_annotation.h"

#include <algorithm>
#include <cmath>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

namespace {

// Angle in radians between each wing and the shaft's line.
constexpr float kHeadHalfAngle = 0.45f;
// The notch sits this fraction of the head length behind the tip, which gives the head a concave
// back.
constexpr float kHeadNotchFraction = 0.75f;
constexpr float kPi = 3.1415927f;
constexpr float kSelectionDotRadius = 5.0f;

// The point `distance` along the unit direction (ux, uy) from origin.
Point2F Along(Point2F origin, float ux, float uy, float distance) {
    return Point2F(origin.x + ux * distance, origin.y + uy * distance);
}

}  // namespace

// For example, thickness 2 gives 9, raised to 12; thickness 5 gives 22.5; thickness 10 gives 45,
// capped at 32.
float ArrowHeadLength(float thickness) { return std::clamp(4.5f * thickness, 12.0f, 32.0f); }

// For example, thickness 3 gives the floor of 8, and thickness 6 gives 11.
float ArrowHitTolerance(float thickness) { return std::max(8.0f, thickness + 5.0f); }

float ArrowBoundsMargin(float thickness) { return std::max(12.0f, 3.0f * thickness); }

// `angle` is the direction of travel toward the tip. The wings sit headLength back at angle ∓ the
// half angle, and the notch sits on the axis. For example, tip (100, 0), angle 0 and length 16
// give wingA ≈ (85.6, 7.0), wingB ≈ (85.6, -7.0) and notch (88, 0).
ArrowHead ComputeArrowHead(Point2F tip, float angle, float headLength) {
    ArrowHead head;
    head.tip = tip;
    head.wingA = Point2F(tip.x - headLength * std::cos(angle - kHeadHalfAngle),
                         tip.y - headLength * std::sin(angle - kHeadHalfAngle));
    head.wingB = Point2F(tip.x - headLength * std::cos(angle + kHeadHalfAngle),
                         tip.y - headLength * std::sin(angle + kHeadHalfAngle));
    head.notch = Point2F(tip.x - kHeadNotchFraction * headLength * std::cos(angle),
                         tip.y - kHeadNotchFraction * headLength * std::sin(angle));
    return head;
}

// An arrow shorter than a pixel, or of non-finite length, comes back with drawn false and nothing
// else set. For an arrow with head(s), the shaft stops at each notch, under the filled head. For
// example, (0, 0) to (100, 0) at thickness 4 gives a head of 18 and a notch at 13.5, so the shaft
// runs 0 to 86.5, or 13.5 to 86.5 for a double arrow. The clamps keep both shaft ends within [0,
// length].
ArrowGeometry ComputeArrowGeometry(Point2F start, Point2F end, ArrowStyle style, float thickness) {
    ArrowGeometry geometry;
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    geometry.length = std::hypot(dx, dy);
    // Also false for a NaN or infinite length.
    if (!(geometry.length >= 1.0f) || !std::isfinite(geometry.length)) {
        return geometry;
    }
    geometry.drawn = true;
    geometry.headLength = ArrowHeadLength(thickness);
    if (style == ArrowStyle::Line) {
        geometry.shaftStart = start;
        geometry.shaftEnd = end;
        return geometry;
    }
    const float ux = dx / geometry.length;
    const float uy = dy / geometry.length;
    const float notchDistance = kHeadNotchFraction * geometry.headLength;
    const float shaftEnd = std::max(0.0f, geometry.length - notchDistance);
    const float shaftBegin = style == ArrowStyle::DoubleArrow ? std::min(geometry.length, notchDistance) : 0.0f;
    geometry.shaftStart = Along(start, ux, uy, shaftBegin);
    geometry.shaftEnd = Along(start, ux, uy, shaftEnd);
    const float angle = std::atan2(dy, dx);
    // A double arrow's second head sits at the start and points back, at angle + pi.
    geometry.heads[geometry.headCount++] = ComputeArrowHead(end, angle, geometry.headLength);
    if (style == ArrowStyle::DoubleArrow) {
        geometry.heads[geometry.headCount++] = ComputeArrowHead(start, angle + kPi, geometry.headLength);
    }
    return geometry;
}

ArrowAnnotation::ArrowAnnotation(Point2F start, Point2F end, ArrowStyle style)
    : m_start(start), m_end(end), m_style(style) {}

ArrowAnnotation::~ArrowAnnotation() = default;

// Without a factory, the shaft is drawn with the target's default stroke instead of round caps,
// and no heads are drawn. A head whose path cannot be built or closed is skipped while the other
// is still drawn. Each head is filled and then outlined at half thickness with round joins, which
// softens its corners. Selection dots are drawn after the heads, so they lie on top.
void ArrowAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    ComPtr<ID2D1SolidColorBrush> brush = CreateBrush(target, MainColor());
    if (!brush) {
        return;
    }
    const ArrowGeometry geometry = ComputeArrowGeometry(m_start, m_end, m_style, m_thickness);
    if (!geometry.drawn) {
        return;
    }
    ComPtr<ID2D1Factory> factory = GetTargetFactory(target);
    ComPtr<ID2D1StrokeStyle> roundStyle;
    if (factory) {
        const D2D1_STROKE_STYLE_PROPERTIES properties = D2D1::StrokeStyleProperties(
            D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 10.0f,
            D2D1_DASH_STYLE_SOLID, 0.0f);
        factory->CreateStrokeStyle(properties, nullptr, 0, &roundStyle);
    }
    target->DrawLine(geometry.shaftStart.ToD2D1(), geometry.shaftEnd.ToD2D1(), brush.Get(), m_thickness,
                     roundStyle.Get());
    if (m_style == ArrowStyle::Line) {
        return;
    }
    for (size_t i = 0; i < geometry.headCount && factory; ++i) {
        const ArrowHead& head = geometry.heads[i];
        ComPtr<ID2D1PathGeometry> path;
        ComPtr<ID2D1GeometrySink> sink;
        if (FAILED(factory->CreatePathGeometry(&path)) || FAILED(path->Open(&sink))) {
            continue;
        }
        sink->BeginFigure(head.tip.ToD2D1(), D2D1_FIGURE_BEGIN_FILLED);
        sink->AddLine(head.wingA.ToD2D1());
        sink->AddLine(head.notch.ToD2D1());
        sink->AddLine(head.wingB.ToD2D1());
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        if (FAILED(sink->Close())) {
            continue;
        }
        target->FillGeometry(path.Get(), brush.Get());
        target->DrawGeometry(path.Get(), brush.Get(), 0.5f * m_thickness, roundStyle.Get());
    }
    if (m_selected) {
        ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor));
        ComPtr<ID2D1SolidColorBrush> white = CreateBrush(target, ToD2DColor(kSelectionPairWhite));
        for (Point2F point : {m_start, m_end}) {
            const D2D1_ELLIPSE dot = D2D1::Ellipse(point.ToD2D1(), kSelectionDotRadius, kSelectionDotRadius);
            if (accent) {
                target->FillEllipse(dot, accent.Get());
            }
            if (white) {
                target->DrawEllipse(dot, white.Get(), kSelectionStrokeWidth);
            }
        }
    }
}

// Uses StrokeHitTest, so an arrow under a pixel long is never hit, matching Render, which draws
// nothing for it.
bool ArrowAnnotation::HitTest(Point2F point) const {
    return StrokeHitTest(point, m_start, m_end, ArrowHitTolerance(m_thickness));
}

Rect2F ArrowAnnotation::GetBounds() const {
    const float pad = ArrowBoundsMargin(m_thickness);
    return InflateRect(NormalizeRect(Rect2F(m_start.x, m_start.y, m_end.x, m_end.y)), pad);
}

void ArrowAnnotation::MoveBy(float dx, float dy) {
    m_start = m_start.Offset(dx, dy);
    m_end = m_end.Offset(dx, dy);
}

// The copy gets a fresh id from its constructor. CopyCommonTo adds colour, thickness, opacity and
// visibility.
std::unique_ptr<Annotation> ArrowAnnotation::Clone() const {
    auto copy = std::make_unique<ArrowAnnotation>(m_start, m_end, m_style);
    CopyCommonTo(*copy);
    return copy;
}

// The style is stored as its integer code. Visibility and selection are not written.
json ArrowAnnotation::ToJson() const {
    json layer = BeginLayerJson("arrow");
    layer["color"] = ColorToJson(m_color);
    layer["opacity"] = m_opacity;
    layer["thickness"] = m_thickness;
    WriteJsonPoint(layer, "x1", "y1", m_start);
    WriteJsonPoint(layer, "x2", "y2", m_end);
    layer["style"] = static_cast<int>(m_style);
    return layer;
}

// Any style code other than 1 or 2, including a missing key, reads as Arrow. Missing ends read as
// (0, 0), so a layer without them gives a zero-length arrow that draws nothing. Thickness defaults
// to 3 and opacity to 1. A colour is applied only from an array of at least four elements.
std::unique_ptr<ArrowAnnotation> ArrowAnnotation::FromJson(const json& layer) {
    const int styleCode = ReadJsonInt(layer, "style", 0);
    const ArrowStyle style = styleCode == 1 ? ArrowStyle::Line
                             : styleCode == 2 ? ArrowStyle::DoubleArrow
                                              : ArrowStyle::Arrow;
    auto arrow =
        std::make_unique<ArrowAnnotation>(ReadJsonPoint(layer, "x1", "y1"), ReadJsonPoint(layer, "x2", "y2"), style);
    arrow->SetThickness(ReadJsonFloat(layer, "thickness", 3.0f));
    arrow->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *arrow);
    return arrow;
}

}  // namespace tesselora::editor
