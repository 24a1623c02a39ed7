#pragma once

#include <memory>
#include <string>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

struct Segment2F {
    Point2F a;
    Point2F b;
};

// The label: the length rounded to whole pixels (halves away from zero) + " px".
std::wstring MeasureLabelText(Point2F start, Point2F end);
float MeasureTickHalfLength(float thickness);
float MeasureHitTolerance(float thickness);
// The perpendicular tick through `at` for a line from start to end.
Segment2F MeasureTick(Point2F start, Point2F end, Point2F at, float thickness);
// The dark box behind the label text, centred on the midpoint of the two ends.
Rect2F MeasureLabelBox(Point2F start, Point2F end, float textWidth, float textHeight);

// A distance on the capture: a line, a tick at each end and a label with the length.
class MeasureLineAnnotation : public Annotation {
public:
    MeasureLineAnnotation(Point2F start, Point2F end);
    ~MeasureLineAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::MeasureLine; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    // The two ends grown by 16; the label and ticks may reach beyond.
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    static std::unique_ptr<MeasureLineAnnotation> FromJson(const nlohmann::json& layer);

    Point2F GetStart() const { return m_start; }
    Point2F GetEnd() const { return m_end; }

private:
    Point2F m_start;
    Point2F m_end;
};

}  // namespace tesselora::editor
