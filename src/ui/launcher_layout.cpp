/*
 * Turns the launcher bar's fixed DIP table into geometry: button rectangles, hit-testing, the
 * rectangle each focus stop covers, the window's pixel size and screen position, and the gear
 * outline. Every function here reads only LAUNCHER_BUTTONS and the layout constants and keeps no
 * state. Painting, hit-testing and menu placement therefore agree on where each button is.
 */
#include "ui/launcher_layout.h"

#include <algorithm>
#include <cmath>

namespace tesselora::ui {

// Every button spans the same vertical band, 8 to 44 DIPs. Only its left and right come from the
// table.
Rect2F LauncherButtonRect(const LauncherButtonSpec& spec) {
    return Rect2F(spec.left, kLauncherButtonTop, spec.right, kLauncherButtonBottom);
}

LauncherButton LauncherHitTest(Point2F dip) {
    // Points in the gaps between buttons fall through the loop to None as well, for example x =
    // 120, which lies between New (ends at 116) and Delay (starts at 124).
    if (dip.y < kLauncherButtonTop || dip.y > kLauncherButtonBottom) {
        return LauncherButton::None;
    }
    for (const auto& spec : LAUNCHER_BUTTONS) {
        if (dip.x >= spec.left && dip.x <= spec.right) {
            return spec.button;
        }
    }
    return LauncherButton::None;
}

bool IsNewCaptureMenuPart(Point2F dip) {
    // True for 94 <= x <= 116 within the button band.
    return LauncherHitTest(dip) == LauncherButton::NewCapture && dip.x >= kLauncherNewMenuPartX;
}

Rect2F LauncherStopRect(const LauncherStop& stop) {
    for (const auto& spec : LAUNCHER_BUTTONS) {
        if (spec.button != stop.button) {
            continue;
        }
        Rect2F rect = LauncherButtonRect(spec);
        // The New button is split at x = 94. The menu part keeps 94..116, and the capture part
        // keeps 10..94. A stop whose button is not in the table gets an empty rectangle.
        if (stop.button == LauncherButton::NewCapture) {
            (stop.menuPart ? rect.left : rect.right) = kLauncherNewMenuPartX;
        }
        return rect;
    }
    return Rect2F();
}

PixelSize LauncherClientSize(int dpi) {
    return PixelSize{DipsToPixels(static_cast<int>(kLauncherWidthDip), dpi),
                     DipsToPixels(static_cast<int>(kLauncherHeightDip), dpi)};
}

// Integer division rounds down. A 480 x 90 window on a 1920 x 1080 screen goes to x = 720, y = 990
// / 3 = 330. A window taller than the screen is still put at y = 60.
PixelPoint LauncherWindowPosition(PixelSize screen, PixelSize window) {
    return PixelPoint{(screen.width - window.width) / 2,
                      std::max(kLauncherMinTop, (screen.height - window.height) / 3)};
}

std::array<Point2F, 24> LauncherGearOutline(Point2F center) {
    constexpr float kRootRadius = 4.3f;
    constexpr float kTipRadius = 6.2f;
    constexpr float kRootHalfAngle = 0.244f;
    constexpr float kTipHalfAngle = 0.148f;
    constexpr float kPi = 3.14159265358979f;
    const struct {
        float radius;
        float angleOffset;
    } corners[4] = {{kRootRadius, -kRootHalfAngle},
                    {kTipRadius, -kTipHalfAngle},
                    {kTipRadius, kTipHalfAngle},
                    {kRootRadius, kRootHalfAngle}};
    std::array<Point2F, 24> points;
    // Teeth sit every pi/3 radians, starting along +x. Since y grows downwards, increasing angles
    // turn clockwise on screen. Each tooth runs root, tip, tip, root, with the root corners wider
    // than the tip corners. The closed figure then joins one tooth's last root point to the next
    // tooth's first root point with a straight line.
    for (int tooth = 0; tooth < 6; ++tooth) {
        const float angle = static_cast<float>(tooth) * kPi / 3.0f;
        for (int corner = 0; corner < 4; ++corner) {
            const float a = angle + corners[corner].angleOffset;
            points[static_cast<size_t>(tooth * 4 + corner)] = Point2F(center.x + corners[corner].radius * std::cos(a),
                                                                      center.y + corners[corner].radius * std::sin(a));
        }
    }
    return points;
}

}  // namespace tesselora::ui
