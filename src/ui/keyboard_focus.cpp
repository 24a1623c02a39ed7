/*
 * Works out where Tab, Shift+Tab and the arrow keys move the keyboard focus over a flat list of
 * stops, and how far a view must scroll to show a band. MoveFocus first folds the stops into units
 * with Units, finds the unit holding the current stop, and then either steps to a neighbouring
 * unit's entry stop, chosen by Entry, or wraps within its own unit. Nothing is kept between calls:
 * each call rebuilds the units from the list it is given.
 */
#include "ui/keyboard_focus.h"

#include <algorithm>
#include <cstddef>

namespace tesselora::ui {

namespace {

// The stops [first, last] that Tab treats as one: a whole group, or a control of its own.
struct Unit {
    int first = 0;
    int last = 0;
};

// Consecutive stops join the same unit only if their group is 0 or more and equal to the group of
// the unit's last stop. Each -1 stop therefore starts a unit of its own. For example, groups {-1,
// 2, 2, -1, 2} give the units [0,0], [1,2], [3,3] and [4,4].
std::vector<Unit> Units(const std::vector<FocusStop>& stops) {
    std::vector<Unit> units;
    for (int i = 0; i < static_cast<int>(stops.size()); ++i) {
        const int group = stops[static_cast<size_t>(i)].group;
        if (group >= 0 && !units.empty() && stops[static_cast<size_t>(units.back().last)].group == group) {
            units.back().last = i;
        } else {
            units.push_back(Unit{i, i});
        }
    }
    return units;
}

int Entry(const std::vector<FocusStop>& stops, const Unit& unit) {
    for (int i = unit.first; i <= unit.last; ++i) {
        if (stops[static_cast<size_t>(i)].selected) {
            return i;
        }
    }
    return unit.first;
}

}  // namespace

int MoveFocus(const std::vector<FocusStop>& stops, int current, FocusMove move) {
    const std::vector<Unit> units = Units(stops);
    const int count = static_cast<int>(units.size());
    if (count == 0) {
        return -1;
    }
    // The units are disjoint, so at most one matches. Without a break, the loop still ends with
    // that one.
    int unit = -1;
    for (int u = 0; u < count; ++u) {
        if (current >= units[static_cast<size_t>(u)].first && current <= units[static_cast<size_t>(u)].last) {
            unit = u;
        }
    }
    const bool forward = move == FocusMove::Next || move == FocusMove::GroupNext;
    if (unit < 0) {
        return Entry(stops, units[static_cast<size_t>(forward ? 0 : count - 1)]);
    }
    if (move == FocusMove::Next || move == FocusMove::Previous) {
        // Going back adds count - 1 instead of subtracting 1, so the modulo never sees a negative
        // value. With 4 units, Previous from unit 0 gives (0 + 3) % 4 = 3.
        const int next = (unit + (forward ? 1 : count - 1)) % count;
        return Entry(stops, units[static_cast<size_t>(next)]);
    }
    const Unit& own = units[static_cast<size_t>(unit)];
    const int size = own.last - own.first + 1;
    // Wraps inside the unit. For the unit [2,4], size 3, GroupNext from 4 gives 2 + (2 + 1) % 3 =
    // 2. A unit of size 1 always returns current.
    return own.first + (current - own.first + (forward ? 1 : size - 1)) % size;
}

float ScrollToShow(float top, float bottom, float scrollY, float viewHeight, float maxScroll) {
    float scroll = scrollY;
    if (bottom > scroll + viewHeight) {
        scroll = bottom - viewHeight;
    }
    // Runs after the bottom check so that the top wins. With top 100, bottom 400, scrollY 0 and
    // viewHeight 200, the bottom step gives 200 and this step lowers it to 100.
    if (top < scroll) {
        scroll = top;  // a band taller than the view shows its top
    }
    // A negative maxScroll becomes 0, so the clamp's upper bound is never below its lower one.
    return std::clamp(scroll, 0.0f, std::max(0.0f, maxScroll));
}

}  // namespace tesselora::ui
