/*
 * Tests the text-block annotation against a real DirectWrite layout on a 320 by 140 off-screen
 * canvas. The box is measured only when the block is drawn, grows with the text metrics and font
 * size, and stays a zero rectangle at the origin while the block is empty and at rest. Caret,
 * selection highlight, caret colour, background, border and selection frame are checked by
 * counting pixels in single rows or small boxes. Expected caret columns come from the same font
 * through AnnotationCaret. Further groups cover click-to-caret mapping, moving, JSON writing and
 * tolerant reading, and cloning.
 */
#include "editor/annotations/text_annotation.h"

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

// Every channel below 90; used to detect the dark background box.
bool Dark(Rgb p) { return p.r < 90 && p.g < 90 && p.b < 90; }

class TextBlockTest : public ::testing::Test {
protected:
    // A failed setup stops each test here rather than failing on pixel counts.
    void SetUp() override { ASSERT_TRUE(m_canvas.Ready()); }

    // Default size 15 matches the font size a block reads when font_size is missing.
    DWRITE_TEXT_METRICS Metrics(const std::wstring& text, float size = 15.0f) {
        return testing::AnnotationTextMetrics(m_canvas.DWrite(), size, text);
    }

    // Where the block's caret stands for `caret`, in capture pixels.
    TextEdge Caret(const TextBlockAnnotation& block, size_t caret) {
        // Offsetting by the insets gives canvas pixels. The tests rely on an x inset of 8 and a y
        // inset of 4: caret 0 of a block at x 100 is at 108, and its text rows start at y 54.
        return testing::AnnotationCaret(m_canvas.DWrite(), block.GetFontSize(), block.GetText(), caret,
                                        block.GetPosition().Offset(kTextBlockInsetX, kTextBlockInsetY));
    }

    // Shared by each test in the fixture; every Draw clears it before drawing.
    OffscreenTarget m_canvas{320, 140};
};

TEST_F(TextBlockTest, EmptyBlockAtRestDrawsNothingAndKeepsItsBoxAtTheOrigin) {
    TextBlockAnnotation block(Point2F(100, 50), L"");
    block.SetSelected(true);
    // Drawn even though it is selected, yet nothing appears.
    ASSERT_TRUE(m_canvas.Draw(block));
    EXPECT_EQ(m_canvas.CountNotWhite(), 0);
    const Rect2F bounds = block.GetBounds();
    EXPECT_EQ(bounds.left, 0.0f);
    EXPECT_EQ(bounds.top, 0.0f);
    EXPECT_EQ(bounds.right, 0.0f);
    EXPECT_EQ(bounds.bottom, 0.0f);
    // The zero-size box still contains its own corner. A tenth of a pixel away, or the block's own
    // position, is not a hit.
    EXPECT_TRUE(block.HitTest(Point2F(0, 0)));
    EXPECT_FALSE(block.HitTest(Point2F(100, 50)));
    EXPECT_FALSE(block.HitTest(Point2F(0.1f, 0)));
}

TEST_F(TextBlockTest, EmptyBlockBeingEditedShowsAOneLineBoxWithTheCaretAtItsLeft) {
    TextBlockAnnotation block(Point2F(100, 50), L"");
    // Arguments are editing, caret, caret shown (for the blink) and anchor, as the later tests use
    // them.
    block.SetEditing(true, 0, true, 0);
    ASSERT_TRUE(m_canvas.Draw(block));
    // The height of a space stands for one empty line.
    const float lineHeight = Metrics(L" ").height;
    ASSERT_GT(lineHeight, 10.0f);
    const Rect2F box = block.GetLayoutRect();
    EXPECT_FLOAT_EQ(box.left, 100);
    EXPECT_FLOAT_EQ(box.top, 50);
    EXPECT_FLOAT_EQ(box.right, 120);  // 4 + 16
    // The bottom adds 8, twice the 4 px top inset.
    EXPECT_FLOAT_EQ(box.bottom, 50 + lineHeight + 8);

    // 50 plus the 4 px inset plus half a line is the line's middle row.
    const int mid = static_cast<int>(50 + 4 + lineHeight / 2);
    // The default colour 0.86, 0.15, 0.15 scaled to 8 bits.
    const Rgb caretColour{219, 38, 38};
    EXPECT_GT(m_canvas.Count(106, mid, 110, mid + 1, [&](Rgb p) { return Near(p, caretColour); }), 0) << "caret at x 108";
    // No caret pixels from x 110 across the whole line.
    EXPECT_EQ(m_canvas.Count(110, 54, 118, 54 + static_cast<int>(lineHeight), [&](Rgb p) { return Near(p, caretColour); }), 0);
    // x 103 is inside the box but left of the text area, so it shows the background.
    EXPECT_TRUE(Dark(m_canvas.At(103, mid))) << "the dark box";
    // Columns 99 and 100 straddle the box's left edge.
    EXPECT_GT(m_canvas.Count(99, mid - 3, 101, mid + 3, Bluish), 3) << "accent border while edited";
}

