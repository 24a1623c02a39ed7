#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/geometry.h"

namespace tesselora::editor {

// The code `Annotation::GetType` returns. Files tell the kinds apart by their "type" text, not
// by this code; the ellipse shares the rectangle's code.
enum class AnnotationType : int {
    Arrow = 0,
    Rectangle = 1,
    Text = 3,
    Callout = 4,
    StepNumber = 5,
    BlurRegion = 6,
    Highlight = 7,
    MeasureLine = 8,
    Freehand = 10,
    Shape = 11,
};

// Colour of every selection mark; never scaled by an annotation's opacity.
inline const Color4F kSelectionAccentColor{0.145f, 0.388f, 0.922f, 0.9f};
inline const Color4F kSelectionPairWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr float kSelectionStrokeWidth = 1.5f;
// The width of a text's caret line, in capture pixels.
inline constexpr float kCaretWidth = 2.0f;
inline const Color4F kDefaultAnnotationColor{0.86f, 0.15f, 0.15f, 1.0f};

// The abstract base of everything drawn over a capture. Positions are in capture pixels.
// Annotations live on the heap behind std::unique_ptr; raw pointers to them never own.
class Annotation {
public:
    Annotation();
    virtual ~Annotation();

    Annotation(const Annotation&) = delete;
    Annotation& operator=(const Annotation&) = delete;

    virtual AnnotationType GetType() const = 0;
    // Draws onto a target that is between BeginDraw and EndDraw, whose transform maps capture
    // pixels to the device. Creates and releases its resources on every call; never throws.
    virtual void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) = 0;
    virtual bool HitTest(Point2F point) const = 0;
    // Normalised (left <= right, top <= bottom), with the kind's margin.
    virtual Rect2F GetBounds() const = 0;
    virtual void MoveBy(float dx, float dy) = 0;
    // A copy with a fresh id, not selected and not in editing.
    virtual std::unique_ptr<Annotation> Clone() const = 0;
    virtual nlohmann::json ToJson() const = 0;

    virtual void SetText(const std::wstring& text);
    virtual std::wstring GetText() const;
    virtual Rect2F GetRect() const;
    virtual void SetRect(const Rect2F& rect);
    virtual bool CanResize() const;
    virtual void SetEditing(bool editing, size_t caretPosition, bool caretVisible, size_t selectionAnchor);
    virtual bool IsEditing() const;
    virtual size_t GetTextPositionFromPoint(Point2F point, IDWriteFactory* dwriteFactory) const;
    // Works out the box the next Render draws without drawing it, for the kinds whose box follows
    // their text; GetBounds answers with it after. So what a typed key reaches is known before it
    // is painted. Nothing for the other kinds.
    virtual void LayOut(IDWriteFactory* dwriteFactory);

    void SetColor(const Color4F& color) { m_color = color; }
    void SetThickness(float thickness) { m_thickness = thickness; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    void SetVisible(bool visible) { m_visible = visible; }
    void SetSelected(bool selected) { m_selected = selected; }
    void SetId(const std::wstring& id) { m_id = id; }

    const std::wstring& GetId() const { return m_id; }
    const Color4F& GetColor() const { return m_color; }
    float GetThickness() const { return m_thickness; }
    float GetOpacity() const { return m_opacity; }
    bool IsVisible() const { return m_visible; }
    bool IsSelected() const { return m_selected; }
    size_t GetCaretPosition() const { return m_caretPosition; }
    size_t GetSelectionAnchor() const { return m_selectionAnchor; }
    bool IsCaretVisible() const { return m_caretVisible; }

    // Draws the caret of a text being edited where the text's last Render placed it, while the
    // caret is in its visible phase. Render never draws it, so a blink redraws the caret alone.
    void RenderCaret(ID2D1RenderTarget* target) const;
    // The capture area RenderCaret's line covers, in either phase; nullopt before a text's
    // Render has placed it.
    std::optional<Rect2F> CaretArea() const;

protected:
    // The caret's line in capture pixels, placed by a text kind's Render while it is edited.
    struct CaretLine {
        Point2F top;
        float height = 0.0f;
        Color4F color;
    };

    // The main brush colour: m_color with its alpha scaled by m_opacity.
    D2D1_COLOR_F MainColor() const;
    // An object holding "type" and "id"; the kind adds the rest.
    nlohmann::json BeginLayerJson(const char* type) const;
    // Colour, thickness, opacity and visibility, for a kind's Clone.
    void CopyCommonTo(Annotation& copy) const;

    std::wstring m_id;
    Color4F m_color = kDefaultAnnotationColor;
    float m_thickness = 3.0f;
    float m_opacity = 1.0f;
    bool m_selected = false;
    bool m_visible = true;
    bool m_editing = false;
    size_t m_caretPosition = 0;
    size_t m_selectionAnchor = 0;
    bool m_caretVisible = false;
    std::optional<CaretLine> m_caretLine;
};

using AnnotationList = std::vector<std::unique_ptr<Annotation>>;

// Clears the selected flag of every selected annotation of a list for its lifetime, so that a
// drawing pass shows no selection marks, and sets exactly those flags again at its end. The
// list must not change, and the recorded annotations must stay alive, while it lives.
class ScopedSelectionSuppressor {
public:
    template <typename List>
    explicit ScopedSelectionSuppressor(const List& annotations) {
        for (const auto& entry : annotations) {
            if (entry && entry->IsSelected()) {
                m_suppressed.push_back(&*entry);
                entry->SetSelected(false);
            }
        }
    }
    ~ScopedSelectionSuppressor();

    ScopedSelectionSuppressor(const ScopedSelectionSuppressor&) = delete;
    ScopedSelectionSuppressor& operator=(const ScopedSelectionSuppressor&) = delete;

