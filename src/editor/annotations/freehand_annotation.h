#pragma once

#include <memory>
#include <vector>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

// Points closer than this to the last stored one are dropped as they arrive.
inline constexpr float kFreehandMinPointDistance = 2.0f;

// A free-hand stroke: straight segments between the recorded points, rounded at every point.
class FreehandAnnotation : public Annotation {
public:
    FreehandAnnotation(Point2F firstPoint, float strokeWidth);
    ~FreehandAnnotation() override;

    // Stores the point when it lies more than 2 px from the last stored one.
    void AddPoint(Point2F point);

    AnnotationType GetType() const override { return AnnotationType::Freehand; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    // Null for a layer without points.
    static std::unique_ptr<FreehandAnnotation> FromJson(const nlohmann::json& layer);

    const std::vector<Point2F>& GetPoints() const { return m_points; }
    float GetStrokeWidth() const { return m_strokeWidth; }

private:
    std::vector<Point2F> m_points;
    float m_strokeWidth;
};

}  // namespace tesselora::editor
