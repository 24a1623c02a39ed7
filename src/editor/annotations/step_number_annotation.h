#pragma once

#include <memory>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

// Ring and number colours for a disc colour, with their alphas before the opacity: dark marks
// on a light disc (luminance above 0.6), white ones otherwise.
struct StepContrastColors {
    Color4F ring;
    Color4F number;
};
float StepLuminance(const Color4F& color);
StepContrastColors StepContrast(const Color4F& discColor);

// A numbered step: a disc with a shadow, a contrasting ring and the number in its centre.
class StepNumberAnnotation : public Annotation {
public:
    StepNumberAnnotation(Point2F center, int step, float radius);
    ~StepNumberAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::StepNumber; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    static std::unique_ptr<StepNumberAnnotation> FromJson(const nlohmann::json& layer);

    int GetStep() const { return m_step; }
    Point2F GetCenter() const { return m_center; }
    float GetRadius() const { return m_radius; }

    // One more than the largest step in the list (1 when there is none); never overflows.
    static int GetNextStep(const AnnotationList& annotations);

private:
    Point2F m_center;
    int m_step;
    float m_radius;
};

}  // namespace tesselora::editor
