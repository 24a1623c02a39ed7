/*
 * Tests for ArrowAnnotation and the helpers behind it. They cover the head length, hit tolerance
 * and bounds margin derived from the thickness, and the shaft and head geometry of the arrow,
 * double-arrow and line styles, including very short and overflowing arrows. They also cover hit
 * testing along the shaft band, bounds, moving and cloning, JSON round trips, the exact written
 * text, and how the reader handles missing or wrongly typed keys. The RenderFixture tests draw
 * arrows off screen and check pixel alpha and colour, head shape and selection dots.
 */
#include "editor/annotations/arrow_annotation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "editor/annotations/layer_json.h"
#include "editor/annotations/render_fixture.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;

TEST(ArrowAnnotation, HeadLengthToleranceAndMarginFollowTheThickness) {
    struct Case {
        float thickness, head, tolerance, margin;
    };
    // Thin arrows sit at the floors: head 12, tolerance 8, margin 12. Thickness 3 lengthens only
    // the head, to 13.5, and thickness 8 raises all three, to 32, 13 and 24.
    for (const Case& c : {Case{1, 12, 8, 12}, Case{3, 13.5f, 8, 12}, Case{8, 32, 13, 24}}) {
        SCOPED_TRACE(c.thickness);
        EXPECT_FLOAT_EQ(ArrowHeadLength(c.thickness), c.head);
        EXPECT_FLOAT_EQ(ArrowHitTolerance(c.thickness), c.tolerance);
        EXPECT_FLOAT_EQ(ArrowBoundsMargin(c.thickness), c.margin);
    }
}

// Points are compared within 1e-3 because the wing positions come from trigonometry.
void ExpectPoint(Point2F actual, float x, float y) {
    EXPECT_NEAR(actual.x, x, 1e-3f);
    EXPECT_NEAR(actual.y, y, 1e-3f);
}

TEST(ArrowAnnotation, GeometryOfTheThreeStyles) {
    // At thickness 3 the head is 13.5 long, and each wing is swung 0.45 rad off the shaft
    // direction, measured back from the tip.
    const float wingBack = 13.5f * std::cos(0.45f);
    const float wingSide = 13.5f * std::sin(0.45f);

    const ArrowGeometry arrow = ComputeArrowGeometry(Point2F(0, 0), Point2F(100, 0), ArrowStyle::Arrow, 3);
    ASSERT_TRUE(arrow.drawn);
    ASSERT_EQ(arrow.headCount, 1u);
    ExpectPoint(arrow.shaftStart, 0, 0);
    // The shaft stops at the notch, 10.125 (three quarters of 13.5) before the tip, so it does not
    // poke through the head.
    ExpectPoint(arrow.shaftEnd, 100 - 10.125f, 0);
    ExpectPoint(arrow.heads[0].tip, 100, 0);
    ExpectPoint(arrow.heads[0].notch, 100 - 10.125f, 0);
    // For an arrow pointing along +x, wingA lies on the +y side and wingB on the -y side.
    ExpectPoint(arrow.heads[0].wingA, 100 - wingBack, wingSide);
    ExpectPoint(arrow.heads[0].wingB, 100 - wingBack, -wingSide);

    const ArrowGeometry both = ComputeArrowGeometry(Point2F(0, 0), Point2F(100, 0), ArrowStyle::DoubleArrow, 3);
    ASSERT_EQ(both.headCount, 2u);
    // The double arrow's second head sits at the start, so the shaft is trimmed by the same 10.125
    // at both ends.
    ExpectPoint(both.shaftStart, 10.125f, 0);
    ExpectPoint(both.shaftEnd, 100 - 10.125f, 0);
    ExpectPoint(both.heads[1].tip, 0, 0);
    ExpectPoint(both.heads[1].notch, 10.125f, 0);

    const ArrowGeometry line = ComputeArrowGeometry(Point2F(0, 0), Point2F(100, 0), ArrowStyle::Line, 3);
    // A plain line has no heads and keeps the full shaft.
    EXPECT_EQ(line.headCount, 0u);
    ExpectPoint(line.shaftStart, 0, 0);
    ExpectPoint(line.shaftEnd, 100, 0);
}

