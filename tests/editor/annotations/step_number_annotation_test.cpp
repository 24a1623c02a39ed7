/*
 * Tests the step-number annotation: the contrast colours chosen for a disc colour, hit testing and
 * bounds around the centre, moving and cloning, and picking the next step number from a mixed
 * annotation list. It also covers JSON round trip and tolerant reading, and the rendered disc,
 * ring, number, opacity and selection. The render test draws on a 64 by 64 canvas through
 * RenderFixture helpers and probes single pixels and small boxes.
 */
#include "editor/annotations/step_number_annotation.h"

#include <gtest/gtest.h>

#include <climits>

#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/layer_json.h"
#include "editor/annotations/render_fixture.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;

TEST(StepNumberAnnotation, ContrastFollowsTheLuminance) {
    struct Case {
        const char* name;
        Color4F disc;
        bool darkMarks;
    };
    // The two greys, at 0.59 and 0.61, expect opposite marks, so the luminance cut lies between
    // them. "Dark" marks means red below 0.5 for both ring and number.
    const Case cases[] = {
        {"yellow", Color4F(1, 0.8f, 0.1f, 1), true},
        {"red", Color4F(0.86f, 0.15f, 0.15f, 1), false},
        {"white", Color4F(1, 1, 1, 1), true},
        {"black", Color4F(0, 0, 0, 1), false},
        {"grey just below the threshold", Color4F(0.59f, 0.59f, 0.59f, 1), false},
        {"grey just above the threshold", Color4F(0.61f, 0.61f, 0.61f, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StepContrastColors colors = StepContrast(c.disc);
        EXPECT_EQ(colors.ring.r < 0.5f, c.darkMarks);
        EXPECT_EQ(colors.number.r < 0.5f, c.darkMarks);
    }
    // The ring's alpha also depends on the disc: 0.95 for the light ring on black, 0.85 for the
    // dark ring on white.
    EXPECT_FLOAT_EQ(StepContrast(Color4F(0, 0, 0, 1)).ring.a, 0.95f);
    EXPECT_FLOAT_EQ(StepContrast(Color4F(1, 1, 1, 1)).ring.a, 0.85f);
}

TEST(StepNumberAnnotation, HitBoundsMoveClone) {
    // With radius 14 at (100,100), hits are expected up to 17 px right of the centre but not at
    // 17.5. Bounds reach 18 px out on each side, so they are 36 wide and tall.
    StepNumberAnnotation step(Point2F(100, 100), 3, 14);
    EXPECT_TRUE(step.HitTest(Point2F(117, 100)));
    EXPECT_FALSE(step.HitTest(Point2F(117.5f, 100)));
    EXPECT_TRUE(step.HitTest(Point2F(100, 100)));
    const Rect2F b = step.GetBounds();
    EXPECT_EQ(b.left, 82);
    EXPECT_EQ(b.right, 118);
    EXPECT_EQ(b.bottom - b.top, 36);

    // The centre moves from 100 to 90.
    step.MoveBy(-10, 5);
    EXPECT_EQ(step.GetCenter().x, 90);
    step.SetThickness(5);
    // The clone keeps step, radius and thickness. Moving it leaves the original at 90, so it has
    // its own centre.
    auto copy = step.Clone();
    auto& clone = static_cast<StepNumberAnnotation&>(*copy);
    EXPECT_EQ(clone.GetStep(), 3);
    EXPECT_EQ(clone.GetRadius(), 14);
    EXPECT_EQ(clone.GetThickness(), 5);
    clone.MoveBy(1, 1);
    EXPECT_EQ(step.GetCenter().x, 90);
}

TEST(StepNumberAnnotation, NextStepFollowsTheLargestPresent) {
    AnnotationList list;
    EXPECT_EQ(StepNumberAnnotation::GetNextStep(list), 1);
    list.push_back(std::make_unique<StepNumberAnnotation>(Point2F(), 1, 14));
    list.push_back(std::make_unique<ArrowAnnotation>(Point2F(), Point2F(9, 9)));
    // The null entry and the arrow must be skipped; the largest step, 5, gives 6.
    list.push_back(nullptr);
    list.push_back(std::make_unique<StepNumberAnnotation>(Point2F(), 5, 14));
    list.push_back(std::make_unique<StepNumberAnnotation>(Point2F(), 2, 14));
    EXPECT_EQ(StepNumberAnnotation::GetNextStep(list), 6);
    // Index 3 holds step 5. Without it the largest is 2, so the next is 3: the result follows the
    // maximum, not the count.
    list.erase(list.begin() + 3);
    EXPECT_EQ(StepNumberAnnotation::GetNextStep(list), 3);

    AnnotationList odd;
    // A list holding only a negative step still starts at 1.
    odd.push_back(std::make_unique<StepNumberAnnotation>(Point2F(), -4, 14));
    EXPECT_EQ(StepNumberAnnotation::GetNextStep(odd), 1);
    odd.push_back(std::make_unique<StepNumberAnnotation>(Point2F(), INT_MAX, 14));
    // INT_MAX stays INT_MAX rather than overflowing.
    EXPECT_EQ(StepNumberAnnotation::GetNextStep(odd), INT_MAX);
}

TEST(StepNumberAnnotation, JsonRoundTripAndReader) {
    StepNumberAnnotation step(Point2F(12.5f, -3.25f), 42, 20.5f);
    step.SetColor(Color4F(0.3f, 0.6f, 0.9f, 0.7f));
    step.SetOpacity(0.8f);
    step.SetThickness(2.5f);
    const json layer = step.ToJson();
    EXPECT_TRUE(layer["step"].is_number_integer());
    // Nine keys, with step stored as an integer. Comparison is without the id, since a load
    // assigns a new one.
    EXPECT_EQ(layer.size(), 9u);
    auto loaded = StepNumberAnnotation::FromJson(json::parse(layer.dump()));
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));

    // An empty object gives the defaults: step 1, radius 14, thickness 2.
    auto empty = StepNumberAnnotation::FromJson(json::object());
    EXPECT_EQ(empty->GetStep(), 1);
    EXPECT_EQ(empty->GetRadius(), 14);
    EXPECT_EQ(empty->GetThickness(), 2);

    // 3.9 truncates to 3 and the string radius falls back to 14. The origin not being hit shows
    // that x 1e40 did not fall back to 0.
    auto odd = StepNumberAnnotation::FromJson(json{{"step", 3.9}, {"radius", "big"}, {"x", 1e40}});
    EXPECT_EQ(odd->GetStep(), 3);
    EXPECT_EQ(odd->GetRadius(), 14);
    EXPECT_FALSE(odd->HitTest(Point2F(0, 0)));
    // 1e12 clamps to INT_MAX.
    auto huge = StepNumberAnnotation::FromJson(json{{"step", 1e12}});
    EXPECT_EQ(huge->GetStep(), INT_MAX);
}

