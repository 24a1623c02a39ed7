#pragma once

// The scrolling capture's window-free rules: where its control panel and indicator go, the
// control panel's own layout (one source for painting and hit-testing), the title line, and when
// a wheel step runs. The panel's windows only apply them.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/dip_scale.h"

namespace tesselora::ui {

inline constexpr int kControlPanelWidth = 460;
inline constexpr int kControlPanelHeight = 48;
inline constexpr int kIndicatorWidth = 34;
inline constexpr int kIndicatorHeight = 68;

// The control panel's size in pixels on a monitor at `dpi` (its layout is in DIPs).
SIZE ControlPanelSize(int dpi);

// The control panel's top-left corner for a capture of `region`: centred 12 DIPs below it, kept
// 12 DIPs inside `workArea` (the work area of the monitor that holds the region, whose DPI is
// `dpi`), and moved above the region when there is no room below, or to the work area's foot when
// there is none above either.
POINT PlaceControlPanel(const RECT& region, const RECT& workArea, int dpi = 96);

// The indicator's size in pixels on a monitor at `dpi` (kIndicatorWidth x kIndicatorHeight DIPs).
SIZE IndicatorSize(int dpi);

// The indicator's top-left corner on a monitor at `dpi`: beside the region's right edge, else its
// left edge, else just inside its right edge; level with the region's middle, kept within
// `workArea`.
POINT PlaceIndicator(const RECT& region, const RECT& workArea, int dpi = 96);

// The indicator's drawing in client pixels at `dpi`: a rounded box with an outline, and two
// chevrons (wing, tip, wing) that bob up and down with `phase` (0 to 1) and point the way the
// page scrolls.
struct IndicatorDrawing {
    SIZE size;
    int cornerDiameter;
    int outlineWidth;
    int chevronWidth;
    POINT chevrons[2][3];
};
IndicatorDrawing LayOutIndicator(int dpi, double phase, bool arrowDown);

// A title of more than 30 UTF-16 units is cut to its first 28 and "..." (27 when the 28th is the
// first half of a surrogate pair, so no character is split).
std::wstring ShortenPanelTitle(const std::wstring& title);

// The control panel's first line: a scroll glyph and the shortened title, or `fallback` (the
// localised "Scrolling capture") for a window without one.
std::wstring ControlPanelTitleLine(const std::wstring& targetTitle, const std::wstring& fallback);

// The control panel's second line: `statusText` when there is one, else the image's size and
// step count in the current language.
std::wstring ControlPanelStatusLine(const std::wstring& statusText, int width, int height, int steps);

// What the panel says of the stretches of the page the image lacks (`missing`: for each, the image
// row after which it belongs), or empty when it lacks none. Shown instead of the size from the
// first missing stretch on, so that a later step that joins again does not hide it.
std::wstring MissingStretchesStatus(const std::vector<int>& missing, int height);

// The log's closing line of a capture: its size, and every missing stretch with the image row
// after which it belongs, or that none is missing.
std::wstring MissingStretchesLogLine(const std::vector<int>& missing, int width, int height);

// The control panel's parts in DIPs (right and bottom exclusive for drawing); client pixels at
// 96 DPI.
struct ControlPanelLayout {
    RECT background;
    RECT title;
    RECT status;
    RECT finishButton;
    RECT closeButton;
};
const ControlPanelLayout& GetControlPanelLayout();

enum class ControlPanelHit { None, Finish, Close };
// What a press at `point` (DIPs) means; the buttons' edges count as inside. None drags
// the panel.
ControlPanelHit HitTestControlPanel(POINT point);

// When a wheel step runs. A notch's step waits 130 ms, and notches close together make one step
// with their summed delta, each restarting the wait; but a spin must not postpone the step (the
// content would move past the overlap the stitcher needs, and a page of look-alike lines needs a
// wide one), so once a second notch has come the step runs at the latest 80 ms after the first.
// The 200 ms poll, which catches scrolling without the wheel, stays out of the way while a wheel
// step is pending.
class ScrollStepScheduler {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds, never going back
    static constexpr uint32_t kQuietMs = 130;
    static constexpr uint32_t kLongestWaitMs = 80;  // from the first of several notches

    explicit ScrollStepScheduler(Clock clock);

    // A notch arrived: the step is pending; the delay until it is due (for the step timer).
    uint32_t OnNotch();
    // The step timer fired: true when the pending step is due now (it is then no longer pending);
    // otherwise false, and `rearmMs` (when given) receives the delay until it is due.
    bool OnStepTimer(uint32_t* rearmMs);
    // The poll fired: true when the poll should take a step (no wheel step is pending).
    bool OnPoll() const { return !m_pending; }
    // Milliseconds since the latest notch (a large number when there was none).
    uint64_t SinceLastNotch() const;
    bool IsPending() const { return m_pending; }
    void Reset();

private:
    uint64_t DueAt() const;

    Clock m_clock;
    bool m_pending = false;
    int m_pendingNotches = 0;
    uint64_t m_firstNotch = 0;
    uint64_t m_lastNotch = 0;
    bool m_anyNotch = false;
};

}  // namespace tesselora::ui
