/*
 * Tests for CalloutAnnotation: an anchor point joined by a bent leader line to a text bubble. Pure
 * geometry tests check which side of the bubble the leader attaches to, where its elbow falls, how
 * the bubble is sized, and hit testing and bounds before the first drawing. The CalloutRenderTest
 * fixture draws into an off-screen canvas and compares pixels against text metrics and caret
 * positions taken from the same layout helpers the annotation uses. This lets the tests locate the
 * bubble, leader, caret, selection marks and text highlight, and check click-to-caret mapping. The
 * remaining tests cover JSON round trips, reader defaults for missing or wrongly typed keys, and
 * what Clone copies.
 */
#include "editor/annotations/callout_annotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/annotations/annotation_text_probe.h"
#include "editor/annotations/layer_json.h"
#include "test_support/offscreen_target.h"
#include "editor/annotations/text_hit_testing.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;
using testing::Blend;
using testing::Bluish;
using testing::Near;
using testing::OffscreenTarget;
using testing::Rgb;

TEST(CalloutLeaderGeometry, AttachesToTheSideFacingTheAnchor) {
    // In every case the elbow is ((anchor.x + attach.x) / 2, attach.y). For example, anchor (20,
    // 150) attaches at the left middle (100, 120), giving elbow (60, 120).
    const Rect2F bubble(100, 100, 200, 140);  // centre (150, 120)
    struct Case {
        const char* where;
        Point2F anchor;
        Point2F attach;
        Point2F elbow;
    };
    const Case cases[] = {
        {"left", {20, 150}, {100, 120}, {60, 120}},
        {"left and above: the sides win", {20, 20}, {100, 120}, {60, 120}},
        {"right", {260, 90}, {200, 120}, {230, 120}},
        {"straight above", {150, 40}, {150, 100}, {150, 100}},
        {"above, off centre", {120, 40}, {150, 100}, {135, 100}},
        {"on the left edge, above", {100, 50}, {150, 100}, {125, 100}},
        {"straight below", {180, 200}, {150, 140}, {165, 140}},
        {"inside", {150, 120}, {150, 140}, {150, 140}},
        {"level with the right side's middle", {300, 120}, {200, 120}, {250, 120}},
    };
    for (const Case& c : cases) {
        const CalloutLeader leader = ComputeCalloutLeader(c.anchor, bubble);
        EXPECT_FLOAT_EQ(leader.attach.x, c.attach.x) << c.where;
        EXPECT_FLOAT_EQ(leader.attach.y, c.attach.y) << c.where;
        EXPECT_FLOAT_EQ(leader.elbow.x, c.elbow.x) << c.where;
        EXPECT_FLOAT_EQ(leader.elbow.y, c.elbow.y) << c.where;
    }
    // The bubble adds 20 to the text width and 10 to the text height: 50 + 4 + 20 = 74 and 70 + 16
    // + 10 = 96.
    const Rect2F placed = CalloutBubbleRect(Point2F(50, 70), 4, 16);
    EXPECT_FLOAT_EQ(placed.right, 74);
    EXPECT_FLOAT_EQ(placed.bottom, 96);
}

