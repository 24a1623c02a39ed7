/*
 * Draws a callout: a dark rounded bubble of text whose top-left corner is m_textPosition, joined
 * to a dot at m_anchor by a two-run leader. Render and LayOut both rebuild m_bubbleRect from the
 * cached text layout's content size, and HitTest, GetBounds and MoveBy read that stored rectangle,
 * so their answers follow the last Render or LayOut. While editing, Render also fills the text
 * selection and records the caret in m_caretLine. ToJson and FromJson carry anchor, text position,
 * text, color, opacity and thickness.
 */
#include "editor/annotations/callout_annotation.h"

#include <algorithm>
#include <cmath>

#include "editor/annotations/text_hit_testing.h"
#include "i18n/i18n.h"

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

// The insets are added on both sides: content of 100 x 20 at (0, 0) gives a bubble from (0, 0) to
// (120, 30).
Rect2F CalloutBubbleRect(Point2F position, float contentWidth, float contentHeight) {
    return Rect2F(position.x, position.y, position.x + contentWidth + 2.0f * kCalloutInsetX,
                  position.y + contentHeight + 2.0f * kCalloutInsetY);
}

CalloutLeader ComputeCalloutLeader(Point2F anchor, const Rect2F& bubble) {
    const float cx = (bubble.left + bubble.right) * 0.5f;
    const float cy = (bubble.top + bubble.bottom) * 0.5f;
    Point2F attach;
    // The horizontal tests come first, so an anchor off a corner, left and above at once, attaches
    // to the side. Example: bubble (0, 0)-(120, 30) and anchor (-50, 60) give attach (0, 15) and
    // elbow (-25, 15).
    if (anchor.x < bubble.left) {
        attach = Point2F(bubble.left, cy);
    } else if (anchor.x > bubble.right) {
        attach = Point2F(bubble.right, cy);
    } else if (anchor.y < bubble.top) {
        attach = Point2F(cx, bubble.top);
    } else {
        attach = Point2F(cx, bubble.bottom);
    }
    // The elbow's x is halfway between anchor and attachment and its y is the attachment's, so the
    // second run is always level.
    return CalloutLeader{attach, Point2F((anchor.x + attach.x) * 0.5f, attach.y)};
}

CalloutAnnotation::CalloutAnnotation(Point2F anchor, Point2F textPosition, const std::wstring& text)
    : m_anchor(anchor), m_textPosition(textPosition), m_text(text) {}

CalloutAnnotation::~CalloutAnnotation() = default;

Point2F CalloutAnnotation::TextOrigin() const {
    return Point2F(m_textPosition.x + kCalloutInsetX, m_textPosition.y + kCalloutInsetY);
}

void CalloutAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) {
    if (!m_visible || !target || !dwriteFactory) {
        return;
    }
    // Without a layout nothing is drawn and m_bubbleRect keeps its last value.
    IDWriteTextLayout* layout = m_layout.Get(dwriteFactory, kCalloutFontSize, m_text);
    if (!layout) {
        return;
    }
    const TextContentSize content = m_layout.Content();
    // Rebuilt on every draw, so text edits show at once; HitTest and GetBounds read this stored
    // rectangle.
    m_bubbleRect = CalloutBubbleRect(m_textPosition, content.width, content.height);
    const CalloutLeader leader = ComputeCalloutLeader(m_anchor, m_bubbleRect);

    const ComPtr<ID2D1SolidColorBrush> lineBrush = CreateBrush(target, MainColor());
    // The bubble's own 0.92 alpha is scaled by the layer opacity; the text brush uses the opacity
    // alone.
    const ComPtr<ID2D1SolidColorBrush> bubbleBrush = CreateBrush(target, D2D1::ColorF(0.12f, 0.12f, 0.12f, 0.92f * m_opacity));
    const ComPtr<ID2D1SolidColorBrush> textBrush = CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, m_opacity));

    if (lineBrush) {
        target->DrawLine(m_anchor.ToD2D1(), leader.elbow.ToD2D1(), lineBrush.Get(), m_thickness);
        target->DrawLine(leader.elbow.ToD2D1(), leader.attach.ToD2D1(), lineBrush.Get(), m_thickness);
    }
    // The anchor dot is filled in the main color and ringed with a 1 px white edge.
    const D2D1_ELLIPSE dot = D2D1::Ellipse(m_anchor.ToD2D1(), 4.0f, 4.0f);
    if (lineBrush) {
        target->FillEllipse(dot, lineBrush.Get());
    }
    if (textBrush) {
        target->DrawEllipse(dot, textBrush.Get(), 1.0f);
    }
    const D2D1_ROUNDED_RECT bubble = D2D1::RoundedRect(m_bubbleRect.ToD2D1(), 6.0f, 6.0f);
    if (bubbleBrush) {
        target->FillRoundedRectangle(bubble, bubbleBrush.Get());
    }
    if (lineBrush) {
        // The outline thickens while the text is being edited.
        target->DrawRoundedRectangle(bubble, lineBrush.Get(), m_editing ? 2.0f : 1.5f);
    }

    const Point2F origin = TextOrigin();
    if (m_editing && !m_text.empty()) {
        // The selection is filled before the text is drawn, so the glyphs stay on top of it.
        FillTextSelection(target, layout, origin, m_caretPosition, m_selectionAnchor);
    }
    if (!m_text.empty() && textBrush) {
        target->DrawTextLayout(origin.ToD2D1(), layout, textBrush.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
    }
    if (m_editing) {
        // The caret is not drawn here; its place is stored, shifted from layout space to the
        // target by the text origin.
        const TextEdge caret = CaretPlacement(layout, m_text, m_caretPosition, content.height);
        m_caretLine = CaretLine{Point2F(origin.x + caret.x, origin.y + caret.y), caret.height,
                                Color4F(1.0f, 1.0f, 1.0f, m_opacity)};
    }
    // Selection marks show only outside editing: a ring 2 px outside the bubble and a 7 px ring
    // around the anchor.
    if (m_selected && !m_editing) {
        if (const ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            target->DrawRoundedRectangle(D2D1::RoundedRect(InflateRect(m_bubbleRect, 2.0f).ToD2D1(), 8.0f, 8.0f),
                                         accent.Get(), kSelectionStrokeWidth);
            target->DrawEllipse(D2D1::Ellipse(m_anchor.ToD2D1(), 7.0f, 7.0f), accent.Get(), kSelectionStrokeWidth);
        }
    }
}

