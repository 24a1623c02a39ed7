#pragma once

#include <memory>
#include <string>

#include "editor/annotations/annotation.h"
#include "editor/annotations/text_hit_testing.h"

namespace tesselora::editor {

inline constexpr float kCalloutFontSize = 13.5f;
// Where the text sits inside the bubble.
inline constexpr float kCalloutInsetX = 10.0f;
inline constexpr float kCalloutInsetY = 5.0f;
// A point this close to the anchor picks the callout.
inline constexpr float kCalloutAnchorHitRadius = 8.0f;

// The bent leader from the anchor to the bubble: a slanted run from the anchor to the elbow,
// then a level run from the elbow to the attachment point on the bubble's side.
struct CalloutLeader {
    Point2F attach;
    Point2F elbow;
};

// The bubble whose top-left corner is `position`, around content of the given size.
Rect2F CalloutBubbleRect(Point2F position, float contentWidth, float contentHeight);
// The leader for an anchor: attached to the middle of the left side when the anchor lies left of
// the bubble, else of the right side when right of it, else of the top when above it, else
// (below or inside) of the bottom; the elbow halfway across at the attachment's height.
CalloutLeader ComputeCalloutLeader(Point2F anchor, const Rect2F& bubble);

// A speech bubble of white text joined by a bent leader to an anchor dot. The bubble is worked
// out by each Render; until the first one it is empty at the origin.
class CalloutAnnotation : public Annotation {
public:
    CalloutAnnotation(Point2F anchor, Point2F textPosition, const std::wstring& text);
    ~CalloutAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::Callout; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    void SetText(const std::wstring& text) override;
    std::wstring GetText() const override;
    size_t GetTextPositionFromPoint(Point2F point, IDWriteFactory* dwriteFactory) const override;
    void LayOut(IDWriteFactory* dwriteFactory) override;

    // Never null; keys of the wrong type take their defaults, a layer that is not an object
    // throws the JSON library's type error.
    static std::unique_ptr<CalloutAnnotation> FromJson(const nlohmann::json& layer);

    Point2F GetAnchor() const { return m_anchor; }
    Point2F GetTextPosition() const { return m_textPosition; }
    // The bubble of the last drawing.
    Rect2F GetBubbleRect() const { return m_bubbleRect; }

private:
    Point2F TextOrigin() const;

    Point2F m_anchor;
    Point2F m_textPosition;
    std::wstring m_text;
    Rect2F m_bubbleRect;
    CachedTextLayout m_layout;
};

}  // namespace tesselora::editor
