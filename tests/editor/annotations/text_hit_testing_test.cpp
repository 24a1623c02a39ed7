#include "editor/annotations/text_hit_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/offscreen_target.h"

namespace tesselora::editor {
namespace {

using Microsoft::WRL::ComPtr;
using testing::OffscreenTarget;

// ---- the metrics road on made-up metrics: every character 10 wide, every line 20 high -----------

// "ab \ncd": a line with a trailing blank and a line break, then a line without.
TextLayoutGeometry TwoLines() {
    return TextLayoutGeometry({{4, 1, 20}, {2, 0, 20}},
                              {{1, 10}, {1, 10}, {1, 10}, {1, 0, true}, {1, 10}, {1, 10}});
}

TEST(TextLayoutGeometryTest, EdgesOfPositions) {
    const TextLayoutGeometry g = TwoLines();
    ASSERT_EQ(g.TextLength(), 6u);
    struct Case {
        uint32_t position;
        bool trailing;
        float x;
        float y;
    };
    const Case cases[] = {
        {0, false, 0, 0},  {0, true, 10, 0},  {1, true, 20, 0},   {2, true, 30, 0},  // after the blank
        {4, false, 0, 20}, {5, true, 20, 20}, {6, false, 20, 20}, {99, false, 20, 20},  // past the end
    };
    for (const Case& c : cases) {
        const TextEdge edge = g.EdgeOfPosition(c.position, c.trailing);
        EXPECT_FLOAT_EQ(edge.x, c.x) << c.position << (c.trailing ? " trailing" : " leading");
        EXPECT_FLOAT_EQ(edge.y, c.y) << c.position;
        EXPECT_FLOAT_EQ(edge.height, 20) << c.position;
    }
}

TEST(TextLayoutGeometryTest, PointsToClusters) {
    const TextLayoutGeometry g = TwoLines();
    struct Case {
        float x;
        float y;
        uint32_t position;
        bool trailing;
        bool inside;
    };
    const Case cases[] = {
        {14, 5, 1, false, true},   {15, 5, 1, true, true},     // halves of b
        {100, 5, 2, true, false},  // right of the line: after its trailing blank, never the break
        {-5, 5, 0, false, false},  {4, 25, 4, false, true},    // second line
        {4, 500, 4, false, false}, {4, -10, 0, false, false},  {5, 25, 4, true, true},  // held to the first and last line
        {19.9f, 39.9f, 5, true, true},
    };
    for (const Case& c : cases) {
        const TextPointHit hit = g.HitPoint(c.x, c.y);
        EXPECT_EQ(hit.position, c.position) << c.x << "," << c.y;
        EXPECT_EQ(hit.isTrailing, c.trailing) << c.x << "," << c.y;
        EXPECT_EQ(hit.isInside, c.inside) << c.x << "," << c.y;
    }
    // An empty line between two others: its start.
    const TextLayoutGeometry blank({{2, 1, 20}, {1, 1, 20}, {1, 0, 20}},
                                   {{1, 10}, {1, 0, true}, {1, 0, true}, {1, 10}});
    EXPECT_EQ(blank.HitPoint(30, 30).position, 2u);
    EXPECT_FALSE(blank.HitPoint(30, 30).isTrailing);
}

TEST(TextLayoutGeometryTest, RangesGiveOneRectanglePerLine) {
    const TextLayoutGeometry g = TwoLines();
    auto expectRect = [](const Rect2F& r, float l, float t, float rr, float b) {
        EXPECT_FLOAT_EQ(r.left, l);
        EXPECT_FLOAT_EQ(r.top, t);
        EXPECT_FLOAT_EQ(r.right, rr);
        EXPECT_FLOAT_EQ(r.bottom, b);
    };
    std::vector<Rect2F> rects = g.RangeRectangles(1, 4);  // "b \nc"
    ASSERT_EQ(rects.size(), 2u);
    expectRect(rects[0], 10, 0, 30, 20);
    expectRect(rects[1], 0, 20, 10, 40);
    rects = g.RangeRectangles(1, 2);
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0], 10, 0, 30, 20);
    EXPECT_TRUE(g.RangeRectangles(2, 0).empty());
    rects = g.RangeRectangles(5, 100);  // held to the text
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0], 10, 20, 20, 40);
}