TEST_F(TextBlockTest, BoxFollowsTheTextMetricsAndGrowsWithIt) {
    float previousWidth = 0.0f;
    // Each box is left + width + 16 wide and top + height + 8 tall, and each is strictly wider
    // than the last. The 10.5 start checks that fractional positions are kept.
    for (const wchar_t* text : {L"a", L"abc", L"abc def"}) {
        TextBlockAnnotation block(Point2F(10.5f, 20), text);
        ASSERT_TRUE(m_canvas.Draw(block));
        const DWRITE_TEXT_METRICS metrics = Metrics(text);
        const Rect2F box = block.GetBounds();
        EXPECT_FLOAT_EQ(box.left, 10.5f);
        EXPECT_FLOAT_EQ(box.top, 20);
        EXPECT_FLOAT_EQ(box.right, 10.5f + metrics.width + 16) << text;
        EXPECT_FLOAT_EQ(box.bottom, 20 + metrics.height + 8) << text;
        EXPECT_GT(box.Width(), previousWidth) << text;
        previousWidth = box.Width();
    }
    TextBlockAnnotation oneLine(Point2F(0, 0), L"abc");
    TextBlockAnnotation twoLines(Point2F(0, 0), L"abc\nabc");
    ASSERT_TRUE(m_canvas.Draw(oneLine));
    ASSERT_TRUE(m_canvas.Draw(twoLines));
    // The insets are shared, so two lines must give more than 1.5 times one line's height.
    EXPECT_GT(twoLines.GetBounds().Height(), oneLine.GetBounds().Height() * 1.5f);

    // A bigger font, a bigger box.
    TextBlockAnnotation large(Point2F(0, 0), L"abc");
    large.SetFontSize(30);
    ASSERT_TRUE(m_canvas.Draw(large));
    EXPECT_GT(large.GetBounds().Height(), oneLine.GetBounds().Height() * 1.5f);

    // Blanks typed at the end of a line do not widen the box; the caret after them can stand
    // right of it.
    TextBlockAnnotation spaced(Point2F(0, 0), L"abc   ");
    spaced.SetEditing(true, 6, true, 6);
    ASSERT_TRUE(m_canvas.Draw(spaced));
    // The right edge equals that of "abc": the box follows DirectWrite's width, which excludes
    // trailing whitespace.
    EXPECT_FLOAT_EQ(spaced.GetBounds().right, oneLine.GetBounds().right);
    EXPECT_GT(Caret(spaced, 6).x, spaced.GetBounds().right - kTextBlockInsetX);
}

