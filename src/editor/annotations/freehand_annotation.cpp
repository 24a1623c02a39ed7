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
    if (m_points.empty() ||
        std::hypot(point.x - m_points.back().x, point.y - m_points.back().y) > kFreehandMinPointDistance) {
        m_points.push_back(point);
    }
}

void FreehandAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target || m_points.empty()) {
        return;  // a click leaves one point, drawn as a dot
    }
    const float radius = m_strokeWidth / 2.0f;
    if (ComPtr<ID2D1SolidColorBrush> brush = CreateBrush(target, MainColor())) {
        for (size_t i = 1; i < m_points.size(); ++i) {
            target->DrawLine(m_points[i - 1].ToD2D1(), m_points[i].ToD2D1(), brush.Get(), m_strokeWidth);
            target->FillEllipse(D2D1::Ellipse(m_points[i].ToD2D1(), radius, radius), brush.Get());
        }
        target->FillEllipse(D2D1::Ellipse(m_points[0].ToD2D1(), radius, radius), brush.Get());
    }
    if (m_selected) {
        if (ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            target->DrawRectangle(GetBounds().ToD2D1(), accent.Get(), kSelectionStrokeWidth);
        }
    }
}

bool FreehandAnnotation::HitTest(Point2F point) const {
    if (m_points.empty() || !GetBounds().Contains(point)) {
        return false;
    }
    const float tolerance = 4.0f + m_strokeWidth;
    // The dot at the start, so that a click's stroke can be hit too.
    if (std::hypot(point.x - m_points[0].x, point.y - m_points[0].y) <= tolerance) {
        return true;
    }
    for (size_t i = 1; i < m_points.size(); ++i) {
        const float dx = m_points[i].x - m_points[i - 1].x;
        const float dy = m_points[i].y - m_points[i - 1].y;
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
    return InflateRect(box, 2.0f + m_strokeWidth);
}

void FreehandAnnotation::MoveBy(float dx, float dy) {
    for (Point2F& p : m_points) {
        p = p.Offset(dx, dy);
    }
}

std::unique_ptr<Annotation> FreehandAnnotation::Clone() const {
    auto copy = std::make_unique<FreehandAnnotation>(m_points.empty() ? Point2F() : m_points[0], m_strokeWidth);
    for (size_t i = 1; i < m_points.size(); ++i) {
        copy->AddPoint(m_points[i]);
    }
    copy->m_color = m_color;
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
        points.push_back(json::array({p.x, p.y}));
    }
    layer["points"] = std::move(points);
    return layer;
}

std::unique_ptr<FreehandAnnotation> FreehandAnnotation::FromJson(const json& layer) {
    const json* points = FindJsonArray(layer, "points");
    if (!points || points->empty()) {
        return nullptr;
    }
    auto readPoint = [](const json& element) {
        if (!element.is_array() || element.size() < 2) {
            throw json::type_error::create(302, "a free-hand point must be an array of two numbers", &element);
        }
        return Point2F(JsonNumberToFloat(element[0]), JsonNumberToFloat(element[1]));
    };
    auto stroke = std::make_unique<FreehandAnnotation>(readPoint((*points)[0]), ReadJsonFloat(layer, "thickness", 4.0f));
    for (size_t i = 1; i < points->size(); ++i) {
        stroke->AddPoint(readPoint((*points)[i]));
    }
    stroke->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *stroke);
    return stroke;
}

}  // namespace tesselora::editor