TEST(TextLayoutGeometryTest, LinesOfPositions) {
    const TextLayoutGeometry g = TwoLines();
    EXPECT_EQ(g.LineOfPosition(3), 0u);  // the break belongs to its line
    EXPECT_EQ(g.LineOfPosition(4), 1u);
    EXPECT_EQ(g.LineOfPosition(6), 1u);  // the end of the text
    EXPECT_EQ(g.LineStart(1), 4u);
    EXPECT_FLOAT_EQ(g.LineTop(1), 20);
    const TextLayoutGeometry empty;
    EXPECT_EQ(empty.HitPoint(5, 5).position, 0u);
    EXPECT_TRUE(empty.RangeRectangles(0, 3).empty());
    EXPECT_FLOAT_EQ(empty.EdgeOfPosition(0, false).x, 0);
}

// ---- real layouts --------------------------------------------------------------------------------

// Multi-line, with blanks at the ends of lines, an empty line and a blank at the very end.
const std::wstring kMultiLine = L"one two  \nthree\n\nfour  ";

class TextHitTestingLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_canvas.Ready());
        m_layout = CreateAnnotationTextLayout(m_canvas.DWrite(), 15.0f, kMultiLine);
        ASSERT_NE(m_layout, nullptr);
        DWRITE_TEXT_METRICS metrics{};
        ASSERT_HRESULT_SUCCEEDED(m_layout->GetMetrics(&metrics)) << "is \"Segoe UI\" mapped to an installed font?";
        ASSERT_EQ(metrics.lineCount, 4u);
        m_lineHeight = metrics.height / 4.0f;
    }

    // Caret i placed, then clicked half a pixel right of it, comes back as i; the range between
    // two carets is highlighted from one to the other.
    void CheckAnswersAgree(TextHitTestRoads roads) {
        const size_t length = kMultiLine.size();
        float previousY = 0.0f;
        for (size_t i = 0; i <= length; ++i) {
            const TextEdge caret = CaretPlacement(m_layout.Get(), kMultiLine, i, m_lineHeight, roads);
            EXPECT_NEAR(caret.height, m_lineHeight, 0.01f) << i;
            EXPECT_GE(caret.y, previousY) << "carets never climb: " << i;
            previousY = caret.y;
            EXPECT_EQ(CaretIndexFromPoint(m_layout.Get(), kMultiLine, caret.x + 0.5f, caret.y + caret.height * 0.5f, roads), i)
                << "caret " << i << " at " << caret.x << "," << caret.y;
        }
        // After each line break the caret opens the next line.
        for (size_t i : {size_t(10), size_t(16), size_t(17)}) {
            ASSERT_EQ(kMultiLine[i - 1], L'\n');
            const TextEdge caret = CaretPlacement(m_layout.Get(), kMultiLine, i, m_lineHeight, roads);
            EXPECT_FLOAT_EQ(caret.x, 0.0f) << i;
        }
        EXPECT_NEAR(CaretPlacement(m_layout.Get(), kMultiLine, 17, m_lineHeight, roads).y, 3 * m_lineHeight, 0.01f);

        // "two  \nth": the rest of line one, then the start of line two.
        const std::vector<Rect2F> rects = SelectionRectangles(m_layout.Get(), 12, 4, roads);
        ASSERT_EQ(rects.size(), 2u);
        const TextEdge from = CaretPlacement(m_layout.Get(), kMultiLine, 4, m_lineHeight, roads);
        const TextEdge lineEnd = CaretPlacement(m_layout.Get(), kMultiLine, 9, m_lineHeight, roads);
        const TextEdge to = CaretPlacement(m_layout.Get(), kMultiLine, 12, m_lineHeight, roads);
        EXPECT_NEAR(rects[0].left, from.x, 0.5f);
        EXPECT_NEAR(rects[0].right, lineEnd.x, 0.5f);
        EXPECT_NEAR(rects[0].top, 0.0f, 0.01f);
        EXPECT_NEAR(rects[1].left, 0.0f, 0.5f);
        EXPECT_NEAR(rects[1].right, to.x, 0.5f);
        EXPECT_NEAR(rects[1].top, m_lineHeight, 0.01f);
        EXPECT_NEAR(rects[1].bottom, 2 * m_lineHeight, 0.01f);
        EXPECT_TRUE(SelectionRectangles(m_layout.Get(), 5, 5, roads).empty());

        // A click right of a line's end lands after its trailing blanks, not after the break.
        EXPECT_EQ(CaretIndexFromPoint(m_layout.Get(), kMultiLine, 1500.0f, m_lineHeight * 0.5f, roads), 9u);
        // Below the last line: that line; right of its end: the end of the text.
        EXPECT_EQ(CaretIndexFromPoint(m_layout.Get(), kMultiLine, 1500.0f, 900.0f, roads), length);
        EXPECT_EQ(CaretIndexFromPoint(m_layout.Get(), kMultiLine, -20.0f, -20.0f, roads), 0u);
    }

    OffscreenTarget m_canvas{8, 8};
    ComPtr<IDWriteTextLayout> m_layout;
    float m_lineHeight = 0.0f;
};

