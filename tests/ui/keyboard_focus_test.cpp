// Where the keys move the focus among drawn controls, and which controls the settings page and
// the launcher bar offer the keyboard, in what order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/keyboard_focus.h"
#include "ui/launcher_layout.h"
#include "ui/settings_layout.h"

namespace tesselora::ui {
namespace {

// A page of controls: one of its own, a row of three with the second selected, one of its own,
// a row of two with none selected.
const std::vector<FocusStop> PAGE = {
    {-1, false}, {0, false}, {0, true}, {0, false}, {-1, false}, {1, false}, {1, false},
};

struct MoveCase {
    const char* name;
    std::vector<FocusStop> stops;
    int current;
    FocusMove move;
    int expected;
};

TEST(MoveFocusTest, TabEntersARowOnceAtItsChoiceAndTheArrowsMoveWithinIt) {
    const std::vector<MoveCase> cases = {
        {"nothing to focus", {}, -1, FocusMove::Next, -1},
        {"Tab with none focused takes the first", PAGE, -1, FocusMove::Next, 0},
        {"Shift+Tab with none focused takes the last row's entry", PAGE, -1, FocusMove::Previous, 5},
        {"a focus out of range counts as none", PAGE, 42, FocusMove::Next, 0},
        {"Tab into a row lands on its selected control", PAGE, 0, FocusMove::Next, 2},
        {"Tab from anywhere in a row leaves the row", PAGE, 1, FocusMove::Next, 4},
        {"Tab from the row's last leaves it too", PAGE, 3, FocusMove::Next, 4},
        {"Shift+Tab back into a row lands on its selection", PAGE, 4, FocusMove::Previous, 2},
        {"Shift+Tab from a row goes before it", PAGE, 3, FocusMove::Previous, 0},
        {"a row without selection is entered at its first", PAGE, 4, FocusMove::Next, 5},
        {"Tab wraps from the last row to the first control", PAGE, 6, FocusMove::Next, 0},
        {"Shift+Tab wraps from the first to the last row", PAGE, 0, FocusMove::Previous, 5},
        {"an arrow moves along the row", PAGE, 1, FocusMove::GroupNext, 2},
        {"an arrow wraps at the row's end", PAGE, 3, FocusMove::GroupNext, 1},
        {"the other arrow wraps at its start", PAGE, 1, FocusMove::GroupPrevious, 3},
        {"arrows leave a control of its own where it is", PAGE, 4, FocusMove::GroupNext, 4},
        {"an arrow with none focused acts as Tab", PAGE, -1, FocusMove::GroupNext, 0},
        {"controls of their own are each a Tab stop", std::vector<FocusStop>(3), 1, FocusMove::Next, 2},
        {"a row alone on the page keeps Tab on its selection",
         {{2, false}, {2, true}},
         0,
         FocusMove::Next,
         1},
        {"equal group numbers apart are two rows", {{0, false}, {-1, false}, {0, false}}, 0, FocusMove::GroupNext, 0},
    };
    for (const MoveCase& c : cases) {
        EXPECT_EQ(MoveFocus(c.stops, c.current, c.move), c.expected) << c.name;
    }
}

TEST(ScrollToShowTest, MovesTheLeastThatShowsTheBand) {
    struct Case {
        float top, bottom, scroll, expected;
    };
    // A view of 300 over a page that scrolls up to 500.
    const Case cases[] = {
        {100, 150, 0, 0},      // already shown
        {400, 450, 0, 150},    // below: its bottom comes to the view's bottom
        {20, 60, 200, 20},     // above: its top comes to the view's top
        {100, 600, 0, 100},    // taller than the view: its top shows
        {780, 820, 0, 500},    // past the page's end: as far as the page goes
        {-10, 20, 100, 0},     // before the page's start
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ScrollToShow(c.top, c.bottom, c.scroll, 300.0f, 500.0f), c.expected)
            << c.top << ".." << c.bottom << " from " << c.scroll;
    }
}

std::string Kinds(const std::vector<SettingsControl>& controls) {
    std::string text;
    for (const auto& control : controls) {
        const char* names[] = {"-", "L", "S", "F", "Q", "b", "R", "P", "C", "X"};
        text += names[static_cast<int>(control.hit.kind)];
        text += std::to_string(control.hit.index);
        text += control.selected ? "* " : " ";
    }
    return text;
}

TEST(SettingsPageControlsTest, EveryControlOfThePageInTabOrderWhereAPressFindsIt) {
    const SettingsPageLayout page = LayoutSettingsPage(580.0f, true, 3);
    const std::vector<bool> folders = {false, true, false};
    const auto withQuality = SettingsPageControls(page, true, folders, 1, 1);
    EXPECT_EQ(Kinds(withQuality),
              "L0 S0 S1 S2 F0 F1* F2 F3 Q0 Q1* Q2 Q3 Q4 R0 P0 R1 P1 C1 R2 P2 X0 ");
    // PNG and BMP show no quality; a quality not in the list selects none.
    EXPECT_EQ(Kinds(SettingsPageControls(page, false, folders, 0, -1)),
              "L0 S0 S1 S2 F0* F1 F2 F3 R0 P0 R1 P1 C1 R2 P2 X0 ");

    // Each ring surrounds the place where a press means the same control.
    for (const SettingsControl& control : withQuality) {
        const Rect2F& r = control.rect;
        const Point2F centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        const PageHit hit = HitTestSettingsPage(page, centre, true, folders);
        EXPECT_EQ(hit.kind, control.hit.kind) << Kinds({control});
        EXPECT_EQ(hit.index, control.hit.index) << Kinds({control});
        EXPECT_GT(control.rect.Width(), 0.0f);
        EXPECT_GT(control.rect.Height(), 0.0f);
    }
    // The format and quality rows are the page's two arrow-key groups.
    EXPECT_EQ(withQuality[4].group, kFormatGroup);
    EXPECT_EQ(withQuality[8].group, kQualityGroup);
    EXPECT_EQ(withQuality[0].group, -1);
}

TEST(LauncherStopsTest, TheNewButtonsTwoPartsAndEachOtherButtonAreStopsWhereAPressFindsThem) {
    ASSERT_EQ(LAUNCHER_STOPS.size(), 6u);
    for (const LauncherStop& stop : LAUNCHER_STOPS) {
        const Rect2F rect = LauncherStopRect(stop);
        ASSERT_GT(rect.Width(), 0.0f);
        const Point2F centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        EXPECT_EQ(LauncherHitTest(centre), stop.button);
        EXPECT_EQ(IsNewCaptureMenuPart(centre), stop.menuPart);
    }
    // The two parts of New meet at the divider and make up the whole button.
    const Rect2F capture = LauncherStopRect(LAUNCHER_STOPS[0]);
    const Rect2F menu = LauncherStopRect(LAUNCHER_STOPS[1]);
    EXPECT_FLOAT_EQ(capture.right, kLauncherNewMenuPartX);
    EXPECT_FLOAT_EQ(menu.left, kLauncherNewMenuPartX);
    EXPECT_FLOAT_EQ(capture.left, LAUNCHER_BUTTONS[0].left);
    EXPECT_FLOAT_EQ(menu.right, LAUNCHER_BUTTONS[0].right);
}

}  // namespace
}  // namespace tesselora::ui