TEST(CalloutGeometry, HitsNearTheAnchorAndBoundsBeforeTheFirstDrawing) {
    CalloutAnnotation callout(Point2F(300, 200), Point2F(350, 170), L"x");
    const Rect2F bounds = callout.GetBounds();
    // Before any drawing, the bounds span the anchor and the origin, grown by 10 on every side.
    EXPECT_FLOAT_EQ(bounds.left, -10);
    EXPECT_FLOAT_EQ(bounds.top, -10);
    EXPECT_FLOAT_EQ(bounds.right, 310);
    EXPECT_FLOAT_EQ(bounds.bottom, 210);
    // The anchor hit radius is 8: (308, 200) lies exactly 8 away and hits, 308.1 misses, and a
    // point just inside 8 at 1 rad also hits.
    EXPECT_TRUE(callout.HitTest(Point2F(308, 200)));
    EXPECT_FALSE(callout.HitTest(Point2F(308.1f, 200)));
    EXPECT_TRUE(callout.HitTest(Point2F(300 + 8 * std::cos(1.0f), 200 + 8 * std::sin(1.0f) - 0.001f)));
    EXPECT_TRUE(callout.HitTest(Point2F(0, 0)));  // the empty bubble at the origin
    // Nothing is hit near the text position, because the bubble has not been laid out there yet.
    EXPECT_FALSE(callout.HitTest(Point2F(360, 180)));
    EXPECT_FALSE(callout.CanResize());
    EXPECT_EQ(callout.GetType(), AnnotationType::Callout);

    // MoveBy shifts the anchor, the text position and the stored bubble rect together.
    callout.MoveBy(10, -5);
    EXPECT_FLOAT_EQ(callout.GetAnchor().x, 310);
    EXPECT_FLOAT_EQ(callout.GetAnchor().y, 195);
    EXPECT_FLOAT_EQ(callout.GetTextPosition().x, 360);
    EXPECT_FLOAT_EQ(callout.GetTextPosition().y, 165);
    EXPECT_FLOAT_EQ(callout.GetBubbleRect().left, 10);
    EXPECT_FLOAT_EQ(callout.GetBubbleRect().top, -5);
}

class CalloutRenderTest : public ::testing::Test {
protected:
    // Without a ready canvas, every drawing check would fail for reasons unrelated to the callout.
    void SetUp() override { ASSERT_TRUE(m_canvas.Ready()); }

    float LineHeight(const std::wstring& text) { return Metrics(text).height; }

    DWRITE_TEXT_METRICS Metrics(const std::wstring& text) {
        return testing::AnnotationTextMetrics(m_canvas.DWrite(), kCalloutFontSize, text);
    }

    TextEdge Caret(const CalloutAnnotation& callout, size_t caret) {
        // The caret is placed from the same layout helper the annotation uses, offset from the
        // text position by the callout's insets.
        return testing::AnnotationCaret(m_canvas.DWrite(), kCalloutFontSize, callout.GetText(), caret,
                                        callout.GetTextPosition().Offset(kCalloutInsetX, kCalloutInsetY));
    }

    OffscreenTarget m_canvas{320, 220};
};

TEST_F(CalloutRenderTest, EmptyCalloutIsDrawnWithItsBubbleSizedToOneLine) {
    CalloutAnnotation callout(Point2F(0, 100), Point2F(50, 70), L"");
    ASSERT_TRUE(m_canvas.Draw(callout));
    // Empty text still gets a bubble one line tall, measured from a single space.
    const float ch = LineHeight(L" ");
    const Rect2F bubble = callout.GetBubbleRect();
    EXPECT_FLOAT_EQ(bubble.left, 50);
    EXPECT_FLOAT_EQ(bubble.top, 70);
    EXPECT_FLOAT_EQ(bubble.right, 74);
    EXPECT_FLOAT_EQ(bubble.bottom, 70 + ch + 10);
    const CalloutLeader leader = ComputeCalloutLeader(callout.GetAnchor(), bubble);
    EXPECT_FLOAT_EQ(leader.attach.x, 50);
    EXPECT_FLOAT_EQ(leader.attach.y, (bubble.top + bubble.bottom) / 2);
    // The anchor (0, 100) lies left of the bubble, so the leader attaches at the left middle, and
    // its elbow x is (0 + 50) / 2 = 25.
    EXPECT_FLOAT_EQ(leader.elbow.x, 25);
    EXPECT_GT(m_canvas.CountNotWhite(), 50);
}

