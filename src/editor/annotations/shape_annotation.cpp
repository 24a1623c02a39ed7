/*
 * Turns a shape's type and rectangle into a figure description, then draws that figure with
 * Direct2D, and also handles hit testing, cloning and the JSON round trip. ComputeShapeFigure has
 * no side effects: it picks a rounded rectangle, an ellipse, a path of line or Bezier segments, or
 * a pair of lines, and sets the stroke width and fill. Render computes the figure again on every
 * paint from m_rect and m_thickness. BuildPath turns path figures into geometry. FromJson checks
 * the rect, id and color entries before it builds the annotation, and it throws json type errors
 * when they are unusable.
 */
#include "editor/annotations/shape_annotation.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

namespace {

// The selection handles are filled with opaque white and ringed with the accent color.
const Color4F kHandleFill{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kHandleRadius = 4.5f;
// The fill alpha is multiplied by the opacity: at opacity 0.5 the fill is drawn at 0.14 alpha of
// m_color.
constexpr float kFillAlpha = 0.28f;

// A straight segment to (x, y); every other field keeps its default.
ShapePathSegment LineTo(float x, float y) {
    ShapePathSegment segment;
    segment.end = Point2F(x, y);
    return segment;
}

ShapePathSegment BezierTo(Point2F c1, Point2F c2, Point2F end) {
    ShapePathSegment segment;
    segment.isBezier = true;
    segment.control1 = c1;
    segment.control2 = c2;
    segment.end = end;
    return segment;
}

// Returns null on a null factory or when creating, opening or closing the geometry fails, so
// callers must check before drawing. Segments are added in order, each starting where the last one
// ended.
ComPtr<ID2D1PathGeometry> BuildPath(ID2D1Factory* factory, const ShapeFigure& figure) {
    ComPtr<ID2D1PathGeometry> geometry;
    if (!factory || FAILED(factory->CreatePathGeometry(&geometry))) {
        return nullptr;
    }
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(geometry->Open(&sink))) {
        return nullptr;
    }
    // A closed figure begins filled so that FillGeometry has an area to paint; an open figure such
    // as the checkmark begins hollow and is only stroked.
    sink->BeginFigure(figure.start.ToD2D1(), figure.closed ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    for (const ShapePathSegment& segment : figure.segments) {
        if (segment.isBezier) {
            sink->AddBezier(D2D1::BezierSegment(segment.control1.ToD2D1(), segment.control2.ToD2D1(),
                                                segment.end.ToD2D1()));
        } else {
            sink->AddLine(segment.end.ToD2D1());
        }
    }
    sink->EndFigure(figure.closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    if (FAILED(sink->Close())) {
        return nullptr;
    }
    return geometry;
}

}  // namespace

// The corner radius is a quarter of the shorter side, capped at 12: a 40x100 box gives 10, and a
// 100x200 box gives 12.
float ShapeRoundedRadius(float width, float height) { return std::min(12.0f, 0.25f * std::min(width, height)); }

// The checkmark and the cross use a heavier stroke that is never under 3.5: thickness 2 gives 3.5,
// and thickness 4 gives 6.
float ShapeMarkStrokeWidth(float thickness) { return std::max(1.5f * thickness, 3.5f); }

// Hit padding grows with the thickness but never drops below 6 units.
float ShapeHitPad(float thickness) { return std::max(6.0f, thickness); }

// Ten star corners step around the centre by 36 degrees. Even k are outer points on the box's half
// extents and odd k are inner points at 0.382 of them. Corner 0 sits at -90 degrees, which is the
// middle of the top edge (cy - outerY = top).
std::vector<Point2F> ShapeStarCorners(const Rect2F& rect) {
    const Rect2F box = NormalizeRect(rect);
    const float cx = (box.left + box.right) * 0.5f;
    const float cy = (box.top + box.bottom) * 0.5f;
    const float outerX = 0.5f * box.Width();
    const float outerY = 0.5f * box.Height();
    std::vector<Point2F> corners;
    corners.reserve(10);
    for (int k = 0; k < 10; ++k) {
        // Converts degrees to radians.
        const float angle = (36.0f * static_cast<float>(k) - 90.0f) * 3.1415927f / 180.0f;
        const float scale = (k % 2 == 0) ? 1.0f : 0.382f;
        corners.emplace_back(cx + std::cos(angle) * outerX * scale, cy + std::sin(angle) * outerY * scale);
    }
    return corners;
}

// The rectangle is normalised first, so a box dragged in any direction gives the same figure.
ShapeFigure ComputeShapeFigure(ShapeType type, const Rect2F& rect, float thickness) {
    ShapeFigure figure;
    const Rect2F box = NormalizeRect(rect);
    const float L = box.left, T = box.top, R = box.right, B = box.bottom;
    const float W = R - L, H = B - T;
    // The negated comparisons also reject NaN sizes. The default figure comes back unchanged, with
    // box and strokeWidth unset.
    if (!(W >= 1.0f) || !(H >= 1.0f)) {
        return figure;
    }
    const float cx = (L + R) * 0.5f;
    const float cy = (T + B) * 0.5f;
    figure.box = box;
    figure.strokeWidth = thickness;
    switch (type) {
        case ShapeType::Rectangle:
        case ShapeType::FilledRectangle:
            figure.kind = ShapeFigure::Kind::RoundedRectangle;
            // Plain and filled rectangles get a fixed, slight 2-unit rounding. Only
            // RoundedRectangle scales its radius with the box.
            figure.radius = 2.0f;
            figure.filled = type == ShapeType::FilledRectangle;
            break;
        case ShapeType::RoundedRectangle:
            figure.kind = ShapeFigure::Kind::RoundedRectangle;
            // The filled flag is not set here, so it keeps the figure's default.
            figure.radius = ShapeRoundedRadius(W, H);
            break;
        case ShapeType::Ellipse:
        case ShapeType::FilledEllipse:
            figure.kind = ShapeFigure::Kind::Ellipse;
            figure.center = Point2F(cx, cy);
            figure.radiusX = 0.5f * W;
            figure.radiusY = 0.5f * H;
            figure.filled = type == ShapeType::FilledEllipse;
            break;
        case ShapeType::Triangle:
        case ShapeType::FilledTriangle:
            figure.kind = ShapeFigure::Kind::Path;
            // The apex is at the top centre and the base runs along the bottom edge; closing the
            // figure draws the left side.
            figure.start = Point2F(cx, T);
            figure.segments = {LineTo(R, B), LineTo(L, B)};
            figure.closed = true;
            figure.filled = type == ShapeType::FilledTriangle;
            break;
        case ShapeType::Star:
        case ShapeType::FilledStar: {
            const std::vector<Point2F> corners = ShapeStarCorners(box);
            figure.kind = ShapeFigure::Kind::Path;
            // Starts at the top point and adds lines to the other nine corners; closing the figure
            // joins corner 9 back to corner 0.
            figure.start = corners[0];
            for (size_t k = 1; k < corners.size(); ++k) {
                figure.segments.push_back(LineTo(corners[k].x, corners[k].y));
            }
            figure.closed = true;
            figure.filled = type == ShapeType::FilledStar;
            break;
        }
        case ShapeType::Diamond:
        case ShapeType::FilledDiamond:
            figure.kind = ShapeFigure::Kind::Path;
            figure.start = Point2F(cx, T);
            figure.segments = {LineTo(R, cy), LineTo(cx, B), LineTo(L, cy)};
            figure.closed = true;
            figure.filled = type == ShapeType::FilledDiamond;
            break;
        case ShapeType::Heart: {
            // The heart is four Bezier arcs. They start at the centre, 28% of the height down, go
            // around the left lobe to a bottom tip at 98% of the height, come back up around the
            // right lobe, and the last arc ends exactly at start. There is no hollow variant:
            // filled is always true.
            const Point2F start(cx, T + 0.28f * H);
            figure.kind = ShapeFigure::Kind::Path;
            figure.start = start;
            figure.segments = {
                BezierTo(Point2F(cx, T + 0.05f * H), Point2F(L + 0.06f * W, T), Point2F(L + 0.02f * W, T + 0.28f * H)),
                BezierTo(Point2F(L - 0.01f * W, T + 0.55f * H), Point2F(cx - 0.2f * W, B - 0.16f * H),
                         Point2F(cx, B - 0.02f * H)),
                BezierTo(Point2F(cx + 0.2f * W, B - 0.16f * H), Point2F(R + 0.01f * W, T + 0.55f * H),
                         Point2F(R - 0.02f * W, T + 0.28f * H)),
                BezierTo(Point2F(R - 0.06f * W, T), Point2F(cx, T + 0.05f * H), start),
            };
            figure.closed = true;
            figure.filled = true;
            break;
        }
        case ShapeType::Checkmark:
            figure.kind = ShapeFigure::Kind::Path;
            // An open two-segment stroke: from the left middle down to a low point at 38% of the
            // width, then up to the upper right.
            figure.start = Point2F(L + 0.12f * W, T + 0.52f * H);
            figure.segments = {LineTo(L + 0.38f * W, B - 0.14f * H), LineTo(R - 0.1f * W, T + 0.14f * H)};
            figure.closed = false;
            figure.strokeWidth = ShapeMarkStrokeWidth(thickness);
            break;
        case ShapeType::Cross:
            figure.kind = ShapeFigure::Kind::Lines;
            // Two diagonals, each inset by 12% of the width and the height on every side.
            figure.lines = {{Point2F(L + 0.12f * W, T + 0.12f * H), Point2F(R - 0.12f * W, B - 0.12f * H)},
                            {Point2F(R - 0.12f * W, T + 0.12f * H), Point2F(L + 0.12f * W, B - 0.12f * H)}};
            figure.strokeWidth = ShapeMarkStrokeWidth(thickness);
            break;
        // Unknown types return Kind::None before roundStroke is set, and Render draws nothing for
        // them.
        default:
            figure.kind = ShapeFigure::Kind::None;
            return figure;
    }
    // Only paths and line pairs are marked for round caps and joins.
    figure.roundStroke = figure.kind == ShapeFigure::Kind::Path || figure.kind == ShapeFigure::Kind::Lines;
    return figure;
}

ShapeAnnotation::ShapeAnnotation(const Rect2F& rect, ShapeType type) : m_rect(rect), m_shapeType(type) {}

ShapeAnnotation::~ShapeAnnotation() = default;

// Does nothing when the annotation is hidden or the target is null.
void ShapeAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    const Rect2F box = NormalizeRect(m_rect);
    // Too small to show: no figure and no selection marks either.
    if (!(box.Width() >= 1.0f) || !(box.Height() >= 1.0f)) {
        return;
    }
    const ShapeFigure figure = ComputeShapeFigure(m_shapeType, m_rect, m_thickness);
    // The outline uses MainColor(), but the fill is built from m_color with its own scaled alpha.
    const ComPtr<ID2D1SolidColorBrush> stroke = CreateBrush(target, MainColor());
    const ComPtr<ID2D1SolidColorBrush> fill = CreateBrush(target, WithAlpha(m_color, kFillAlpha * m_opacity));
    const ComPtr<ID2D1Factory> factory = GetTargetFactory(target);
    ComPtr<ID2D1StrokeStyle> roundStyle;
    if (factory) {
        const D2D1_STROKE_STYLE_PROPERTIES properties =
            D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                        D2D1_LINE_JOIN_ROUND, 10.0f, D2D1_DASH_STYLE_SOLID, 0.0f);
        // If stroke-style creation fails, roundStyle stays null and paths and lines are drawn with
        // Direct2D's default square caps and miter joins.
        factory->CreateStrokeStyle(properties, nullptr, 0, &roundStyle);
    }

