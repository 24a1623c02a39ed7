#pragma once

#include <d2d1.h>
#include <wrl/client.h>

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
    // A stretch of the stroke as two geometries, made again only when its points, the width or
    // the factory change. Drawn as a line and a dot per point, a stroke cost two draw calls a
    // point, each of them dear under a software renderer; a stretch costs two. Stretches keep the
    // work of making a geometry (whose overlaps are resolved when it is closed) bounded, and a
    // stroke being drawn remakes only its last stretch.
    struct Stretch {
        const ID2D1Factory* factory = nullptr;
        std::vector<Point2F> points;
        float strokeWidth = 0.0f;
        Microsoft::WRL::ComPtr<ID2D1PathGeometry> segments;  // one open figure per segment, stroked
        Microsoft::WRL::ComPtr<ID2D1PathGeometry> dots;      // a disc at every point, filled
    };
    // Brings the stretches up to date; false when a geometry cannot be made.
    bool UpdateStretches(ID2D1Factory* factory);

    std::vector<Point2F> m_points;
    float m_strokeWidth;
    std::vector<Stretch> m_stretches;
};

}  // namespace tesselora::editor