TEST_F(TextBlockTest, CaretIsDrawnAfterTheCharacterBeforeIt) {
    TextBlockAnnotation block(Point2F(100, 50), L"hello");
    block.SetColor(Color4F(0.1f, 0.8f, 0.1f, 1.0f));
    // With alpha 1 the colour is exact: 25.5 rounds to 26, then 204 and 26.
    const Rgb green = Blend(0.1f, 0.8f, 0.1f, 1.0f);
    const float lineHeight = Metrics(L"hello").height;
    // A row below the letters (which have no descenders) but inside the caret's line.
    const int row = static_cast<int>(std::floor(54 + lineHeight - 2));
    // Caret 9 lies past the 5 characters and is expected to stand where caret 5 does.
    for (size_t caret : {size_t(0), size_t(2), size_t(5), size_t(9)}) {
        block.SetEditing(true, caret, true, caret);
        ASSERT_TRUE(m_canvas.Draw(block));
        const int x = static_cast<int>(std::lround(Caret(block, caret).x));
        if (caret == 0) {
            EXPECT_EQ(x, 108);
        }
        // Green must appear within a pixel of the caret column and nowhere else on the row beyond
        // 2 px to either side.
        EXPECT_GT(m_canvas.Count(x - 1, row, x + 1, row + 1, [&](Rgb p) { return Near(p, green); }), 0) << caret;
        EXPECT_EQ(m_canvas.Count(100, row, x - 2, row + 1, [&](Rgb p) { return Near(p, green); }), 0) << caret;
        EXPECT_EQ(m_canvas.Count(x + 2, row, 300, row + 1, [&](Rgb p) { return Near(p, green); }), 0) << caret;
    }
    EXPECT_FLOAT_EQ(Caret(block, 9).x, Caret(block, 5).x);
    EXPECT_GT(Caret(block, 5).x, Caret(block, 2).x);

    // With the caret hidden by the blink, nothing green below the letters.
    block.SetEditing(true, 2, false, 2);
    ASSERT_TRUE(m_canvas.Draw(block));
    EXPECT_EQ(m_canvas.Count(100, row, 300, row + 1, [&](Rgb p) { return Near(p, green); }), 0);
}

TEST_F(TextBlockTest, CaretAfterALineBreakOpensTheNextLine) {
    TextBlockAnnotation block(Point2F(100, 20), L"ab\n");
    const TextEdge afterBreak = Caret(block, 3);
    const TextEdge afterB = Caret(block, 2);
    // After the break the caret returns to the line start at 108 and drops at least 0.9 of a line.
    EXPECT_FLOAT_EQ(afterBreak.x, 108);
    EXPECT_GT(afterBreak.y, afterB.y + afterB.height * 0.9f);
}

TEST_F(TextBlockTest, SelectionHighlightSpansTheSelectedCharactersEitherWayRound) {
    TextBlockAnnotation block(Point2F(100, 50), L"hello");
    const float lineHeight = Metrics(L"hello").height;
    const int row = static_cast<int>(std::floor(54 + lineHeight - 2));
    const int from = static_cast<int>(std::lround(Caret(block, 1).x));
    const int to = static_cast<int>(std::lround(Caret(block, 4).x));
    // At least 10 px between the columns, so the highlight has a measurable inside.
    ASSERT_GT(to - from, 10);

    std::vector<Rgb> first;
    // Both caret and anchor orders must highlight every pixel strictly inside (to - from - 2 of
    // them) and give identical pixels from x 100 to 199.
    for (auto [caret, anchor] : {std::pair<size_t, size_t>(1, 4), std::pair<size_t, size_t>(4, 1)}) {
        block.SetEditing(true, caret, false, anchor);
        ASSERT_TRUE(m_canvas.Draw(block));
        EXPECT_EQ(m_canvas.Count(from + 1, row, to - 1, row + 1, Bluish), to - from - 2) << caret;
        EXPECT_EQ(m_canvas.Count(102, row, from - 1, row + 1, Bluish), 0) << caret;
        EXPECT_EQ(m_canvas.Count(to + 1, row, static_cast<int>(block.GetBounds().right) - 3, row + 1, Bluish), 0);
        std::vector<Rgb> pixels;
        for (int x = 100; x < 200; ++x) pixels.push_back(m_canvas.At(x, row));
        if (first.empty()) {
            first = pixels;
        } else {
            for (size_t i = 0; i < pixels.size(); ++i) EXPECT_TRUE(Near(pixels[i], first[i], 0)) << i;
        }
    }
    // Not while at rest, even with a selection left behind.
    block.SetEditing(false, 1, false, 4);
    ASSERT_TRUE(m_canvas.Draw(block));
    EXPECT_EQ(m_canvas.Count(100, row, 200, row + 1, Bluish), 0);
}