TEST(ArrowAnnotation, ShortArrowsKeepTheirHeads) {
    // Length 10 < notch 10.125: the shaft shrinks to the tail.
    const ArrowGeometry arrow = ComputeArrowGeometry(Point2F(0, 0), Point2F(10, 0), ArrowStyle::Arrow, 3);
    ExpectPoint(arrow.shaftStart, 0, 0);
    ExpectPoint(arrow.shaftEnd, 0, 0);
    // The notch is not clamped, so it lands 0.125 behind the tail.
    ExpectPoint(arrow.heads[0].notch, 10 - 10.125f, 0);
    // A short double arrow runs its shaft from the tip back to the tail.
    const ArrowGeometry both = ComputeArrowGeometry(Point2F(0, 0), Point2F(10, 0), ArrowStyle::DoubleArrow, 3);
    // Here both ends are trimmed past each other, so the shaft runs backward from x 10 to x 0.
    ExpectPoint(both.shaftStart, 10, 0);
    ExpectPoint(both.shaftEnd, 0, 0);
    // Below 1 px nothing is drawn at all.
    EXPECT_FALSE(ComputeArrowGeometry(Point2F(5, 5), Point2F(5.5f, 5.5f), ArrowStyle::Arrow, 3).drawn);
    // The squared distance between the ends overflows, so the length is not finite and the arrow
    // is not drawn.
    EXPECT_FALSE(ComputeArrowGeometry(Point2F(0, 0), Point2F(FLT_MAX, FLT_MAX), ArrowStyle::Arrow, 3).drawn);
}

