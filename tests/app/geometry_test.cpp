/*
 * Checks the plain geometry and colour value types: Rect2F containment counts all four edges as
 * inside, size stays signed and the corners are never swapped, and Rect2F, Color4F and Point2F
 * hand their values unchanged to the matching Direct2D structs.
 */
#include <gtest/gtest.h>

#include "app/geometry.h"

namespace tesselora {
namespace {

struct ContainsCase {
    Rect2F rect;
    Point2F point;
    bool inside;
};

TEST(Rect2FTest, ContainsCountsEveryEdgeAsInside) {
    // The arguments are left, top, right, bottom, in the order the failure message prints them, so
    // this rectangle is 100 wide and 50 high.
    const Rect2F r(10, 20, 110, 70);
    const ContainsCase cases[] = {
        {r, {10, 20}, true},       {r, {110, 70}, true},     {r, {10, 70}, true},
        {r, {110, 20}, true},      {r, {60, 20}, true},      {r, {60, 45}, true},
        {r, {9.99f, 45}, false},   {r, {110.01f, 45}, false}, {r, {60, 19.99f}, false},
        {r, {60, 70.01f}, false},
        // An inverted rectangle is stored as given and contains nothing.
        {Rect2F(110, 70, 10, 20), {60, 45}, false},
        {Rect2F(110, 20, 10, 70), {110, 45}, false},
        // A degenerate rectangle still contains its one point.
        {Rect2F(5, 5, 5, 5), {5, 5}, true},
    };
    // EXPECT rather than ASSERT lets every case run after a failure, and the message names the
    // rectangle and point that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.Contains(c.point), c.inside)
            << "rect (" << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom
            << ") point (" << c.point.x << "," << c.point.y << ")";
    }
}

TEST(Rect2FTest, SizeIsSignedAndNeverNormalised) {
    const Rect2F inverted(110, 70, 10, 20);
    // Width is right minus left and height is bottom minus top, so 10 - 110 gives -100 and 20 - 70
    // gives -50.
    EXPECT_FLOAT_EQ(inverted.Width(), -100.0f);
    EXPECT_FLOAT_EQ(inverted.Height(), -50.0f);
    EXPECT_FLOAT_EQ(inverted.left, 110.0f);
    const D2D1_RECT_F d2d = inverted.ToD2D1();
    EXPECT_FLOAT_EQ(d2d.left, 110.0f);
    EXPECT_FLOAT_EQ(d2d.bottom, 20.0f);
    EXPECT_FLOAT_EQ(Rect2F().Width(), 0.0f);
}

TEST(Color4FTest, ComponentsAreStoredUnclamped) {
    // Values outside 0 to 1 are passed through, so nothing downstream can rely on a clamped
    // colour.
    const Color4F c(1.5f, -0.25f, 0.5f, 2.0f);
    const D2D1_COLOR_F d2d = c.ToD2D1();
    EXPECT_FLOAT_EQ(d2d.r, 1.5f);
    EXPECT_FLOAT_EQ(d2d.g, -0.25f);
    EXPECT_FLOAT_EQ(d2d.b, 0.5f);
    EXPECT_FLOAT_EQ(d2d.a, 2.0f);
    const D2D1_POINT_2F p = Point2F(3, -4).ToD2D1();
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, -4.0f);
}

}  // namespace
}  // namespace tesselora