TEST_F(CalloutRenderTest, LeaderDotAndBubble) {
    CalloutAnnotation callout(Point2F(20, 150), Point2F(100, 100), L"Hi");
    callout.SetThickness(3);
    ASSERT_TRUE(m_canvas.Draw(callout));
    const Rect2F bubble = callout.GetBubbleRect();
    // The bubble is sized by the text metrics plus 20 across and 10 down.
    EXPECT_FLOAT_EQ(bubble.right, 100 + Metrics(L"Hi").width + 20);
    EXPECT_FLOAT_EQ(bubble.bottom, 100 + Metrics(L"Hi").height + 10);
    const int cy = static_cast<int>((bubble.top + bubble.bottom) / 2);
    // These are the default colour 0.86, 0.15, 0.15 scaled to 0..255.
    const Rgb ink{219, 38, 38};
    EXPECT_TRUE(Near(m_canvas.At(80, cy), ink)) << "level run from the elbow into the left side";
    EXPECT_TRUE(Near(m_canvas.At(80, cy + 5), testing::kWhitePixel));
    EXPECT_TRUE(Near(m_canvas.At(40, (150 + cy) / 2), ink)) << "slanted run from the anchor to the elbow";
    EXPECT_TRUE(Near(m_canvas.At(20, 150), ink)) << "anchor dot";
    // The bubble is filled with dark grey 0.12 at alpha 0.92.
    EXPECT_TRUE(Near(m_canvas.At(103, cy), Blend(0.12f, 0.12f, 0.12f, 0.92f))) << "bubble";
    EXPECT_GT(m_canvas.Count(110, static_cast<int>(bubble.top), static_cast<int>(bubble.right), static_cast<int>(bubble.bottom),
                             [](Rgb p) { return Near(p, testing::kWhitePixel, 10); }),
              5)
        << "white text inside the bubble";

    callout.SetOpacity(0.5f);
    ASSERT_TRUE(m_canvas.Draw(callout));
    // Opacity 0.5 halves both the bubble alpha (0.92 to 0.46) and the leader alpha.
    EXPECT_TRUE(Near(m_canvas.At(103, cy), Blend(0.12f, 0.12f, 0.12f, 0.46f)));
    EXPECT_TRUE(Near(m_canvas.At(80, cy), Blend(0.86f, 0.15f, 0.15f, 0.5f)));

    callout.SetVisible(false);
    ASSERT_TRUE(m_canvas.Draw(callout));
    // An invisible callout draws nothing.
    EXPECT_EQ(m_canvas.CountNotWhite(), 0);
}

TEST_F(CalloutRenderTest, CaretIsWhiteWhateverTheColour) {
    CalloutAnnotation callout(Point2F(20, 150), Point2F(100, 100), L"ab");
    // The text top sits at 105, 5 px below the bubble top, and cy is the middle of the line.
    const int cy = static_cast<int>(105 + LineHeight(L"ab") / 2);
    for (const Color4F colour : {Color4F(0, 0, 0, 1), Color4F(1, 1, 1, 1), Color4F(0.2f, 0.9f, 0.2f, 1)}) {
        callout.SetColor(colour);
        callout.SetOpacity(1);
        callout.SetEditing(true, 0, true, 0);
        ASSERT_TRUE(m_canvas.Draw(callout));
        EXPECT_GT(m_canvas.Count(108, cy, 112, cy + 1, [](Rgb p) { return Near(p, testing::kWhitePixel); }), 0);
        callout.SetOpacity(0.5f);
        ASSERT_TRUE(m_canvas.Draw(callout));
        // A half-opacity white caret is blended over the half-opacity bubble.
        const Rgb faded = Blend(1, 1, 1, 0.5f, Blend(0.12f, 0.12f, 0.12f, 0.46f));
        EXPECT_GT(m_canvas.Count(108, cy, 112, cy + 1, [&](Rgb p) { return Near(p, faded); }), 0);
    }
    // The caret after "ab" stands where the shared placement says.
    callout.SetOpacity(1);
    callout.SetColor(Color4F(0, 0, 0, 1));
    callout.SetEditing(true, 2, true, 2);
    ASSERT_TRUE(m_canvas.Draw(callout));
    const int x = static_cast<int>(std::lround(Caret(callout, 2).x));
    // The sample row is 2 px above the bottom of the line, inside the caret's height.
    const int low = static_cast<int>(105 + LineHeight(L"ab") - 2);
    EXPECT_GT(m_canvas.Count(x - 1, low, x + 1, low + 1, [](Rgb p) { return Near(p, testing::kWhitePixel); }), 0);
}

