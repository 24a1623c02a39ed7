/*
 * Exercises RegionSelector as a state machine. A drag is started, updated and finished to give a
 * normalised selection, and calls made outside a drag do nothing. A finished selection can then be
 * moved, hit-tested and resized by handle. Selected builds a finished selection straight from a
 * rectangle, skipping the drag, and ExpectRect compares all four edges. The hit-test cases pin the
 * margins: corners reach 10 px, edges follow the tolerance but never less than 8 px, and corners
 * are tried before edges.
 */
#include <gtest/gtest.h>

#include "overlay/region_selector.h"

namespace tesselora::overlay {
namespace {

using Handle = RegionSelector::HitHandle;

// Returns a selector whose selection is already finished, so the hit-test and resize cases need no
// drag first.
RegionSelector Selected(RECT r) {
    RegionSelector selector;
    selector.SetSelectionRect(r);
    return selector;
}

// Checks each edge with its own expectation, so a failure names the edge that differs.
void ExpectRect(const RECT& actual, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(actual.left, left);
    EXPECT_EQ(actual.top, top);
    EXPECT_EQ(actual.right, right);
    EXPECT_EQ(actual.bottom, bottom);
}

TEST(RegionSelectorTest, StatesFollowTheDragAndIgnoreStrayCalls) {
    RegionSelector selector;
    selector.FinishSelection(POINT{50, 50});  // no drag under way: nothing
    EXPECT_FALSE(selector.HasSelection());
    EXPECT_FALSE(selector.IsSelecting());

    selector.StartSelection(POINT{300, 200});
    selector.UpdateSelection(POINT{100, 400});
    EXPECT_TRUE(selector.IsSelecting());
    ExpectRect(selector.GetSelectionRect(), 100, 200, 300, 400);  // normalised while dragging
    // The finish point replaces the moving corner: anchor (300, 200) with (120, 420) gives left
    // 120, top 200, right 300, bottom 420, which the stray update below must leave alone.
    selector.FinishSelection(POINT{120, 420});
    EXPECT_TRUE(selector.HasSelection());
    selector.UpdateSelection(POINT{0, 0});  // after the drag: nothing
    ExpectRect(selector.GetSelectionRect(), 120, 200, 300, 420);

    selector.CancelSelection();
    EXPECT_FALSE(selector.HasSelection());
    selector.MoveBy(5, 5);  // nothing to move
    // A new drag starts as a zero-sized rectangle at the press point, so nothing from the
    // cancelled selection or the ignored move survives.
    selector.StartSelection(POINT{1, 1});
    ExpectRect(selector.GetSelectionRect(), 1, 1, 1, 1);
}

TEST(RegionSelectorTest, OnePixelClickIsAZeroSizedSelection) {
    RegionSelector selector;
    selector.StartSelection(POINT{7, 9});
    // Pressing and releasing on the same point still counts as a selection, so HasSelection does
    // not require any area.
    selector.FinishSelection(POINT{7, 9});
    EXPECT_TRUE(selector.HasSelection());
    EXPECT_EQ(selector.GetDimensionsText(), L"0 \u00D7 0");
    // Width and height are right minus left and bottom minus top: 650 - 10 = 640 and 500 - 20 =
    // 480.
    EXPECT_EQ(Selected(RECT{10, 20, 650, 500}).GetDimensionsText(), L"640 \u00D7 480");
}

TEST(RegionSelectorTest, SetAndMoveKeepTheRectangleNormalised) {
    // The reversed rectangle is stored normalised, with left less than right and top less than
    // bottom.
    RegionSelector selector = Selected(RECT{300, 400, 100, 200});
    ExpectRect(selector.GetSelectionRect(), 100, 200, 300, 400);
    // Both edges shift together and may go negative: 100 - 150 = -50, 300 - 150 = 150, and 200 +
    // 10, 400 + 10 give 210 and 410.
    selector.MoveBy(-150, 10);
    ExpectRect(selector.GetSelectionRect(), -50, 210, 150, 410);
    EXPECT_TRUE(selector.HasSelection());
}

struct HitCase {
    const char* name;
    RECT selection;
    POINT point;
    Handle expected;
};

// With tolerance 8, (90, 90) is 10 px out of the top-left corner and still hits it, while 11 px
// out misses. The top edge reaches 8 px above it (y 92) but not 9 (y 91).
TEST(RegionSelectorTest, HitTestPrefersCornersWithTheWiderMargin) {
    const RECT r{100, 100, 300, 200};
    const HitCase cases[] = {
        {"corner 10 px out both ways", r, {90, 90}, Handle::TopLeft},
        {"corner 11 px out", r, {89, 100}, Handle::None},
        {"top-right corner", r, {310, 110}, Handle::TopRight},
        {"bottom-left corner", r, {92, 208}, Handle::BottomLeft},
        {"bottom-right corner", r, {300, 200}, Handle::BottomRight},
        {"top edge 8 px above", r, {200, 92}, Handle::Top},
        {"9 px above the top edge", r, {200, 91}, Handle::None},
        {"bottom edge inside", r, {200, 195}, Handle::Bottom},
        {"left edge", r, {108, 150}, Handle::Left},
        {"right edge 8 px out", r, {308, 150}, Handle::Right},
        {"9 px beyond the right edge", r, {309, 150}, Handle::None},
        {"inside", r, {200, 150}, Handle::Inside},
        {"far away", r, {600, 600}, Handle::None},
        // A selection no larger than 10 px is all corner: top-left is tested first.
        {"tiny selection, middle", RECT{100, 100, 110, 110}, {105, 105}, Handle::TopLeft},
        {"tiny selection, bottom right", RECT{100, 100, 110, 110}, {110, 110}, Handle::TopLeft},
    };
    for (const auto& c : cases) {
        // Each case builds its own selector, and the case name is printed on failure.
        EXPECT_EQ(Selected(c.selection).HitTest(c.point, 8), c.expected) << c.name;
    }
}

TEST(RegionSelectorTest, HitTestIsNoneWhileDraggingAndHonoursALargerTolerance) {
    RegionSelector selector;
    selector.StartSelection(POINT{100, 100});
    selector.UpdateSelection(POINT{300, 200});
    // While a drag is under way no point hits anything, not even the rectangle's inside or its
    // anchor corner.
    EXPECT_EQ(selector.HitTest(POINT{200, 150}, 8), Handle::None);
    EXPECT_EQ(selector.HitTest(POINT{100, 100}, 8), Handle::None);

    const RegionSelector done = Selected(RECT{100, 100, 300, 200});
    // A tolerance of 12 widens the edge band: y 88 is 12 px above the top at 100.
    EXPECT_EQ(done.HitTest(POINT{200, 88}, 12), Handle::Top);
    EXPECT_EQ(done.HitTest(POINT{200, 88}, 2), Handle::None);  // never below 8
}

TEST(RegionSelectorTest, ResizingAcrossTheOppositeEdgeRenormalisesEveryStep) {
    struct Step {
        LONG pointerX;
        LONG left;
        LONG right;
    };
    RegionSelector selector = Selected(RECT{100, 50, 200, 150});
    // Each step sets the left field of the rectangle as it stands, then renormalises. At 210 the
    // left passes the right edge 200, giving 200..210. At 220 the left field, now 200, becomes
    // 220, so the edges swap to 210..220.
    for (const Step& step : {Step{150, 150, 200}, Step{210, 200, 210}, Step{220, 210, 220}}) {
        // The y of 999 is ignored: the left handle changes only the horizontal edge, so top and
        // bottom stay 50 and 150.
        selector.ResizeHandle(Handle::Left, POINT{step.pointerX, 999});
        ExpectRect(selector.GetSelectionRect(), step.left, 50, step.right, 150);
    }
    EXPECT_TRUE(selector.HasSelection());
}

TEST(RegionSelectorTest, EachHandleMovesOnlyItsOwnEdges) {
    struct ResizeCase {
        Handle handle;
        RECT expected;
    };
    // The point lies inside the 100..200 square, so each handle pulls its own edges inwards to 150
    // or 120. Inside and None leave the rectangle as it was.
    const POINT p{150, 120};
    const ResizeCase cases[] = {
        {Handle::TopLeft, {150, 120, 200, 200}}, {Handle::Top, {100, 120, 200, 200}},
        {Handle::TopRight, {100, 120, 150, 200}}, {Handle::Right, {100, 100, 150, 200}},
        {Handle::BottomRight, {100, 100, 150, 120}}, {Handle::Bottom, {100, 100, 200, 120}},
        {Handle::BottomLeft, {150, 100, 200, 120}}, {Handle::Left, {150, 100, 200, 200}},
        {Handle::Inside, {100, 100, 200, 200}},      {Handle::None, {100, 100, 200, 200}},
    };
    for (const auto& c : cases) {
        RegionSelector selector = Selected(RECT{100, 100, 200, 200});
        selector.ResizeHandle(c.handle, p);
        const RECT r = selector.GetSelectionRect();
        // One expectation per case lets the failure message name the handle by its number.
        EXPECT_TRUE(r.left == c.expected.left && r.top == c.expected.top && r.right == c.expected.right &&
                    r.bottom == c.expected.bottom)
            << "handle " << static_cast<int>(c.handle);
    }
    RegionSelector none;
    none.ResizeHandle(Handle::Right, p);  // no selection: nothing
    EXPECT_FALSE(none.HasSelection());
}

}  // namespace
}  // namespace tesselora::overlay