    switch (figure.kind) {
        case ShapeFigure::Kind::RoundedRectangle: {
            // Each kind fills before it strokes, so the outline stays on top of the translucent
            // fill.
            const D2D1_ROUNDED_RECT shape = D2D1::RoundedRect(figure.box.ToD2D1(), figure.radius, figure.radius);
            if (figure.filled && fill) {
                target->FillRoundedRectangle(shape, fill.Get());
            }
            if (stroke) {
                target->DrawRoundedRectangle(shape, stroke.Get(), figure.strokeWidth);
            }
            break;
        }
        case ShapeFigure::Kind::Ellipse: {
            const D2D1_ELLIPSE shape = D2D1::Ellipse(figure.center.ToD2D1(), figure.radiusX, figure.radiusY);
            if (figure.filled && fill) {
                target->FillEllipse(shape, fill.Get());
            }
            if (stroke) {
                target->DrawEllipse(shape, stroke.Get(), figure.strokeWidth);
            }
            break;
        }
        case ShapeFigure::Kind::Path: {
            // A path whose geometry cannot be built is skipped entirely, with neither fill nor
            // outline, but the selection marks below are still drawn.
            const ComPtr<ID2D1PathGeometry> geometry = BuildPath(factory.Get(), figure);
            if (!geometry) {
                break;
            }
            if (figure.filled && fill) {
                target->FillGeometry(geometry.Get(), fill.Get());
            }
            if (stroke) {
                target->DrawGeometry(geometry.Get(), stroke.Get(), figure.strokeWidth, roundStyle.Get());
            }
            break;
        }
        case ShapeFigure::Kind::Lines:
            if (stroke) {
                for (const auto& line : figure.lines) {
                    target->DrawLine(line.first.ToD2D1(), line.second.ToD2D1(), stroke.Get(), figure.strokeWidth,
                                     roundStyle.Get());
                }
            }
            break;
        case ShapeFigure::Kind::None:
            break;
    }

