/*
 * Holds the base annotation's defaults and caret drawing, along with the helpers every annotation
 * kind shares: brushes and colours, mapping a render target's device area back into capture space,
 * segment hit geometry, and reading and writing layer JSON. A text kind's Render places
 * m_caretLine. RenderCaret and CaretArea read it only while SetEditing has left editing on, and
 * SetEditing(false) drops it. GetVisibleArea inverts the target's transform through
 * MapDeviceAreaToCapture, then narrows the result by the per-thread limit a ScopedVisibleArea
 * sets. Each layer reader checks RequireJsonObject first, so a layer that is not an object throws
 * before any key is looked up.
 */
#include "editor/annotations/annotation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/guid.h"
#include "app/json_fields.h"
#include "i18n/i18n.h"

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

// Every new annotation gets a fresh GUID text as its id, and so does each Clone, because Clone
// builds through a constructor and CopyCommonTo leaves m_id alone.
Annotation::Annotation() : m_id(GenerateGUIDString()) {}

Annotation::~Annotation() = default;

// Kinds without text, editing or a resizable box keep these no-op defaults. GetRect then answers
// with the bounds, margin included.
void Annotation::SetText(const std::wstring&) {}

std::wstring Annotation::GetText() const { return {}; }

Rect2F Annotation::GetRect() const { return GetBounds(); }

void Annotation::SetRect(const Rect2F&) {}

bool Annotation::CanResize() const { return false; }

// Leaving editing discards the placed caret line, so CaretArea and RenderCaret report nothing
// until a later editing Render places a new one. Entering editing keeps whatever line is already
// there.
void Annotation::SetEditing(bool editing, size_t caretPosition, bool caretVisible, size_t selectionAnchor) {
    m_editing = editing;
    m_caretPosition = caretPosition;
    m_caretVisible = caretVisible;
    m_selectionAnchor = selectionAnchor;
    if (!editing) {
        m_caretLine.reset();
    }
}

// Draws nothing outside editing, in the hidden blink phase, or before a line is placed. A brush
// that cannot be made skips the line without error.
void Annotation::RenderCaret(ID2D1RenderTarget* target) const {
    if (!target || !m_editing || !m_caretVisible || !m_caretLine) {
        return;
    }
    if (const auto brush = CreateBrush(target, ToD2DColor(m_caretLine->color))) {
        const Point2F& top = m_caretLine->top;
        target->DrawLine(top.ToD2D1(), D2D1::Point2F(top.x, top.y + m_caretLine->height), brush.Get(), kCaretWidth);
    }
}

std::optional<Rect2F> Annotation::CaretArea() const {
    if (!m_editing || !m_caretLine) {
        return std::nullopt;
    }
    const Point2F& top = m_caretLine->top;
    // The box is kCaretWidth wide and centred on the line's x, like the stroke RenderCaret draws.
    // For example, top (10, 20) with height 15 gives (9, 20, 11, 35).
    return Rect2F(top.x - kCaretWidth / 2.0f, top.y, top.x + kCaretWidth / 2.0f, top.y + m_caretLine->height);
}

bool Annotation::IsEditing() const { return m_editing; }

size_t Annotation::GetTextPositionFromPoint(Point2F, IDWriteFactory*) const { return 0; }

void Annotation::LayOut(IDWriteFactory*) {}

// For example, a colour alpha of 0.8 at opacity 0.5 gives a brush alpha of 0.4.
D2D1_COLOR_F Annotation::MainColor() const { return WithAlpha(m_color, m_color.a * m_opacity); }

json Annotation::BeginLayerJson(const char* type) const {
    json layer = json::object();
    layer["type"] = type;
    layer["id"] = NarrowId(m_id);
    return layer;
}

// The id, the selected flag and the editing state stay at the fresh copy's defaults, which is what
// Clone promises.
void Annotation::CopyCommonTo(Annotation& copy) const {
    copy.m_color = m_color;
    copy.m_thickness = m_thickness;
    copy.m_opacity = m_opacity;
    copy.m_visible = m_visible;
}

