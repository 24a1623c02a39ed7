/*
 * Tests of the toolbar's layout arithmetic, hit testing, hover and click handling, callback
 * binding, tool variants, swatches, rainbow colours and copy feedback. Most tests call Layout (or
 * Render with a DirectWrite factory) before any mouse call, because until then every rectangle is
 * empty at the origin and nothing is hit. Seams replaces the toolbar's clock and random source so
 * that timing and the rainbow sequence can be fixed in each test. Clicks run the callbacks that
 * were bound at the last Layout, not the ones set afterwards.
 */
#include "ui/toolbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/offscreen_target.h"

namespace tesselora::ui {
namespace {

// Compares each edge with EXPECT_FLOAT_EQ, which allows a few ULPs of difference, and tags every
// failure with `what` so that a broken case names its rectangle, width and scale.
void ExpectRect(const Rect2F& actual, float left, float top, float right, float bottom, const std::string& what) {
    EXPECT_FLOAT_EQ(actual.left, left) << what;
    EXPECT_FLOAT_EQ(actual.top, top) << what;
    EXPECT_FLOAT_EQ(actual.right, right) << what;
    EXPECT_FLOAT_EQ(actual.bottom, bottom) << what;
}

// Midpoint of a rectangle; a slot from 181 to 213 gives x = 197.
Point2F Centre(const Rect2F& r) { return Point2F((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f); }

// A clock and a random source the test sets by hand.
struct Seams {
    // Make's clock lambda reads this field through `this` on every call, so a test moves time by
    // assigning to it after the toolbar has been built.
    uint64_t now = 1000;
    // Cycled in order by the random lambda; when the list is empty, every draw returns 0.
    std::vector<int> randoms;
    // Counts the draws made so far, which lets a test check that no random number was consumed
    // (next == 0).
    size_t next = 0;

    // Both lambdas capture `this`, so this Seams object has to outlive the toolbar it returns.
    Toolbar Make() {
        return Toolbar([this] { return now; },
                       [this] { return randoms.empty() ? 0 : randoms[next++ % randoms.size()]; });
    }
};

struct LayoutCase {
    float width;
    float scale;
    float left;  // the panel's expected left edge
};

// Every rectangle, from the panel's left edge, in units of the scale: captures at 12/49/86,
// separators at 125, 542 and 741, tool slots at 133 + 37k, swatch boxes at 550 + 21k,
// commands at 749/786/823/860, right edge at 904.
TEST(ToolbarLayout, EveryRectangleAtScaleOneAndTwo) {
    // The expected left edge is max(12·s, (width − 904·s) / 2). For example, 1000 at scale 1 gives
    // 48, and 927 gives 11.5, which is pinned to 12. A width of 928 gives exactly 12, so the two
    // cases sit on either side of the boundary. At 1000 and scale 2 the bar needs 1808, which is
    // wider than the window, so the left edge is 24.
    const LayoutCase cases[] = {
        {1000.0f, 1.0f, 48.0f},  // centred
        {2000.0f, 2.0f, 96.0f},  // centred, doubled
        {500.0f, 1.0f, 12.0f},   // narrower than the bar: pinned at the margin, running past the edge
        {927.0f, 1.0f, 12.0f},
        {928.0f, 1.0f, 12.0f},
        {1000.0f, 2.0f, 24.0f},
    };
    for (const LayoutCase& c : cases) {
        const float s = c.scale;
        const std::string at = "width " + std::to_string(c.width) + " scale " + std::to_string(s);
        // The four counts match the group sizes asserted below: 3 capture buttons, 11 tool slots,
        // 9 swatches and 4 commands.
        const ToolbarLayout layout = ComputeToolbarLayout(c.width, s, 3, 11, 9, 4);
        // The panel spans 44·s in height, from 16·s to 60·s, and 904·s in width.
        ExpectRect(layout.panel, c.left, 16 * s, c.left + 904 * s, 60 * s, "panel " + at);
        EXPECT_FLOAT_EQ(layout.rowTop, 22 * s) << at;
        // Every button is a 32·s square in the row from 22·s to 54·s, placed at `offset` units
        // from the panel's left edge.
        auto button = [&](const Rect2F& r, float offset, const std::string& what) {
            ExpectRect(r, c.left + offset * s, 22 * s, c.left + (offset + 32) * s, 54 * s, what + " " + at);
        };
        ASSERT_EQ(layout.captureButtons.size(), 3u);
        // The step is 37 (a 32 button plus a 5 gap). The last capture ends at 118, the first
        // separator sits 7 later at 125, and the slots start 8 after that, at 133.
        const float captures[] = {12, 49, 86};
        for (size_t k = 0; k < 3; ++k) {
            button(layout.captureButtons[k], captures[k], "capture " + std::to_string(k));
        }
        ASSERT_EQ(layout.toolSlots.size(), 11u);
        for (size_t k = 0; k < 11; ++k) {
            // Slot 10 runs from 503 to 535, and the next separator is 7 beyond it, at 542.
            button(layout.toolSlots[k], 133.0f + 37.0f * static_cast<float>(k), "slot " + std::to_string(k));
        }
        ASSERT_EQ(layout.swatchCircles.size(), 9u);
        ASSERT_EQ(layout.swatchHits.size(), 9u);
        for (size_t k = 0; k < 9; ++k) {
            // The circles are 16 wide and centred vertically in the row (30..46 around 38). Each
            // hit box adds 1 on each side and takes the full row height, so it is 18 wide. With a
            // step of 21 this leaves a 3-wide dead strip. Swatch 8's circle ends at 734, and 734 +
            // 7 gives the separator at 741.
            const float x = 550.0f + 21.0f * static_cast<float>(k);
            ExpectRect(layout.swatchCircles[k], c.left + x * s, 30 * s, c.left + (x + 16) * s, 46 * s,
                       "swatch circle " + std::to_string(k) + " " + at);
            ExpectRect(layout.swatchHits[k], c.left + (x - 1) * s, 22 * s, c.left + (x + 17) * s, 54 * s,
                       "swatch hit " + std::to_string(k) + " " + at);
        }
        ASSERT_EQ(layout.commandButtons.size(), 4u);
        // The commands start 8 past the separator at 741. The last one ends at 892, and the 12
        // margin brings the total to 904.
        const float commands[] = {749, 786, 823, 860};
        for (size_t k = 0; k < 4; ++k) {
            button(layout.commandButtons[k], commands[k], "command " + std::to_string(k));
        }
        ASSERT_EQ(layout.separators.size(), 3u);
        EXPECT_FLOAT_EQ(layout.separators[0], c.left + 125 * s) << at;
        EXPECT_FLOAT_EQ(layout.separators[1], c.left + 542 * s) << at;
        EXPECT_FLOAT_EQ(layout.separators[2], c.left + 741 * s) << at;
        // The right margin matches the left one, 12·s.
        EXPECT_FLOAT_EQ(layout.commandButtons.back().right + 12 * s, layout.panel.right) << at;
    }
}

// The 904 total breaks down as 12 + 106 (captures) + 15 + 402 (slots) + 15 + 184 (swatches) + 15 +
// 143 (commands) + 12. With every group empty, the two margins and the three 15-wide separator
// gaps are all that remain: 24 + 45 = 69. One capture and one swatch add 32 and 16 to that.
TEST(ToolbarLayout, RequiredWidthCountsEveryGroupAndEmptyGroupsAsNothing) {
    Toolbar toolbar;
    EXPECT_FLOAT_EQ(toolbar.GetRequiredWidth(1.0f), 904.0f);
    EXPECT_FLOAT_EQ(toolbar.GetRequiredWidth(2.0f), 1808.0f);
    EXPECT_FLOAT_EQ(toolbar.GetRequiredWidth(1.5f), 1356.0f);
    EXPECT_FLOAT_EQ(ToolbarRequiredWidth(1.0f, 0, 0, 0, 0), 24.0f + 45.0f);
    EXPECT_FLOAT_EQ(ToolbarRequiredWidth(1.0f, 1, 0, 1, 0), 69.0f + 32.0f + 16.0f);
}

// The toolbar stores the layout's rectangles in its own lists, the ones the mouse tests.
TEST(Toolbar, LayoutStoresTheRectanglesItHitTests) {
    Toolbar toolbar;
    // The toolbar is laid out through its own Layout and compared with a direct
    // ComputeToolbarLayout call that uses the same width, scale and counts.
    toolbar.Layout(1000.0f, 1.0f, false, false);
    const ToolbarLayout layout = ComputeToolbarLayout(1000.0f, 1.0f, 3, 11, 9, 4);
    ExpectRect(toolbar.GetBounds(), layout.panel.left, layout.panel.top, layout.panel.right, layout.panel.bottom,
               "bounds");
    for (size_t k = 0; k < 11; ++k) {
        const Rect2F& r = layout.toolSlots[k];
        ExpectRect(toolbar.GetToolSlots()[k].rect, r.left, r.top, r.right, r.bottom, "slot " + std::to_string(k));
    }
    // The swatch list stores the hit rectangles, which are wider than the painted circles.
    for (size_t k = 0; k < 9; ++k) {
        const Rect2F& r = layout.swatchHits[k];
        ExpectRect(toolbar.GetSwatches()[k].rect, r.left, r.top, r.right, r.bottom, "swatch " + std::to_string(k));
    }
    const Rect2F& newCapture = layout.captureButtons[0];
    ExpectRect(toolbar.GetNewCaptureButtonRect(), newCapture.left, newCapture.top, newCapture.right,
               newCapture.bottom, "new capture");
    const Rect2F& delayed = layout.captureButtons[1];
    ExpectRect(toolbar.GetDelayedCaptureButtonRect(), delayed.left, delayed.top, delayed.right, delayed.bottom,
               "delayed");
    const Rect2F& scrolling = layout.captureButtons[2];
    ExpectRect(toolbar.GetScrollingCaptureButtonRect(), scrolling.left, scrolling.top, scrolling.right,
               scrolling.bottom, "scrolling");
    for (size_t k = 0; k < 4; ++k) {
        const Rect2F& r = layout.commandButtons[k];
        ExpectRect(toolbar.GetCommandButtons()[k].rect, r.left, r.top, r.right, r.bottom,
                   "command " + std::to_string(k));
    }
}

TEST(Toolbar, StartsWithItsDocumentedState) {
    Toolbar toolbar;
    EXPECT_EQ(toolbar.GetActiveTool(), ToolType::Freehand);
    const Color4F color = toolbar.GetActiveColor();
    // These are the first swatch's colour values, and the selected swatch index is 0.
    EXPECT_FLOAT_EQ(color.r, 0.863f);
    EXPECT_FLOAT_EQ(color.g, 0.149f);
    EXPECT_FLOAT_EQ(color.b, 0.149f);
    EXPECT_FLOAT_EQ(color.a, 1.0f);
    EXPECT_FLOAT_EQ(toolbar.GetActiveThickness(), 3.5f);
    EXPECT_FALSE(toolbar.IsRainbowMode());
    EXPECT_EQ(toolbar.GetSelectedSwatch(), 0);
    const ToolType slots[] = {ToolType::Select,     ToolType::Arrow,      ToolType::Rectangle, ToolType::Freehand,
                              ToolType::Text,       ToolType::StepNumber, ToolType::Callout,   ToolType::BlurRegion,
                              ToolType::Highlight,  ToolType::MeasureLine, ToolType::Eraser};
    ASSERT_EQ(toolbar.GetToolSlots().size(), 11u);
    for (size_t k = 0; k < 11; ++k) {
        EXPECT_EQ(toolbar.GetToolSlots()[k].type, slots[k]) << k;
    }
    ASSERT_EQ(toolbar.GetSwatches().size(), 9u);
    EXPECT_TRUE(toolbar.GetSwatches()[8].isRainbow);
    ASSERT_EQ(toolbar.GetCommandButtons().size(), 4u);
    // Undo and Redo stay disabled until a Layout or Render passes the history flags.
    EXPECT_FALSE(toolbar.GetCommandButtons()[0].enabled);  // Undo
    EXPECT_FALSE(toolbar.GetCommandButtons()[1].enabled);  // Redo
    EXPECT_TRUE(toolbar.GetCommandButtons()[2].enabled);   // Copy
}

TEST(Toolbar, ClassifiesArrowAndShapeTools) {
    // The values −1 and 26 lie outside both bands, so they check that out-of-range values count as
    // neither an arrow nor a shape.
    for (int value = -1; value <= 26; ++value) {
        const auto tool = static_cast<ToolType>(value);
        EXPECT_EQ(IsArrowTool(tool), value >= 1 && value <= 3) << value;
        EXPECT_EQ(IsShapeTool(tool), value >= 4 && value <= 17) << value;
    }
}

// Before the first layout every rectangle is empty at the origin; the origin hits nothing.
TEST(Toolbar, NothingIsHitBeforeTheFirstLayout) {
    bool ran = false;
    Toolbar toolbar;
    toolbar.SetOnNewCaptureClicked([&] { ran = true; });
    const Point2F origin(0.0f, 0.0f);
    EXPECT_FALSE(toolbar.ContainsPoint(origin));
    // kNoTool is what GetToolAtPoint returns where no slot is hit.
    EXPECT_EQ(toolbar.GetToolAtPoint(origin), kNoTool);
    EXPECT_FALSE(toolbar.HandleMouseMove(origin));
    EXPECT_FALSE(toolbar.HandleMouseDown(origin));
    EXPECT_FALSE(ran);
    ExpectRect(toolbar.GetNewCaptureButtonRect(), 0, 0, 0, 0, "new capture");
}

// Painting without a DirectWrite factory stores nothing either.
// A real target without a DirectWrite factory: nothing is drawn and no layout is stored, so no
// press can hit a button the user never saw.
TEST(Toolbar, RenderWithoutDirectWriteStoresNothing) {
    // The canvas has no background argument here, and the test reads its untouched pixels as white
    // through CountNotWhite.
    editor::testing::OffscreenTarget canvas(1000, 100);
    ASSERT_TRUE(canvas.Ready());
    Toolbar toolbar;
    // Render is given a null DirectWrite factory. Even though canUndo and canRedo are true, Undo's
    // enabled flag below stays false, which shows that no layout was stored.
    ASSERT_TRUE(canvas.DrawWith([&](ID2D1RenderTarget* target) { toolbar.Render(target, nullptr, 1000.0f, 1.0f, true, true); }));
    EXPECT_EQ(canvas.CountNotWhite(), 0);
    EXPECT_FALSE(toolbar.ContainsPoint(Point2F(500.0f, 30.0f)));
    EXPECT_FALSE(toolbar.GetCommandButtons()[0].enabled);

    // The same target with the factory draws the bar, so the canvas above could have shown it.
    ASSERT_TRUE(canvas.DrawWith(
        [&](ID2D1RenderTarget* target) { toolbar.Render(target, canvas.DWrite(), 1000.0f, 1.0f, true, true); }));
    // The 1000-pixel threshold separates a painted bar from an empty canvas.
    EXPECT_GT(canvas.CountNotWhite(), 1000);
    EXPECT_TRUE(toolbar.ContainsPoint(Point2F(500.0f, 30.0f)));
}

TEST(Toolbar, EdgesAreInsideAndGapsAndDeadStripsAreNot) {
    // The button states are enabled here, so Undo and Redo take part in hover like any other
    // button.
    Toolbar toolbar;
    toolbar.Layout(1000.0f, 1.0f, true, true);
    // The panel's left edge at width 1000 and scale 1; y 38 is the middle of the row from 22 to
    // 54.
    const float left = 48.0f;
    const float y = 38.0f;
    struct HitCase {
        float x;
        float y;
        int capture;
        int tool;
        int swatch;
        int command;
    };
    // All four edges of every rectangle are inclusive. Capture 0 spans 12..44, so 44 hits and 44.5
    // falls in the gap. Slot 10's bottom at 54 hits, and 54.01 misses.
    const HitCase cases[] = {
        {left + 12, y, 0, -1, -1, -1},         // capture 0, left edge
        {left + 44, 22, 0, -1, -1, -1},        // capture 0, top-right corner
        {left + 44.5f, y, -1, -1, -1, -1},     // the 5 gap between captures
        {left + 49, 54, 1, -1, -1, -1},        // capture 1, bottom-left corner
        {left + 125, y, -1, -1, -1, -1},       // the first separator line
        {left + 133, y, -1, 0, -1, -1},        // slot 0, left edge
        {left + 165, y, -1, 0, -1, -1},        // slot 0, right edge
        {left + 167, y, -1, -1, -1, -1},       // between slots 0 and 1
        {left + 503, 54, -1, 10, -1, -1},      // slot 10, bottom-left corner
        {left + 503, 54.01f, -1, -1, -1, -1},  // just below it
        {left + 549, y, -1, -1, 0, -1},        // swatch 0's hit rectangle starts 1 before the circle
        {left + 567, 22, -1, -1, 0, -1},       // and ends 1 after it, the full row high
        {left + 568.5f, y, -1, -1, -1, -1},    // the 3-wide dead strip between swatches
        {left + 570, 22, -1, -1, 1, -1},       // swatch 1's left edge
        {left + 749, y, -1, -1, -1, 0},        // Undo
        {left + 892, y, -1, -1, -1, 3},        // Settings, right edge
        {left + 6, y, -1, -1, -1, -1},         // panel margin
        {left + 300, 20, -1, -1, -1, -1},      // above the row, inside the panel
    };
    for (const HitCase& c : cases) {
        const std::string at = std::to_string(c.x - left) + "," + std::to_string(c.y);
        toolbar.HandleMouseMove(Point2F(c.x, c.y));
        EXPECT_EQ(toolbar.GetHoveredCapture(), c.capture) << at;
        EXPECT_EQ(toolbar.GetHoveredTool(), c.tool) << at;
        EXPECT_EQ(toolbar.GetHoveredSwatch(), c.swatch) << at;
        EXPECT_EQ(toolbar.GetHoveredCommand(), c.command) << at;
        const ToolType expectedTool = c.tool >= 0 ? toolbar.GetToolSlots()[static_cast<size_t>(c.tool)].type : kNoTool;
        EXPECT_EQ(toolbar.GetToolAtPoint(Point2F(c.x, c.y)), expectedTool) << at;
        // ContainsPoint tests the whole panel, so gaps, separators and margins inside it all count
        // as inside.
        EXPECT_TRUE(toolbar.ContainsPoint(Point2F(c.x, c.y))) << at;
    }
    // The panel's own edges are inside; beyond them is not.
    EXPECT_TRUE(toolbar.ContainsPoint(Point2F(left, 16.0f)));
    // 48 + 904 is the panel's right edge, and 60 is its bottom; both edges are inclusive.
    EXPECT_TRUE(toolbar.ContainsPoint(Point2F(left + 904, 60.0f)));
    EXPECT_FALSE(toolbar.ContainsPoint(Point2F(left - 0.01f, 30.0f)));
    EXPECT_FALSE(toolbar.ContainsPoint(Point2F(left + 100, 60.01f)));
}

TEST(Toolbar, HoverReportsOnlyChanges) {
    Toolbar toolbar;
    toolbar.Layout(1000.0f, 1.0f, false, false);
    const Rect2F slot = toolbar.GetToolSlots()[4].rect;
    // HandleMouseMove returns true only when the hovered item changes. A second point inside the
    // same slot returns false.
    EXPECT_TRUE(toolbar.HandleMouseMove(Centre(slot)));
    EXPECT_FALSE(toolbar.HandleMouseMove(Centre(slot).Offset(3, 3)));
    // A swatch changes nothing on screen but still counts as a change.
    EXPECT_TRUE(toolbar.HandleMouseMove(Centre(toolbar.GetSwatches()[2].rect)));
    // Leaving the bar clears the hover, which counts as a change. A further move outside leaves it
    // at none.
    EXPECT_TRUE(toolbar.HandleMouseMove(Point2F(5.0f, 500.0f)));
    EXPECT_FALSE(toolbar.HandleMouseMove(Point2F(6.0f, 500.0f)));
}

TEST(Toolbar, DisabledUndoIsNotHoveredAndSwallowsItsClick) {
    int undos = 0;
    int redos = 0;
    Toolbar toolbar;
    toolbar.SetOnUndoClicked([&] { ++undos; });
    toolbar.SetOnRedoClicked([&] { ++redos; });
    // Layout is called with canUndo false and canRedo true.
    toolbar.Layout(1000.0f, 1.0f, false, true);
    const Point2F undo = Centre(toolbar.GetCommandButtons()[0].rect);
    const Point2F redo = Centre(toolbar.GetCommandButtons()[1].rect);

    // A disabled button is never hovered, so the hover stays −1 and the move reports no change.
    EXPECT_FALSE(toolbar.HandleMouseMove(undo));
    EXPECT_EQ(toolbar.GetHoveredCommand(), -1);
    // The press is still taken (true), but Undo's callback does not run.
    EXPECT_TRUE(toolbar.HandleMouseDown(undo));
    EXPECT_EQ(undos, 0);

    EXPECT_TRUE(toolbar.HandleMouseMove(redo));
    EXPECT_EQ(toolbar.GetHoveredCommand(), 1);
    EXPECT_TRUE(toolbar.HandleMouseDown(redo));
    EXPECT_EQ(redos, 1);

    // The next frame follows the history.
    toolbar.Layout(1000.0f, 1.0f, true, false);
    // After the new layout Undo is enabled and Redo disabled. Each press is still taken, but only
    // Undo's callback runs, so both counts end at 1.
    EXPECT_TRUE(toolbar.HandleMouseDown(undo));
    EXPECT_TRUE(toolbar.HandleMouseDown(redo));
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);
}

TEST(Toolbar, ButtonsRunTheCallbacksBoundAtTheLastLayout) {
    std::vector<std::string> calls;
    Toolbar toolbar;
    toolbar.SetOnNewCaptureClicked([&] { calls.push_back("new"); });
    toolbar.SetOnDelayedCaptureClicked([&](int delay) { calls.push_back("delay " + std::to_string(delay)); });
    toolbar.SetOnScrollingCaptureClicked([&] { calls.push_back("scrolling"); });
    toolbar.SetOnCopyClicked([&] { calls.push_back("copy"); });
    toolbar.SetOnSettingsClicked([&] { calls.push_back("settings"); });
    // This call binds the five callbacks set so far to the buttons.
    toolbar.Layout(1000.0f, 1.0f, false, false);
    // Bound later: not yet on the buttons.
    toolbar.SetOnRedoClicked([&] { calls.push_back("redo"); });
    toolbar.SetOnCopyClicked([&] { calls.push_back("copy 2"); });

    for (const auto& button : toolbar.GetCaptureButtons()) {
        EXPECT_TRUE(toolbar.HandleMouseDown(Centre(button.rect)));
    }
    for (const auto& button : toolbar.GetCommandButtons()) {
        EXPECT_TRUE(toolbar.HandleMouseDown(Centre(button.rect)));
    }
    // Redo is missing because it was disabled at that layout. Copy runs the first binding. The
    // delayed button passes 3000 to its callback.
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "delay 3000", "scrolling", "copy", "settings"}));

    calls.clear();
    // The new layout enables Redo and picks up both later bindings.
    toolbar.Layout(1000.0f, 1.0f, false, true);
    EXPECT_TRUE(toolbar.HandleMouseDown(Centre(toolbar.GetCommandButtons()[1].rect)));
    EXPECT_TRUE(toolbar.HandleMouseDown(Centre(toolbar.GetCommandButtons()[2].rect)));
    EXPECT_EQ(calls, (std::vector<std::string>{"redo", "copy 2"}));
}