    // The selection outline is 2 units outside the box. A white handle ringed in the accent color
    // is drawn at each of the four corners of the box, whatever shape it holds.
    if (m_selected) {
        const ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor));
        const ComPtr<ID2D1SolidColorBrush> white = CreateBrush(target, ToD2DColor(kHandleFill));
        if (accent) {
            target->DrawRectangle(InflateRect(box, 2.0f).ToD2D1(), accent.Get(), 1.0f);
        }
        const Point2F corners[4] = {Point2F(box.left, box.top), Point2F(box.right, box.top),
                                    Point2F(box.left, box.bottom), Point2F(box.right, box.bottom)};
        for (const Point2F& corner : corners) {
            const D2D1_ELLIPSE handle = D2D1::Ellipse(corner.ToD2D1(), kHandleRadius, kHandleRadius);
            if (white) {
                target->FillEllipse(handle, white.Get());
            }
            if (accent) {
                target->DrawEllipse(handle, accent.Get(), kSelectionStrokeWidth);
            }
        }
    }
}

// Any point inside the padded box counts as a hit, not just points on the outline. With thickness
// 3 the box grows by 6 on each side.
bool ShapeAnnotation::HitTest(Point2F point) const { return GetBounds().Contains(point); }

Rect2F ShapeAnnotation::GetBounds() const { return InflateRect(NormalizeRect(m_rect), ShapeHitPad(m_thickness)); }