    const std::vector<Annotation*>& Suppressed() const { return m_suppressed; }

private:
    std::vector<Annotation*> m_suppressed;
};

// ---- colours and drawing helpers --------------------------------------------------------------

D2D1_COLOR_F ToD2DColor(const Color4F& color);
// r, g, b of `color` with an alpha of the caller's choosing.
D2D1_COLOR_F WithAlpha(const Color4F& color, float alpha);
// A solid brush, or null when the target cannot make one (callers skip what it would draw).
Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> CreateBrush(ID2D1RenderTarget* target, const D2D1_COLOR_F& color);
// The factory that made the target, for stroke styles and geometries; null when unavailable.
Microsoft::WRL::ComPtr<ID2D1Factory> GetTargetFactory(ID2D1RenderTarget* target);
// The part of capture space the target shows: its size mapped back through the inverse of its
// current transform, within the area a ScopedVisibleArea names for the target. Empty (all zero)
// when the transform cannot be inverted.
Rect2F GetVisibleArea(ID2D1RenderTarget* target);
// `area` (the target's drawing units, untransformed) grown to the whole device pixels it touches
// and `extraPixels` more on each side, within the target's size; nullopt when nothing is left.
std::optional<Rect2F> WholePixelArea(ID2D1RenderTarget* target, const Rect2F& area, float extraPixels);
// While it lives, GetVisibleArea(target) reaches no further than `area` (capture coordinates):
// a repaint clipped to part of the picture lets what draws piece by piece (a masked region's
// cells) leave out the pieces that cannot reach the clip. One per thread at a time.
class ScopedVisibleArea {
public:
    ScopedVisibleArea(ID2D1RenderTarget* target, const Rect2F& area);
    ~ScopedVisibleArea();
    ScopedVisibleArea(const ScopedVisibleArea&) = delete;
    ScopedVisibleArea& operator=(const ScopedVisibleArea&) = delete;
};
// The same arithmetic on plain data: the bounding box of (0, 0, width, height) mapped through
// the inverse of `transform`; nullopt when the transform is singular.
std::optional<Rect2F> MapDeviceAreaToCapture(const D2D1_MATRIX_3X2_F& transform, float width, float height);

// (min(l, r), min(t, b), max(l, r), max(t, b)).
Rect2F NormalizeRect(const Rect2F& rect);
Rect2F InflateRect(const Rect2F& rect, float margin);
// Distance from `point` to the segment a-b; the distance to `a` when the segment has no length.
float DistanceToSegment(Point2F point, Point2F a, Point2F b);
// A stroke from a to b is hit within `tolerance` of it. One shorter than a pixel, or of no
// finite length, is never hit: nothing of it is drawn.
bool StrokeHitTest(Point2F point, Point2F a, Point2F b, float tolerance);

// ---- layer JSON --------------------------------------------------------------------------------

// [r, g, b, a] as stored, each float widened to double.
nlohmann::json ColorToJson(const Color4F& color);
// The id as 8-bit text. A GUID text comes out byte for byte; anything beyond ASCII is written as
// UTF-8 so that the file always stays valid JSON text.
std::string NarrowId(const std::wstring& id);
std::wstring WidenId(const std::string& id);

// Readers shared by every kind's FromJson. A layer that is not an object throws the JSON
// library's type error. A missing key, or a key holding another JSON type, gives the fallback:
// a boolean or a string is never converted into a number, and a float key is never read through
// an integer. Numbers beyond a float's range are held at its largest finite value.
void RequireJsonObject(const nlohmann::json& layer);
float ReadJsonFloat(const nlohmann::json& layer, const char* key, float fallback);
// Integer keys: a floating number is truncated toward zero, and held inside the int range.
int ReadJsonInt(const nlohmann::json& layer, const char* key, int fallback);
bool ReadJsonBool(const nlohmann::json& layer, const char* key, bool fallback);
std::wstring ReadJsonString(const nlohmann::json& layer, const char* key, const std::wstring& fallback);
// The key's value when it is present and an array; null otherwise (the kind then uses its
// default). The elements are read with JsonNumberToFloat, so a malformed element still fails.
const nlohmann::json* FindJsonArray(const nlohmann::json& layer, const char* key);
// One element that must be a number (colour components, point and rectangle arrays); anything
// else throws the JSON library's type error.
float JsonNumberToFloat(const nlohmann::json& value);
// The common colour rule: a value only for an array of more than three elements, taken from
// its first four; an element that is not a number throws the JSON library's type error.
std::optional<Color4F> ReadJsonColor(const nlohmann::json& layer, const char* key = "color");
// Applies "color" by the rule above through SetColor.
void ApplyJsonColor(const nlohmann::json& layer, Annotation& annotation);
// A point kept under two float keys, each read like ReadJsonFloat.
Point2F ReadJsonPoint(const nlohmann::json& layer, const char* xKey, const char* yKey, Point2F fallback = Point2F());
void WriteJsonPoint(nlohmann::json& layer, const char* xKey, const char* yKey, Point2F point);
// A box kept under the keys "left", "top", "right" and "bottom"; a missing edge reads as 0.
Rect2F ReadJsonEdges(const nlohmann::json& layer);
void WriteJsonEdges(nlohmann::json& layer, const Rect2F& rect);
// A box kept as one array [left, top, right, bottom].
nlohmann::json RectToJsonArray(const Rect2F& rect);
// The box from the first four elements of such an array. A value that is not an array, one of
// fewer than four elements, or an element that is not a number throws the JSON library's type
// error; whether a missing array is allowed is each kind's own rule.
Rect2F JsonArrayToRect(const nlohmann::json& values);

}  // namespace tesselora::editor
