#pragma once

#include <d2d1.h>
#include <wrl/client.h>

#include <functional>

namespace tesselora::ui {

// What the toolbar's icon painters share: points given in design units around the centre of a
// button, scaled by s, lines and outlines at the icon stroke width, and the path figures built in
// geometries of the target's factory. Everything it makes lives for one icon only; without a
// factory there is no round stroke style and no path, and the other primitives still draw.
class IconCanvas {
public:
    IconCanvas(ID2D1RenderTarget* target, ID2D1Factory* factory, const D2D_RECT_F& rect, ID2D1Brush* brush,
               float scale);

    // The icon stroke width, 1.35 x s.
    float Stroke() const { return m_stroke; }
    float Scale() const { return m_scale; }
    D2D1_POINT_2F Center() const { return D2D1::Point2F(m_cx, m_cy); }
    D2D1_POINT_2F P(float dx, float dy) const { return D2D1::Point2F(m_cx + dx * m_scale, m_cy + dy * m_scale); }
    // The round stroke style (round caps and join), null without a factory.
    ID2D1StrokeStyle* Round() const { return m_round.Get(); }
    ID2D1RenderTarget* Target() const { return m_target; }

    void Line(float x1, float y1, float x2, float y2, float width, ID2D1StrokeStyle* style) const;
    // Rounded rectangle between two design points, both radii `radius`.
    void RoundRectOutline(float left, float top, float right, float bottom, float radius, float width) const;
    void RoundRectFill(float left, float top, float right, float bottom, float radius) const;
    void EllipseOutline(float cx, float cy, float rx, float ry, float width) const;
    void EllipseFill(float cx, float cy, float rx, float ry) const;

    // A path of one figure, built by `figure` in design units through the sink helpers below;
    // null without a factory or when the geometry cannot be made.
    using FigureBuilder = std::function<void(ID2D1GeometrySink* sink)>;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> Path(const FigureBuilder& figure) const;
    void OutlinePath(const FigureBuilder& figure, float width, ID2D1StrokeStyle* style,
                     ID2D1Brush* brush = nullptr) const;
    void FillPath(const FigureBuilder& figure) const;

    // Figure helpers in design units.
    void Begin(ID2D1GeometrySink* sink, float x, float y, bool filled) const;
    void LineTo(ID2D1GeometrySink* sink, float x, float y) const;
    void BezierTo(ID2D1GeometrySink* sink, float c1x, float c1y, float c2x, float c2y, float x, float y) const;
    // Clockwise small arc of radius `radius` (design units) on both axes.
    void ArcTo(ID2D1GeometrySink* sink, float x, float y, float radius) const;
    static void End(ID2D1GeometrySink* sink, bool closed);

    // Draws `draw` rotated clockwise by `degrees` about the centre, after any transform already
    // set, and puts the target's transform back exactly as it was.
    void Rotated(float degrees, const std::function<void()>& draw) const;

private:
    ID2D1RenderTarget* m_target;
    ID2D1Factory* m_factory;
    ID2D1Brush* m_brush;
    float m_cx;
    float m_cy;
    float m_scale;
    float m_stroke;
    Microsoft::WRL::ComPtr<ID2D1StrokeStyle> m_round;
};

}  // namespace tesselora::ui