void ShapeAnnotation::MoveBy(float dx, float dy) {
    m_rect = m_rect.Offset(dx, dy);
}

// The rectangle and type go through the constructor, and CopyCommonTo copies the shared annotation
// state.
std::unique_ptr<Annotation> ShapeAnnotation::Clone() const {
    auto copy = std::make_unique<ShapeAnnotation>(m_rect, m_shapeType);
    CopyCommonTo(*copy);
    return copy;
}

// The shape type is stored as its integer value.
json ShapeAnnotation::ToJson() const {
    json layer = BeginLayerJson("shape");
    layer["color"] = ColorToJson(m_color);
    layer["opacity"] = m_opacity;
    layer["rect"] = RectToJsonArray(m_rect);
    layer["shapeType"] = static_cast<int32_t>(m_shapeType);
    layer["thickness"] = m_thickness;
    return layer;
}

// A missing "rect" throws json type error 302. A missing "shapeType" reads as 0, and a missing
// "thickness" or "opacity" falls back to 3 and 1.
std::unique_ptr<ShapeAnnotation> ShapeAnnotation::FromJson(const json& layer) {
    RequireJsonObject(layer);
    const auto rectIt = layer.find("rect");
    if (rectIt == layer.end()) {
        throw json::type_error::create(302, "a shape needs a \"rect\" of four numbers", &layer);
    }
    const Rect2F rect = JsonArrayToRect(*rectIt);
    auto shape = std::make_unique<ShapeAnnotation>(rect, static_cast<ShapeType>(ReadJsonInt(layer, "shapeType", 0)));
    if (const auto idIt = layer.find("id"); idIt != layer.end()) {
        // An id that is present but not a string is rejected, not ignored, and the error names the
        // type that was found.
        if (!idIt->is_string()) {
            throw json::type_error::create(302, std::string("a shape's \"id\" must be a string, not ") +
                                                    idIt->type_name(),
                                           &*idIt);
        }
        shape->SetId(WidenId(idIt->get_ref<const std::string&>()));
    }
    // Stricter than the other kinds: a "color" that is present must be usable.
    if (const auto colorIt = layer.find("color");
        colorIt != layer.end() && (!colorIt->is_array() || colorIt->size() < 4)) {
        throw json::type_error::create(302, "a shape's \"color\" needs four numbers", &*colorIt);
    }
    // Runs only after the check above, so a present color is known to be an array of at least four
    // entries.
    ApplyJsonColor(layer, *shape);
    shape->SetThickness(ReadJsonFloat(layer, "thickness", 3.0f));
    shape->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    return shape;
}

}  // namespace tesselora::editor
