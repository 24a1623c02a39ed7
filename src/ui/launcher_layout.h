#pragma once

#include <array>

#include "app/geometry.h"
#include "ui/dip_scale.h"

namespace tesselora::ui {

// The launcher bar's fixed layout in DIPs, shared by its painting, its hit-testing and its menu
// anchors.
inline constexpr float kLauncherWidthDip = 452.0f;
inline constexpr float kLauncherHeightDip = 52.0f;
inline constexpr float kLauncherButtonTop = 8.0f;
inline constexpr float kLauncherButtonBottom = 44.0f;
inline constexpr float kLauncherButtonRadius = 6.0f;
// From here to the New button's right edge a press opens the capture-mode menu.
inline constexpr float kLauncherNewMenuPartX = 94.0f;
// The window never sits higher than this on the screen.
inline constexpr int kLauncherMinTop = 60;

enum class LauncherButton : int { None = -1, NewCapture = 0, Delay = 1, Scrolling = 2, Settings = 3, More = 4 };

struct LauncherButtonSpec {
    LauncherButton button;
    float left;
    float right;
    const char* labelKey;  // null: icon only
};

inline constexpr std::array<LauncherButtonSpec, 5> LAUNCHER_BUTTONS = {{
    {LauncherButton::NewCapture, 10.0f, 116.0f, "launcher.btn.new"},
    {LauncherButton::Delay, 124.0f, 230.0f, "launcher.btn.delay"},
    {LauncherButton::Scrolling, 238.0f, 348.0f, "launcher.btn.scrolling"},
    {LauncherButton::Settings, 356.0f, 396.0f, nullptr},
    {LauncherButton::More, 404.0f, 444.0f, nullptr},
}};

// The button's rounded rectangle.
Rect2F LauncherButtonRect(const LauncherButtonSpec& spec);

// The button under a DIP point; both ends of every range count.
LauncherButton LauncherHitTest(Point2F dip);
// True for a press on the New button's menu part.
bool IsNewCaptureMenuPart(Point2F dip);

// The bar's keyboard stops in Tab order: the New button's capture part, its menu part, then the
// other buttons.
struct LauncherStop {
    LauncherButton button;
    bool menuPart;
};
inline constexpr std::array<LauncherStop, 6> LAUNCHER_STOPS = {{
    {LauncherButton::NewCapture, false},
    {LauncherButton::NewCapture, true},
    {LauncherButton::Delay, false},
    {LauncherButton::Scrolling, false},
    {LauncherButton::Settings, false},
    {LauncherButton::More, false},
}};
// The part of the bar a stop covers, around which its focus ring is drawn.
Rect2F LauncherStopRect(const LauncherStop& stop);

// Where each menu opens, in DIPs below its button.
inline const Point2F kNewCaptureMenuAnchor{10.0f, 48.0f};
inline const Point2F kDelayMenuAnchor{124.0f, 48.0f};
inline const Point2F kMoreMenuAnchor{404.0f, 48.0f};

// The client area in pixels for a screen's LOGPIXELSX (0 counts as 96).
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize LauncherClientSize(int dpi);

// The window's top-left corner on a screen: centred across, a third of the way down, never above
// kLauncherMinTop.
struct PixelPoint {
    int x = 0;
    int y = 0;
};
PixelPoint LauncherWindowPosition(PixelSize screen, PixelSize window);

// The Settings button's gear: six teeth of four points each around `center`.
std::array<Point2F, 24> LauncherGearOutline(Point2F center);

}  // namespace tesselora::ui
