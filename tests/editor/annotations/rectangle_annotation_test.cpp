/*
 * Tests RectangleAnnotation and EllipseAnnotation. Covered are hit testing of the stroke band and
 * fill, and bounds that normalise crossed corners while GetRect keeps them as stored. Also
 * covered: moving, resizing through CommandHistory with undo and redo, cloning, JSON round trips
 * with reader defaults and malformed input, and rendered alpha and selection marks through
 * RenderFixture.
 */
#include "editor/annotations/rectangle_annotation.h"

#include <gtest/gtest.h>

#include "editor/annotations/command_history.h"
#include "editor/annotations/layer_json.h"
#include "editor/annotations/render_fixture.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;

TEST(RectangleAnnotation, HitTestBandAndFill) {
    struct Case {
        const char* name;
        Rect2F box;
        float thickness;
        bool filled;
        Point2F p;
        bool hit;
    };
    const Rect2F square(0, 0, 100, 100);
    // At thickness 3 the band reaches 6 px either side of each edge; at thickness 5 it reaches 8.
    // A 10 px box has no hollow because its bands overlap. The band grows the box square, so
    // (16,16), about 8.5 px from the corner, still hits. A filled box hits on the box itself,
    // edges included, with no band outside.
    const Case cases[] = {
        {"outer edge of the band", square, 3, false, {-6, 50}, true},
        {"on the edge", square, 3, false, {0, 50}, true},
        {"inner edge of the band", square, 3, false, {6, 50}, true},
        {"just outside", square, 3, false, {-6.5f, 50}, false},
        {"just inside the hollow", square, 3, false, {6.5f, 50}, false},
        {"centre of an outline", square, 3, false, {50, 50}, false},
        {"thickness 5 widens to 8", square, 5, false, {-8, 50}, true},
        {"thickness 5 inner band", square, 5, false, {8, 50}, true},
        {"thickness 5 beyond", square, 5, false, {8.5f, 50}, false},
        {"crossed edges behave alike", Rect2F(100, 100, 0, 0), 3, false, {-6, 50}, true},
        {"small box has no inside", Rect2F(0, 0, 10, 10), 3, false, {5, 5}, true},
        {"small box, grown corner", Rect2F(0, 0, 10, 10), 3, false, {16, 16}, true},
        {"small box, beyond", Rect2F(0, 0, 10, 10), 3, false, {16.5f, 5}, false},
        {"filled centre", square, 3, true, {50, 50}, true},
        {"filled edge", square, 3, true, {100, 100}, true},
        {"filled, just outside", square, 3, true, {-1, 50}, false},
        {"degenerate outline hits its band", Rect2F(5, 5, 5, 5), 3, false, {11, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the corner radius, which the clone test reads back as
        // corner_radius. The thickness is set separately so that only the case's value drives the
        // band.
        RectangleAnnotation rect(c.box, 6, c.filled);
        rect.SetThickness(c.thickness);
        EXPECT_EQ(rect.HitTest(c.p), c.hit);
    }
}

TEST(RectangleAnnotation, BoundsRectAndResizeThroughTheHistory) {
    // The crossed corners normalise to 20..100 by 10..80. The margin is 6 at thickness 2, giving
    // 14, 4, 106, 86, and 9 at thickness 9, giving left 11. GetRect keeps left 100.
    RectangleAnnotation rect(Rect2F(100, 80, 20, 10), 6, false);
    rect.SetThickness(2);
    Rect2F b = rect.GetBounds();
    EXPECT_EQ(b.left, 14);
    EXPECT_EQ(b.top, 4);
    EXPECT_EQ(b.right, 106);
    EXPECT_EQ(b.bottom, 86);
    rect.SetThickness(9);
    EXPECT_EQ(rect.GetBounds().left, 11);
    EXPECT_EQ(rect.GetRect().left, 100);  // as stored, crossed
    EXPECT_TRUE(rect.CanResize());

    rect.MoveBy(5, -5);
    EXPECT_EQ(rect.GetRect().left, 105);
    EXPECT_EQ(rect.GetRect().top, 75);

    CommandHistory history(100);
    // before is taken after the move, so undo must restore (105, 75, 25, 5).
    const Rect2F before = rect.GetRect();
    history.PushAndExecute(std::make_unique<ResizeAnnotationCommand>(&rect, before, Rect2F(0, 0, 50, 40)));
    EXPECT_EQ(rect.GetRect().right, 50);
    history.Undo();
    EXPECT_EQ(rect.GetRect().left, before.left);
    EXPECT_EQ(rect.GetRect().bottom, before.bottom);
    history.Redo();
    EXPECT_EQ(rect.GetRect().bottom, 40);

    // Handles follow the normalised box even for crossed corners: the first at x 20, the third at
    // y 80, the fourth at (20,80).
    const auto handles = RectangleHandleCenters(Rect2F(100, 80, 20, 10));
    EXPECT_EQ(handles[0].x, 20);  // top-left, top-right, bottom-right, bottom-left
    EXPECT_EQ(handles[1].x, 100);
    EXPECT_EQ(handles[2].y, 80);
    EXPECT_EQ(handles[3].x, 20);
    EXPECT_EQ(handles[3].y, 80);
}

TEST(RectangleAnnotation, CloneAndJson) {
    RectangleAnnotation rect(Rect2F(100, 80, 20, 10.5f), 3.5f, true);
    rect.SetColor(Color4F(0.1f, 0.9f, 0.2f, 0.4f));
    rect.SetThickness(4.25f);
    rect.SetOpacity(0.75f);
    auto copy = rect.Clone();
    copy->SetRect(Rect2F(0, 0, 1, 1));
    EXPECT_EQ(rect.GetRect().left, 100);
    EXPECT_EQ(copy->ToJson()["corner_radius"], 3.5);
    EXPECT_EQ(copy->ToJson()["fill"], true);

    const json layer = rect.ToJson();
    EXPECT_EQ(layer.size(), 11u);
    // Whole coordinates are still written as floating values, so left dumps as 100.0.
    EXPECT_EQ(layer["left"].dump(), "100.0");
    auto loaded = RectangleAnnotation::FromJson(json::parse(layer.dump()));
    json again = loaded->ToJson();
    // Reloading assigns a new id; everything else reproduces the layer.
    EXPECT_NE(again["id"], layer["id"]);
    EXPECT_EQ(testing::WithoutId(again), testing::WithoutId(layer));

    // Missing keys default to corner radius 6, outline only, thickness 3 and opacity 1.
    auto defaults = RectangleAnnotation::FromJson(json{{"left", 1}, {"top", 2}, {"right", 30}, {"bottom", 40}});
    EXPECT_EQ(defaults->GetCornerRadius(), 6);
    EXPECT_FALSE(defaults->IsFilled());
    EXPECT_EQ(defaults->GetThickness(), 3);
    EXPECT_EQ(defaults->GetOpacity(), 1);
    // A string left falls back to 0 and a numeric fill to false. Only a non-object layer throws.
    auto odd = RectangleAnnotation::FromJson(json{{"left", "1"}, {"fill", 1}, {"corner_radius", 2.75}});
    EXPECT_EQ(odd->GetRect().left, 0);
    EXPECT_FALSE(odd->IsFilled());
    EXPECT_EQ(odd->GetCornerRadius(), 2.75f);
    EXPECT_THROW(RectangleAnnotation::FromJson(json::array()), json::type_error);
}

TEST(EllipseAnnotation, RingHitTest) {
    struct Case {
        const char* name;
        Rect2F box;
        float stroke;
        bool filled;
        Point2F p;
        bool hit;
    };
    const Rect2F wide(0, 0, 100, 50);
    // The ellipse is 100 by 50 with stroke 2. Points on the curve hit, (50,2) inside the band hits
    // and (50,-3) misses. The centre misses even when filled. For the 2 by 2 box, (3,1) hits and
    // (4.1,1) misses. A zero-wide or zero-high box is never hit, even on its line.
    const Case cases[] = {
        {"right end", wide, 2, false, {100, 25}, true},
        {"top", wide, 2, false, {50, 0}, true},
        {"centre", wide, 2, false, {50, 25}, false},
        {"centre when filled", wide, 2, true, {50, 25}, false},
        {"inside the ring band", wide, 2, false, {50, 2}, true},
        {"outside the ring band", wide, 2, false, {50, -3}, false},
        {"crossed box", Rect2F(100, 50, 0, 0), 2, false, {100, 25}, true},
        {"tiny box, centre", Rect2F(0, 0, 2, 2), 2, false, {1, 1}, false},
        {"tiny box, far point within the band", Rect2F(0, 0, 2, 2), 2, false, {3, 1}, true},
        {"tiny box, beyond", Rect2F(0, 0, 2, 2), 2, false, {4.1f, 1}, false},
        {"zero width", Rect2F(10, 0, 10, 50), 6, false, {10, 25}, false},
        {"zero height", Rect2F(0, 5, 50, 5), 6, false, {0, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EllipseAnnotation ellipse(c.box, c.stroke, c.filled);
        EXPECT_EQ(ellipse.HitTest(c.p), c.hit);
    }
}

TEST(EllipseAnnotation, BoundsCloneAndJsonKeepColourOpacityAndFill) {
    // The crossed box with stroke 6 normalises and extends by half the stroke, 3, giving left -3
    // and bottom 53. GetRect keeps left 100, and the type reports Rectangle.
    EllipseAnnotation ellipse(Rect2F(100, 50, 0, 0), 6, true);
    const Rect2F b = ellipse.GetBounds();
    EXPECT_EQ(b.left, -3);
    EXPECT_EQ(b.bottom, 53);
    EXPECT_EQ(ellipse.GetRect().left, 100);
    EXPECT_TRUE(ellipse.CanResize());
    EXPECT_EQ(ellipse.GetType(), AnnotationType::Rectangle);

    ellipse.SetColor(Color4F(0.2f, 0.3f, 0.4f, 0.5f));
    ellipse.SetOpacity(0.45f);
    auto copy = ellipse.Clone();
    copy->MoveBy(10, 10);
    EXPECT_EQ(ellipse.GetRect().left, 100);
    EXPECT_EQ(copy->GetRect().left, 110);

    const json layer = ellipse.ToJson();
    auto loaded = EllipseAnnotation::FromJson(json::parse(layer.dump()));
    EXPECT_TRUE(loaded->IsFilled());
    EXPECT_FLOAT_EQ(loaded->GetColor().g, 0.3f);
    EXPECT_FLOAT_EQ(loaded->GetOpacity(), 0.45f);
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));

    // The reader's defaults are stroke 6, outlined, an empty rect and red 0.86.
    auto defaults = EllipseAnnotation::FromJson(json::object());
    EXPECT_EQ(defaults->GetStrokeWidth(), 6);
    EXPECT_FALSE(defaults->IsFilled());
    EXPECT_EQ(defaults->GetRect().right, 0);
    EXPECT_FLOAT_EQ(defaults->GetColor().r, 0.86f);
    // A file written before "fill" existed loads outlined.
    json old = layer;
    old.erase("fill");
    EXPECT_FALSE(EllipseAnnotation::FromJson(old)->IsFilled());

    // A "rect" of another type takes the default; a malformed array fails the layer.
    EXPECT_EQ(EllipseAnnotation::FromJson(json{{"rect", "box"}})->GetRect().right, 0);
    // An object with other keys also yields the default rect. Only an array of the wrong length or
    // with a non-number throws.
    EXPECT_EQ(EllipseAnnotation::FromJson(json{{"rect", json{{"l", 1}}}})->GetRect().right, 0);
    EXPECT_THROW(EllipseAnnotation::FromJson(json{{"rect", {1, 2, 3}}}), json::type_error);
    EXPECT_THROW(EllipseAnnotation::FromJson(json{{"rect", {1, 2, "3", 4}}}), json::type_error);
}

using RectangleRender = testing::RenderFixture;

TEST_F(RectangleRender, FillAndOutlineAlpha) {
    // This box is filled, with colour alpha 0.4 and thickness 4. The centre holds the fill at
    // level 0.25, and just outside the edge the outline alone gives 0.4.
    RectangleAnnotation rect(Rect2F(10, 10, 70, 50), 0, true);
    rect.SetColor(Color4F(0.86f, 0.15f, 0.15f, 0.4f));
    rect.SetThickness(4);
    DrawAnnotation(80, 60, rect);
    EXPECT_NEAR(Alpha(40, 30), Level(0.25f), 3);
    // Just outside the box the outline (0.4) stands alone, not over the fill.
    EXPECT_NEAR(Alpha(40, 9), Level(0.4f), 3);
    EXPECT_TRUE(InkInside(rect.GetBounds()));

    // Opacity 0.5 halves both: the fill goes from 0.25 to 0.125 and the outline from 0.4 to 0.2.
    rect.SetOpacity(0.5f);
    DrawAnnotation(80, 60, rect);
    EXPECT_NEAR(Alpha(40, 30), Level(0.125f), 3);
    EXPECT_NEAR(Alpha(40, 9), Level(0.2f), 3);
}

TEST_F(RectangleRender, HandlesWhenSelectedAndNothingWhenTooThin) {
    RectangleAnnotation rect(Rect2F(10, 10, 70, 50), 6, false);
    rect.SetSelected(true);
    DrawAnnotation(80, 60, rect);
    // The selected outline gives over 80 accent pixels from its handles and frame, while the
    // hollow centre stays clear.
    EXPECT_GT(CountAccentPixels(), 4 * 20);
    EXPECT_EQ(Alpha(40, 30), 0);

    // A box 0.5 wide draws nothing even when selected and filled, yet hit testing still finds it.
    RectangleAnnotation thin(Rect2F(10, 10, 10.5f, 50), 6, true);
    thin.SetSelected(true);
    DrawAnnotation(80, 60, thin);
    EXPECT_TRUE(Blank());
    EXPECT_TRUE(thin.HitTest(Point2F(10.2f, 30)));
}

TEST_F(RectangleRender, EllipseOutlineFillAndSelectionRing) {
    EllipseAnnotation ellipse(Rect2F(10, 10, 70, 50), 4, false);
    DrawAnnotation(80, 60, ellipse);
    // The 4 px outline covers the ellipse's left end at (10,30) and leaves its centre clear.
    EXPECT_EQ(Alpha(10, 30), 255);
    EXPECT_EQ(Alpha(40, 30), 0);
    EXPECT_TRUE(InkInside(ellipse.GetBounds()));

    EllipseAnnotation filled(Rect2F(10, 10, 70, 50), 4, true);
    filled.SetOpacity(0.5f);
    DrawAnnotation(80, 60, filled);
    // Filled at opacity 0.5, the centre alpha comes out near level 0.5.
    EXPECT_NEAR(Alpha(40, 30), Level(0.5f), 3);

    ellipse.SetSelected(true);
    DrawAnnotation(80, 60, ellipse);
    int ringBlue = 0;  // (30, 144, 255)
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const testing::Pixel p = At(x, y);
            // Each channel gets a window around the ring colour noted above, and only pixels at
            // full alpha are counted.
            ringBlue += (p.a == 255 && p.b > 240 && p.g > 130 && p.g < 160 && p.r < 45) ? 1 : 0;
        }
    }
    EXPECT_GT(ringBlue, 40);
}

}  // namespace
}  // namespace tesselora::editor