// A capture button's callback opens a menu whose message loop paints the editor again, which
// rebinds every callback while the first one is still running.
TEST(Toolbar, ACallbackSurvivesALayoutDuringItsOwnRun) {
    Toolbar toolbar;
    std::string seen;
    const std::string label = "delay menu closed";
    // The label is captured by value, so it lives inside the callback object that the rebinding
    // replaces.
    toolbar.SetOnDelayedCaptureClicked([&toolbar, &seen, label](int) {
        // Clearing the callback and laying out again both happen while this callback is still
        // running. The check below passes only if the object being run is not destroyed by that
        // rebinding.
        toolbar.SetOnDelayedCaptureClicked(nullptr);
        toolbar.Layout(1000.0f, 1.0f, false, false);
        seen = label;  // reads the lambda's own capture after the rebinding
    });
    toolbar.Layout(1000.0f, 1.0f, false, false);
    EXPECT_TRUE(toolbar.HandleMouseDown(Centre(toolbar.GetDelayedCaptureButtonRect())));
    EXPECT_EQ(seen, label);
}

TEST(Toolbar, AButtonWithoutACallbackStillTakesTheClick) {
    Toolbar toolbar;
    toolbar.Layout(1000.0f, 1.0f, false, false);
    EXPECT_TRUE(toolbar.HandleMouseDown(Centre(toolbar.GetNewCaptureButtonRect())));
    EXPECT_TRUE(toolbar.HandleMouseDown(Centre(toolbar.GetCommandButtons()[3].rect)));
    // The press lands inside the panel's margin, where ContainsPoint is true, but no button is
    // there. So HandleMouseDown's result reflects hitting an item, not just being inside the
    // panel.
    EXPECT_FALSE(toolbar.HandleMouseDown(Point2F(toolbar.GetBounds().left + 6.0f, 38.0f)));
}