// A point hits when it lies within the tolerance of the segment; past the ends, distance is
// measured to the end point. At thickness 3 the tolerance is 8, so (108, 0) is exactly 8 from the
// tip and hits, while (106, 6) is about 8.49 away and misses. At thickness 10 the band reaches 15
// but not 15.5. The diagonal point is (30, 40) shifted 6 along the unit normal (0.8, -0.6).
TEST(ArrowAnnotation, HitTest) {
    struct Case {
        const char* name;
        Point2F start, end;
        float thickness;
        Point2F point;
        bool hit;
    };
    const Case cases[] = {
        {"on the shaft", {0, 0}, {100, 0}, 3, {50, 0}, true},
        {"at the tolerance beside the middle", {0, 0}, {100, 0}, 3, {50, 8}, true},
        {"just beyond", {0, 0}, {100, 0}, 3, {50, 8.1f}, false},
        {"beyond the tip within the tolerance", {0, 0}, {100, 0}, 3, {108, 0}, true},
        {"beyond the tip outside it", {0, 0}, {100, 0}, 3, {106, 6}, false},
        {"behind the tail", {0, 0}, {100, 0}, 3, {-8, 0}, true},
        {"thick arrow widens the band", {0, 0}, {100, 0}, 10, {50, 15}, true},
        {"thick arrow, just outside", {0, 0}, {100, 0}, 10, {50, 15.5f}, false},
        {"diagonal", {0, 0}, {60, 80}, 3, {30 + 4.8f, 40 - 3.6f}, true},
        {"degenerate never hit", {5, 5}, {5.5f, 5}, 3, {5, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Line style is used so that heads play no part in the hit test.
        ArrowAnnotation arrow(c.start, c.end, ArrowStyle::Line);
        arrow.SetThickness(c.thickness);
        EXPECT_EQ(arrow.HitTest(c.point), c.hit);
    }
}

TEST(ArrowAnnotation, BoundsMoveAndClone) {
    ArrowAnnotation arrow(Point2F(50, 5), Point2F(10, 20), ArrowStyle::DoubleArrow);
    // The box around both ends, x 10 to 50 and y 5 to 20, is grown by the margin of 12 at the
    // default thickness 3, giving -2, -7, 62 and 32.
    Rect2F b = arrow.GetBounds();
    EXPECT_EQ(b.left, -2);
    EXPECT_EQ(b.top, -7);
    EXPECT_EQ(b.right, 62);
    EXPECT_EQ(b.bottom, 32);
    arrow.SetThickness(8);
    // Thickness 8 raises the margin to 24.
    EXPECT_EQ(arrow.GetBounds().left, 10 - 24);

    ArrowAnnotation dot(Point2F(7, 7), Point2F(7, 7));
    b = dot.GetBounds();
    // A zero-length arrow still gets a 24 by 24 box, made of the margin on every side.
    EXPECT_EQ(b.right - b.left, 24);
    EXPECT_EQ(b.bottom - b.top, 24);

    arrow.MoveBy(5, -5);
    EXPECT_EQ(arrow.GetStart().x, 55);
    EXPECT_EQ(arrow.GetEnd().y, 15);

    arrow.SetColor(Color4F(0, 1, 0, 0.5f));
    arrow.SetOpacity(0.7f);
    arrow.SetVisible(false);
    arrow.SetSelected(true);
    // The clone copies style, thickness, opacity, colour and visibility, but gets a fresh id and
    // is never selected. Moving it must not move the original.
    auto copy = arrow.Clone();
    auto& clone = static_cast<ArrowAnnotation&>(*copy);
    EXPECT_EQ(clone.GetStyle(), ArrowStyle::DoubleArrow);
    EXPECT_NE(clone.GetId(), arrow.GetId());
    EXPECT_FALSE(clone.IsSelected());
    EXPECT_FALSE(clone.IsVisible());
    EXPECT_EQ(clone.GetThickness(), 8);
    EXPECT_EQ(clone.GetOpacity(), 0.7f);
    EXPECT_EQ(clone.GetColor().g, 1);
    clone.MoveBy(100, 100);
    EXPECT_EQ(arrow.GetStart().x, 55);
}

TEST(ArrowAnnotation, JsonRoundTripKeepsEveryFieldAndTheStyle) {
    for (ArrowStyle style : {ArrowStyle::Arrow, ArrowStyle::Line, ArrowStyle::DoubleArrow}) {
        ArrowAnnotation arrow(Point2F(1.25f, -2.5f), Point2F(300.75f, 40.125f), style);
        arrow.SetColor(Color4F(0.1f, 0.2f, 0.3f, 0.4f));
        arrow.SetThickness(7.5f);
        arrow.SetOpacity(0.6f);
        const json layer = arrow.ToJson();
        // The layer goes through dump and parse, so the test covers the written text and not just
        // the in-memory json. The loaded arrow gets a new id, and everything else must match.
        auto loaded = ArrowAnnotation::FromJson(json::parse(layer.dump()));
        ASSERT_TRUE(loaded);
        json again = loaded->ToJson();
        EXPECT_NE(again["id"], layer["id"]);
        EXPECT_EQ(testing::WithoutId(again), testing::WithoutId(layer));
        EXPECT_EQ(loaded->GetStyle(), style);
    }
}

TEST(ArrowAnnotation, WrittenLayerText) {
    ArrowAnnotation arrow(Point2F(1, 2), Point2F(3.5f, 4), ArrowStyle::DoubleArrow);
    arrow.SetId(L"{ID}");
    // Keys appear in alphabetical order, as in nlohmann::json's default map-backed object.
    // DoubleArrow is written as 2, and the colour as widened floats.
    EXPECT_EQ(arrow.ToJson().dump(),
              R"({"color":[0.8600000143051147,0.15000000596046448,0.15000000596046448,1.0],"id":"{ID}",)"
              R"("opacity":1.0,"style":2,"thickness":3.0,"type":"arrow","x1":1.0,"x2":3.5,"y1":2.0,"y2":4.0})");
}

TEST(ArrowAnnotation, ReaderDefaultsWrongTypesAndAbsurdNumbers) {
    // With no keys at all, thickness is 3, opacity 1, the style Arrow, and both ends the origin.
    auto empty = ArrowAnnotation::FromJson(json::object());
    EXPECT_EQ(empty->GetThickness(), 3);
    EXPECT_EQ(empty->GetOpacity(), 1);
    EXPECT_EQ(empty->GetStyle(), ArrowStyle::Arrow);
    EXPECT_EQ(empty->GetEnd().x, 0);

    auto odd = ArrowAnnotation::FromJson(
        json{{"x1", "10"}, {"y1", true}, {"x2", 7.5}, {"y2", 1e300}, {"style", 9}, {"thickness", nullptr}});
    EXPECT_EQ(odd->GetStart().x, 0);
    EXPECT_EQ(odd->GetStart().y, 0);
    EXPECT_EQ(odd->GetEnd().x, 7.5f);
    EXPECT_EQ(odd->GetEnd().y, FLT_MAX);
    EXPECT_EQ(odd->GetStyle(), ArrowStyle::Arrow);
    EXPECT_EQ(odd->GetThickness(), 3);
    // Bounds must stay finite even though one end sits at FLT_MAX.
    EXPECT_TRUE(std::isfinite(odd->GetBounds().bottom));
    // Ends so far apart that the length overflows are neither drawn nor hit.
    ArrowAnnotation distant(Point2F(-FLT_MAX, -FLT_MAX), Point2F(FLT_MAX, FLT_MAX));
    EXPECT_FALSE(distant.HitTest(Point2F(0, 0)));

    // A non-object layer and a colour with a string element both let json::type_error escape.
    EXPECT_THROW(ArrowAnnotation::FromJson(json::array()), json::type_error);
    EXPECT_THROW(ArrowAnnotation::FromJson(json{{"color", {1, 0, "0", 1}}}), json::type_error);
}

using ArrowRender = testing::RenderFixture;

// A 4 px shaft along y = 30 must be opaque on the line and clear 6 px off it, while the wider head
// covers (80, 35). The red channel 219 is 0.86 times 255, rounded down.
TEST_F(ArrowRender, DrawsShaftAndHeadInsideItsBounds) {
    ArrowAnnotation arrow(Point2F(10, 30), Point2F(90, 30));
    arrow.SetThickness(4);
    DrawAnnotation(120, 60, arrow);
    EXPECT_EQ(Alpha(40, 30), 255);
    EXPECT_EQ(Alpha(86, 30), 255);  // inside the head
    EXPECT_EQ(Alpha(80, 35), 255);  // the head is wider than the shaft
    EXPECT_EQ(Alpha(40, 36), 0);
    EXPECT_EQ(At(40, 30).r, 219);
    EXPECT_TRUE(InkInside(arrow.GetBounds()));
}

TEST_F(ArrowRender, DoubleArrowHasTwoHeadsAndLineNone) {
    ArrowAnnotation both(Point2F(10, 30), Point2F(90, 30), ArrowStyle::DoubleArrow);
    both.SetThickness(4);
    DrawAnnotation(120, 60, both);
    // Five pixels off the axis is ink only where a head is drawn, so the double arrow shows ink
    // near both ends and the line at neither.
    EXPECT_EQ(Alpha(20, 35), 255);
    EXPECT_EQ(Alpha(80, 35), 255);

    ArrowAnnotation line(Point2F(10, 30), Point2F(90, 30), ArrowStyle::Line);
    line.SetThickness(4);
    DrawAnnotation(120, 60, line);
    EXPECT_EQ(Alpha(20, 35), 0);
    EXPECT_EQ(Alpha(80, 35), 0);
    EXPECT_EQ(Alpha(50, 30), 255);
}

TEST_F(ArrowRender, SelectionDotsAndOpacity) {
    ArrowAnnotation arrow(Point2F(20, 30), Point2F(100, 30));
    arrow.SetColor(Color4F(0.86f, 0.15f, 0.15f, 0.5f));
    arrow.SetOpacity(0.5f);
    arrow.SetSelected(true);
    DrawAnnotation(120, 60, arrow);
    // Colour alpha 0.5 times opacity 0.5 gives 0.25 on the shaft.
    EXPECT_NEAR(Alpha(60, 30), Level(0.25f), 3);
    // The dot's accent keeps its own 0.9, laid over the shaft's 0.25.
    EXPECT_NEAR(Alpha(20, 30), Level(1 - 0.1f * 0.75f), 3);
    EXPECT_GT(CountAccentPixels(), 20);

    ArrowAnnotation line(Point2F(20, 30), Point2F(100, 30), ArrowStyle::Line);
    line.SetSelected(true);
    DrawAnnotation(120, 60, line);
    // A selected line draws no accent dots.
    EXPECT_EQ(CountAccentPixels(), 0);
}

}  // namespace
}  // namespace tesselora::editor