TEST_F(TextBlockTest, CaretColourKeepsDarkTextsCaretVisible) {
    struct Case {
        Color4F text;
        Color4F caret;
    };
    // Only the first case, with every channel under 0.25, turns white. The third shows that a
    // channel exactly 0.25 keeps the text colour, and the fourth that alpha passes through
    // unchanged.
    const Case cases[] = {
        {{0.1f, 0.2f, 0.2f, 1}, {1, 1, 1, 1}},
        {{0.3f, 0.1f, 0.1f, 1}, {0.3f, 0.1f, 0.1f, 1}},
        {{0.2f, 0.2f, 0.25f, 1}, {0.2f, 0.2f, 0.25f, 1}},  // 0.25 is not below 0.25
        {{0.3f, 0.1f, 0.1f, 0.4f}, {0.3f, 0.1f, 0.1f, 0.4f}},
    };
    for (const Case& c : cases) {
        const Color4F caret = TextBlockCaretColor(c.text);
        EXPECT_FLOAT_EQ(caret.r, c.caret.r);
        EXPECT_FLOAT_EQ(caret.g, c.caret.g);
        EXPECT_FLOAT_EQ(caret.b, c.caret.b);
        EXPECT_FLOAT_EQ(caret.a, c.caret.a);
    }
    // The opacity does not fade the caret.
    TextBlockAnnotation block(Point2F(100, 50), L"x");
    block.SetColor(Color4F(0.3f, 0.1f, 0.1f, 1));
    block.SetOpacity(0.5f);
    block.SetEditing(true, 0, true, 0);
    ASSERT_TRUE(m_canvas.Draw(block));
    const int mid = static_cast<int>(54 + Metrics(L"x").height / 2);
    // 77 and 26 are 0.3 and 0.1 of 255 at full strength, although the block's opacity is 0.5.
    EXPECT_GT(m_canvas.Count(106, mid, 110, mid + 1, [](Rgb p) { return Near(p, Rgb{77, 26, 26}); }), 0);
}

TEST_F(TextBlockTest, BackgroundBorderAndSelectionFrameByState) {
    TextBlockAnnotation block(Point2F(100, 50), L"abc");
    const int mid = static_cast<int>(54 + Metrics(L"abc").height / 2);
    // With no background the box is absent at rest but still drawn while editing.
    block.SetHasBackground(false);
    ASSERT_TRUE(m_canvas.Draw(block));
    EXPECT_TRUE(Near(m_canvas.At(103, mid), testing::kWhitePixel)) << "no box at rest";
    EXPECT_GT(m_canvas.CountNotWhite(), 10) << "the text itself";
    block.SetEditing(true, 3, false, 3);
    ASSERT_TRUE(m_canvas.Draw(block));
    EXPECT_TRUE(Dark(m_canvas.At(103, mid))) << "the box shows while edited";

    // Selected at rest: a frame 2 px outside the box; while edited: none.
    block.SetHasBackground(true);
    block.SetSelected(true);
    block.SetEditing(false, 0, false, 0);
    ASSERT_TRUE(m_canvas.Draw(block));
    // Columns 97 and 98 lie in the frame 2 px left of the box at x 100.
    EXPECT_GT(m_canvas.Count(97, mid - 3, 99, mid + 3, Bluish), 3);
    block.SetEditing(true, 0, false, 0);
    ASSERT_TRUE(m_canvas.Draw(block));
    EXPECT_EQ(m_canvas.Count(96, mid - 3, 99, mid + 3, Bluish), 0);

    // Without a DirectWrite factory: nothing, and the box stays as it was.
    const Rect2F before = block.GetBounds();
    ASSERT_TRUE(m_canvas.Draw(block, false));
    EXPECT_EQ(m_canvas.CountNotWhite(), 0);
    EXPECT_EQ(block.GetBounds().right, before.right);
}

