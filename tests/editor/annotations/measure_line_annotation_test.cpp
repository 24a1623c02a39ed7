/*
 * Tests the measuring line. The free helpers are checked first: label text, tick half length, hit
 * tolerance, tick segment and label box. Then the annotation's hit testing, bounds and cloning,
 * JSON reading with its own defaults, and rendering through RenderFixture, with and without
 * DirectWrite for the label.
 */
#include "editor/annotations/measure_line_annotation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/annotations/layer_json.h"
#include "editor/annotations/render_fixture.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;

TEST(MeasureLineAnnotation, LabelTextRoundsHalvesAwayFromZero) {
    struct Case {
        Point2F end;
        const wchar_t* text;
    };
    // (3,4) has length 5. (10,0.5) is about 10.012, giving 10. 12.5 rounds up to 13 while 12.49
    // gives 12. (-1920,-1080) is about 2202.9, giving 2203, so a negative delta measures like a
    // positive one.
    for (const Case& c : {Case{{3, 4}, L"5 px"}, Case{{10, 0.5f}, L"10 px"}, Case{{0, 12.5f}, L"13 px"},
                          Case{{0, 12.49f}, L"12 px"}, Case{{0, 0}, L"0 px"}, Case{{-1920, -1080}, L"2203 px"}}) {
        EXPECT_EQ(MeasureLabelText(Point2F(0, 0), c.end), c.text);
    }
}

TEST(MeasureLineAnnotation, TicksToleranceAndLabelBox) {
    struct Case {
        float thickness, half, tolerance;
    };
    // Thickness 3 gives a tick half length of 9 and tolerance 8; thickness 1 gives 6 and 8;
    // thickness 5 gives 15 and 9.
    for (const Case& c : {Case{3, 9, 8}, Case{1, 6, 8}, Case{5, 15, 9}}) {
        SCOPED_TRACE(c.thickness);
        EXPECT_FLOAT_EQ(MeasureTickHalfLength(c.thickness), c.half);
        EXPECT_FLOAT_EQ(MeasureHitTolerance(c.thickness), c.tolerance);
    }
    // A horizontal line has vertical ticks through its ends.
    const Segment2F tick = MeasureTick(Point2F(0, 0), Point2F(100, 0), Point2F(100, 0), 3);
    // The tick through the end (100,0) of a horizontal line runs vertically from y 9 to y -9, the
    // half length for thickness 3.
    EXPECT_NEAR(tick.a.x, 100, 1e-4);
    EXPECT_NEAR(tick.a.y, 9, 1e-4);
    EXPECT_NEAR(tick.b.y, -9, 1e-4);

    // A 30 by 16 label on the line from (0,0) to (100,50) gets a box centred on the midpoint
    // (50,25), 40 wide and 20 high. That is 5 px of padding beside the text and 2 above and below.
    const Rect2F box = MeasureLabelBox(Point2F(0, 0), Point2F(100, 50), 30, 16);
    EXPECT_FLOAT_EQ(box.left, 50 - 20);
    EXPECT_FLOAT_EQ(box.right, 50 + 20);
    EXPECT_FLOAT_EQ(box.top, 25 - 10);
    EXPECT_FLOAT_EQ(box.bottom, 25 + 10);
}

TEST(MeasureLineAnnotation, HitBoundsMoveClone) {
    MeasureLineAnnotation line(Point2F(0, 0), Point2F(100, 0));
    struct Case {
        float thickness;
        Point2F p;
        bool hit;
    };
    // With tolerance 8 at thickness 3 and 9 at thickness 5, a point exactly at the tolerance hits
    // and one just past it misses. (-8,0) lies 8 beyond the start along the line and still hits.
    for (const Case& c : {Case{3, {50, 8}, true}, Case{3, {50, 8.1f}, false}, Case{5, {50, 9}, true},
                          Case{5, {50, 9.2f}, false}, Case{3, {-8, 0}, true}, Case{3, {50, -8.5f}, false}}) {
        // The loop ends on thickness 3, which the bounds check below depends on.
        line.SetThickness(c.thickness);
        EXPECT_EQ(line.HitTest(c.p), c.hit) << c.p.x << "," << c.p.y << " t=" << c.thickness;
    }
    // A line only 0.5 long cannot be hit even at its own start, yet its bounds still span 0.5 plus
    // 16 on each side.
    MeasureLineAnnotation dot(Point2F(4, 4), Point2F(4.5f, 4));
    EXPECT_FALSE(dot.HitTest(Point2F(4, 4)));
    EXPECT_FLOAT_EQ(dot.GetBounds().right - dot.GetBounds().left, 32.5f);

    // At thickness 3 the bounds extend 16 past each end, giving left -16 and bottom 16.
    const Rect2F b = line.GetBounds();
    EXPECT_EQ(b.left, -16);
    EXPECT_EQ(b.bottom, 16);

    line.SetColor(Color4F(1, 0, 1, 1));
    // The clone moves on its own and carries over colour and thickness.
    auto copy = line.Clone();
    copy->MoveBy(10, 10);
    EXPECT_EQ(line.GetStart().x, 0);
    auto& clone = static_cast<MeasureLineAnnotation&>(*copy);
    EXPECT_EQ(clone.GetStart().x, 10);
    EXPECT_EQ(clone.GetEnd().y, 10);
    EXPECT_EQ(clone.GetColor().b, 1);
    EXPECT_EQ(clone.GetThickness(), line.GetThickness());
}