TEST(Toolbar, SlotClicksChooseTools) {
    Toolbar toolbar;
    toolbar.Layout(1000.0f, 1.0f, false, false);
    for (const auto& slot : toolbar.GetToolSlots()) {
        EXPECT_TRUE(toolbar.HandleMouseDown(Centre(slot.rect)));
        EXPECT_EQ(toolbar.GetActiveTool(), slot.type);
    }
}

TEST(Toolbar, VariantSlotsFollowTheMenus) {
    Toolbar toolbar;
    toolbar.Layout(1000.0f, 1.0f, false, false);
    const Point2F arrowSlot = Centre(toolbar.GetToolSlots()[1].rect);
    const Point2F shapeSlot = Centre(toolbar.GetToolSlots()[2].rect);

    // Select is chosen first so that the variant setters' change of the active tool can be seen.
    toolbar.HandleMouseDown(Centre(toolbar.GetToolSlots()[0].rect));
    ASSERT_EQ(toolbar.GetActiveTool(), ToolType::Select);
    // SetArrowTool puts the variant in the arrow slot and also makes it the active tool.
    toolbar.SetArrowTool(ToolType::Line);
    EXPECT_EQ(toolbar.GetActiveTool(), ToolType::Line);
    EXPECT_EQ(toolbar.GetToolAtPoint(arrowSlot), ToolType::Line);

    toolbar.SetShapeTool(ToolType::FilledStar);
    EXPECT_EQ(toolbar.GetActiveTool(), ToolType::FilledStar);
    EXPECT_EQ(toolbar.GetToolAtPoint(shapeSlot), ToolType::FilledStar);
    toolbar.SetShapeTool(ToolType::Heart);
    EXPECT_EQ(toolbar.GetToolAtPoint(shapeSlot), ToolType::Heart);

    // The general form: variants go to their slot, anything else replaces the first slot
    // holding the old tool and leaves the active tool alone.
    toolbar.SetToolVariant(ToolType::Line, ToolType::DoubleArrow);
    EXPECT_EQ(toolbar.GetToolAtPoint(arrowSlot), ToolType::DoubleArrow);
    EXPECT_EQ(toolbar.GetActiveTool(), ToolType::DoubleArrow);
    // Eraser is not an arrow or a shape, so it is replaced in its own slot, slot 10, while the
    // active tool stays the double arrow.
    toolbar.SetToolVariant(ToolType::Eraser, ToolType::Select);
    EXPECT_EQ(toolbar.GetToolSlots()[10].type, ToolType::Select);
    EXPECT_EQ(toolbar.GetActiveTool(), ToolType::DoubleArrow);
    // No slot holds Cross, so the call leaves slot 4 as Text.
    toolbar.SetToolVariant(ToolType::Cross, ToolType::Text);  // no slot holds Cross
    EXPECT_EQ(toolbar.GetToolSlots()[4].type, ToolType::Text);
}