// Sets back exactly the flags the constructor cleared. Null entries are passed over.
ScopedSelectionSuppressor::~ScopedSelectionSuppressor() {
    for (Annotation* annotation : m_suppressed) {
        if (annotation) {
            annotation->SetSelected(true);
        }
    }
}

// ---- colours and drawing helpers --------------------------------------------------------------

D2D1_COLOR_F ToD2DColor(const Color4F& color) { return D2D1::ColorF(color.r, color.g, color.b, color.a); }

D2D1_COLOR_F WithAlpha(const Color4F& color, float alpha) { return D2D1::ColorF(color.r, color.g, color.b, alpha); }

// Gives null both for a null target and for a failed creation, so callers need only one check.
ComPtr<ID2D1SolidColorBrush> CreateBrush(ID2D1RenderTarget* target, const D2D1_COLOR_F& color) {
    ComPtr<ID2D1SolidColorBrush> brush;
    if (!target || FAILED(target->CreateSolidColorBrush(color, &brush))) {
        return nullptr;
    }
    return brush;
}

ComPtr<ID2D1Factory> GetTargetFactory(ID2D1RenderTarget* target) {
    ComPtr<ID2D1Factory> factory;
    if (target) {
        target->GetFactory(&factory);
    }
    return factory;
}

// The determinant is computed in double. A zero or non-finite determinant means no inverse exists,
// and the function returns nullopt. All four corners are unmapped because under rotation, shear or
// a flip any corner can be the extreme one. For example, a scale of 2 with translation (10, 0) and
// a device width of 100 gives capture x from (0-10)/2 = -5 to (100-10)/2 = 45.
std::optional<Rect2F> MapDeviceAreaToCapture(const D2D1_MATRIX_3X2_F& m, float width, float height) {
    const double det = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
    if (!std::isfinite(det) || det == 0.0) {
        return std::nullopt;
    }
    // Inverse of the affine map p' = (x*_11 + y*_21 + _31, x*_12 + y*_22 + _32).
    auto unmap = [&](double x, double y) {
        const double dx = x - m._31;
        const double dy = y - m._32;
        return std::pair<double, double>((dx * m._22 - dy * m._21) / det, (dy * m._11 - dx * m._12) / det);
    };
    const std::pair<double, double> corners[4] = {unmap(0, 0), unmap(width, 0), unmap(0, height), unmap(width, height)};
    double left = corners[0].first, right = left, top = corners[0].second, bottom = top;
    for (const auto& c : corners) {
        left = std::min(left, c.first);
        right = std::max(right, c.first);
        top = std::min(top, c.second);
        bottom = std::max(bottom, c.second);
    }
    // Saturation keeps a huge double result, such as one from a nearly singular transform, from
    // turning into an infinite float edge.
    return Rect2F(core::SaturateToFloat(left), core::SaturateToFloat(top), core::SaturateToFloat(right), core::SaturateToFloat(bottom));
}

namespace {

// A null target means no limit is in force. Because the limit is thread_local, painting on one
// thread never narrows another thread's area.
struct VisibleAreaLimit {
    ID2D1RenderTarget* target = nullptr;
    Rect2F area;
};
thread_local VisibleAreaLimit t_visibleAreaLimit;

}  // namespace

ScopedVisibleArea::ScopedVisibleArea(ID2D1RenderTarget* target, const Rect2F& area) {
    // The area is normalised when set, so GetVisibleArea can intersect edge against edge directly.
    t_visibleAreaLimit = VisibleAreaLimit{target, NormalizeRect(area)};
}

// Clears the limit entirely instead of restoring an earlier one. That is why only one may live per
// thread at a time.
ScopedVisibleArea::~ScopedVisibleArea() { t_visibleAreaLimit = VisibleAreaLimit{}; }