// A new line has thickness 3 while FromJson on an empty object gives thickness 2; both use the
// blue with b 0.922.
TEST(MeasureLineAnnotation, NewLineIsBlueAndReaderDefaultsDiffer) {
    MeasureLineAnnotation line(Point2F(0, 0), Point2F(1, 1));
    EXPECT_FLOAT_EQ(line.GetColor().b, 0.922f);
    EXPECT_EQ(line.GetThickness(), 3);
    auto loaded = MeasureLineAnnotation::FromJson(json::object());
    EXPECT_EQ(loaded->GetThickness(), 2);
    EXPECT_FLOAT_EQ(loaded->GetColor().r, 0.145f);
    EXPECT_FLOAT_EQ(loaded->GetColor().b, 0.922f);
}

TEST(MeasureLineAnnotation, JsonRoundTripAndBadInput) {
    MeasureLineAnnotation line(Point2F(-5.5f, 7.25f), Point2F(640.5f, 480.125f));
    line.SetThickness(4.5f);
    line.SetOpacity(0.3f);
    line.SetColor(Color4F(0.9f, 0.8f, 0.7f, 0.6f));
    const json layer = line.ToJson();
    EXPECT_EQ(layer.size(), 9u);
    auto loaded = MeasureLineAnnotation::FromJson(json::parse(layer.dump()));
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));

    // A string x2 falls back to 0 and a bool thickness to the reader's 2, while the opacity of 2.5
    // is kept. Only a non-object layer throws.
    auto odd = MeasureLineAnnotation::FromJson(json{{"x2", "3"}, {"y2", 4}, {"thickness", false}, {"opacity", 2.5}});
    EXPECT_EQ(odd->GetEnd().x, 0);
    EXPECT_EQ(odd->GetEnd().y, 4);
    EXPECT_EQ(odd->GetThickness(), 2);
    EXPECT_EQ(odd->GetOpacity(), 2.5f);  // stored as given
    EXPECT_THROW(MeasureLineAnnotation::FromJson(json("line")), json::type_error);
}

using MeasureLineRender = testing::RenderFixture;

TEST_F(MeasureLineRender, LineTicksAndLabelBox) {
    MeasureLineAnnotation line(Point2F(20, 60), Point2F(180, 60));
    line.SetThickness(2);
    DrawAnnotation(200, 120, line);
    EXPECT_EQ(Alpha(40, 60), 255);
    // The default blue 0.922 reads back as 235 of 255.
    EXPECT_EQ(At(40, 60).b, 235);
    EXPECT_EQ(Alpha(20, 54), 255);  // tick at the first end, 6 px up
    // At the second end the tick reaches 5 px below the line.
    EXPECT_EQ(Alpha(180, 65), 255);

    // The label box, measured with DirectWrite here, in dark grey at 0.9: sample just inside its
    // left edge, clear of the text and the line.
    Microsoft::WRL::ComPtr<IDWriteTextFormat> format;
    Microsoft::WRL::ComPtr<IDWriteTextLayout> layout;
    ASSERT_TRUE(SUCCEEDED(DWrite()->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_BOLD,
                                                     DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 12.0f,
                                                     L"en-us", &format)));
    // "160 px" is the line's length from 20 to 180, laid out in bold 12-point Segoe UI so that the
    // box can be computed from the same metrics and sampled.
    ASSERT_TRUE(SUCCEEDED(DWrite()->CreateTextLayout(L"160 px", 6, format.Get(), 200, 50, &layout)));
    DWRITE_TEXT_METRICS metrics{};
    ASSERT_TRUE(SUCCEEDED(layout->GetMetrics(&metrics)));
    const Rect2F box = MeasureLabelBox(Point2F(20, 60), Point2F(180, 60), metrics.width, metrics.height);
    const int x = static_cast<int>(box.left) + 3;
    const int y = static_cast<int>(box.top) + 3;
    EXPECT_NEAR(Alpha(x, y), Level(0.9f), 3);
    EXPECT_LT(At(x, y).r, 40);
    // Three pixels left of the box is clear, so the alpha sampled above comes from the box itself.
    EXPECT_EQ(Alpha(static_cast<int>(box.left) - 3, y), 0);

    // Without DirectWrite there is no label: the midpoint above the line stays clear.
    DrawAnnotation(200, 120, line, false);
    EXPECT_EQ(Alpha(x, y), 0);
    EXPECT_EQ(Alpha(40, 60), 255);
}

TEST_F(MeasureLineRender, SelectionRingsAndTheTooShortLine) {
    MeasureLineAnnotation line(Point2F(20, 60), Point2F(180, 60));
    line.SetThickness(1);
    line.SetSelected(true);
    DrawAnnotation(200, 120, line, false);
    // With DirectWrite off and the line selected, the accent pixels come from the selection marks,
    // while (15,55), 5 px up and left of the start, stays clear.
    EXPECT_GT(CountAccentPixels(), 10);
    EXPECT_EQ(Alpha(20 - 5, 60 - 5), 0);

    // A 0.5 px line draws nothing, not even its selection, just as it cannot be hit.
    MeasureLineAnnotation dot(Point2F(50, 50), Point2F(50.5f, 50));
    dot.SetSelected(true);
    DrawAnnotation(200, 120, dot);
    EXPECT_TRUE(Blank());
}

}  // namespace
}  // namespace tesselora::editor