TEST(Toolbar, SwatchClicksChooseColoursAndLeaveRainbowMode) {
    Seams seams;
    // The single random value supplies the colour picked when rainbow mode switches on.
    seams.randoms = {4};
    Toolbar toolbar = seams.Make();
    toolbar.Layout(1000.0f, 1.0f, false, false);
    const auto& swatches = toolbar.GetSwatches();

    EXPECT_TRUE(toolbar.HandleMouseDown(Centre(swatches[3].rect)));
    EXPECT_EQ(toolbar.GetSelectedSwatch(), 3);
    // Swatch 3's blue component is 0.922.
    EXPECT_FLOAT_EQ(toolbar.GetActiveColor().b, 0.922f);

    EXPECT_TRUE(toolbar.HandleMouseDown(Centre(swatches[8].rect)));
    EXPECT_TRUE(toolbar.IsRainbowMode());
    EXPECT_EQ(toolbar.GetSelectedSwatch(), 8);

    // The swatch's own hit rectangle reaches 1 beyond the circle and the whole row.
    EXPECT_TRUE(toolbar.HandleMouseDown(Point2F(swatches[6].rect.left, swatches[6].rect.bottom)));
    EXPECT_FALSE(toolbar.IsRainbowMode());
    EXPECT_EQ(toolbar.GetSelectedSwatch(), 6);
    EXPECT_FLOAT_EQ(toolbar.GetActiveColor().r, 1.0f);
}

