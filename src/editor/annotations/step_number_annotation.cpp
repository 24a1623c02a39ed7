/*
 * Draws, hit-tests and saves a numbered step marker: a disc in the annotation colour over an
 * offset shadow, with a ring and the step number whose colours StepContrast picks from the disc's
 * luminance. All geometry comes from the centre and the radius, so hit testing, bounds and moving
 * only touch those two fields. ToJson and FromJson use the same keys, and GetNextStep scans a
 * whole annotation list so that a new marker continues the numbering.
 */
#include "editor/annotations/step_number_annotation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

// Weighted sum of r, g and b with the usual luma weights; alpha is ignored. Example: pure yellow
// (1, 1, 0) gives 0.886.
float StepLuminance(const Color4F& color) { return 0.299f * color.r + 0.587f * color.g + 0.114f * color.b; }

StepContrastColors StepContrast(const Color4F& discColor) {
    // Only strictly above 0.6 counts as light: yellow at 0.886 gets the dark ring and number,
    // while pure green at 0.587 keeps the white ones.
    if (StepLuminance(discColor) > 0.6f) {
        return {Color4F(0.18f, 0.22f, 0.28f, 0.85f), Color4F(0.08f, 0.1f, 0.14f, 0.98f)};
    }
    return {Color4F(1.0f, 1.0f, 1.0f, 0.95f), Color4F(1.0f, 1.0f, 1.0f, 0.98f)};
}

StepNumberAnnotation::StepNumberAnnotation(Point2F center, int step, float radius)
    : m_center(center), m_step(step), m_radius(radius) {}

StepNumberAnnotation::~StepNumberAnnotation() = default;

void StepNumberAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) {
    if (!m_visible || !target) {
        return;
    }
    const float r = m_radius;
    const float o = m_opacity;
    const D2D1_ELLIPSE disc = D2D1::Ellipse(m_center.ToD2D1(), r, r);
    // The shadow is the same disc shifted 1 right and 1.5 down in 35% black scaled by opacity. It
    // is filled first so that the disc covers all of it but a lower-right crescent. If a brush
    // cannot be created, only that layer is skipped.
    if (ComPtr<ID2D1SolidColorBrush> shadow = CreateBrush(target, D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.35f * o))) {
        target->FillEllipse(D2D1::Ellipse(D2D1::Point2F(m_center.x + 1.0f, m_center.y + 1.5f), r, r), shadow.Get());
    }
    if (ComPtr<ID2D1SolidColorBrush> fill = CreateBrush(target, MainColor())) {
        target->FillEllipse(disc, fill.Get());
    }
    // The pair is chosen from m_color itself, not from MainColor(); each colour keeps its own
    // alpha, multiplied by the opacity.
    const StepContrastColors contrast = StepContrast(m_color);
    if (ComPtr<ID2D1SolidColorBrush> ring = CreateBrush(target, WithAlpha(contrast.ring, contrast.ring.a * o))) {
        target->DrawEllipse(disc, ring.Get(), 2.0f);
    }
    if (dwriteFactory) {
        const std::wstring text = std::to_wstring(m_step);
        ComPtr<IDWriteTextFormat> format;
        // The font size follows the radius only, 1.15 x r (16.1 for the default radius 14), and
        // the text is centred both ways in the disc's bounding square.
        if (SUCCEEDED(dwriteFactory->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_BOLD,
                                                      DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 1.15f * r,
                                                      L"en-us", &format))) {
            format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
            format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
            if (ComPtr<ID2D1SolidColorBrush> number =
                    CreateBrush(target, WithAlpha(contrast.number, contrast.number.a * o))) {
                const D2D1_RECT_F square =
                    D2D1::RectF(m_center.x - r, m_center.y - r, m_center.x + r, m_center.y + r);
                target->DrawText(text.c_str(), static_cast<UINT32>(text.size()), format.Get(), square, number.Get(),
                                 D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
            }
        }
    }
    if (m_selected) {
        if (ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            // The ring sits 3 outside the disc, the same distance HitTest accepts.
            target->DrawEllipse(D2D1::Ellipse(m_center.ToD2D1(), r + 3.0f, r + 3.0f), accent.Get(),
                                kSelectionStrokeWidth);
        }
    }
}

bool StepNumberAnnotation::HitTest(Point2F point) const {
    // A Euclidean distance check: with radius 14, a click up to 17 from the centre hits.
    return std::hypot(point.x - m_center.x, point.y - m_center.y) <= m_radius + 3.0f;
}

Rect2F StepNumberAnnotation::GetBounds() const {
    // One unit beyond the selection ring at r + 3; radius 14 gives a 36 x 36 square around the
    // centre.
    const float margin = m_radius + 4.0f;
    return Rect2F(m_center.x - margin, m_center.y - margin, m_center.x + margin, m_center.y + margin);
}

void StepNumberAnnotation::MoveBy(float dx, float dy) { m_center = m_center.Offset(dx, dy); }

std::unique_ptr<Annotation> StepNumberAnnotation::Clone() const {
    // Only centre, step and radius go through the constructor; the base-class state is copied by
    // CopyCommonTo.
    auto copy = std::make_unique<StepNumberAnnotation>(m_center, m_step, m_radius);
    CopyCommonTo(*copy);
    return copy;
}

json StepNumberAnnotation::ToJson() const {
    // FromJson reads back exactly these keys, with the centre split into "x" and "y".
    json layer = BeginLayerJson("step_number");
    layer["color"] = ColorToJson(m_color);
    layer["opacity"] = m_opacity;
    layer["thickness"] = m_thickness;
    layer["radius"] = m_radius;
    layer["step"] = m_step;
    WriteJsonPoint(layer, "x", "y", m_center);
    return layer;
}

std::unique_ptr<StepNumberAnnotation> StepNumberAnnotation::FromJson(const json& layer) {
    // Missing keys fall back to step 1, radius 14, thickness 2 and opacity 1. Thickness is stored
    // and saved, although Render does not use it.
    auto marker = std::make_unique<StepNumberAnnotation>(ReadJsonPoint(layer, "x", "y"), ReadJsonInt(layer, "step", 1),
                                                         ReadJsonFloat(layer, "radius", 14.0f));
    marker->SetThickness(ReadJsonFloat(layer, "thickness", 2.0f));
    marker->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *marker);
    return marker;
}

int StepNumberAnnotation::GetNextStep(const AnnotationList& annotations) {
    int maximum = 0;
    for (const auto& entry : annotations) {
        // Null entries are skipped. The dynamic_cast below still guards against an entry that
        // reports StepNumber but is another class.
        if (!entry || entry->GetType() != AnnotationType::StepNumber) {
            continue;
        }
        if (const auto* marker = dynamic_cast<const StepNumberAnnotation*>(entry.get())) {
            maximum = std::max(maximum, marker->GetStep());
        }
    }
    // Because maximum starts at 0, an empty list, a list without markers, or one with only
    // negative steps yields 1. A marker already at INT_MAX makes the next step INT_MAX again
    // instead of overflowing.
    return maximum == INT_MAX ? INT_MAX : maximum + 1;
}

}  // namespace tesselora::editor