TEST_F(CalloutRenderTest, SelectionMarksOnlyAtRestAndHighlightOnlyWhileEdited) {
    CalloutAnnotation callout(Point2F(20, 150), Point2F(100, 100), L"hello");
    callout.SetSelected(true);
    ASSERT_TRUE(m_canvas.Draw(callout));
    const Rect2F bubble = callout.GetBubbleRect();
    const int cy = static_cast<int>((bubble.top + bubble.bottom) / 2);
    // When selected at rest, the callout draws a ring around the anchor and a frame just outside
    // the bubble.
    EXPECT_GT(m_canvas.Count(26, 148, 29, 152, Bluish), 0) << "ring of radius 7 around the anchor";
    EXPECT_GT(m_canvas.Count(97, cy - 6, 99, cy - 2, Bluish), 2) << "frame 2 px outside the bubble";

    callout.SetEditing(true, 1, false, 4);
    ASSERT_TRUE(m_canvas.Draw(callout));
    // While editing, both marks disappear.
    EXPECT_EQ(m_canvas.Count(26, 148, 29, 152, Bluish), 0);
    EXPECT_EQ(m_canvas.Count(96, cy - 6, 99, cy - 2, Bluish), 0);
    const int from = static_cast<int>(std::lround(Caret(callout, 1).x));
    const int to = static_cast<int>(std::lround(Caret(callout, 4).x));
    const int low = static_cast<int>(105 + LineHeight(L"hello") - 2);
    // Every pixel strictly between the rounded caret x values for positions 1 and 4 must be
    // bluish, while none left of the selection start may be.
    EXPECT_EQ(m_canvas.Count(from + 1, low, to - 1, low + 1, Bluish), to - from - 2);
    EXPECT_EQ(m_canvas.Count(static_cast<int>(bubble.left) + 3, low, from - 1, low + 1, Bluish), 0);
}

TEST_F(CalloutRenderTest, ClickToCaret) {
    // The text is 6 characters long, so there are 7 caret positions, including one on the second
    // line.
    CalloutAnnotation callout(Point2F(20, 150), Point2F(100, 100), L"ab \ncd");
    ASSERT_TRUE(m_canvas.Draw(callout));
    for (size_t i = 0; i <= 6; ++i) {
        const TextEdge caret = Caret(callout, i);
        // Clicking half a pixel right of each caret, at mid height, must return that caret's
        // index.
        EXPECT_EQ(callout.GetTextPositionFromPoint(Point2F(caret.x + 0.5f, caret.y + caret.height / 2), m_canvas.DWrite()), i);
    }
    // A point far past the text maps to the end, index 6, but without a DirectWrite factory the
    // result is 0.
    EXPECT_EQ(callout.GetTextPositionFromPoint(Point2F(400, 400), m_canvas.DWrite()), 6u);
    EXPECT_EQ(callout.GetTextPositionFromPoint(Point2F(400, 400), nullptr), 0u);
    CalloutAnnotation empty(Point2F(20, 150), Point2F(100, 100), L"");
    EXPECT_EQ(empty.GetTextPositionFromPoint(Point2F(115, 110), m_canvas.DWrite()), 0u);
}

// ---- clone and JSON -------------------------------------------------------------------------------

