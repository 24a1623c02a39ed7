#pragma once

#include <memory>
#include <string>

#include "editor/annotations/annotation.h"
#include "editor/annotations/text_hit_testing.h"

namespace tesselora::editor {

inline constexpr float kTextBlockDefaultFontSize = 15.0f;
// Where the text sits inside its box.
inline constexpr float kTextBlockInsetX = 8.0f;
inline constexpr float kTextBlockInsetY = 4.0f;

// The box of a text block whose top-left corner is `position`, around content of the given size.
Rect2F TextBlockBoxRect(Point2F position, float contentWidth, float contentHeight);
// The caret's colour: the text colour as stored (no opacity), or white for a colour too dark
// to show on the dark box (r, g and b all below 0.25).
Color4F TextBlockCaretColor(const Color4F& textColor);

// Free text on a dark rounded box sized to it. The box is worked out by each Render; until the
// first one it is empty at the origin, so hit-testing and bounds follow the last drawing.
class TextBlockAnnotation : public Annotation {
public:
    TextBlockAnnotation(Point2F position, const std::wstring& text);
    ~TextBlockAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::Text; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    void SetText(const std::wstring& text) override;
    std::wstring GetText() const override;
    // The caret index for a click in capture pixels.
    size_t GetTextPositionFromPoint(Point2F point, IDWriteFactory* dwriteFactory) const override;
    void LayOut(IDWriteFactory* dwriteFactory) override;

    // Never null; keys of the wrong type take their defaults, a layer that is not an object
    // throws the JSON library's type error.
    static std::unique_ptr<TextBlockAnnotation> FromJson(const nlohmann::json& layer);

    void SetFontSize(float size) { m_fontSize = size; }
    void SetHasBackground(bool hasBackground) { m_hasBackground = hasBackground; }
    float GetFontSize() const { return m_fontSize; }
    bool HasBackground() const { return m_hasBackground; }
    Point2F GetPosition() const { return m_position; }
    // The box of the last drawing.
    Rect2F GetLayoutRect() const { return m_layoutRect; }

private:
    Point2F TextOrigin() const;

    Point2F m_position;
    std::wstring m_text;
    float m_fontSize = kTextBlockDefaultFontSize;
    bool m_hasBackground = true;
    Rect2F m_layoutRect;
    CachedTextLayout m_layout;
};

}  // namespace tesselora::editor