TEST_F(TextBlockTest, ClickToCaretInCapturePixels) {
    // Seven characters, so caret indices run 0 to 7. A click half a pixel right of each caret, at
    // mid-line, must map back to that index.
    TextBlockAnnotation block(Point2F(40, 30), L"ab  \ncd");
    ASSERT_TRUE(m_canvas.Draw(block));
    for (size_t i = 0; i <= 7; ++i) {
        const TextEdge caret = Caret(block, i);
        EXPECT_EQ(block.GetTextPositionFromPoint(Point2F(caret.x + 0.5f, caret.y + caret.height / 2), m_canvas.DWrite()), i);
    }
    const Rect2F box = block.GetBounds();
    // Far right of the last line gives the end, 7. Far right of the first line gives 4, after its
    // two spaces and before the break.
    EXPECT_EQ(block.GetTextPositionFromPoint(Point2F(box.right + 50, box.bottom - 3), m_canvas.DWrite()), 7u);
    EXPECT_EQ(block.GetTextPositionFromPoint(Point2F(box.right + 50, box.top + 6), m_canvas.DWrite()), 4u);
    EXPECT_EQ(block.GetTextPositionFromPoint(Point2F(0, 0), m_canvas.DWrite()), 0u);
    // With a null factory the result is 0.
    EXPECT_EQ(block.GetTextPositionFromPoint(Point2F(box.right, box.bottom), nullptr), 0u);
    TextBlockAnnotation empty(Point2F(40, 30), L"");
    EXPECT_EQ(empty.GetTextPositionFromPoint(Point2F(60, 40), m_canvas.DWrite()), 0u);
}

TEST_F(TextBlockTest, MoveCarriesTheDrawnBox) {
    TextBlockAnnotation block(Point2F(100, 50), L"abc");
    ASSERT_TRUE(m_canvas.Draw(block));
    const Rect2F before = block.GetBounds();
    block.MoveBy(10, -5);
    EXPECT_FLOAT_EQ(block.GetPosition().x, 110);
    EXPECT_FLOAT_EQ(block.GetPosition().y, 45);
    EXPECT_FLOAT_EQ(block.GetBounds().left, before.left + 10);
    EXPECT_FLOAT_EQ(block.GetBounds().bottom, before.bottom - 5);
    // The moved box spans x from before.left + 10 to before.right + 10 and y from before.top - 5.
    // The first point is inside it; the second lies one pixel left of it.
    EXPECT_TRUE(block.HitTest(Point2F(before.right + 9, before.top - 4)));
    EXPECT_FALSE(block.HitTest(Point2F(before.left + 9, before.top)));
    EXPECT_FALSE(block.CanResize());
    EXPECT_EQ(block.GetType(), AnnotationType::Text);
}

// ---- clone and JSON -------------------------------------------------------------------------------

std::unique_ptr<TextBlockAnnotation> MakeUnusualBlock() {
    // Includes non-ASCII letters and a character outside the BMP, which a wstring stores as a
    // surrogate pair.
    auto block = std::make_unique<TextBlockAnnotation>(Point2F(12.5f, -7), L"Gr\u00fc\u00dfe\nline \U0001F600");
    block->SetColor(Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    block->SetThickness(4.5f);
    block->SetOpacity(0.25f);
    block->SetFontSize(22.5f);
    block->SetHasBackground(false);
    return block;
}

// Every field is set away from the reader's defaults, so a round trip cannot pass by falling back
// to them.
TEST(TextBlockJson, RoundTripKeepsEveryFieldButTheId) {
    const std::unique_ptr<TextBlockAnnotation> made = MakeUnusualBlock();
    const TextBlockAnnotation& block = *made;
    const json layer = block.ToJson();
    // Ten keys. Text is written as UTF-8 bytes, and fractional numbers are kept exactly.
    EXPECT_EQ(layer.size(), 10u);
    EXPECT_EQ(layer.at("type"), "text");
    EXPECT_EQ(layer.at("background"), false);
    EXPECT_EQ(layer.at("text"), "Gr\xc3\xbc\xc3\x9f" "e\nline \xf0\x9f\x98\x80");
    EXPECT_EQ(layer.at("x").dump(), "12.5");
    EXPECT_EQ(layer.at("font_size").dump(), "22.5");

    const std::unique_ptr<TextBlockAnnotation> loaded = TextBlockAnnotation::FromJson(json::parse(layer.dump()));
    ASSERT_NE(loaded, nullptr);
    // Loading assigns a new id.
    EXPECT_NE(loaded->GetId(), block.GetId());
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));
    EXPECT_EQ(loaded->GetText(), block.GetText());
    EXPECT_EQ(loaded->GetBounds().right, 0.0f) << "the box waits for a drawing";
}

