/*
 * Tests the editor's view geometry, first window placement, title text and keyboard shortcut
 * classification against hand-worked numbers. View tests build a ViewTransform with the View
 * helper, call the mapping, zoom and pan functions, and compare results with the arithmetic given
 * beside them. Placement tests run rows of PlacementInput through ComputeEditorPlacement and check
 * position, size, minimum track size and first zoom. Shortcut tests run a table of EditorKeyInput
 * through ClassifyEditorKey. Every test builds its own values, so no test depends on another, and
 * table loops use SCOPED_TRACE so a failure names its row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/editor_view.h"
#include "editor/editor_shortcuts.h"

namespace tesselora::editor {
namespace {

// Sets only the fields the view tests need: pan defaults to zero, and every other field,
// deviceScale included, keeps ViewTransform's default.
ViewTransform View(float w, float h, float iw, float ih, float zoom, Point2F pan = {}) {
    ViewTransform view;
    view.viewWidth = w;
    view.viewHeight = h;
    view.imageWidth = iw;
    view.imageHeight = ih;
    view.zoom = zoom;
    view.pan = pan;
    return view;
}

TEST(EditorViewTest, MapsBetweenViewAndImageAroundTheCentredOrigin) {
    const ViewTransform view = View(1000, 800, 400, 200, 2.0f, {10, -20});
    EXPECT_FLOAT_EQ(view.Origin().x, 110.0f);  // (1000 - 800) / 2 + 10
    EXPECT_FLOAT_EQ(view.Origin().y, 180.0f);  // (800 - 400) / 2 - 20
    // With the origin at (110, 180) and zoom 2: ((310 - 110) / 2, (380 - 180) / 2) = (100, 100).
    const Point2F image = view.ToImage({310, 380});
    EXPECT_FLOAT_EQ(image.x, 100.0f);
    EXPECT_FLOAT_EQ(image.y, 100.0f);
    const Point2F back = view.ToView(image);
    EXPECT_FLOAT_EQ(back.x, 310.0f);
    EXPECT_FLOAT_EQ(back.y, 380.0f);
    // Every edge of the capture's area counts as inside; one DIP beyond does not.
    EXPECT_TRUE(view.IsInsideImage({110, 180}));
    // The far corner is the origin plus the scaled image: 110 + 400 * 2 = 910 and 180 + 200 * 2 =
    // 580.
    EXPECT_TRUE(view.IsInsideImage({910, 580}));
    EXPECT_FALSE(view.IsInsideImage({109.5f, 300}));
    EXPECT_FALSE(view.IsInsideImage({500, 580.5f}));
}

TEST(EditorViewTest, BadgeSitsTenDipsFromTheBottomRightWithInclusiveEdges) {
    const ViewTransform view = View(1000, 800, 10, 10, 1.0f);
    // The expected rectangle ends 10 DIPs inside the 1000 x 800 view (990, 790) and is 62 wide and
    // 28 high.
    const Rect2F badge = view.BadgeRect();
    EXPECT_FLOAT_EQ(badge.left, 928.0f);
    EXPECT_FLOAT_EQ(badge.top, 762.0f);
    EXPECT_FLOAT_EQ(badge.right, 990.0f);
    EXPECT_FLOAT_EQ(badge.bottom, 790.0f);
    EXPECT_TRUE(view.IsOverBadge({928, 762}));
    EXPECT_TRUE(view.IsOverBadge({990, 790}));
    EXPECT_FALSE(view.IsOverBadge({927.9f, 770}));
    EXPECT_FALSE(view.IsOverBadge({950, 790.1f}));
}

TEST(EditorViewTest, WheelZoomKeepsThePointUnderTheCursorAndStopsAtTheLimits) {
    ViewTransform view = View(1200, 900, 800, 600, 1.0f);
    const Point2F cursor{333, 222};
    const Point2F before = view.ToImage(cursor);
    // One notch of +1 takes zoom from 1.0 to 1.12, and the image point under the cursor must not
    // move, so the pan has to shift with the zoom.
    ZoomAboutPoint(view, 1.0f, cursor);
    EXPECT_FLOAT_EQ(view.zoom, 1.12f);
    const Point2F after = view.ToImage(cursor);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);

    // A hundred notches overshoot, so zoom must stop exactly at kMaxZoom. The cursor's image point
    // still holds, within a looser tolerance after so many steps.
    for (int i = 0; i < 100; ++i) {
        ZoomAboutPoint(view, 1.0f, cursor);
    }
    EXPECT_FLOAT_EQ(view.zoom, kMaxZoom);
    EXPECT_NEAR(view.ToImage(cursor).x, before.x, 1e-2);
    for (int i = 0; i < 100; ++i) {
        // A negative delta zooms out. Here too the clamp at kMinZoom must be exact.
        ZoomAboutPoint(view, -2.0f, cursor);
    }
    EXPECT_FLOAT_EQ(view.zoom, kMinZoom);
    EXPECT_NEAR(view.ToImage(cursor).y, before.y, 1e-1);
}

TEST(EditorViewTest, KeyZoomKeepsThePanAndClamps) {
    ViewTransform view = View(1200, 900, 800, 600, 1.0f, {30, 40});
    for (int i = 0; i < 8; ++i) {
        // Eight steps up from 1.0 land exactly on 3.0. Unlike wheel zoom, key zoom leaves the pan
        // at (30, 40).
        ZoomByKeyStep(view, +1);
    }
    EXPECT_FLOAT_EQ(view.zoom, 3.0f);
    EXPECT_FLOAT_EQ(view.pan.x, 30.0f);
    EXPECT_FLOAT_EQ(view.pan.y, 40.0f);
    for (int i = 0; i < 40; ++i) {
        ZoomByKeyStep(view, +1);
    }
    EXPECT_FLOAT_EQ(view.zoom, kMaxZoom);
    for (int i = 0; i < 40; ++i) {
        ZoomByKeyStep(view, -1);
    }
    EXPECT_FLOAT_EQ(view.zoom, kMinZoom);
}

TEST(EditorViewTest, PlainWheelPansVerticallyByFortyDipsANotch) {
    ViewTransform view = View(1200, 900, 800, 600, 1.0f);
    // The notches add up to 1 + 1 - 0.5 = 1.5, and 1.5 * 40 = 60 DIPs on pan.y. A positive delta
    // raises pan.y and pan.x is untouched.
    PanByWheel(view, 1.0f);
    PanByWheel(view, 1.0f);
    PanByWheel(view, -0.5f);
    EXPECT_FLOAT_EQ(view.pan.x, 0.0f);
    EXPECT_FLOAT_EQ(view.pan.y, 60.0f);
}

TEST(EditorViewTest, BadgeTextIsTheRoundedPercentage) {
    // The text is zoom * 100 rounded. 0.125 gives 12.5, which becomes 13, so this half rounds up.
    EXPECT_EQ(FormatZoomPercent(1.0f), L"100%");
    EXPECT_EQ(FormatZoomPercent(0.28f), L"28%");
    EXPECT_EQ(FormatZoomPercent(1.12f), L"112%");
    EXPECT_EQ(FormatZoomPercent(0.1f), L"10%");
    EXPECT_EQ(FormatZoomPercent(0.125f), L"13%");
}

// Frame extras of WS_OVERLAPPEDWINDOW at 96 DPI with the usual metrics (any values will do: they
// only grow the minimum).
constexpr int kFrameW = 16;
constexpr int kFrameH = 39;

// Frame extras are always the constants above. The high-DPI test instead builds its input by hand
// and leaves them at their defaults.
PlacementInput PlacementFor(int imageWidth, int imageHeight, RECT work, int dpi, float toolbarWidth) {
    PlacementInput input;
    input.imageWidth = imageWidth;
    input.imageHeight = imageHeight;
    input.workArea = work;
    input.dpi = dpi;
    input.frameExtraWidth = kFrameW;
    input.frameExtraHeight = kFrameH;
    input.toolbarWidthAtScale = toolbarWidth;
    return input;
}

// The expected window position and size are in work-area pixels, next to the expected first zoom.
struct PlacementCase {
    const char* name;
    int imageWidth, imageHeight;
    RECT work;
    int dpi;
    int x, y, width, height;
    float zoom;
};

TEST(EditorPlacementTest, SizesCentresAndFitsOverATableOfWorkAreas) {
    // At 96 DPI the minimum window is ceil(36 + 904) = 940 wide plus the 16 frame, which is 956,
    // and 520 + 39 = 559 high.
    const float toolbar = 904.0f;
    // The rows show the window kept 20 px from each side and 30 px from the top, capped at (work
    // width - 40) x (work height - 60), with 80 x 140 left around the capture. In "large", 1920 x
    // 1040 gives a 1880 x 980 window and 1800 x 840 of room. In "odd", 1000 x 700 needs 1080 x
    // 840, and x = -1281 + 201 / 2 = -1181 after integer truncation. In "tall", the width stays
    // 1000 + 80 while zoom is 840 / 2000.
    const PlacementCase cases[] = {
        // A capture larger than the monitor: the window takes the work area less its margins
        // and the fit leaves 80 x 140 around the capture: min(1800/4000, 840/3000).
        {"large", 4000, 3000, {0, 0, 1920, 1040}, 96, 20, 30, 1880, 980, 0.28f},
        // A small capture opens at the minimum size (ceil(36 + 904) + frame), unzoomed.
        {"small", 100, 50, {0, 0, 1920, 1040}, 96, (1920 - 956) / 2, (1040 - 559) / 2, 940 + kFrameW, 520 + kFrameH, 1.0f},
        // A work area narrower than the minimum: exactly its width less 40.
        {"narrow", 100, 50, {0, 0, 800, 1040}, 96, 20, (1040 - 559) / 2, 760, 520 + kFrameH, 1.0f},
        // A second monitor with an odd work area, left of the primary: centred in it, truncated.
        {"odd", 1000, 700, {-1281, 7, 0, 1000}, 96, -1281 + (1281 - 1080) / 2, 7 + (993 - 840) / 2, 1080, 840, 1.0f},
        // DPI 0 counts as 96.
        {"dpi0", 4000, 3000, {0, 0, 1920, 1040}, 0, 20, 30, 1880, 980, 0.28f},
        // A capture exactly as large as the room: no zoom.
        {"exact", 1800, 840, {0, 0, 1920, 1040}, 96, 20, 30, 1880, 980, 1.0f},
        // Only the height too large.
        {"tall", 1000, 2000, {0, 0, 1920, 1040}, 96, (1920 - 1080) / 2, 30, 1080, 980, 0.42f},
    };
    // SCOPED_TRACE prefixes each failure with the row's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacementInput input = PlacementFor(c.imageWidth, c.imageHeight, c.work, c.dpi, toolbar);
        const Placement p = ComputeEditorPlacement(input);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_NEAR(p.zoom, c.zoom, 1e-5);
        // These two hold on every row: the window never exceeds the work width less 40. The
        // minimum track width never exceeds the width either, so in "narrow" the minimum shrinks
        // to 760.
        EXPECT_LE(p.width, c.work.right - c.work.left - 40);
        EXPECT_LE(p.minTrackWidth, p.width);
    }
}

// At 144 DPI the scale is 1.5. The toolbar is passed pre-scaled, and the frame extras keep their
// defaults.
TEST(EditorPlacementTest, HighDpiGrowsTheMinimumAndFitsInDips) {
    PlacementInput input;
    input.imageWidth = 3000;
    input.imageHeight = 2000;
    input.workArea = {0, 0, 3840, 2100};
    input.dpi = 144;
    input.toolbarWidthAtScale = 904.0f * 1.5f;
    const Placement p = ComputeEditorPlacement(input);
    // The 36 of padding scales to 54 and is added to 1356. Likewise 520 * 1.5 = 780 is the minimum
    // height.
    EXPECT_EQ(p.minTrackWidth, 1410);  // ceil(54 + 1356)
    EXPECT_EQ(p.minTrackHeight, 780);
    // The width is the capture plus 80 (3080). The height is capped at 2100 - 60 = 2040.
    EXPECT_EQ(p.width, 3080);
    EXPECT_EQ(p.height, 2040);
    // 1900 pixels of room are 1266.7 DIPs: the capture shows no larger than its window.
    EXPECT_NEAR(p.zoom, (1900.0f / 1.5f) / 2000.0f, 1e-5);
    // This check is in screen pixels: capture height times DIP zoom times scale must fit the 2040
    // - 140 = 1900 pixels of room.
    EXPECT_LE(2000.0f * p.zoom * 1.5f, 2040.0f - 140.0f + 0.01f);
}

// The first zoom at the capture monitor's scale: the capture's pixels are that monitor's, so
// the fit counts screen pixels and never passes one screen pixel per capture pixel; the view
// gets it in DIPs (screen zoom / s).
struct ScaledPlacementCase {
    // screenZoom is the expected number of screen pixels per capture pixel, before dividing by the
    // scale.
    const char* name;
    int dpi;
    int imageWidth, imageHeight;
    RECT work;
    float screenZoom;
};

TEST(EditorPlacementTest, TheFirstZoomFitsScreenPixelsAt96And144And192Dpi) {
    const ScaledPlacementCase cases[] = {
        // A small capture: one screen pixel per capture pixel, at every scale.
        {"small 96", 96, 400, 300, {0, 0, 1920, 1040}, 1.0f},
        {"small 144", 144, 400, 300, {0, 0, 2880, 1560}, 1.0f},
        {"small 192", 192, 400, 300, {0, 0, 3840, 2080}, 1.0f},
        // A capture of most of a 200 % monitor opens filling its window, not at a quarter.
        {"large 192", 192, 3000, 1800, {0, 0, 3840, 2100}, 1.0f},
        // Larger than the room: the room in screen pixels over the capture's.
        {"larger 144", 144, 4000, 3000, {0, 0, 2880, 1560}, std::min(2760.0f / 4000.0f, 1360.0f / 3000.0f)},
        {"larger 192", 192, 5000, 3000, {0, 0, 3840, 2080}, std::min(3720.0f / 5000.0f, 1880.0f / 3000.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each DPI gives a scale (192 gives 2.0), and the toolbar width is scaled to match, as the
        // placement code receives it.
        const float scale = static_cast<float>(c.dpi) / 96.0f;
        const PlacementInput input = PlacementFor(c.imageWidth, c.imageHeight, c.work, c.dpi, 904.0f * scale);
        const Placement p = ComputeEditorPlacement(input);
        // p.zoom is in DIPs, so a 1:1 capture at 192 DPI must come back as 0.5, and ScreenZoom
        // multiplies it back to 1.0.
        EXPECT_NEAR(ScreenZoom(p.zoom, scale), c.screenZoom, 1e-5);
        EXPECT_NEAR(p.zoom, c.screenZoom / scale, 1e-5);
        // The capture on the screen fits the room the window leaves it.
        EXPECT_LE(static_cast<float>(c.imageWidth) * ScreenZoom(p.zoom, scale), p.width - 80 + 0.01f);
        EXPECT_LE(static_cast<float>(c.imageHeight) * ScreenZoom(p.zoom, scale), p.height - 140 + 0.01f);
        // The badge shows the screen zoom, so 1:1 reads 100% at every scale.
        EXPECT_EQ(FormatZoomPercent(ScreenZoom(p.zoom, scale)), FormatZoomPercent(c.screenZoom));
    }
}

TEST(EditorViewTest, AMoveToAnotherScaleKeepsTheCapturesScreenSizeAndPlace) {
    for (const float newScale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(newScale);
        // At old scale 1.25 this view's screen zoom is 0.75 * 1.25 = 0.9375. For a new scale of
        // 2.0 the DIP zoom must become 0.46875.
        ViewTransform view = View(1000.0f, 600.0f, 800.0f, 500.0f, 0.75f, Point2F(30.0f, -12.0f));
        const float oldScale = 1.25f;
        const Point2F before = view.ToView(Point2F(100.0f, 50.0f));
        const float screenZoom = ScreenZoom(view.zoom, oldScale);
        // The window keeps its size on the screen: its DIPs scale by old / new.
        view.viewWidth *= oldScale / newScale;
        view.viewHeight *= oldScale / newScale;
        // The view size is rescaled before this call, as when the window moves to a monitor with
        // another scale.
        KeepScreenSizeAcrossScales(view, oldScale, newScale);
        EXPECT_NEAR(ScreenZoom(view.zoom, newScale), screenZoom, 1e-5);
        const Point2F after = view.ToView(Point2F(100.0f, 50.0f));
        // A capture point's screen position, its DIP position times the scale, must not move, so
        // the pan is rescaled along with the zoom.
        EXPECT_NEAR(after.x * newScale, before.x * oldScale, 1e-3);
        EXPECT_NEAR(after.y * newScale, before.y * oldScale, 1e-3);
    }
}

TEST(EditorViewTest, WithADeviceScaleTheCapturesCornerLiesOnAWholeScreenPixel) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        // At every scale the view is 1001 x 601 screen pixels and the capture 320 x 200 at one
        // screen pixel each. Plain centring would put the corner at (1001 - 320) / 2 = 340.5, half
        // a pixel off.
        ViewTransform view = View(1001.0f / scale, 601.0f / scale, 320.0f, 200.0f, 1.0f / scale);
        // deviceScale gives Origin the screen pixel grid. The corner must land on a whole pixel
        // within half a pixel of the centred value.
        view.deviceScale = scale;
        const Point2F origin = view.Origin();
        EXPECT_NEAR(origin.x * scale, std::round(origin.x * scale), 1e-3);
        EXPECT_NEAR(origin.y * scale, std::round(origin.y * scale), 1e-3);
        EXPECT_NEAR(origin.x * scale, (1001.0f - 320.0f) / 2.0f, 0.5001f);
    }
}

TEST(EditorViewTest, TitleNamesTheSourceOnlyWhenThereIsOne) {
    // The source name is joined with an em dash and the size with a multiplication sign. An empty
    // source drops the dash and the name.
    EXPECT_EQ(FormatEditorTitle(L"Tesselora", L"Report", 1280, 720), L"Tesselora \u2014 Report [1280\u00D7720]");
    EXPECT_EQ(FormatEditorTitle(L"Tesselora", L"", 100, 50), L"Tesselora [100\u00D750]");
}

// ---- shortcuts ---------------------------------------------------------------------------------

using A = EditorKeyAction;

// delay is the expected captureDelayMs; every row but one expects 0.
struct KeyCase {
    const char* name;
    EditorKeyInput input;
    EditorKeyAction action;
    int delay;
};

TEST(EditorShortcutTest, ClassifiesEveryShortcutInItsOrder) {
    // The rows fix the precedence. A profile digit saves even with Ctrl, and a held (repeated) one
    // is ignored. '0' is never a profile digit, but Ctrl+0 resets zoom. Escape ends an active
    // marquee first, then deselects, then closes. Delete, or Ctrl+Backspace, acts only with a
    // selection. Only Ctrl+Shift+N carries a 3000 ms delay.
    const KeyCase cases[] = {
        {"digit with profile", {.virtualKey = '1', .digitHasProfile = true}, A::SaveProfile, 0},
        {"digit with ctrl still saves", {.virtualKey = '9', .ctrl = true, .digitHasProfile = true}, A::SaveProfile, 0},
        {"held digit saves once", {.virtualKey = '3', .repeat = true, .digitHasProfile = true}, A::Ignored, 0},
        {"digit without profile", {.virtualKey = '3'}, A::None, 0},
        {"zero is no profile digit", {.virtualKey = '0', .digitHasProfile = true}, A::None, 0},
        {"ctrl+0 even with a profile flag", {.virtualKey = '0', .ctrl = true, .digitHasProfile = true}, A::ZoomReset, 0},
        {"F1", {.virtualKey = VK_F1}, A::OpenSettings, 0},
        {"ctrl+comma", {.virtualKey = VK_OEM_COMMA, .ctrl = true}, A::OpenSettings, 0},
        {"comma alone", {.virtualKey = VK_OEM_COMMA}, A::None, 0},
        {"ctrl+z", {.virtualKey = 'Z', .ctrl = true}, A::Undo, 0},
        {"z alone", {.virtualKey = 'Z'}, A::None, 0},
        {"ctrl+y", {.virtualKey = 'Y', .ctrl = true}, A::Redo, 0},
        {"ctrl+c", {.virtualKey = 'C', .ctrl = true}, A::Copy, 0},
        {"ctrl+n", {.virtualKey = 'N', .ctrl = true}, A::NewCapture, 0},
        {"ctrl+shift+n", {.virtualKey = 'N', .ctrl = true, .shift = true}, A::NewCapture, 3000},
        {"ctrl+plus", {.virtualKey = VK_OEM_PLUS, .ctrl = true}, A::ZoomIn, 0},
        {"ctrl+minus", {.virtualKey = VK_OEM_MINUS, .ctrl = true}, A::ZoomOut, 0},
        {"ctrl+keypad plus", {.virtualKey = VK_ADD, .ctrl = true}, A::ZoomIn, 0},
        {"ctrl+keypad minus", {.virtualKey = VK_SUBTRACT, .ctrl = true}, A::ZoomOut, 0},
        {"keypad plus alone", {.virtualKey = VK_ADD}, A::None, 0},
        {"delete with selection", {.virtualKey = VK_DELETE, .anySelected = true}, A::DeleteSelection, 0},
        {"backspace with ctrl and selection", {.virtualKey = VK_BACK, .ctrl = true, .anySelected = true}, A::DeleteSelection, 0},
        {"delete without selection", {.virtualKey = VK_DELETE}, A::None, 0},
        {"escape ends the rubber band first", {.virtualKey = VK_ESCAPE, .anySelected = true, .marqueeActive = true}, A::EndMarquee, 0},
        {"escape deselects", {.virtualKey = VK_ESCAPE, .anySelected = true}, A::DeselectAll, 0},
        {"escape closes", {.virtualKey = VK_ESCAPE}, A::Close, 0},
        {"other key", {.virtualKey = 'Q', .ctrl = true}, A::None, 0},
        {"numpad digit is no shortcut", {.virtualKey = VK_NUMPAD1, .digitHasProfile = true}, A::None, 0},
    };
    // Both the action and the delay are compared, so a right action with a wrong delay still
    // fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EditorKeyResult result = ClassifyEditorKey(c.input);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.captureDelayMs, c.delay);
    }
}

TEST(EditorShortcutTest, OnlyTopRowDigitsOneToNineNameAProfile) {
    // Only top-row '1' to '9' map to their wide character. '0' and keypad digits give L'\0'.
    EXPECT_EQ(DigitOfKey('1'), L'1');
    EXPECT_EQ(DigitOfKey('9'), L'9');
    EXPECT_EQ(DigitOfKey('0'), L'\0');
    EXPECT_EQ(DigitOfKey(VK_NUMPAD5), L'\0');
}

}  // namespace
}  // namespace tesselora::editor
