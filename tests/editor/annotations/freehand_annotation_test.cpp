#include "editor/annotations/freehand_annotation.h"

#include <gtest/gtest.h>

#include "editor/annotations/layer_json.h"
#include "editor/annotations/render_fixture.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;

TEST(FreehandAnnotation, AddPointKeepsOnlyPointsMoreThanTwoPixelsApart) {
    FreehandAnnotation stroke(Point2F(0, 0), 3);
    for (int x = 1; x <= 9; ++x) {
        stroke.AddPoint(Point2F(static_cast<float>(x), 0));
    }
    // 1 and 2 are within 2 px of 0; 3 is stored, then 6 and 9.
    ASSERT_EQ(stroke.GetPoints().size(), 4u);
    EXPECT_EQ(stroke.GetPoints()[1].x, 3);
    EXPECT_EQ(stroke.GetPoints()[3].x, 9);
    stroke.AddPoint(Point2F(9, 2));  // exactly 2 px away
    EXPECT_EQ(stroke.GetPoints().size(), 4u);
}

TEST(FreehandAnnotation, HitTestIsLimitedByTheBounds) {
    FreehandAnnotation stroke(Point2F(0, 0), 3);
    stroke.AddPoint(Point2F(100, 0));
    struct Case {
        Point2F p;
        bool hit;
    };
    // Bounds margin 5, tolerance 7.
    for (const Case& c : {Case{{50, 5}, true}, Case{{50, 6}, false}, Case{{104, 0}, true}, Case{{106, 0}, false},
                          Case{{-5, 0}, true}, Case{{50, -5}, true}, Case{{50, 0}, true}}) {
        EXPECT_EQ(stroke.HitTest(c.p), c.hit) << c.p.x << "," << c.p.y;
    }
    // A click's stroke is a dot: it is hit around its one point, as far as a line would be.
    FreehandAnnotation click(Point2F(10, 10), 3);
    EXPECT_TRUE(click.HitTest(Point2F(10, 10)));
    EXPECT_TRUE(click.HitTest(Point2F(14, 12)));
    EXPECT_FALSE(click.HitTest(Point2F(15, 15)));
    const Rect2F b = click.GetBounds();
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.bottom, 15);
}

TEST(FreehandAnnotation, MoveAndCloneIndependence) {
    FreehandAnnotation stroke(Point2F(0, 0), 5);
    stroke.AddPoint(Point2F(10, 0));
    stroke.AddPoint(Point2F(10, 10));
    stroke.SetColor(Color4F(0, 0, 1, 1));
    stroke.SetOpacity(0.4f);
    stroke.MoveBy(2, 3);
    EXPECT_EQ(stroke.GetPoints()[2].x, 12);
    EXPECT_EQ(stroke.GetPoints()[2].y, 13);
    auto copy = stroke.Clone();
    auto& clone = static_cast<FreehandAnnotation&>(*copy);
    ASSERT_EQ(clone.GetPoints().size(), 3u);
    EXPECT_EQ(clone.GetStrokeWidth(), 5);
    EXPECT_EQ(clone.GetOpacity(), 0.4f);
    EXPECT_EQ(clone.GetColor().b, 1);
    clone.MoveBy(100, 0);
    EXPECT_EQ(stroke.GetPoints()[0].x, 2);
}

TEST(FreehandAnnotation, JsonRoundTripAndReader) {
    FreehandAnnotation stroke(Point2F(1.5f, 2.5f), 6.5f);
    stroke.AddPoint(Point2F(20.25f, 3));
    stroke.AddPoint(Point2F(40, -7.75f));
    stroke.SetOpacity(0.55f);
    stroke.SetColor(Color4F(0.2f, 0.4f, 0.6f, 0.8f));
    const json layer = stroke.ToJson();
    EXPECT_EQ(layer.size(), 6u);
    EXPECT_EQ(layer["thickness"], 6.5);
    auto loaded = FreehandAnnotation::FromJson(json::parse(layer.dump()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));

    EXPECT_EQ(FreehandAnnotation::FromJson(json::object()), nullptr);
    EXPECT_EQ(FreehandAnnotation::FromJson(json{{"points", json::array()}}), nullptr);
    EXPECT_EQ(FreehandAnnotation::FromJson(json{{"points", "none"}}), nullptr);

    auto thinned = FreehandAnnotation::FromJson(json{{"points", {{0, 0}, {1, 1}, {10, 10}}}});
    ASSERT_TRUE(thinned);
    EXPECT_EQ(thinned->GetPoints().size(), 2u);
    EXPECT_EQ(thinned->GetStrokeWidth(), 4);

    for (const json& points : {json{{0, 0}, {1}}, json{{0, 0}, "1,1"}, json{{0, 0}, {1, "1"}}}) {
        EXPECT_THROW(FreehandAnnotation::FromJson(json{{"points", points}}), json::type_error) << points.dump();
    }
}

