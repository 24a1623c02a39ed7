/*
 * Implements a free-text annotation drawn on a dark rounded box that grows with its text. Render,
 * or LayOut without a render target, gets a layout from the cached m_layout, measures the content
 * and stores the box in m_layoutRect, which HitTest, GetBounds and MoveBy then rely on. While
 * editing, Render also paints the selection and records the caret line through the helpers in
 * text_hit_testing. ToJson and FromJson share one set of keys, with the text stored as UTF-8.
 */
#include "editor/annotations/text_annotation.h"

#include "editor/annotations/text_hit_testing.h"
#include "i18n/i18n.h"

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

Rect2F TextBlockBoxRect(Point2F position, float contentWidth, float contentHeight) {
    // The content is padded by the insets on every side. Example: 100 x 20 content at (10, 10)
    // gives the box (10, 10)-(126, 38).
    return Rect2F(position.x, position.y, position.x + contentWidth + 2.0f * kTextBlockInsetX,
                  position.y + contentHeight + 2.0f * kTextBlockInsetY);
}

Color4F TextBlockCaretColor(const Color4F& textColor) {
    // A colour counts as dark only when all three channels are below 0.25: grey (0.2, 0.2, 0.2)
    // turns white, while (0.3, 0, 0) keeps its red.
    if (textColor.r < 0.25f && textColor.g < 0.25f && textColor.b < 0.25f) {
        return Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    }
    return textColor;
}

TextBlockAnnotation::TextBlockAnnotation(Point2F position, const std::wstring& text)
    : m_position(position), m_text(text) {}

TextBlockAnnotation::~TextBlockAnnotation() = default;

Point2F TextBlockAnnotation::TextOrigin() const {
    return Point2F(m_position.x + kTextBlockInsetX, m_position.y + kTextBlockInsetY);
}

void TextBlockAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) {
    // Empty text that is not being edited draws nothing and leaves m_layoutRect unchanged.
    if (!m_visible || !target || !dwriteFactory || (m_text.empty() && !m_editing)) {
        return;
    }
    // An empty block being edited still needs the height of one line.
    IDWriteTextLayout* layout = m_layout.Get(dwriteFactory, m_fontSize, m_text);
    if (!layout) {
        return;
    }
    // For empty text the measured width is the fixed kEmptyTextContentWidth, so an empty block
    // being edited still has room for the caret.
    const TextContentSize content = m_layout.Content();
    // Storing the box here is what ties hit testing and bounds to the last drawing.
    m_layoutRect = TextBlockBoxRect(m_position, content.width, content.height);
    const D2D1_ROUNDED_RECT box = D2D1::RoundedRect(m_layoutRect.ToD2D1(), 5.0f, 5.0f);

    // While editing, the box is drawn even when the background is off, so the editing border is
    // always visible.
    if (m_hasBackground || m_editing) {
        if (const ComPtr<ID2D1SolidColorBrush> background =
                CreateBrush(target, D2D1::ColorF(0.1f, 0.1f, 0.1f, 0.88f * m_opacity))) {
            target->FillRoundedRectangle(box, background.Get());
        }
        // The editing border uses the accent at 0.95 regardless of opacity; otherwise a faint
        // white border fades with the opacity.
        const D2D1_COLOR_F borderColor = m_editing ? WithAlpha(kSelectionAccentColor, 0.95f)
                                                   : D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.25f * m_opacity);
        if (const ComPtr<ID2D1SolidColorBrush> border = CreateBrush(target, borderColor)) {
            target->DrawRoundedRectangle(box, border.Get(), m_editing ? 1.5f : 1.0f);
        }
    }

    const Point2F origin = TextOrigin();
    if (m_editing && !m_text.empty()) {
        // The selection is filled before the text so that the glyphs sit on top of the highlight.
        FillTextSelection(target, layout, origin, m_caretPosition, m_selectionAnchor);
    }
    if (!m_text.empty()) {
        if (const ComPtr<ID2D1SolidColorBrush> textBrush = CreateBrush(target, MainColor())) {
            target->DrawTextLayout(origin.ToD2D1(), layout, textBrush.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
        }
    }
    if (m_editing) {
        // The caret is not drawn here, only recorded in m_caretLine in absolute coordinates. The
        // content height serves as its height whenever the layout cannot place it.
        const TextEdge caret = CaretPlacement(layout, m_text, m_caretPosition, content.height);
        m_caretLine = CaretLine{Point2F(origin.x + caret.x, origin.y + caret.y), caret.height,
                                TextBlockCaretColor(m_color)};
    }
    // The selection outline, 2 beyond the box, is drawn only outside editing, where the editing
    // border takes its place.
    if (m_selected && !m_editing) {
        if (const ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            target->DrawRoundedRectangle(D2D1::RoundedRect(InflateRect(m_layoutRect, 2.0f).ToD2D1(), 6.0f, 6.0f),
                                         accent.Get(), kSelectionStrokeWidth);
        }
    }
}