TEST(Toolbar, RainbowStepsComeFromThePaletteAndNeverRepeat) {
    Seams seams;
    // First index 27 % 10 = 7; then (7 + 0 % 9 + 1) % 10 = 8, (8 + 8 + 1) % 10 = 7,
    // (7 + 17 % 9 + 1) % 10 = 6.
    seams.randoms = {27, 0, 8, 17};
    Toolbar toolbar = seams.Make();
    // With rainbow mode off, no random value is drawn, as the unchanged `next` shows.
    toolbar.AdvanceRainbowColor();  // off: nothing
    EXPECT_FLOAT_EQ(toolbar.GetActiveColor().r, 0.863f);
    EXPECT_EQ(seams.next, 0u);

    struct Step {
        float r, g, b;
    };
    // The expected colours are palette entries 7, 8, 7 and 6. The same colour may come back later,
    // just never twice in a row.
    const Step expected[] = {{0.95f, 0.2f, 0.65f}, {0.5f, 0.82f, 0.12f}, {0.95f, 0.2f, 0.65f}, {0.6f, 0.22f, 0.95f}};
    toolbar.SetRainbowMode(true);  // switching on picks the first colour at once
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            toolbar.AdvanceRainbowColor();
        }
        const Color4F c = toolbar.GetActiveColor();
        EXPECT_FLOAT_EQ(c.r, expected[i].r) << i;
        EXPECT_FLOAT_EQ(c.g, expected[i].g) << i;
        EXPECT_FLOAT_EQ(c.b, expected[i].b) << i;
        EXPECT_FLOAT_EQ(c.a, 1.0f) << i;
    }
    // No ordinary swatch looks selected in rainbow mode.
    EXPECT_EQ(toolbar.GetSelectedSwatch(), 8);

    // Whatever the numbers, a colour never follows itself.
    Seams many;
    for (int i = 0; i < 500; ++i) {
        // Spread-out values up to 32767 so that many different remainders modulo 9 are exercised.
        // Because each step adds 1 to 9 modulo 10, the index always changes.
        many.randoms.push_back((i * 7919 + 13) % 32768);
    }
    Toolbar busy = many.Make();
    busy.SetRainbowMode(true);
    for (int i = 0; i < 499; ++i) {
        const Color4F before = busy.GetActiveColor();
        busy.AdvanceRainbowColor();
        const Color4F after = busy.GetActiveColor();
        EXPECT_FALSE(before.r == after.r && before.g == after.g && before.b == after.b) << i;
    }
}

TEST(Toolbar, CopyFeedbackLastsTwelveHundredMilliseconds) {
    Seams seams;
    Toolbar toolbar = seams.Make();
    EXPECT_FALSE(toolbar.IsCopyFeedbackShown());
    // The clock is moved after construction because the toolbar reads it through the Seams lambda.
    seams.now = 50000;
    toolbar.TriggerCopyFeedback();
    EXPECT_TRUE(toolbar.IsCopyFeedbackShown());
    // The check stays visible while less than 1200 ms have passed since the trigger, and hides
    // once 1200 is reached: 1199 is still shown, 1200 is not.
    seams.now = 50000 + 1199;
    EXPECT_TRUE(toolbar.IsCopyFeedbackShown());
    seams.now = 50000 + 1200;
    EXPECT_FALSE(toolbar.IsCopyFeedbackShown());
}

}  // namespace
}  // namespace tesselora::ui