TEST_F(TextHitTestingLayout, AnswersAgreeThroughTheLayoutMetrics) { CheckAnswersAgree(TextHitTestRoads::LayoutMetricsOnly); }

TEST_F(TextHitTestingLayout, AnswersAgreeThroughDirectWriteFirst) { CheckAnswersAgree(TextHitTestRoads::DirectWriteFirst); }

TEST_F(TextHitTestingLayout, MetricsRoadMatchesDirectWriteWhereItAnswers) {
    TextHitTestPath path = TextHitTestPath::LayoutMetrics;
    TextEdge native;
    ASSERT_TRUE(HitTestTextPosition(m_layout.Get(), 2, true, &native, &path));
    if (path != TextHitTestPath::DirectWrite) {
        GTEST_SKIP() << "this DirectWrite has no hit-testing of its own (Wine); the metrics road answered";
    }
    for (uint32_t i = 0; i < kMultiLine.size(); ++i) {
        for (bool trailing : {false, true}) {
            TextEdge ours;
            ASSERT_TRUE(HitTestTextPosition(m_layout.Get(), i, trailing, &native));
            ASSERT_TRUE(HitTestTextPosition(m_layout.Get(), i, trailing, &ours, nullptr, TextHitTestRoads::LayoutMetricsOnly));
            EXPECT_NEAR(ours.x, native.x, 0.5f) << i;
            EXPECT_NEAR(ours.y, native.y, 0.5f) << i;
        }
    }
    const std::vector<Rect2F> nativeRects = HitTestTextRange(m_layout.Get(), 1, 6);
    const std::vector<Rect2F> ourRects =
        HitTestTextRange(m_layout.Get(), 1, 6, nullptr, TextHitTestRoads::LayoutMetricsOnly);
    ASSERT_EQ(ourRects.size(), nativeRects.size());
    for (size_t i = 0; i < ourRects.size(); ++i) {
        EXPECT_NEAR(ourRects[i].left, nativeRects[i].left, 0.5f);
        EXPECT_NEAR(ourRects[i].right, nativeRects[i].right, 0.5f);
    }
}

TEST_F(TextHitTestingLayout, CaretOfHelloStandsOnTheClusterEdges) {
    const ComPtr<IDWriteTextLayout> hello = CreateAnnotationTextLayout(m_canvas.DWrite(), 15.0f, L"hello");
    ASSERT_NE(hello, nullptr);
    UINT32 count = 0;
    DWRITE_CLUSTER_METRICS clusters[5]{};
    ASSERT_HRESULT_SUCCEEDED(hello->GetClusterMetrics(clusters, 5, &count));
    ASSERT_EQ(count, 5u);
    float sum = 0.0f;
    for (const DWRITE_CLUSTER_METRICS& c : clusters) sum += c.width;
    DWRITE_TEXT_METRICS metrics{};
    ASSERT_HRESULT_SUCCEEDED(hello->GetMetrics(&metrics));

    EXPECT_NEAR(CaretPlacement(hello.Get(), L"hello", 0, 1).x, 0.0f, 0.01f);
    EXPECT_NEAR(CaretPlacement(hello.Get(), L"hello", 1, 1).x, clusters[0].width, 0.01f);
    EXPECT_NEAR(CaretPlacement(hello.Get(), L"hello", 5, 1).x, sum, 0.01f);
    EXPECT_NEAR(CaretPlacement(hello.Get(), L"hello", 9, 1).x, sum, 0.01f);  // past the end
    EXPECT_NEAR(CaretPlacement(hello.Get(), L"hello", 5, 1).height, metrics.height, 0.01f);
    EXPECT_FLOAT_EQ(CaretPlacement(hello.Get(), L"", 3, 7.5f).height, 7.5f);  // empty text: the given height
}