using FreehandRender = testing::RenderFixture;

TEST_F(FreehandRender, DrawsTheStrokeAndFrameWhenSelected) {
    FreehandAnnotation stroke(Point2F(10, 20), 4);
    stroke.AddPoint(Point2F(60, 20));
    stroke.AddPoint(Point2F(60, 50));
    DrawAnnotation(80, 70, stroke);
    EXPECT_EQ(Alpha(30, 20), 255);
    EXPECT_EQ(Alpha(60, 40), 255);
    EXPECT_EQ(Alpha(30, 40), 0);
    EXPECT_TRUE(InkInside(stroke.GetBounds()));
    EXPECT_EQ(CountAccentPixels(), 0);

    stroke.SetSelected(true);
    DrawAnnotation(80, 70, stroke);
    EXPECT_GT(CountAccentPixels(), 50);

    // A click leaves a dot of the stroke's width.
    FreehandAnnotation click(Point2F(40, 30), 6);
    DrawAnnotation(80, 70, click);
    EXPECT_EQ(Alpha(40, 30), 255);
    EXPECT_EQ(Alpha(41, 31), 255);
    EXPECT_EQ(Alpha(46, 30), 0);
    EXPECT_TRUE(InkInside(click.GetBounds()));
}

// A long stroke is kept in stretches of segments: it stays whole where they meet, and the kept
// shape follows every change of the points.
TEST_F(FreehandRender, ALongStrokeIsWholeAcrossItsStretchesAndFollowsItsPoints) {
    FreehandAnnotation stroke(Point2F(6, 15), 4);
    for (int k = 1; k < 75; ++k) {
        stroke.AddPoint(Point2F(6.0f + 3.0f * static_cast<float>(k), 15));
    }
    ASSERT_EQ(stroke.GetPoints().size(), 75u);
    const auto inkedAlong = [&](int y, int fromX, int toX) {
        for (int x = fromX; x <= toX; ++x) {
            if (Alpha(x, y) != 255) {
                return ::testing::AssertionFailure() << "no ink at " << x << "," << y;
            }
        }
        return ::testing::AssertionSuccess();
    };
    DrawAnnotation(240, 60, stroke);
    EXPECT_TRUE(inkedAlong(15, 6, 228));
    stroke.MoveBy(0, 25);
    DrawAnnotation(240, 60, stroke);
    EXPECT_EQ(Alpha(100, 15), 0) << "drawn where the stroke was";
    EXPECT_TRUE(inkedAlong(40, 6, 228));
    stroke.AddPoint(Point2F(228, 52));
    DrawAnnotation(240, 60, stroke);
    EXPECT_EQ(Alpha(228, 50), 255) << "the point added last is not drawn";
    EXPECT_TRUE(InkInside(stroke.GetBounds()));
}

// A scribble that goes back and forth over the same places, as a hand does at full size where
// the pointer moves by whole pixels: each place is inked, and drawing it ends (Wine's Direct2D
// took minutes over a stroke that came back to its points a few times).
TEST_F(FreehandRender, AStrokeThatGoesBackOverItsOwnPointsIsDrawn) {
    FreehandAnnotation stroke(Point2F(10, 20), 4);
    for (int pass = 0; pass < 8; ++pass) {
        for (int k = 1; k <= 20; ++k) {
            const int step = pass % 2 == 0 ? k : 20 - k;
            stroke.AddPoint(Point2F(10.0f + 10.0f * static_cast<float>(step), step % 2 == 0 ? 20.0f : 40.0f));
        }
    }
    ASSERT_EQ(stroke.GetPoints().size(), 161u);
    DrawAnnotation(240, 60, stroke);
    for (int k = 0; k <= 20; ++k) {
        EXPECT_EQ(Alpha(10 + 10 * k, k % 2 == 0 ? 20 : 40), 255) << "no ink at corner " << k;
    }
    EXPECT_TRUE(InkInside(stroke.GetBounds()));
}

}  // namespace
}  // namespace tesselora::editor
