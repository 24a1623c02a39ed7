/*
 * Keeps a free-hand stroke as a polyline, dropping any point within kFreehandMinPointDistance of
 * the last one kept. Render draws it from cached Direct2D path geometries split into stretches of
 * up to 32 segments, each stroking its segments as separate open figures and filling a disc at
 * each distinct point for round ends and joins. UpdateStretches rebuilds only stretches whose
 * points, width or factory changed, so appending a point while drawing rebuilds just the last one
 * or two. HitTest, GetBounds, MoveBy, Clone and the JSON pair work on the point list itself.
 */
#include "editor/annotations/freehand_annotation.h"

#include <algorithm>
#include <cmath>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

FreehandAnnotation::FreehandAnnotation(Point2F firstPoint, float strokeWidth) : m_strokeWidth(strokeWidth) {
    m_points.push_back(firstPoint);
}

FreehandAnnotation::~FreehandAnnotation() = default;

void FreehandAnnotation::AddPoint(Point2F point) {
    // A point exactly at the minimum distance is dropped; only a strictly greater distance keeps
    // it.
    if (m_points.empty() ||
        std::hypot(point.x - m_points.back().x, point.y - m_points.back().y) > kFreehandMinPointDistance) {
        m_points.push_back(point);
    }
}

namespace {

// Each segment as a figure of its own, so that the stroke has no joins to fill (the dots round
// them); one stroke of the whole geometry paints what one line per segment painted.
bool BuildSegments(ID2D1Factory* factory, const std::vector<Point2F>& points, ComPtr<ID2D1PathGeometry>& geometry) {
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(factory->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink))) {
        return false;
    }
    // With a single point no figure is added and the geometry stays empty.
    for (size_t i = 1; i < points.size(); ++i) {
        // Hollow figures are only stroked, never filled.
        sink->BeginFigure(points[i - 1].ToD2D1(), D2D1_FIGURE_BEGIN_HOLLOW);
        sink->AddLine(points[i].ToD2D1());
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
    }
    return SUCCEEDED(sink->Close());
}

// A disc of `radius` at every place the stroke passes, all turning the same way, so that where
// they overlap the winding fill paints them once. A stroke that comes back to a place it passed
// gets one disc there: Wine's Direct2D takes minutes to close a path of many identical curves.
bool BuildDots(ID2D1Factory* factory, std::vector<Point2F> points, float radius,
               ComPtr<ID2D1PathGeometry>& geometry) {
    const auto before = [](Point2F a, Point2F b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    // Sorting makes duplicate points adjacent so that std::unique removes them all; the order of
    // the discs does not matter under the winding fill.
    std::sort(points.begin(), points.end(), before);
    points.erase(std::unique(points.begin(), points.end(),
                             [](Point2F a, Point2F b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(factory->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink))) {
        return false;
    }
    sink->SetFillMode(D2D1_FILL_MODE_WINDING);
    // Four cubic quarters: the control points at this fraction of the radius keep the curve
    // within a 0.03 % of a circle.
    const float k = 0.5522848f * radius;
    const float r = radius;
    for (const Point2F& p : points) {
        // Each disc starts at its rightmost point and runs through bottom, left and top, the same
        // way for every disc.
        sink->BeginFigure(D2D1::Point2F(p.x + r, p.y), D2D1_FIGURE_BEGIN_FILLED);
        sink->AddBezier(D2D1::BezierSegment(D2D1::Point2F(p.x + r, p.y + k), D2D1::Point2F(p.x + k, p.y + r),
                                            D2D1::Point2F(p.x, p.y + r)));
        sink->AddBezier(D2D1::BezierSegment(D2D1::Point2F(p.x - k, p.y + r), D2D1::Point2F(p.x - r, p.y + k),
                                            D2D1::Point2F(p.x - r, p.y)));
        sink->AddBezier(D2D1::BezierSegment(D2D1::Point2F(p.x - r, p.y - k), D2D1::Point2F(p.x - k, p.y - r),
                                            D2D1::Point2F(p.x, p.y - r)));
        sink->AddBezier(D2D1::BezierSegment(D2D1::Point2F(p.x + k, p.y - r), D2D1::Point2F(p.x + r, p.y - k),
                                            D2D1::Point2F(p.x + r, p.y)));
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    }
    return SUCCEEDED(sink->Close());
}

}  // namespace

bool FreehandAnnotation::UpdateStretches(ID2D1Factory* factory) {
    // Each stretch holds this many segments and shares its last point with the next one.
    constexpr size_t kStretchSegments = 32;
    // Point counts map to stretches as 1 to 33 points give one stretch and 34 give two, the second
    // holding points 32 and 33.
    const size_t count = m_points.size() < 2 ? 1 : (m_points.size() - 2) / kStretchSegments + 1;
    // Shrinking drops the surplus stretches along with their geometries.
    m_stretches.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto first = m_points.begin() + static_cast<std::ptrdiff_t>(i * kStretchSegments);
        // Stretch i covers points 32i up to, but not including, min(size, 32(i + 1) + 1), so
        // neighbours share point 32(i + 1).
        const auto last = m_points.begin() +
                          static_cast<std::ptrdiff_t>(std::min(m_points.size(), (i + 1) * kStretchSegments + 1));
        Stretch& stretch = m_stretches[i];
        // A stretch is kept only when its geometries came from this factory, its disc radius
        // matches the width and its points are unchanged; moving the stroke changes every point
        // and so rebuilds them all.
        if (stretch.factory == factory && stretch.strokeWidth == m_strokeWidth && stretch.segments && stretch.dots &&
            std::equal(first, last, stretch.points.begin(), stretch.points.end())) {
            continue;
        }
        // Reset first, so a failed build leaves no mix of old and new geometry; any failure clears
        // every stretch and this frame draws no stroke.
        stretch = Stretch{};
        std::vector<Point2F> points(first, last);
        if (!BuildSegments(factory, points, stretch.segments) ||
            !BuildDots(factory, points, m_strokeWidth / 2.0f, stretch.dots)) {
            m_stretches.clear();
            return false;
        }
        stretch.factory = factory;
        stretch.points = std::move(points);
        stretch.strokeWidth = m_strokeWidth;
    }
    return true;
}

void FreehandAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target || m_points.empty()) {
        return;  // a click leaves one point, drawn as a dot
    }
    if (ComPtr<ID2D1SolidColorBrush> brush = CreateBrush(target, MainColor())) {
        ComPtr<ID2D1Factory> factory;
        // The geometries are built with the factory that made this target.
        target->GetFactory(&factory);
        if (factory && UpdateStretches(factory.Get())) {
            for (const Stretch& stretch : m_stretches) {
                // Only a stroke of a single point has a one-point stretch, since every later
                // stretch starts at least two points before the end; it gets its disc alone.
                if (stretch.points.size() > 1) {
                    target->DrawGeometry(stretch.segments.Get(), brush.Get(), m_strokeWidth);
                }
                target->FillGeometry(stretch.dots.Get(), brush.Get());
            }
        }
    }
    if (m_selected) {
        if (ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            target->DrawRectangle(GetBounds().ToD2D1(), accent.Get(), kSelectionStrokeWidth);
        }
    }
}

bool FreehandAnnotation::HitTest(Point2F point) const {
    // The bounding box is a cheap first rejection before the per-segment distances.
    if (m_points.empty() || !GetBounds().Contains(point)) {
        return false;
    }
    // Example: a 4 px stroke is hit within 8 px of its centre line.
    const float tolerance = 4.0f + m_strokeWidth;
    // The dot at the start, so that a click's stroke can be hit too.
    if (std::hypot(point.x - m_points[0].x, point.y - m_points[0].y) <= tolerance) {
        return true;
    }
    for (size_t i = 1; i < m_points.size(); ++i) {
        const float dx = m_points[i].x - m_points[i - 1].x;
        const float dy = m_points[i].y - m_points[i - 1].y;
        // Zero-length segments are skipped, so DistanceToSegment never gets two equal end points.
        if (dx * dx + dy * dy == 0.0f) {
            continue;
        }
        if (DistanceToSegment(point, m_points[i - 1], m_points[i]) <= tolerance) {
            return true;
        }
    }
    return false;
}

Rect2F FreehandAnnotation::GetBounds() const {
    if (m_points.empty()) {
        return {};
    }
    Rect2F box(m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y);
    for (const Point2F& p : m_points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    // Grows by 2 px plus the full width on each side: a 4 px stroke's box gains 6 px all round.
    return InflateRect(box, 2.0f + m_strokeWidth);
}

void FreehandAnnotation::MoveBy(float dx, float dy) {
    for (Point2F& p : m_points) {
        p = p.Offset(dx, dy);
    }
}

std::unique_ptr<Annotation> FreehandAnnotation::Clone() const {
    // The stored points already passed the spacing test against each other, so replaying them
    // through AddPoint keeps every one; the stretches are not copied and are rebuilt on the copy's
    // first Render.
    auto copy = std::make_unique<FreehandAnnotation>(m_points.empty() ? Point2F() : m_points[0], m_strokeWidth);
    for (size_t i = 1; i < m_points.size(); ++i) {
        copy->AddPoint(m_points[i]);
    }
    copy->m_color = m_color;
    // Color, opacity and visibility are copied one by one, and the selection is not copied.
    copy->m_opacity = m_opacity;
    copy->m_visible = m_visible;
    return copy;
}

json FreehandAnnotation::ToJson() const {
    json layer = BeginLayerJson("freehand");
    layer["color"] = ColorToJson(m_color);
    layer["opacity"] = m_opacity;
    layer["thickness"] = m_strokeWidth;
    json points = json::array();
    for (const Point2F& p : m_points) {
        // Each point is saved as a two-number array [x, y].
        points.push_back(json::array({p.x, p.y}));
    }
    layer["points"] = std::move(points);
    return layer;
}

std::unique_ptr<FreehandAnnotation> FreehandAnnotation::FromJson(const json& layer) {
    const json* points = FindJsonArray(layer, "points");
    // A missing or empty points array gives null, so callers must check the result.
    if (!points || points->empty()) {
        return nullptr;
    }
    auto readPoint = [](const json& element) {
        if (!element.is_array() || element.size() < 2) {
            // A non-array or a short element throws; numbers after the second are ignored.
            throw json::type_error::create(302, "a free-hand point must be an array of two numbers", &element);
        }
        return Point2F(JsonNumberToFloat(element[0]), JsonNumberToFloat(element[1]));
    };
    // The points go through AddPoint, so saved points closer than the minimum distance are thinned
    // on load; a missing thickness reads as 4.
    auto stroke = std::make_unique<FreehandAnnotation>(readPoint((*points)[0]), ReadJsonFloat(layer, "thickness", 4.0f));
    for (size_t i = 1; i < points->size(); ++i) {
        stroke->AddPoint(readPoint((*points)[i]));
    }
    stroke->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *stroke);
    return stroke;
}

}  // namespace tesselora::editor