std::unique_ptr<CalloutAnnotation> MakeUnusualCallout() {
    // The text mixes accented letters, a line break and an emoji outside the BMP, with a negative
    // and a fractional anchor.
    auto callout =
        std::make_unique<CalloutAnnotation>(Point2F(-3.5f, 400.25f), Point2F(60, 350), L"\u00e9t\u00e9\nzwei \U0001F600");
    callout->SetColor(Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    callout->SetThickness(4.5f);
    callout->SetOpacity(0.25f);
    return callout;
}

TEST(CalloutJson, RoundTripKeepsEveryFieldButTheId) {
    const std::unique_ptr<CalloutAnnotation> made = MakeUnusualCallout();
    const CalloutAnnotation& callout = *made;
    const json layer = callout.ToJson();
    // The 10 keys are type, id, the anchor and text coordinates, text, thickness, opacity and
    // color.
    EXPECT_EQ(layer.size(), 10u);
    EXPECT_EQ(layer.at("type"), "callout");
    EXPECT_EQ(layer.at("anchor_x").dump(), "-3.5");
    // The text is written as UTF-8 bytes.
    EXPECT_EQ(layer.at("text"), "\xc3\xa9t\xc3\xa9\nzwei \xf0\x9f\x98\x80");
    const std::unique_ptr<CalloutAnnotation> loaded = CalloutAnnotation::FromJson(json::parse(layer.dump()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->GetId(), callout.GetId());
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));
}

TEST(CalloutJson, MissingKeysAndWrongTypesTakeTheReaderDefaults) {
    for (const char* text : {R"({"anchor_x": 200, "anchor_y": 300})",
                             R"({"anchor_x": 200, "anchor_y": 300, "text_x": "1", "text_y": null, "text": 7,
                                 "thickness": "thick", "opacity": [1], "color": {"r": 1}})"}) {
        const std::unique_ptr<CalloutAnnotation> callout = CalloutAnnotation::FromJson(json::parse(text));
        EXPECT_FLOAT_EQ(callout->GetAnchor().x, 200) << text;
        // The default text position is (50, -30) in absolute coordinates, whatever the anchor is.
        EXPECT_FLOAT_EQ(callout->GetTextPosition().x, 50) << text;   // absolute, not from the anchor
        EXPECT_FLOAT_EQ(callout->GetTextPosition().y, -30) << text;
        EXPECT_EQ(callout->GetText(), L"") << text;
        // The callout's default thickness is 2, not the base default of 3.
        EXPECT_FLOAT_EQ(callout->GetThickness(), 2) << text;
        EXPECT_FLOAT_EQ(callout->GetOpacity(), 1) << text;
        EXPECT_FLOAT_EQ(callout->GetColor().r, 0.86f) << text;
    }
    const std::unique_ptr<CalloutAnnotation> bare = CalloutAnnotation::FromJson(json::object());
    EXPECT_FLOAT_EQ(bare->GetAnchor().x, 0);
    EXPECT_FLOAT_EQ(bare->GetAnchor().y, 0);
    // A null inside the colour array and a non-object layer both throw json::type_error.
    EXPECT_THROW(CalloutAnnotation::FromJson(json::parse(R"({"color": [1, 0, 0, null]})")), json::type_error);
    EXPECT_THROW(CalloutAnnotation::FromJson(json::parse("42")), json::type_error);
}

TEST(CalloutClone, CopiesEverythingButIdentityAndState) {
    const std::unique_ptr<CalloutAnnotation> made = MakeUnusualCallout();
    CalloutAnnotation& callout = *made;
    callout.SetSelected(true);
    callout.SetEditing(true, 3, true, 0);
    const std::unique_ptr<Annotation> copy = callout.Clone();
    // dynamic_cast confirms that Clone keeps the concrete type.
    auto* clone = dynamic_cast<CalloutAnnotation*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetId(), callout.GetId());
    EXPECT_FALSE(clone->IsSelected());
    EXPECT_FALSE(clone->IsEditing());
    // The bubble rect laid out at drawing is not copied, so the clone starts with an empty one.
    EXPECT_EQ(clone->GetBubbleRect().right, 0.0f);
    // Apart from the id, the clone writes exactly the same JSON.
    EXPECT_EQ(testing::WithoutId(clone->ToJson()), testing::WithoutId(callout.ToJson()));
}

}  // namespace
}  // namespace tesselora::editor