bool CalloutAnnotation::HitTest(Point2F point) const {
    // An anchor within kCalloutAnchorHitRadius counts even where no bubble has been laid out yet.
    return m_bubbleRect.Contains(point) ||
           std::hypot(point.x - m_anchor.x, point.y - m_anchor.y) <= kCalloutAnchorHitRadius;
}

// Lets the bubble, and so hit tests and bounds, be worked out without a render target.
void CalloutAnnotation::LayOut(IDWriteFactory* dwriteFactory) {
    // What Render lays out, with its conditions.
    if (!m_visible || !dwriteFactory || !m_layout.Get(dwriteFactory, kCalloutFontSize, m_text)) {
        return;
    }
    const TextContentSize content = m_layout.Content();
    m_bubbleRect = CalloutBubbleRect(m_textPosition, content.width, content.height);
}

Rect2F CalloutAnnotation::GetBounds() const {
    // The 10 px margin around the union of anchor and bubble leaves room for the 4 px anchor dot
    // and the 7 px selection ring.
    return Rect2F(std::min(m_anchor.x, m_bubbleRect.left) - 10.0f, std::min(m_anchor.y, m_bubbleRect.top) - 10.0f,
                  std::max(m_anchor.x, m_bubbleRect.right) + 10.0f, std::max(m_anchor.y, m_bubbleRect.bottom) + 10.0f);
}

void CalloutAnnotation::MoveBy(float dx, float dy) {
    m_anchor = m_anchor.Offset(dx, dy);
    m_textPosition = m_textPosition.Offset(dx, dy);
    // The stored bubble is moved too, so hit tests match before the next Render.
    m_bubbleRect = m_bubbleRect.Offset(dx, dy);
}

std::unique_ptr<Annotation> CalloutAnnotation::Clone() const {
    auto copy = std::make_unique<CalloutAnnotation>(m_anchor, m_textPosition, m_text);
    // Only shared state is copied; the copy's bubble rectangle and layout cache start fresh and
    // are rebuilt on its next Render or LayOut.
    CopyCommonTo(*copy);
    return copy;
}

json CalloutAnnotation::ToJson() const {
    json layer = BeginLayerJson("callout");
    WriteJsonPoint(layer, "anchor_x", "anchor_y", m_anchor);
    layer["color"] = ColorToJson(m_color);
    layer["opacity"] = m_opacity;
    layer["text"] = i18n::WstringToUtf8(m_text);
    WriteJsonPoint(layer, "text_x", "text_y", m_textPosition);
    layer["thickness"] = m_thickness;
    return layer;
}

std::unique_ptr<CalloutAnnotation> CalloutAnnotation::FromJson(const json& layer) {
    auto callout = std::make_unique<CalloutAnnotation>(
        ReadJsonPoint(layer, "anchor_x", "anchor_y"), ReadJsonPoint(layer, "text_x", "text_y", Point2F(50.0f, -30.0f)),
        ReadJsonString(layer, "text", L""));
    callout->SetThickness(ReadJsonFloat(layer, "thickness", 2.0f));
    callout->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    ApplyJsonColor(layer, *callout);
    return callout;
}

void CalloutAnnotation::SetText(const std::wstring& text) { m_text = text; }

std::wstring CalloutAnnotation::GetText() const { return m_text; }

size_t CalloutAnnotation::GetTextPositionFromPoint(Point2F point, IDWriteFactory* dwriteFactory) const {
    // Uses the same font size and origin as Render, so the index matches the drawn glyphs.
    return TextIndexAtPoint(dwriteFactory, kCalloutFontSize, m_text, TextOrigin(), point);
}

}  // namespace tesselora::editor
