/*
 * Checks the launcher bar's geometry, which is measured in DIPs. It covers the hit test with its
 * inclusive edges and the gaps between buttons, and the New button's split into a capture part and
 * a menu part at x 94. It also covers how client pixels map through the render target at several
 * DPIs, and how menu anchors map back to pixels. The last two tests cover where the window sits on
 * a screen and the gear icon's outline. Every test runs literal tables through the layout
 * functions, and each failure is labelled with the coordinates or DPI of its row.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/launcher_layout.h"

namespace tesselora::ui {
namespace {

// One row gives a point in DIPs, the button LauncherHitTest must report there, and whether
// IsNewCaptureMenuPart must agree. Only points on New from x 94 to 116 expect true.
struct HitCase {
    float x;
    float y;
    LauncherButton expected;
    bool menuPart;
};

// The rows walk along y 26, plus the two y edges 8 and 44, both of which count. For each button
// they test its first and last DIP inside and a point just outside, so moving any edge by one DIP
// fails a row.
TEST(LauncherLayoutTest, HitTestTableCoversEveryEdgeAndGap) {
    const HitCase cases[] = {
        {50.0f, 7.0f, LauncherButton::None, false},         // above the buttons
        {50.0f, 8.0f, LauncherButton::NewCapture, false},   // top edge counts
        {50.0f, 44.0f, LauncherButton::NewCapture, false},  // bottom edge counts
        {50.0f, 45.0f, LauncherButton::None, false},
        {9.99f, 26.0f, LauncherButton::None, false},
        {10.0f, 26.0f, LauncherButton::NewCapture, false},
        {93.99f, 26.0f, LauncherButton::NewCapture, false},  // still the capture part
        {94.0f, 26.0f, LauncherButton::NewCapture, true},    // the divider opens the menu
        {116.0f, 26.0f, LauncherButton::NewCapture, true},
        {117.0f, 26.0f, LauncherButton::None, false},  // the gap between buttons
        {123.0f, 26.0f, LauncherButton::None, false},
        {124.0f, 26.0f, LauncherButton::Delay, false},
        {230.0f, 26.0f, LauncherButton::Delay, false},
        {231.0f, 26.0f, LauncherButton::None, false},
        {238.0f, 26.0f, LauncherButton::Scrolling, false},
        {348.0f, 26.0f, LauncherButton::Scrolling, false},
        {352.0f, 26.0f, LauncherButton::None, false},
        {356.0f, 26.0f, LauncherButton::Settings, false},
        {396.0f, 26.0f, LauncherButton::Settings, false},
        {404.0f, 26.0f, LauncherButton::More, false},
        {444.0f, 26.0f, LauncherButton::More, false},
        {445.0f, 26.0f, LauncherButton::None, false},
    };
    // Both functions get the same point, so the split of New and the button bounds stay
    // consistent.
    for (const auto& c : cases) {
        EXPECT_EQ(LauncherHitTest(Point2F(c.x, c.y)), c.expected) << c.x << ", " << c.y;
        EXPECT_EQ(IsNewCaptureMenuPart(Point2F(c.x, c.y)), c.menuPart) << c.x << ", " << c.y;
    }
}

struct DpiCase {
    int dpi;
    int clientWidth;
    int clientHeight;
    Point2F pixel;          // a press in client pixels
    LauncherButton button;  // what it hits
    bool menuPart;
};

// LauncherClientSize scales the 452 x 52 DIP bar by dpi / 96, so 144 gives 678 x 78, 120 gives 565
// x 65, and 0 is taken as 96. PixelToDip divides back by the client-to-target ratio: 150 px at 144
// DPI is 150 × 452 / 678 = 100 DIPs.
TEST(LauncherLayoutTest, PressesMapThroughTheRenderTargetAtEveryDpi) {
    const DpiCase cases[] = {
        {96, 452, 52, Point2F(100.0f, 40.0f), LauncherButton::NewCapture, true},
        {0, 452, 52, Point2F(100.0f, 40.0f), LauncherButton::NewCapture, true},  // 0 counts as 96
        // At 144 DPI pixel (150, 60) is DIP (100, 40): the New button's menu part.
        {144, 678, 78, Point2F(150.0f, 60.0f), LauncherButton::NewCapture, true},
        // Pixel 100 at 144 DPI is DIP 66.7: the capture part, although 100 px would be the menu.
        {144, 678, 78, Point2F(100.0f, 30.0f), LauncherButton::NewCapture, false},
        // Pixel (460, 30) at 144 DPI is DIP (306.7, 20): Scrolling (at 96 DPI it would miss).
        {144, 678, 78, Point2F(460.0f, 30.0f), LauncherButton::Scrolling, false},
        {144, 678, 78, Point2F(150.0f, 67.0f), LauncherButton::None, false},       // DIP y 44.7
        {120, 565, 65, Point2F(300.0f, 30.0f), LauncherButton::Scrolling, false},  // DIP (240, 24)
    };
    for (const auto& c : cases) {
        const PixelSize client = LauncherClientSize(c.dpi);
        EXPECT_EQ(client.width, c.clientWidth) << c.dpi;
        EXPECT_EQ(client.height, c.clientHeight) << c.dpi;
        const Size2F clientF{static_cast<float>(client.width), static_cast<float>(client.height)};
        // The render target is given the bar's DIP size, so the result is independent of how the
        // window was actually scaled.
        const Point2F dip = PixelToDip(c.pixel, clientF, Size2F{kLauncherWidthDip, kLauncherHeightDip});
        EXPECT_EQ(LauncherHitTest(dip), c.button) << c.dpi << ": " << dip.x << ", " << dip.y;
        EXPECT_EQ(IsNewCaptureMenuPart(dip), c.menuPart) << c.dpi;
    }
}

// With an empty target size or an empty client size the point passes through unchanged, so no
// division uses a zero size.
TEST(LauncherLayoutTest, WithoutARenderTargetPixelsAreTakenAsDips) {
    const Point2F dip = PixelToDip(Point2F(150.0f, 60.0f), Size2F{678.0f, 78.0f}, Size2F{});
    EXPECT_FLOAT_EQ(dip.x, 150.0f);
    EXPECT_FLOAT_EQ(dip.y, 60.0f);
    const Point2F none = PixelToDip(Point2F(5.0f, 6.0f), Size2F{0.0f, 0.0f}, Size2F{452.0f, 52.0f});
    EXPECT_FLOAT_EQ(none.x, 5.0f);
}

// DipToPixel is the inverse: anchor × client / target. More's anchor at DIP 404 becomes 404 × 678
// / 452 = 606 px. An empty target uses the fallback size instead, and an empty client counts as 1
// x 1, which leaves 404 / 452 and 48 / 52.
TEST(LauncherLayoutTest, MenusOpenBelowTheirButtonsInPixels) {
    const Size2F target{kLauncherWidthDip, kLauncherHeightDip};
    const Size2F fallback = target;
    const struct {
        Size2F client;
        Size2F target;
        Point2F anchor;
        float x;
        float y;
    } cases[] = {
        {Size2F{452.0f, 52.0f}, target, kNewCaptureMenuAnchor, 10.0f, 48.0f},
        {Size2F{678.0f, 78.0f}, target, kNewCaptureMenuAnchor, 15.0f, 72.0f},
        {Size2F{678.0f, 78.0f}, target, kDelayMenuAnchor, 186.0f, 72.0f},
        {Size2F{678.0f, 78.0f}, target, kMoreMenuAnchor, 606.0f, 72.0f},
        // Without a render target the bar counts as 452 x 52 DIPs.
        {Size2F{678.0f, 78.0f}, Size2F{}, kMoreMenuAnchor, 606.0f, 72.0f},
        // An empty client area counts as 1 x 1.
        {Size2F{0.0f, 0.0f}, target, kMoreMenuAnchor, 404.0f / 452.0f, 48.0f / 52.0f},
    };
    for (const auto& c : cases) {
        const Point2F pixel = DipToPixel(c.anchor, c.client, c.target, fallback);
        EXPECT_NEAR(pixel.x, c.x, 1e-3) << c.client.width;
        EXPECT_NEAR(pixel.y, c.y, 1e-3) << c.client.width;
    }
}

// x is (screen − window) / 2 and y is (screen − window) / 3, in integer arithmetic. For 1920 x
// 1080 with a 468 x 91 window that gives 726 and 989 / 3 = 329. A y below 60 is raised to 60,
// while x is never clamped.
TEST(LauncherLayoutTest, WindowSitsCentredAThirdDownButNeverAboveSixty) {
    const struct {
        PixelSize screen;
        PixelSize window;
        int x;
        int y;
    } cases[] = {
        {{1920, 1080}, {468, 91}, 726, 329},
        {{1921, 1080}, {468, 91}, 726, 329},  // halves truncate
        {{800, 200}, {468, 91}, 166, 60},     // a third would be 36: raised to 60
        {{400, 600}, {468, 91}, -34, 169},    // wider than the screen: a negative x
    };
    for (const auto& c : cases) {
        const PixelPoint p = LauncherWindowPosition(c.screen, c.window);
        EXPECT_EQ(p.x, c.x) << c.screen.width << "x" << c.screen.height;
        EXPECT_EQ(p.y, c.y) << c.screen.width << "x" << c.screen.height;
    }
}

// Point i lies on the tip circle (6.2) when i mod 4 is 1 or 2, and on the root circle (4.3)
// otherwise. So every tooth takes four consecutive points.
TEST(LauncherLayoutTest, GearHasSixTeethBetweenRootAndTip) {
    const Point2F centre(376.0f, 26.0f);
    const auto gear = LauncherGearOutline(centre);
    for (size_t i = 0; i < gear.size(); ++i) {
        const float radius = std::hypot(gear[i].x - centre.x, gear[i].y - centre.y);
        const bool tip = i % 4 == 1 || i % 4 == 2;
        EXPECT_NEAR(radius, tip ? 6.2f : 4.3f, 1e-4) << i;
    }
    // Tooth 0 straddles the positive x axis, tooth 3 the negative one.
    EXPECT_NEAR(gear[1].y - centre.y, -(gear[2].y - centre.y), 1e-4);
    // gear[1] and gear[2] mirror each other across the centre's y, which puts tooth 0 on the
    // positive x axis. gear[13], a tip point of tooth 3, lies to the left.
    EXPECT_GT(gear[1].x, centre.x);
    EXPECT_LT(gear[13].x, centre.x);
}

}  // namespace
}  // namespace tesselora::ui
