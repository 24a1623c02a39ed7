/*
 * Implements IconCanvas, which paints icon shapes in one brush on a Direct2D render target around
 * the centre of a rectangle. Radii and the default stroke width are multiplied by one scale
 * factor. Plain shapes go straight to the target. Paths are built into a factory geometry by a
 * caller's function using Begin, LineTo, BezierTo, ArcTo and End, and are then stroked or filled.
 * The round stroke style is made once per canvas and stays null when there is no factory or
 * creating it fails.
 */
#include "ui/icon_canvas.h"

#include "app/system_libraries.h"

namespace tesselora::ui {

namespace {

// This is the default stroke width before scaling; at scale 2, Stroke() gives 2.7.
constexpr float kStrokeFactor = 1.35f;

}  // namespace

IconCanvas::IconCanvas(ID2D1RenderTarget* target, ID2D1Factory* factory, const D2D_RECT_F& rect, ID2D1Brush* brush,
                       float scale)
    : m_target(target),
      m_factory(factory),
      m_brush(brush),
      m_cx((rect.left + rect.right) * 0.5f),
      m_cy((rect.top + rect.bottom) * 0.5f),
      m_scale(scale),
      m_stroke(kStrokeFactor * scale) {
    if (m_factory) {
        const D2D1_STROKE_STYLE_PROPERTIES round = D2D1::StrokeStyleProperties(
            D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 10.0f,
            D2D1_DASH_STYLE_SOLID, 0.0f);
        // On failure the style stays null, and callers that pass it draw with Direct2D's default
        // stroke.
        if (FAILED(m_factory->CreateStrokeStyle(round, nullptr, 0, &m_round))) {
            m_round.Reset();
        }
    }
}

void IconCanvas::Line(float x1, float y1, float x2, float y2, float width, ID2D1StrokeStyle* style) const {
    m_target->DrawLine(P(x1, y1), P(x2, y2), m_brush, width, style);
}

void IconCanvas::RoundRectOutline(float left, float top, float right, float bottom, float radius,
                                  float width) const {
    // Only the corners are mapped onto the target. The corner radius is multiplied by the scale
    // separately, as ellipse radii are.
    const D2D1_POINT_2F a = P(left, top);
    const D2D1_POINT_2F b = P(right, bottom);
    m_target->DrawRoundedRectangle(
        D2D1::RoundedRect(D2D1::RectF(a.x, a.y, b.x, b.y), radius * m_scale, radius * m_scale), m_brush, width,
        nullptr);
}

void IconCanvas::RoundRectFill(float left, float top, float right, float bottom, float radius) const {
    const D2D1_POINT_2F a = P(left, top);
    const D2D1_POINT_2F b = P(right, bottom);
    m_target->FillRoundedRectangle(
        D2D1::RoundedRect(D2D1::RectF(a.x, a.y, b.x, b.y), radius * m_scale, radius * m_scale), m_brush);
}

void IconCanvas::EllipseOutline(float cx, float cy, float rx, float ry, float width) const {
    m_target->DrawEllipse(D2D1::Ellipse(P(cx, cy), rx * m_scale, ry * m_scale), m_brush, width, nullptr);
}

void IconCanvas::EllipseFill(float cx, float cy, float rx, float ry) const {
    m_target->FillEllipse(D2D1::Ellipse(P(cx, cy), rx * m_scale, ry * m_scale), m_brush);
}

Microsoft::WRL::ComPtr<ID2D1PathGeometry> IconCanvas::Path(const FigureBuilder& figure) const {
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> path;
    Microsoft::WRL::ComPtr<ID2D1GeometrySink> sink;
    // Any failure gives no path, and the Outline and Fill helpers then draw nothing.
    if (!m_factory || FAILED(m_factory->CreatePathGeometry(&path)) || FAILED(path->Open(&sink))) {
        return nullptr;
    }
    // The builder must end every figure it begins before Close is called.
    figure(sink.Get());
    // A failed Close discards the whole path.
    if (FAILED(sink->Close())) {
        return nullptr;
    }
    return path;
}

void IconCanvas::OutlinePath(const FigureBuilder& figure, float width, ID2D1StrokeStyle* style,
                             ID2D1Brush* brush) const {
    if (auto path = Path(figure)) {
        // A brush passed for this call overrides the canvas brush for this path only.
        m_target->DrawGeometry(path.Get(), brush ? brush : m_brush, width, style);
    }
}

void IconCanvas::FillPath(const FigureBuilder& figure) const {
    if (auto path = Path(figure)) {
        m_target->FillGeometry(path.Get(), m_brush);
    }
}

void IconCanvas::Begin(ID2D1GeometrySink* sink, float x, float y, bool filled) const {
    sink->BeginFigure(P(x, y), filled ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
}

void IconCanvas::LineTo(ID2D1GeometrySink* sink, float x, float y) const { sink->AddLine(P(x, y)); }

void IconCanvas::BezierTo(ID2D1GeometrySink* sink, float c1x, float c1y, float c2x, float c2y, float x,
                          float y) const {
    sink->AddBezier(D2D1::BezierSegment(P(c1x, c1y), P(c2x, c2y), P(x, y)));
}

void IconCanvas::ArcTo(ID2D1GeometrySink* sink, float x, float y, float radius) const {
    // Arcs always take the short clockwise way, with a circular radius scaled like other sizes.
    sink->AddArc(D2D1::ArcSegment(P(x, y), D2D1::SizeF(radius * m_scale, radius * m_scale), 0.0f,
                                  D2D1_SWEEP_DIRECTION_CLOCKWISE, D2D1_ARC_SIZE_SMALL));
}

// Static because it needs no mapping and only ends the sink's current figure.
void IconCanvas::End(ID2D1GeometrySink* sink, bool closed) {
    sink->EndFigure(closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
}

void IconCanvas::Rotated(float degrees, const std::function<void()>& draw) const {
    D2D1_MATRIX_3X2_F saved;
    // The caller's transform is saved so the rotation applies only to what draw paints.
    m_target->GetTransform(&saved);
    // The rotation first, then whatever the caller had set (the editor's toolbar draws untransformed).
    const D2D1_MATRIX_3X2_F rotation = core::RotationMatrix(degrees, Center());
    // ReinterpretBaseType lets the plain matrices use Matrix3x2F's multiplication, whose left
    // operand is applied first.
    m_target->SetTransform(*D2D1::Matrix3x2F::ReinterpretBaseType(&rotation) *
                           *D2D1::Matrix3x2F::ReinterpretBaseType(&saved));
    draw();
    // The transform is restored so icons drawn afterwards are not rotated.
    m_target->SetTransform(saved);
}

}  // namespace tesselora::ui
