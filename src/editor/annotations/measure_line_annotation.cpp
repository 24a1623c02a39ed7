/*
 * Draws a measured distance as a line with a perpendicular tick at each end and a label giving its
 * length in pixels. The geometry lives in free functions (label text, tick segment, tick
 * half-length, hit tolerance, label box) that Render and HitTest call, and that other code can
 * call too. Render draws the line and ticks with one brush, measures the label with DirectWrite to
 * size a rounded box at the midpoint, then rings both ends when selected. ToJson and FromJson
 * trade the ends as x1/y1/x2/y2 together with thickness, opacity and colour.
 */
#include "editor/annotations/measure_line_annotation.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

namespace {

const Color4F kMeasureBlue{0.145f, 0.388f, 0.922f, 1.0f};
const Color4F kLabelBoxColor{0.1f, 0.1f, 0.12f, 0.9f};
constexpr float kBoundsMargin = 16.0f;
constexpr float kRightAngle = 1.5707963f;

}  // namespace

std::wstring MeasureLabelText(Point2F start, Point2F end) {
    // Computed in double before rounding: from (0,0) to (3,4) the length is 5 and the label reads
    // "5 px"; a length of 2.5 rounds to "3 px".
    const double length = std::hypot(static_cast<double>(end.x) - start.x, static_cast<double>(end.y) - start.y);
    wchar_t buffer[64] = {};
    std::swprintf(buffer, 64, L"%.0f px", std::round(length));
    return buffer;
}

// Thickness 1 gives the floor of 6, thickness 4 gives 12; the whole tick is twice this long.
float MeasureTickHalfLength(float thickness) { return std::max(6.0f, 3.0f * thickness); }

// Thickness 2 gives the floor of 8; thickness 6 gives 10.
float MeasureHitTolerance(float thickness) { return std::max(8.0f, thickness + 4.0f); }

Segment2F MeasureTick(Point2F start, Point2F end, Point2F at, float thickness) {
    // Adding a right angle to the line's direction makes it perpendicular: for a line from (0,0)
    // to (10,0), at (0,0) with thickness 2, the angle is pi/2, h is 6 and the tick runs from (0,6)
    // to (0,-6).
    const float angle = std::atan2(end.y - start.y, end.x - start.x) + kRightAngle;
    const float h = MeasureTickHalfLength(thickness);
    const float ux = std::cos(angle);
    const float uy = std::sin(angle);
    return {Point2F(at.x + h * ux, at.y + h * uy), Point2F(at.x - h * ux, at.y - h * uy)};
}

Rect2F MeasureLabelBox(Point2F start, Point2F end, float textWidth, float textHeight) {
    const float cx = (start.x + end.x) * 0.5f;
    const float cy = (start.y + end.y) * 0.5f;
    // Five pixels of padding left and right and two above and below, matching the text offset in
    // Render; 40 by 16 text at midpoint (50,50) gives the box (25,40)-(75,60).
    const float width = textWidth + 10.0f;
    const float height = textHeight + 4.0f;
    return Rect2F(cx - width * 0.5f, cy - height * 0.5f, cx + width * 0.5f, cy + height * 0.5f);
}

MeasureLineAnnotation::MeasureLineAnnotation(Point2F start, Point2F end) : m_start(start), m_end(end) {
    m_color = kMeasureBlue;
}

MeasureLineAnnotation::~MeasureLineAnnotation() = default;

void MeasureLineAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) {
    if (!m_visible || !target) {
        return;
    }
    const float length = std::hypot(m_end.x - m_start.x, m_end.y - m_start.y);
    // Written as a negation so that a NaN length is skipped as well as one under a pixel.
    if (!(length >= 1.0f)) {
        return;
    }
    ComPtr<ID2D1SolidColorBrush> brush = CreateBrush(target, MainColor());
    if (brush) {
        target->DrawLine(m_start.ToD2D1(), m_end.ToD2D1(), brush.Get(), m_thickness);
        for (Point2F end : {m_start, m_end}) {
            const Segment2F tick = MeasureTick(m_start, m_end, end, m_thickness);
            target->DrawLine(tick.a.ToD2D1(), tick.b.ToD2D1(), brush.Get(), m_thickness);
        }
    }
    // The label is drawn even when the line brush could not be made; only its outline is then left
    // out.
    if (dwriteFactory) {
        const std::wstring text = MeasureLabelText(m_start, m_end);
        ComPtr<IDWriteTextFormat> format;
        ComPtr<IDWriteTextLayout> layout;
        DWRITE_TEXT_METRICS metrics{};
        // The layout is bounded at 200 by 50; its measured metrics, not those limits, size the
        // box.
        if (SUCCEEDED(dwriteFactory->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_BOLD,
                                                      DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 12.0f,
                                                      L"en-us", &format)) &&
            SUCCEEDED(dwriteFactory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format.Get(),
                                                      200.0f, 50.0f, &layout)) &&
            SUCCEEDED(layout->GetMetrics(&metrics))) {
            const Rect2F box = MeasureLabelBox(m_start, m_end, metrics.width, metrics.height);
            const D2D1_ROUNDED_RECT rounded = D2D1::RoundedRect(box.ToD2D1(), 4.0f, 4.0f);
            if (ComPtr<ID2D1SolidColorBrush> fill =
                    CreateBrush(target, WithAlpha(kLabelBoxColor, kLabelBoxColor.a * m_opacity))) {
                target->FillRoundedRectangle(rounded, fill.Get());
            }
            if (brush) {
                target->DrawRoundedRectangle(rounded, brush.Get(), 1.0f);
            }
            if (ComPtr<ID2D1SolidColorBrush> white = CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f))) {
                target->DrawTextLayout(D2D1::Point2F(box.left + 5.0f, box.top + 2.0f), layout.Get(), white.Get());
            }
        }
    }
    if (m_selected) {
        if (ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            for (Point2F end : {m_start, m_end}) {
                target->DrawEllipse(D2D1::Ellipse(end.ToD2D1(), 5.0f, 5.0f), accent.Get(), kSelectionStrokeWidth);
            }
        }
    }
}

bool MeasureLineAnnotation::HitTest(Point2F point) const {
    return StrokeHitTest(point, m_start, m_end, MeasureHitTolerance(m_thickness));
}

Rect2F MeasureLineAnnotation::GetBounds() const {
    return InflateRect(NormalizeRect(Rect2F(m_start.x, m_start.y, m_end.x, m_end.y)), kBoundsMargin);
}

void MeasureLineAnnotation::MoveBy(float dx, float dy) {
    m_start = m_start.Offset(dx, dy);
    m_end = m_end.Offset(dx, dy);
}

std::unique_ptr<Annotation> MeasureLineAnnotation::Clone() const {
    // The constructor sets only the ends and the blue colour; everything else comes from
    // CopyCommonTo.
    auto copy = std::make_unique<MeasureLineAnnotation>(m_start, m_end);
    CopyCommonTo(*copy);
    return copy;
}

json MeasureLineAnnotation::ToJson() const {
    json layer = BeginLayerJson("measure_line");
    layer["color"] = ColorToJson(m_color);
    layer["opacity"] = m_opacity;
    layer["thickness"] = m_thickness;
    WriteJsonPoint(layer, "x1", "y1", m_start);
    WriteJsonPoint(layer, "x2", "y2", m_end);
    return layer;
}

std::unique_ptr<MeasureLineAnnotation> MeasureLineAnnotation::FromJson(const json& layer) {
    auto line =
        std::make_unique<MeasureLineAnnotation>(ReadJsonPoint(layer, "x1", "y1"), ReadJsonPoint(layer, "x2", "y2"));
    // Missing fields fall back to thickness 2 and opacity 1.
    line->SetThickness(ReadJsonFloat(layer, "thickness", 2.0f));
    line->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *line);
    return line;
}

}  // namespace tesselora::editor