// The target is used without a null check, so callers must pass a real one. Edges go from DIPs to
// device pixels by dpi/96, are floored or ceiled outward, grown by extraPixels, and then converted
// back. For example, at 144 DPI a left edge of 10.3 becomes 15.45 px, is floored to 15, drops to
// 14 with one extra pixel, and ends at 9.33.
std::optional<Rect2F> WholePixelArea(ID2D1RenderTarget* target, const Rect2F& area, float extraPixels) {
    float dpiX = 96.0f;
    float dpiY = 96.0f;
    target->GetDpi(&dpiX, &dpiY);
    const float pixelsX = dpiX / 96.0f;
    const float pixelsY = dpiY / 96.0f;
    const D2D1_SIZE_F size = target->GetSize();
    const Rect2F r = NormalizeRect(area);
    const Rect2F whole(std::max(0.0f, (std::floor(r.left * pixelsX) - extraPixels) / pixelsX),
                       std::max(0.0f, (std::floor(r.top * pixelsY) - extraPixels) / pixelsY),
                       std::min(size.width, (std::ceil(r.right * pixelsX) + extraPixels) / pixelsX),
                       std::min(size.height, (std::ceil(r.bottom * pixelsY) + extraPixels) / pixelsY));
    // The negated comparisons also reject NaN edges.
    if (!(whole.left < whole.right) || !(whole.top < whole.bottom)) {
        return std::nullopt;
    }
    return whole;
}

// A null target or a singular transform gives the all-zero rectangle. The thread's limit applies
// only when it names this same target.
Rect2F GetVisibleArea(ID2D1RenderTarget* target) {
    if (!target) {
        return {};
    }
    D2D1_MATRIX_3X2_F transform{};
    target->GetTransform(&transform);
    const D2D1_SIZE_F size = target->GetSize();
    const std::optional<Rect2F> shown = MapDeviceAreaToCapture(transform, size.width, size.height);
    if (!shown) {
        return {};
    }
    const VisibleAreaLimit& limit = t_visibleAreaLimit;
    if (limit.target != target) {
        return *shown;
    }
    const Rect2F within(std::max(shown->left, limit.area.left), std::max(shown->top, limit.area.top),
                        std::min(shown->right, limit.area.right), std::min(shown->bottom, limit.area.bottom));
    // Nothing in common: an empty area where the limit lies, so nothing piecewise is drawn.
    return within.left < within.right && within.top < within.bottom
               ? within
               : Rect2F(limit.area.left, limit.area.top, limit.area.left, limit.area.top);
}

Rect2F NormalizeRect(const Rect2F& rect) {
    return Rect2F(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                  std::max(rect.top, rect.bottom));
}

Rect2F InflateRect(const Rect2F& rect, float margin) {
    return Rect2F(rect.left - margin, rect.top - margin, rect.right + margin, rect.bottom + margin);
}

// The projection parameter t is clamped to [0, 1] so the nearest point stays on the segment. For
// example, a = (0, 0), b = (10, 0) and point (15, 3) give t = 1.5, clamped to 1, and a distance of
// hypot(5, 3) ≈ 5.83. A zero-length segment leaves t at 0, which gives the distance to a.
float DistanceToSegment(Point2F point, Point2F a, Point2F b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSquared > 0.0f) {
        t = std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / lengthSquared, 0.0f, 1.0f);
    }
    return std::hypot(point.x - (a.x + t * dx), point.y - (a.y + t * dy));
}

bool StrokeHitTest(Point2F point, Point2F a, Point2F b, float tolerance) {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // Written negated so that a NaN length fails too.
    if (!(length >= 1.0f) || !std::isfinite(length)) {
        return false;
    }
    return DistanceToSegment(point, a, b) <= tolerance;
}

// ---- layer JSON --------------------------------------------------------------------------------

json ColorToJson(const Color4F& color) { return json::array({color.r, color.g, color.b, color.a}); }

// Pure-ASCII text is copied unit for unit as bytes. A single unit at 0x80 or above sends the whole
// id through UTF-8 conversion.
std::string NarrowId(const std::wstring& id) {
    for (wchar_t unit : id) {
        if (unit >= 0x80) {
            return i18n::WstringToUtf8(id);
        }
    }
    return std::string(id.begin(), id.end());
}

std::wstring WidenId(const std::string& id) { return i18n::Utf8ToWstring(id); }

