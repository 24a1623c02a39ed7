#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

// The fourteen figures of the shape tools. Values from a file outside this list are kept and
// saved unchanged; such a shape draws only its selection marks.
enum class ShapeType : int32_t {
    Rectangle = 0,
    FilledRectangle = 1,
    RoundedRectangle = 2,
    Ellipse = 3,
    FilledEllipse = 4,
    Triangle = 5,
    FilledTriangle = 6,
    Star = 7,
    FilledStar = 8,
    Diamond = 9,
    FilledDiamond = 10,
    Heart = 11,
    Checkmark = 12,
    Cross = 13,
};

inline constexpr int kShapeTypeCount = 14;

// One step of a path figure: a straight line to `end`, or a cubic Bezier through the two
// control points to `end`.
struct ShapePathSegment {
    bool isBezier = false;
    Point2F control1;
    Point2F control2;
    Point2F end;
};

// How a figure is drawn, worked out from the type and the dragged rectangle alone.
struct ShapeFigure {
    enum class Kind {
        None,              // draws nothing (too small, or an unknown type)
        RoundedRectangle,  // `box` with `radius`
        Ellipse,           // centre and radii
        Path,              // `start` then `segments`, closed or open
        Lines,             // separate straight strokes (`lines`)
    };

    Kind kind = Kind::None;
    bool filled = false;       // filled with the light fill before the outline
    bool roundStroke = false;  // drawn with round caps and joins
    float strokeWidth = 0.0f;
    Rect2F box;  // the normalised rectangle
    float radius = 0.0f;
    Point2F center;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    Point2F start;
    std::vector<ShapePathSegment> segments;
    bool closed = false;
    std::vector<std::pair<Point2F, Point2F>> lines;
};

// Corner radius of the rounded-rectangle figure: min(12, a quarter of the shorter side).
float ShapeRoundedRadius(float width, float height);
// Stroke width of the check mark and the cross: max(1.5 x thickness, 3.5).
float ShapeMarkStrokeWidth(float thickness);
// The ten corners of the star fitted into `box`, corner 0 straight up, clockwise on screen.
std::vector<Point2F> ShapeStarCorners(const Rect2F& box);
// The figure of `type` fitted into `rect` (edges in either order) for a stroke `thickness`.
// Kind::None when the rectangle is narrower or lower than 1 or the type is unknown.
ShapeFigure ComputeShapeFigure(ShapeType type, const Rect2F& rect, float thickness);
// Hit and bounds margin: max(6, thickness).
float ShapeHitPad(float thickness);

// One of fourteen figures fitted into a dragged rectangle. Resizable through its corners.
class ShapeAnnotation : public Annotation {
public:
    ShapeAnnotation(const Rect2F& rect, ShapeType type);
    ~ShapeAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::Shape; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    // The whole grown rectangle counts, whatever the figure.
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    // As stored: the edges may be crossed.
    Rect2F GetRect() const override { return m_rect; }
    void SetRect(const Rect2F& rect) override { m_rect = rect; }
    bool CanResize() const override { return true; }

    // Keeps the layer's "id". "rect" is required: a missing one, one with fewer than four numbers
    // or one that is not an array throws the JSON library's type error, as does a "color" that is
    // present but not an array of at least four numbers, or an "id" that is not a string.
    static std::unique_ptr<ShapeAnnotation> FromJson(const nlohmann::json& layer);

    ShapeType GetShapeType() const { return m_shapeType; }

private:
    Rect2F m_rect;
    ShapeType m_shapeType;
};

}  // namespace tesselora::editor
