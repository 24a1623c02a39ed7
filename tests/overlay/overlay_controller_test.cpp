/*
 * Drives OverlayController through the calls its window would make — show, mouse press, moves,
 * release, double-click, keys, right button — and checks the OverlayAction each returns, along
 * with the free functions that place the selection and window labels and build their texts. The
 * fixture installs a window finder that hit-tests a list of fake windows, first match winning, so
 * the controller never asks the real desktop. Show restarts a showing in one mode with the pointer
 * hovering a given point; Drag and RememberSelection chain the usual call orders. The selector's
 * rectangle outlives each showing, which both the remembered-selection cases and the
 * CancelSelection calls at the top of loops depend on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "overlay/overlay_controller.h"

namespace tesselora::overlay {
namespace {

using Kind = OverlayAction::Kind;

// Passed to every BeginShowing, so a whole-screen capture returns exactly this rectangle.
const RECT kScreen{0, 0, 1920, 1080};
// These handles are only ever compared within these tests, never used as real windows.
const HWND kEditorWindow = reinterpret_cast<HWND>(0x1001);
const HWND kBrowserWindow = reinterpret_cast<HWND>(0x1002);

// RECT has no operator==, so rectangles are compared field by field.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A desktop of fake windows, topmost first, and a controller that looks windows up in it.
class OverlayControllerTest : public ::testing::Test {
protected:
    OverlayControllerTest() {
        // Bounds are half-open, so a point on a window's right or bottom edge misses it; a point
        // over no window yields an empty WindowInfo whose handle is null. The lambda reads
        // m_windows when called, so filling the list after installing it is fine.
        m_controller.SetWindowFinder([this](POINT p) {
            ++m_lookups;
            for (const auto& w : m_windows) {
                if (p.x >= w.rect.left && p.x < w.rect.right && p.y >= w.rect.top && p.y < w.rect.bottom) {
                    return w;
                }
            }
            return WindowInfo{};
        });
        // The editor window is titled "Notes"; the browser's empty title is what exercises the
        // untitled label and capture paths.
        m_windows = {{kEditorWindow, RECT{100, 100, 700, 500}, L"Notes"},
                     {kBrowserWindow, RECT{800, 100, 1600, 900}, L""}};
    }

    void Show(OverlayMode mode, POINT cursor = {1800, 1000}) {
        // Ending first lets every Show start clean even in the middle of a drag; the default
        // pointer (1800, 1000) lies over neither window, so nothing is hovered.
        m_controller.EndShowing();
        m_controller.SetMode(mode);
        m_controller.BeginShowing(kScreen);
        m_controller.DetectHoveredWindow(cursor);
    }

    // Press, moves in 1-px steps along the diagonal, release.
    OverlayAction Drag(POINT from, POINT to) {
        m_controller.OnLeftButtonDown(from);
        // Only a single move, at the midpoint, comes before the end point: a drag from (200, 300)
        // to (206, 306) moves through (203, 303).
        m_controller.OnMouseMove(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        m_controller.OnMouseMove(to);
        return m_controller.OnLeftButtonUp(to);
    }

    // Leaves a finished, remembered selection from an earlier showing.
    void RememberSelection(const RECT& r) {
        // The rectangle is set before Show, and the new Region showing is what marks it
        // remembered. The ASSERT only returns from this helper, so the calling test carries on
        // after a failure here.
        m_controller.Selector().SetSelectionRect(r);
        Show(OverlayMode::Region);
        ASSERT_TRUE(m_controller.IsRememberedSelection());
    }

    OverlayController m_controller;
    std::vector<WindowInfo> m_windows;
    int m_lookups = 0;
};

TEST_F(OverlayControllerTest, RegionDragCapturesAtSixPixelsAndDropsSmallerOnes) {
    struct DragCase {
        const char* name;
        POINT to;
        bool captures;
    };
    const DragCase cases[] = {
        {"5 x 5", {205, 305}, false},    {"5 wide", {205, 400}, false},   {"5 high", {400, 305}, false},
        {"6 x 6", {206, 306}, true},     {"dragged up-left", {194, 294}, true},
    };
    for (const auto& c : cases) {
        Show(OverlayMode::Region);
        // The rectangle left by the previous case would otherwise still be there when the next
        // drag starts.
        m_controller.Selector().CancelSelection();
        const OverlayAction action = Drag(POINT{200, 300}, c.to);
        if (c.captures) {
            EXPECT_EQ(action.kind, Kind::Capture) << c.name;
            // min and max normalise the expected rectangle: the up-left drag to (194, 294) gives
            // {194, 294, 200, 300}, six pixels each way.
            const RECT expected{std::min(200L, c.to.x), std::min(300L, c.to.y), std::max(200L, c.to.x),
                                std::max(300L, c.to.y)};
            EXPECT_TRUE(SameRect(action.rect, expected)) << c.name;
            EXPECT_TRUE(action.title.empty());
        } else {
            EXPECT_EQ(action.kind, Kind::None) << c.name;
            EXPECT_FALSE(m_controller.Selector().HasSelection()) << c.name;
            // The dropped drag still asks for a repaint, so the rectangle drawn while dragging
            // disappears.
            EXPECT_TRUE(action.invalidate) << c.name;
        }
    }
}

TEST_F(OverlayControllerTest, RememberedSelectionPaths) {
    const RECT remembered{400, 300, 800, 600};

    // A click inside (moves of at most 4 px) captures the remembered selection at once.
    RememberSelection(remembered);
    m_controller.OnLeftButtonDown(POINT{600, 450});
    EXPECT_EQ(m_controller.GetDragMode(), DragMode::ClickPending);
    // The move of (4, -4) stays within the 4-px click slack, so nothing repaints and the press is
    // still a click.
    EXPECT_FALSE(m_controller.OnMouseMove(POINT{604, 446}).invalidate);
    OverlayAction action = m_controller.OnLeftButtonUp(POINT{604, 446});
    EXPECT_EQ(action.kind, Kind::Capture);
    EXPECT_TRUE(SameRect(action.rect, remembered));

    // A press inside and a move past 4 px starts a new selection from the press point.
    RememberSelection(remembered);
    m_controller.OnLeftButtonDown(POINT{600, 450});
    // Five pixels to the right passes the slack: the press point becomes the new selection's
    // anchor and the remembered one is dropped.
    m_controller.OnMouseMove(POINT{605, 450});
    EXPECT_EQ(m_controller.GetDragMode(), DragMode::Selecting);
    EXPECT_FALSE(m_controller.IsRememberedSelection());
    m_controller.OnMouseMove(POINT{700, 520});
    action = m_controller.OnLeftButtonUp(POINT{700, 520});
    EXPECT_EQ(action.kind, Kind::Capture);
    EXPECT_TRUE(SameRect(action.rect, RECT{600, 450, 700, 520}));

    // A handle drag makes it an ordinary selection: it stays, moves, and needs confirming.
    RememberSelection(remembered);
    // A press exactly on the corner starts resizing it, which also makes the selection ordinary,
    // so the release that follows does not capture.
    m_controller.OnLeftButtonDown(POINT{800, 600});  // bottom-right corner
    EXPECT_EQ(m_controller.GetDragMode(), DragMode::Resizing);
    EXPECT_FALSE(m_controller.IsRememberedSelection());
    m_controller.OnMouseMove(POINT{900, 650});
    EXPECT_EQ(m_controller.OnLeftButtonUp(POINT{900, 650}).kind, Kind::None);
    EXPECT_TRUE(SameRect(m_controller.Selector().GetSelectionRect(), RECT{400, 300, 900, 650}));

    m_controller.OnLeftButtonDown(POINT{600, 450});  // inside, not remembered: a move
    EXPECT_EQ(m_controller.GetDragMode(), DragMode::Moving);
    m_controller.OnMouseMove(POINT{610, 440});
    EXPECT_EQ(m_controller.OnLeftButtonUp(POINT{610, 440}).kind, Kind::None);
    // The move by (+10, -10) shifts every edge: {400, 300, 900, 650} becomes {410, 290, 910, 640}.
    EXPECT_TRUE(SameRect(m_controller.Selector().GetSelectionRect(), RECT{410, 290, 910, 640}));

    // A double-click outside the selection leaves it in place for the Enter that follows.
    EXPECT_EQ(m_controller.OnLeftButtonDoubleClick(POINT{1000, 1000}).kind, Kind::None);  // outside
    action = m_controller.OnKeyDown(VK_RETURN);
    EXPECT_EQ(action.kind, Kind::Capture);
    EXPECT_TRUE(SameRect(action.rect, RECT{410, 290, 910, 640}));
}

// A handle dragged onto the opposite corner or edge empties the selection: it goes (the overlay
// shows the whole screen dimmed with no "0 x 0" label), and Enter takes the whole screen again.
TEST_F(OverlayControllerTest, AHandleDraggedOntoTheOppositeSideLeavesNoSelection) {
    // Onto the top-left corner both width and height reach 0; at (400, 450) only the width does,
    // and at (600, 300) only the height.
    for (const POINT to : {POINT{400, 300}, POINT{400, 450}, POINT{600, 300}}) {
        RememberSelection(RECT{400, 300, 800, 600});
        m_controller.OnLeftButtonDown(POINT{800, 600});  // bottom-right corner
        ASSERT_EQ(m_controller.GetDragMode(), DragMode::Resizing);
        m_controller.OnMouseMove(POINT{(800 + to.x) / 2, (600 + to.y) / 2});
        m_controller.OnMouseMove(to);
        EXPECT_TRUE(m_controller.OnLeftButtonUp(to).invalidate);
        EXPECT_FALSE(m_controller.Selector().HasSelection()) << to.x << "," << to.y;
        EXPECT_FALSE(m_controller.Selector().IsSelecting());
        const OverlayAction enter = m_controller.OnKeyDown(VK_RETURN);
        EXPECT_EQ(enter.kind, Kind::Capture);
        EXPECT_TRUE(SameRect(enter.rect, kScreen));
    }
}

TEST_F(OverlayControllerTest, ConfirmingWithoutAFinishedSelectionTakesTheWholeScreen) {
    // Enter and Space behave alike here: with no finished selection, both capture the whole
    // screen.
    for (UINT key : {VK_RETURN, VK_SPACE}) {
        Show(OverlayMode::Region);
        m_controller.Selector().CancelSelection();
        OverlayAction action = m_controller.OnKeyDown(key);
        EXPECT_EQ(action.kind, Kind::Capture);
        EXPECT_TRUE(SameRect(action.rect, kScreen));

        // Still dragging: not a selection yet.
        Show(OverlayMode::Region);
        m_controller.OnLeftButtonDown(POINT{10, 10});
        // The pointer is still down, so the half-drawn rectangle is ignored and the whole screen
        // is taken.
        m_controller.OnMouseMove(POINT{300, 300});
        action = m_controller.OnKeyDown(key);
        EXPECT_EQ(action.kind, Kind::Capture);
        EXPECT_TRUE(SameRect(action.rect, kScreen));
    }
    // Any other key leaves the overlay as it is.
    EXPECT_EQ(m_controller.OnKeyDown('A').kind, Kind::None);
}

TEST_F(OverlayControllerTest, SelectionMovedPartlyOffTheScreenCapturesOnlyTheScreenPart) {
    RememberSelection(RECT{100, 100, 300, 300});
    // Pressing and releasing on an edge, with no move between, turns the remembered selection into
    // an ordinary one, so the next press inside moves it instead of capturing.
    m_controller.OnLeftButtonDown(POINT{300, 200});  // right edge
    m_controller.OnLeftButtonUp(POINT{300, 200});
    m_controller.OnLeftButtonDown(POINT{200, 200});
    // The move of (-150, -50) shifts {100, 100, 300, 300} to {-50, 50, 150, 250}.
    m_controller.OnMouseMove(POINT{50, 150});  // 150 px to the left: 50 px off the screen
    m_controller.OnLeftButtonUp(POINT{50, 150});
    EXPECT_TRUE(SameRect(m_controller.Selector().GetSelectionRect(), RECT{-50, 50, 150, 250}));
    OverlayAction action = m_controller.OnKeyDown(VK_RETURN);
    EXPECT_EQ(action.kind, Kind::Capture);
    // Only the on-screen part is captured: the left edge is clipped from -50 to 0.
    EXPECT_TRUE(SameRect(action.rect, RECT{0, 50, 150, 250}));

    // Wholly off the screen there is nothing to capture, and the overlay stays.
    m_controller.Selector().SetSelectionRect(RECT{-400, 50, -100, 250});
    EXPECT_EQ(m_controller.OnKeyDown(VK_RETURN).kind, Kind::None);
}

TEST_F(OverlayControllerTest, WindowModePicksTheHoveredWindowAndDragsARegionOverNothing) {
    Show(OverlayMode::Window, POINT{200, 200});
    EXPECT_EQ(m_controller.GetHovered().handle, kEditorWindow);
    EXPECT_EQ(m_controller.CursorAt(POINT{200, 200}), CursorKind::Hand);

    // Moving over the other window hovers it; over the same one, nothing repaints.
    EXPECT_TRUE(m_controller.OnMouseMove(POINT{900, 200}).invalidate);
    // The second move stays over the browser, so the hover does not change and there is nothing to
    // repaint.
    EXPECT_FALSE(m_controller.OnMouseMove(POINT{901, 201}).invalidate);
    // In Window mode the press alone captures the hovered window; no release is needed.
    OverlayAction action = m_controller.OnLeftButtonDown(POINT{901, 201});
    EXPECT_EQ(action.kind, Kind::WindowCapture);
    EXPECT_EQ(action.window, kBrowserWindow);
    EXPECT_TRUE(SameRect(action.rect, RECT{800, 100, 1600, 900}));

    // Over nothing the hover clears and a press starts a region drag, captured with no title.
    Show(OverlayMode::Window, POINT{900, 200});
    EXPECT_TRUE(m_controller.OnMouseMove(POINT{50, 1000}).invalidate);
    EXPECT_EQ(m_controller.GetHovered().handle, nullptr);
    action = m_controller.OnLeftButtonDown(POINT{20, 950});
    EXPECT_EQ(action.kind, Kind::None);
    // The press asks for the mouse to be captured, so the region drag keeps receiving moves and
    // the release.
    EXPECT_TRUE(action.captureMouse);
    m_controller.OnMouseMove(POINT{60, 1000});
    EXPECT_EQ(m_controller.CursorAt(POINT{60, 1000}), CursorKind::Crosshair);
    action = m_controller.OnLeftButtonUp(POINT{60, 1000});
    EXPECT_EQ(action.kind, Kind::Capture);
    EXPECT_TRUE(SameRect(action.rect, RECT{20, 950, 60, 1000}));
    EXPECT_TRUE(action.title.empty());

    // Enter and double-click pick the hovered window too.
    Show(OverlayMode::Window, POINT{200, 200});
    EXPECT_EQ(m_controller.OnKeyDown(VK_SPACE).window, kEditorWindow);
    EXPECT_EQ(m_controller.OnLeftButtonDoubleClick(POINT{200, 200}).kind, Kind::WindowCapture);
    EXPECT_EQ(m_controller.OnKeyDown(VK_RETURN).title, L"Notes");
}

// A drag counts only when both width and height exceed 20; anything smaller is a click, which
// takes the frame of the window under the press.
TEST_F(OverlayControllerTest, ScrollingTargetNeedsMoreThanTwentyPixelsOrAWindowClick) {
    struct ScrollCase {
        const char* name;
        POINT from;
        POINT to;
        Kind kind;
        RECT rect;
        HWND window;
    };
    // 21 x 20 is a click because its height is only 20; a click over no window returns None with
    // an empty rectangle, while a drag over no window still scrolls, with a null window.
    const ScrollCase cases[] = {
        {"21 x 21 drag", {150, 150}, {171, 171}, Kind::Scrolling, {150, 150, 171, 171}, kEditorWindow},
        {"20 x 20 is a click on the window", {150, 150}, {170, 170}, Kind::Scrolling, {100, 100, 700, 500},
         kEditorWindow},
        {"21 x 20 is a click too", {850, 150}, {871, 170}, Kind::Scrolling, {800, 100, 1600, 900}, kBrowserWindow},
        {"click on no window", {20, 1000}, {25, 1005}, Kind::None, {}, nullptr},
        {"drag over no window", {10, 950}, {60, 1000}, Kind::Scrolling, {10, 950, 60, 1000}, nullptr},
    };
    for (const auto& c : cases) {
        Show(OverlayMode::ScrollingTarget, POINT{1800, 1000});
        m_controller.Selector().CancelSelection();
        const OverlayAction action = Drag(c.from, c.to);
        EXPECT_EQ(action.kind, c.kind) << c.name;
        EXPECT_TRUE(SameRect(action.rect, c.rect)) << c.name;
        EXPECT_EQ(action.window, c.window) << c.name;
    }
}

TEST_F(OverlayControllerTest, ScrollingClickLeavesNoSelectionForTheNextRegionCapture) {
    Show(OverlayMode::ScrollingTarget, POINT{200, 200});
    // The 10-px drag counts as a click, and the next Region showing must find no rectangle left
    // behind by it.
    ASSERT_EQ(Drag(POINT{200, 200}, POINT{210, 210}).kind, Kind::Scrolling);
    Show(OverlayMode::Region);
    EXPECT_FALSE(m_controller.Selector().HasSelection());
    EXPECT_FALSE(m_controller.IsRememberedSelection());

    // A release with no press on the overlay is no click.
    Show(OverlayMode::ScrollingTarget, POINT{200, 200});
    // The press in the last lines came before Show ended that showing, so this release has no
    // press of its own.
    EXPECT_EQ(m_controller.OnLeftButtonUp(POINT{200, 200}).kind, Kind::None);
}

TEST_F(OverlayControllerTest, ScrollingEnterPrefersALargeEnoughEarlierSelection) {
    // The 30 x 30 selection passes the more-than-20 rule, so Enter takes it as the area while the
    // window comes from the hover.
    m_controller.Selector().SetSelectionRect(RECT{300, 300, 330, 330});
    Show(OverlayMode::ScrollingTarget, POINT{900, 200});
    OverlayAction action = m_controller.OnKeyDown(VK_RETURN);
    EXPECT_EQ(action.kind, Kind::Scrolling);
    EXPECT_TRUE(SameRect(action.rect, RECT{300, 300, 330, 330}));
    EXPECT_EQ(action.window, kBrowserWindow);  // the hovered one

    // Too small: the hovered window's frame goes instead.
    m_controller.Selector().SetSelectionRect(RECT{300, 300, 320, 330});
    action = m_controller.OnKeyDown(VK_RETURN);
    EXPECT_TRUE(SameRect(action.rect, RECT{800, 100, 1600, 900}));

    // Nothing hovered: the small selection, with the window found at its centre.
    Show(OverlayMode::ScrollingTarget, POINT{1800, 1000});
    // Nothing is hovered, so the 20 x 30 selection is used after all, and the window is looked up
    // at its centre (310, 315), inside the editor.
    action = m_controller.OnKeyDown(VK_RETURN);
    EXPECT_EQ(action.kind, Kind::Scrolling);
    EXPECT_TRUE(SameRect(action.rect, RECT{300, 300, 320, 330}));
    EXPECT_EQ(action.window, kEditorWindow);
}

TEST_F(OverlayControllerTest, EscapeClearsTheSelectionFirstAndClosesSecond) {
    for (OverlayMode mode : {OverlayMode::Region, OverlayMode::Window}) {
        m_controller.Selector().SetSelectionRect(RECT{10, 10, 100, 100});
        Show(mode);
        // The selection is set before Show, so it is present when the first Escape arrives.
        OverlayAction first = m_controller.OnKeyDown(VK_ESCAPE);
        EXPECT_EQ(first.kind, Kind::None);
        EXPECT_TRUE(first.invalidate);
        EXPECT_FALSE(m_controller.Selector().HasSelection());
        EXPECT_EQ(m_controller.OnKeyDown(VK_ESCAPE).kind, Kind::Close);
    }
    // The right button: the press does nothing (the window ignores it), the release is Escape.
    m_controller.Selector().SetSelectionRect(RECT{10, 10, 100, 100});
    Show(OverlayMode::Region);
    // The first release clears the selection and the second closes the overlay, as the two Escapes
    // do.
    EXPECT_EQ(m_controller.OnRightButtonUp().kind, Kind::None);
    EXPECT_EQ(m_controller.OnRightButtonUp().kind, Kind::Close);
}

TEST_F(OverlayControllerTest, CursorFollowsModeDragAndHandle) {
    struct CursorCase {
        POINT point;
        CursorKind expected;
    };
    // A finished, ordinary (not remembered) selection.
    Show(OverlayMode::Region);
    m_controller.Selector().SetSelectionRect(RECT{100, 100, 300, 200});
    // Corners give the diagonal cursors, edge midpoints the straight ones, the inside SizeAll and
    // a point outside the crosshair.
    const CursorCase cases[] = {
        {{200, 150}, CursorKind::SizeAll},  {{100, 100}, CursorKind::SizeNWSE}, {{300, 200}, CursorKind::SizeNWSE},
        {{300, 100}, CursorKind::SizeNESW}, {{100, 200}, CursorKind::SizeNESW}, {{200, 100}, CursorKind::SizeNS},
        {{200, 200}, CursorKind::SizeNS},   {{100, 150}, CursorKind::SizeWE},   {{300, 150}, CursorKind::SizeWE},
        {{600, 600}, CursorKind::Crosshair},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_controller.CursorAt(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
    // While resizing, the handle decides wherever the pointer is.
    m_controller.OnLeftButtonDown(POINT{200, 100});
    EXPECT_EQ(m_controller.CursorAt(POINT{600, 600}), CursorKind::SizeNS);
    m_controller.OnLeftButtonUp(POINT{200, 100});

    // Remembered: inside shows the crosshair (a click captures it).
    RememberSelection(RECT{100, 100, 300, 200});
    EXPECT_EQ(m_controller.CursorAt(POINT{200, 150}), CursorKind::Crosshair);

    // No selection at all.
    m_controller.Selector().CancelSelection();
    EXPECT_EQ(m_controller.CursorAt(POINT{200, 150}), CursorKind::Crosshair);

    Show(OverlayMode::ScrollingTarget);
    // In ScrollingTarget mode the point over the editor window shows the hand; once pressed, the
    // drag shows the crosshair.
    EXPECT_EQ(m_controller.CursorAt(POINT{200, 150}), CursorKind::Hand);
    m_controller.OnLeftButtonDown(POINT{200, 150});
    EXPECT_EQ(m_controller.CursorAt(POINT{200, 150}), CursorKind::Crosshair);
}

TEST_F(OverlayControllerTest, HandlesTakeAPressAsFarOffAsTheirMonitorsScaleGives) {
    struct ScaleCase {
        int dpi;
        int edge;    // the farthest an edge still takes a press, in pixels
        int corner;  // and a corner
    };
    // Both reaches scale in proportion to the DPI: 8 and 10 pixels at 96, so 144 gives 12 and 15.
    const ScaleCase cases[] = {{96, 8, 10}, {144, 12, 15}, {192, 16, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(HandleTolerance(c.dpi), c.edge);
        // The lambda holds c by reference into cases, so each new installed finder reports the
        // current case's DPI for every point.
        m_controller.SetDpiFinder([&c](POINT) { return c.dpi; });
        Show(OverlayMode::Region);
        m_controller.Selector().SetSelectionRect(RECT{400, 300, 800, 600});
        EXPECT_EQ(m_controller.CursorAt(POINT{600, 300 - c.edge}), CursorKind::SizeNS);
        EXPECT_EQ(m_controller.CursorAt(POINT{600, 300 - c.edge - 1}), CursorKind::Crosshair);
        EXPECT_EQ(m_controller.CursorAt(POINT{800 + c.edge, 450}), CursorKind::SizeWE);
        EXPECT_EQ(m_controller.CursorAt(POINT{800 + c.edge + 1, 450}), CursorKind::Crosshair);
        // The bottom-left corner reached diagonally: at 96 DPI, (390, 610) still shows the corner
        // cursor and (389, 610) does not.
        EXPECT_EQ(m_controller.CursorAt(POINT{400 - c.corner, 600 + c.corner}), CursorKind::SizeNESW);
        EXPECT_EQ(m_controller.CursorAt(POINT{400 - c.corner - 1, 600 + c.corner}), CursorKind::Crosshair);
        // A press that far off the bottom edge resizes, and the edge follows the pointer.
        m_controller.OnLeftButtonDown(POINT{600, 600 + c.edge});
        EXPECT_EQ(m_controller.GetDragMode(), DragMode::Resizing);
        m_controller.OnMouseMove(POINT{600, 700});
        m_controller.OnLeftButtonUp(POINT{600, 700});
        // The press 8 px (at 96 DPI) below the bottom edge grabbed that edge, so after the move it
        // lies at 700.
        EXPECT_EQ(m_controller.Selector().GetSelectionRect().bottom, 700);
    }
}

TEST(OverlayLabelTest, SelectionLabelStaysOnTheScreen) {
    struct LabelCase {
        const char* name;
        Rect2F selection;
        Point2F expected;
    };
    const float w = 120.0f;
    const float h = 20.0f;
    const LabelCase cases[] = {
        {"below the bottom-right corner", {400, 300, 800, 600}, {672, 608}},
        {"near the bottom: inside, above the bottom edge", {400, 300, 800, 1070}, {672, 1038}},
        {"exactly fits below", {400, 300, 800, 1048}, {672, 1056}},
        {"near the left edge: 8 px right of the selection's left", {2, 300, 100, 600}, {10, 608}},
        {"never past the right edge", {1900, 300, 2100, 600}, {1784, 608}},
    };
    for (const auto& c : cases) {
        const Point2F at = PlaceSelectionLabel(c.selection, w, h, 1920.0f, 1080.0f);
        EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.name;
        EXPECT_LE(at.x + w + 8.0f, 1920.0f) << c.name;
    }
}

TEST(OverlayLabelTest, WindowLabelIsCentredAndKeptInsideHorizontally) {
    struct LabelCase {
        const char* name;
        Rect2F window;
        Point2F expected;
    };
    const LabelCase cases[] = {
        {"centred", {100, 100, 700, 500}, {300, 116}},
        {"left clamp", {-500, 50, 300, 500}, {10, 66}},
        {"right clamp", {1700, 900, 2400, 1200}, {1710, 916}},
    };
    for (const auto& c : cases) {
        const Point2F at = PlaceWindowLabel(c.window, 200.0f, 1920.0f);
        EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.name;
    }
}

TEST(OverlayLabelTest, TheLabelsGapsGrowWithTheMonitorsScale) {
    struct ScaleCase {
        float scale;
        Point2F selectionLabel;  // for a 120 x 20 text under (400, 300)-(800, 600), scaled text
        Point2F windowLabel;     // for a box of 200 over (100, 100)-(700, 500)
        Point2F leftClamp;       // for a box of 200 over (-500, 50)-(300, 500)
    };
    const ScaleCase cases[] = {
        {1.0f, {672, 608}, {300, 116}, {10, 66}},
        {1.5f, {800 - 180 - 12, 612}, {300, 124}, {15, 74}},
        {2.0f, {800 - 240 - 16, 616}, {300, 132}, {20, 82}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const Point2F at = PlaceSelectionLabel({400, 300, 800, 600}, 120.0f * c.scale, 20.0f * c.scale, 1920.0f,
                                               1080.0f, c.scale);
        EXPECT_FLOAT_EQ(at.x, c.selectionLabel.x);
        EXPECT_FLOAT_EQ(at.y, c.selectionLabel.y);
        const Point2F window = PlaceWindowLabel({100, 100, 700, 500}, 200.0f, 1920.0f, c.scale);
        EXPECT_FLOAT_EQ(window.x, c.windowLabel.x);
        EXPECT_FLOAT_EQ(window.y, c.windowLabel.y);
        const Point2F clamped = PlaceWindowLabel({-500, 50, 300, 500}, 200.0f, 1920.0f, c.scale);
        EXPECT_FLOAT_EQ(clamped.x, c.leftClamp.x);
        EXPECT_FLOAT_EQ(clamped.y, c.leftClamp.y);
    }
}

TEST(OverlayLabelTest, LabelTextsNameSizeModeAndDefaults) {
    RegionSelector selector;
    selector.StartSelection(POINT{0, 0});
    selector.UpdateSelection(POINT{640, 480});
    // While dragging in the region modes the label is the size alone.
    EXPECT_EQ(SelectionLabelText(OverlayMode::Region, selector, false), L"640 \u00D7 480");
    const std::wstring scrolling = SelectionLabelText(OverlayMode::ScrollingTarget, selector, false);
    // In ScrollingTarget mode the size is followed by a separator and further text.
    EXPECT_EQ(scrolling.rfind(L"640 \u00D7 480  \u2022  ", 0), 0u);
    EXPECT_GT(scrolling.size(), 17u);

    selector.FinishSelection(POINT{640, 480});
    const std::wstring remembered = SelectionLabelText(OverlayMode::Region, selector, true);
    const std::wstring ordinary = SelectionLabelText(OverlayMode::Region, selector, false);
    // A remembered selection is labelled differently from an ordinary one of the same size.
    EXPECT_NE(remembered, ordinary);
    EXPECT_EQ(ordinary.rfind(L"640 \u00D7 480  \u2022  ", 0), 0u);

    const std::wstring titled = WindowLabelText(OverlayMode::Window, L"Notes");
    // A titled window label begins with an icon, the title, then a separator before more text.
    EXPECT_EQ(titled.rfind(L"\U0001F5D4 Notes  \u2022  ", 0), 0u);
    const std::wstring untitled = WindowLabelText(OverlayMode::ScrollingTarget, L"");
    EXPECT_EQ(untitled.rfind(L"\U0001F4DC ", 0), 0u);
    // The untitled label is longer than its icon, blanks and separator alone, so some text stands
    // in for the missing title.
    EXPECT_GT(untitled.size(), std::wstring(L"\U0001F4DC   \u2022  ").size());
}

}  // namespace
}  // namespace tesselora::overlay