using StepNumberRender = testing::RenderFixture;

TEST_F(StepNumberRender, DiscRingNumberAndOpacity) {
    StepNumberAnnotation step(Point2F(30, 30), 7, 14);
    step.SetColor(Color4F(0.86f, 0.15f, 0.15f, 1));
    DrawAnnotation(64, 64, step);
    // Inside the disc, clear of the digit and the ring.
    EXPECT_EQ(Alpha(21, 30), 255);
    // 219 is 0.86 * 255 = 219.3, rounded.
    EXPECT_EQ(At(21, 30).r, 219);
    // The ring is white on a red disc.
    EXPECT_GT(At(30, 16).g, 200);
    EXPECT_TRUE(InkInside(step.GetBounds()));
    // The white number shows in the centre.
    int whiteInCentre = 0;
    // An 11 by 13 box around the centre where the digit is drawn.
    for (int y = 24; y < 37; ++y) {
        for (int x = 25; x < 36; ++x) {
            whiteInCentre += At(x, y).g > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(whiteInCentre, 5);

    // Without DirectWrite no number is drawn, so the centre keeps the red disc's green near 38.
    DrawAnnotation(64, 64, step, false);
    for (int y = 24; y < 37; ++y) {
        for (int x = 25; x < 36; ++x) {
            EXPECT_LT(At(x, y).g, 100) << x << "," << y;
        }
    }

    step.SetOpacity(0.5f);
    DrawAnnotation(64, 64, step, false);
    // Disc 0.5 over its shadow 0.175: 1 - 0.5 * 0.825.
    EXPECT_NEAR(Alpha(21, 30), Level(1 - 0.5f * (1 - 0.175f)), 3);
    step.SetSelected(true);
    DrawAnnotation(64, 64, step, false);
    // Selection draws accent pixels, expected to be more than 40.
    EXPECT_GT(CountAccentPixels(), 40);
}

}  // namespace
}  // namespace tesselora::editor
