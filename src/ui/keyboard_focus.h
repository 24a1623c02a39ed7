#pragma once

#include <vector>

namespace tesselora::ui {

// Keyboard focus among a window's drawn controls, as plain data: the windows list their controls
// in Tab order and ask where a key moves the focus.
//
// Controls next to each other that share a group number (0 or more) form a group, like a row of
// radio buttons: Tab and Shift+Tab enter the group once, at its selected control (its first when
// none is selected), and the arrow keys move within it, wrapping at its ends. A group of -1 is a
// control of its own, which the arrow keys leave where it is.
struct FocusStop {
    int group = -1;
    bool selected = false;
};

enum class FocusMove { Next, Previous, GroupNext, GroupPrevious };

// The control that has the focus after `move` from `current` (-1 or out of range: none yet; Tab
// then takes the first, Shift+Tab the last). -1 only when there are no controls.
int MoveFocus(const std::vector<FocusStop>& stops, int current, FocusMove move);

// The scroll offset that shows the band [top, bottom] (page coordinates) in a view of
// `viewHeight`, moving as little as it can from `scrollY`, within 0 .. maxScroll.
float ScrollToShow(float top, float bottom, float scrollY, float viewHeight, float maxScroll);

}  // namespace tesselora::ui
