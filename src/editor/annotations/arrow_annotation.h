#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

enum class ArrowStyle : int {
    Arrow = 0,        // one head, at the end point
    Line = 1,         // no head and no selection marks
    DoubleArrow = 2,  // heads at both ends
};

// A filled head: tip, the two wings and the notch between them.
struct ArrowHead {
    Point2F tip;
    Point2F wingA;
    Point2F wingB;
    Point2F notch;
};

// What an arrow draws, in capture pixels.
struct ArrowGeometry {
    bool drawn = false;  // false below 1 px of length: nothing at all is drawn
    float length = 0.0f;
    float headLength = 0.0f;
    Point2F shaftStart;
    Point2F shaftEnd;
    size_t headCount = 0;
    std::array<ArrowHead, 2> heads{};  // the head at the end point first
};

float ArrowHeadLength(float thickness);
float ArrowHitTolerance(float thickness);
float ArrowBoundsMargin(float thickness);
ArrowHead ComputeArrowHead(Point2F tip, float angle, float headLength);
ArrowGeometry ComputeArrowGeometry(Point2F start, Point2F end, ArrowStyle style, float thickness);

// A straight stroke from a tail to a tip: an arrow, a plain line or a double arrow.
class ArrowAnnotation : public Annotation {
public:
    ArrowAnnotation(Point2F start, Point2F end, ArrowStyle style = ArrowStyle::Arrow);
    ~ArrowAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::Arrow; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    // The style goes under "style" (0 arrow, 1 line, 2 double arrow); a layer without it, or
    // with an unknown value, reads as a plain arrow.
    nlohmann::json ToJson() const override;
    static std::unique_ptr<ArrowAnnotation> FromJson(const nlohmann::json& layer);

    Point2F GetStart() const { return m_start; }
    Point2F GetEnd() const { return m_end; }
    ArrowStyle GetStyle() const { return m_style; }
    void SetStyle(ArrowStyle style) { m_style = style; }

private:
    Point2F m_start;
    Point2F m_end;
    ArrowStyle m_style;
};

}  // namespace tesselora::editor