// Refreshes m_layoutRect without drawing, so bounds and hit testing can follow a change of text or
// size before the next paint.
void TextBlockAnnotation::LayOut(IDWriteFactory* dwriteFactory) {
    // What Render lays out, with its conditions.
    if (!m_visible || !dwriteFactory || (m_text.empty() && !m_editing) ||
        !m_layout.Get(dwriteFactory, m_fontSize, m_text)) {
        return;
    }
    const TextContentSize content = m_layout.Content();
    m_layoutRect = TextBlockBoxRect(m_position, content.width, content.height);
}

// Until the first Render or LayOut the box is empty at the origin, so a fresh block cannot be hit.
bool TextBlockAnnotation::HitTest(Point2F point) const { return m_layoutRect.Contains(point); }

Rect2F TextBlockAnnotation::GetBounds() const { return m_layoutRect; }

void TextBlockAnnotation::MoveBy(float dx, float dy) {
    m_position = m_position.Offset(dx, dy);
    // The box moves along with the position, so hit testing stays correct until the next layout.
    m_layoutRect = m_layoutRect.Offset(dx, dy);
}

std::unique_ptr<Annotation> TextBlockAnnotation::Clone() const {
    // The copy's box and layout cache start empty; it needs a Render or LayOut before it can be
    // hit.
    auto copy = std::make_unique<TextBlockAnnotation>(m_position, m_text);
    CopyCommonTo(*copy);
    copy->SetFontSize(m_fontSize);
    copy->SetHasBackground(m_hasBackground);
    return copy;
}

json TextBlockAnnotation::ToJson() const {
    json layer = BeginLayerJson("text");
    layer["background"] = m_hasBackground;
    layer["color"] = ColorToJson(m_color);
    layer["font_size"] = m_fontSize;
    layer["opacity"] = m_opacity;
    layer["text"] = i18n::WstringToUtf8(m_text);
    layer["thickness"] = m_thickness;
    WriteJsonPoint(layer, "x", "y", m_position);
    return layer;
}

std::unique_ptr<TextBlockAnnotation> TextBlockAnnotation::FromJson(const json& layer) {
    auto block =
        std::make_unique<TextBlockAnnotation>(ReadJsonPoint(layer, "x", "y"), ReadJsonString(layer, "text", L""));
    block->SetFontSize(ReadJsonFloat(layer, "font_size", kTextBlockDefaultFontSize));
    block->SetHasBackground(ReadJsonBool(layer, "background", true));
    block->SetThickness(ReadJsonFloat(layer, "thickness", 1.0f));
    block->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *block);
    return block;
}

// The box is not updated here; the cache rebuilds on its next Get because the text differs.
void TextBlockAnnotation::SetText(const std::wstring& text) { m_text = text; }

std::wstring TextBlockAnnotation::GetText() const { return m_text; }

size_t TextBlockAnnotation::GetTextPositionFromPoint(Point2F point, IDWriteFactory* dwriteFactory) const {
    // Lays the text out afresh rather than using the cache, with the click taken relative to the
    // text origin (the box corner plus the 8 and 4 insets).
    return TextIndexAtPoint(dwriteFactory, m_fontSize, m_text, TextOrigin(), point);
}

}  // namespace tesselora::editor