// The thrown type_error carries the offending value as its context.
void RequireJsonObject(const json& layer) {
    if (!layer.is_object()) {
        throw json::type_error::create(306, std::string("annotation layer must be an object, not ") + layer.type_name(),
                                       &layer);
    }
}

// A key that is present but not an array gives null, just like a missing key.
const json* FindJsonArray(const json& layer, const char* key) {
    RequireJsonObject(layer);
    const auto it = layer.find(key);
    return it != layer.end() && it->is_array() ? &*it : nullptr;
}

float JsonNumberToFloat(const json& value) {
    const std::optional<float> number = core::JsonAsFloat(value);
    if (!number) {
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    return *number;
}

// The layer readers are the program's shared JSON field readers; a layer must be an object.
float ReadJsonFloat(const json& layer, const char* key, float fallback) {
    RequireJsonObject(layer);
    return core::ReadFloatField(layer, key, fallback);
}

int ReadJsonInt(const json& layer, const char* key, int fallback) {
    RequireJsonObject(layer);
    return core::ReadIntField(layer, key, fallback);
}

bool ReadJsonBool(const json& layer, const char* key, bool fallback) {
    RequireJsonObject(layer);
    return core::ReadBoolField(layer, key, fallback);
}

// Only a value of string kind is converted from UTF-8. A number or any other type under the key
// gives the fallback.
std::wstring ReadJsonString(const json& layer, const char* key, const std::wstring& fallback) {
    RequireJsonObject(layer);
    const json* value = core::FindFieldOfKind(layer, key, core::JsonKind::String);
    return value ? i18n::Utf8ToWstring(value->get_ref<const std::string&>()) : fallback;
}

// The size check runs before any element is read. So [1, 0, 0] yields no colour and never throws,
// while [1, 0, 0, 1, 5] uses its first four values.
std::optional<Color4F> ReadJsonColor(const json& layer, const char* key) {
    const json* value = FindJsonArray(layer, key);
    if (!value || value->size() <= 3) {
        return std::nullopt;
    }
    return Color4F(JsonNumberToFloat((*value)[0]), JsonNumberToFloat((*value)[1]), JsonNumberToFloat((*value)[2]),
                   JsonNumberToFloat((*value)[3]));
}

// With no usable colour array, the annotation keeps the colour it already has.
void ApplyJsonColor(const json& layer, Annotation& annotation) {
    if (const std::optional<Color4F> color = ReadJsonColor(layer)) {
        annotation.SetColor(*color);
    }
}

Point2F ReadJsonPoint(const json& layer, const char* xKey, const char* yKey, Point2F fallback) {
    return Point2F(ReadJsonFloat(layer, xKey, fallback.x), ReadJsonFloat(layer, yKey, fallback.y));
}

void WriteJsonPoint(json& layer, const char* xKey, const char* yKey, Point2F point) {
    layer[xKey] = point.x;
    layer[yKey] = point.y;
}

// The edges are returned as stored and are not normalised.
Rect2F ReadJsonEdges(const json& layer) {
    return Rect2F(ReadJsonFloat(layer, "left", 0.0f), ReadJsonFloat(layer, "top", 0.0f),
                  ReadJsonFloat(layer, "right", 0.0f), ReadJsonFloat(layer, "bottom", 0.0f));
}

void WriteJsonEdges(json& layer, const Rect2F& rect) {
    layer["left"] = rect.left;
    layer["top"] = rect.top;
    layer["right"] = rect.right;
    layer["bottom"] = rect.bottom;
}

json RectToJsonArray(const Rect2F& rect) { return json::array({rect.left, rect.top, rect.right, rect.bottom}); }

// Elements after the fourth are ignored.
Rect2F JsonArrayToRect(const json& values) {
    if (!values.is_array() || values.size() < 4) {
        throw json::type_error::create(302, "a \"rect\" needs an array of four numbers", &values);
    }
    return Rect2F(JsonNumberToFloat(values[0]), JsonNumberToFloat(values[1]), JsonNumberToFloat(values[2]),
                  JsonNumberToFloat(values[3]));
}

}  // namespace tesselora::editor