TEST(TextBlockJson, UnpairedSurrogateIsWrittenAsAReplacementCharacter) {
    // A lone half of a pair must not make the file unwritable (the JSON library refuses to dump
    // invalid UTF-8).
    TextBlockAnnotation block(Point2F(0, 0), std::wstring(L"a") + wchar_t(0xD800) + L"b");
    std::string text;
    ASSERT_NO_THROW(text = block.ToJson().dump());
    // The lone 0xD800 is written as U+FFFD and reads back that way.
    EXPECT_EQ(TextBlockAnnotation::FromJson(json::parse(text))->GetText(), L"a\uFFFDb");
}

TEST(TextBlockJson, MissingKeysTakeTheReaderDefaults) {
    const std::unique_ptr<TextBlockAnnotation> block =
        TextBlockAnnotation::FromJson(json::parse(R"({"type": "text", "text": "Gr\u00fc\u00dfe"})"));
    EXPECT_EQ(block->GetText(), L"Gr\u00fc\u00dfe");
    EXPECT_EQ(block->GetText().size(), 5u);
    EXPECT_FLOAT_EQ(block->GetFontSize(), 15);
    EXPECT_TRUE(block->HasBackground());
    EXPECT_FLOAT_EQ(block->GetThickness(), 1);
    EXPECT_FLOAT_EQ(block->GetOpacity(), 1);
    EXPECT_FLOAT_EQ(block->GetPosition().x, 0);
    EXPECT_FLOAT_EQ(block->GetColor().r, 0.86f);

    const std::unique_ptr<TextBlockAnnotation> empty = TextBlockAnnotation::FromJson(json::object());
    EXPECT_EQ(empty->GetText(), L"");
}

TEST(TextBlockJson, WrongTypesTakeTheDefaultsAndANonObjectIsRefused) {
    // Each key has the wrong JSON type; each falls back to its default.
    const std::unique_ptr<TextBlockAnnotation> block = TextBlockAnnotation::FromJson(json::parse(
        R"({"text": 5, "x": "1", "y": true, "font_size": [20], "background": "no", "thickness": null,
            "opacity": {}, "color": [1, 0, 0]})"));
    EXPECT_EQ(block->GetText(), L"");
    EXPECT_FLOAT_EQ(block->GetPosition().x, 0);
    EXPECT_FLOAT_EQ(block->GetPosition().y, 0);
    EXPECT_FLOAT_EQ(block->GetFontSize(), 15);
    EXPECT_TRUE(block->HasBackground());
    EXPECT_FLOAT_EQ(block->GetThickness(), 1);
    EXPECT_FLOAT_EQ(block->GetOpacity(), 1);
    // The default colour's green is 0.15, so seeing it proves the three-element array was skipped.
    EXPECT_FLOAT_EQ(block->GetColor().g, 0.15f) << "a three-element colour is ignored";

    // A four-element colour with a non-number element throws, and so does a top level that is not
    // an object.
    EXPECT_THROW(TextBlockAnnotation::FromJson(json::parse(R"({"color": [1, 0, 0, "a"]})")), json::type_error);
    EXPECT_THROW(TextBlockAnnotation::FromJson(json::parse("[1, 2]")), json::type_error);
    EXPECT_THROW(TextBlockAnnotation::FromJson(json::parse("\"text\"")), json::type_error);
}

TEST(TextBlockClone, CopiesEverythingButIdentityAndState) {
    const std::unique_ptr<TextBlockAnnotation> made = MakeUnusualBlock();
    TextBlockAnnotation& block = *made;
    // After cloning, the id is new and selection and editing are reset, but hidden visibility is
    // carried over.
    block.SetSelected(true);
    block.SetVisible(false);
    block.SetEditing(true, 2, true, 1);
    const std::unique_ptr<Annotation> copy = block.Clone();
    auto* clone = dynamic_cast<TextBlockAnnotation*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetId(), block.GetId());
    EXPECT_FALSE(clone->IsSelected());
    EXPECT_FALSE(clone->IsEditing());
    EXPECT_FALSE(clone->IsVisible());
    EXPECT_EQ(testing::WithoutId(clone->ToJson()), testing::WithoutId(block.ToJson()));
}

}  // namespace
}  // namespace tesselora::editor