TEST_F(TextHitTestingLayout, TrailingHalfOfASurrogatePairStepsOverTheWholePair) {
    const std::wstring text = L"a\U0001F600b";  // a, an emoji as two units, b
    const ComPtr<IDWriteTextLayout> layout = CreateAnnotationTextLayout(m_canvas.DWrite(), 15.0f, text);
    ASSERT_NE(layout, nullptr);
    for (float x = 0.0f; x < 200.0f; x += 0.5f) {
        EXPECT_NE(CaretIndexFromPoint(layout.Get(), text, x, 5.0f), 2u) << "caret between the halves at x=" << x;
    }
}

TEST(TextHitTestingNoLayout, NothingToAskGivesZeroAnswers) {
    EXPECT_EQ(CaretIndexFromPoint(nullptr, L"abcde", 10, 10), 0u);
    EXPECT_TRUE(SelectionRectangles(nullptr, 0, 5).empty());
    EXPECT_FLOAT_EQ(CaretPlacement(nullptr, L"abc", 2, 12).height, 12);
    EXPECT_EQ(CreateAnnotationTextLayout(nullptr, 15, L"a"), nullptr);
    TextEdge edge;
    EXPECT_FALSE(HitTestTextPosition(nullptr, 0, false, &edge));
}

// A text kind's layout is made once per text: a blink or a move asks for the same one.
TEST(CachedTextLayoutTest, TheLayoutIsMadeAgainOnlyWhenTheTextOrSizeChanges) {
    OffscreenTarget canvas(8, 8);
    ASSERT_TRUE(canvas.Ready());
    CachedTextLayout cache;
    IDWriteTextLayout* first = cache.Get(canvas.DWrite(), 20.0f, L"Hello");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.Get(canvas.DWrite(), 20.0f, L"Hello"), first);
    const float width = cache.Content().width;
    EXPECT_GT(width, 10.0f);
    EXPECT_NE(cache.Get(canvas.DWrite(), 20.0f, L"Hello, world"), first);
    EXPECT_GT(cache.Content().width, width);
    IDWriteTextLayout* larger = cache.Get(canvas.DWrite(), 30.0f, L"Hello, world");
    EXPECT_NE(larger, nullptr);
    EXPECT_EQ(cache.Get(canvas.DWrite(), 30.0f, L"Hello, world"), larger);
    cache.Get(canvas.DWrite(), 30.0f, L"");
    EXPECT_EQ(cache.Content().width, kEmptyTextContentWidth);
    EXPECT_GT(cache.Content().height, 10.0f) << "an empty text keeps the height of one line";
}

// No line is wider than the layout's box, however long a word: a line tens of thousands of
// pixels long is drawn as nothing by Wine's Direct2D.
TEST(CachedTextLayoutTest, AWordWiderThanTheBoxIsBrokenAtItsEdge) {
    OffscreenTarget canvas(1200, 300, D2D1::ColorF(0, 0, 0, 1));
    ASSERT_TRUE(canvas.Ready());
    for (const std::wstring& text : {std::wstring(3000, L'w'), L"short words " + std::wstring(2500, L'x') + L" end"}) {
        const ComPtr<IDWriteTextLayout> layout = CreateAnnotationTextLayout(canvas.DWrite(), 20.0f, text);
        ASSERT_NE(layout, nullptr);
        DWRITE_TEXT_METRICS metrics{};
        ASSERT_HRESULT_SUCCEEDED(layout->GetMetrics(&metrics));
        EXPECT_LE(metrics.width, kTextLayoutMaxWidth + 0.5f);
        EXPECT_GT(metrics.lineCount, 10u);
        ASSERT_TRUE(canvas.DrawWith([&](ID2D1RenderTarget* target) {
            ComPtr<ID2D1SolidColorBrush> white;
            target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white);
            target->DrawTextLayout(D2D1::Point2F(0, 0), layout.Get(), white.Get());
        }));
        EXPECT_GT(canvas.Count(0, 0, 1200, 300, [](testing::Rgb p) { return p.r > 128; }), 5000) << "drawn";
    }
    // Words that fit still break between words only.
    const ComPtr<IDWriteTextLayout> plain = CreateAnnotationTextLayout(canvas.DWrite(), 20.0f, L"two words");
    DWRITE_TEXT_METRICS metrics{};
    ASSERT_HRESULT_SUCCEEDED(plain->GetMetrics(&metrics));
    EXPECT_EQ(metrics.lineCount, 1u);
}

}  // namespace
}  // namespace tesselora::editor
