/*
 * Places the scrolling capture's control panel and arrow indicator in physical pixels beside the
 * region, lays out the indicator's two chevrons for an animation phase, builds the panel's text
 * lines and hit-tests its fixed layout. ScrollStepScheduler turns wheel notches into step
 * deadlines. Each notch pushes the deadline to a quiet interval after it, but a burst of notches
 * is capped at a longest wait after its first notch. The step timer then asks whether the deadline
 * has passed, or how long to rearm.
 */
#include "capture/scrolling_panel_layout.h"

#include <algorithm>
#include <utility>

#include "i18n/i18n.h"

namespace tesselora::ui {

namespace {

constexpr int kPanelGap = 12;       // between the region and the panel, and the panel and the edge
constexpr int kIndicatorGap = 4;    // between the region and the indicator
constexpr int kIndicatorInset = 8;  // least distance of the indicator from the work area's top
constexpr size_t kLongestTitle = 30;
constexpr size_t kCutTitle = 28;

}  // namespace

SIZE ControlPanelSize(int dpi) {
    return SIZE{DipsToPixels(kControlPanelWidth, dpi), DipsToPixels(kControlPanelHeight, dpi)};
}

// Centres the panel under the region and clamps it sideways inside the work area's gap. If it
// would run off the bottom it goes above the region, and if that leaves the top too, it sits 8
// DIPs above the bottom gap, over the region.
POINT PlaceControlPanel(const RECT& region, const RECT& workArea, int dpi) {
    const SIZE panel = ControlPanelSize(dpi);
    const int gap = DipsToPixels(kPanelGap, dpi);
    int x = region.left + (region.right - region.left) / 2 - panel.cx / 2;
    int y = region.bottom + gap;
    if (x < workArea.left + gap) {
        x = workArea.left + gap;
    }
    if (x + panel.cx > workArea.right - gap) {
        x = workArea.right - gap - panel.cx;
    }
    if (y + panel.cy > workArea.bottom - gap) {
        y = region.top - panel.cy - gap;
        if (y < workArea.top + gap) {
            y = workArea.bottom - gap - panel.cy - DipsToPixels(8, dpi);
        }
    }
    return POINT{x, y};
}

SIZE IndicatorSize(int dpi) {
    return SIZE{DipsToPixels(kIndicatorWidth, dpi), DipsToPixels(kIndicatorHeight, dpi)};
}

POINT PlaceIndicator(const RECT& region, const RECT& workArea, int dpi) {
    const SIZE size = IndicatorSize(dpi);
    const int gap = DipsToPixels(kIndicatorGap, dpi);
    const int inset = DipsToPixels(kIndicatorInset, dpi);
    int x;
    // The right of the region is preferred, then the left; when neither fits, the indicator goes
    // inside the region's right edge, 4 DIPs further in.
    if (region.right + gap + size.cx <= workArea.right) {
        x = region.right + gap;
    } else if (region.left - gap - size.cx >= workArea.left) {
        x = region.left - gap - size.cx;
    } else {
        x = region.right - gap - DipsToPixels(4, dpi) - size.cx;
    }
    const int centre = static_cast<int>(region.top) + (region.bottom - region.top) / 2;
    const int lowest = static_cast<int>(workArea.bottom) - size.cy - inset;
    // Centred on the region, then clamped to the inset from the bottom and from the top; when the
    // work area is too short for both, the top bound wins.
    const int y = std::max<int>(workArea.top + inset, std::min<int>(centre - size.cy / 2, lowest));
    return POINT{x, y};
}

IndicatorDrawing LayOutIndicator(int dpi, double phase, bool arrowDown) {
    IndicatorDrawing drawing{};
    drawing.size = IndicatorSize(dpi);
    drawing.cornerDiameter = DipsToPixels(14, dpi);
    drawing.outlineWidth = DipsToPixels(2, dpi);
    drawing.chevronWidth = DipsToPixels(3, dpi);
    // Bobs 6 DIPs either side of the middle, along the way the page moves.
    const double bob = (phase * 12.0 - 6.0) * (arrowDown ? 1.0 : -1.0);
    const int cx = drawing.size.cx / 2;
    const int cy = drawing.size.cy / 2 + static_cast<int>(bob * (dpi == 0 ? 96 : dpi) / 96.0);
    const int wing = DipsToPixels(6, dpi);
    const int sign = arrowDown ? 1 : -1;
    // The leading chevron's wings 3 DIPs behind the middle and its tip 4 ahead; the trailing one
    // 8 DIPs further back.
    const int offsets[2][2] = {{-3, 4}, {-11, -4}};
    for (int i = 0; i < 2; ++i) {
        const int wingY = cy + sign * DipsToPixels(offsets[i][0], dpi);
        const int tipY = cy + sign * DipsToPixels(offsets[i][1], dpi);
        drawing.chevrons[i][0] = POINT{cx - wing, wingY};
        drawing.chevrons[i][1] = POINT{cx, tipY};
        drawing.chevrons[i][2] = POINT{cx + wing, wingY};
    }
    return drawing;
}

std::wstring ShortenPanelTitle(const std::wstring& title) {
    // Titles of up to 30 UTF-16 units pass unchanged; longer ones keep 28 units plus "...".
    if (title.size() <= kLongestTitle) {
        return title;
    }
    size_t keep = kCutTitle;
    // Cutting after a high surrogate would split a pair, so one unit fewer is kept: 27 units plus
    // "...".
    if (IS_HIGH_SURROGATE(title[keep - 1])) {
        --keep;
    }
    return title.substr(0, keep) + L"...";
}

std::wstring ControlPanelTitleLine(const std::wstring& targetTitle, const std::wstring& fallback) {
    return L"\U0001F4DC " + ShortenPanelTitle(targetTitle.empty() ? fallback : targetTitle);
}

std::wstring ControlPanelStatusLine(const std::wstring& statusText, int width, int height, int steps) {
    return statusText.empty() ? i18n::FormatScrollingStatus(width, height, steps) : statusText;
}

std::wstring MissingStretchesStatus(const std::vector<int>& missing, int height) {
    // Only the number of stretches and the first stretch's row reach the status line.
    return missing.empty() ? std::wstring{}
                           : i18n::FormatScrollingGaps(static_cast<int>(missing.size()), missing.front(), height);
}

std::wstring MissingStretchesLogLine(const std::vector<int>& missing, int width, int height) {
    std::wstring line = L"Scrolling capture: the image is " + std::to_wstring(width) + L" x " +
                        std::to_wstring(height) + L" px; ";
    if (missing.empty()) {
        return line + L"no stretch of the page is missing";
    }
    line += std::to_wstring(missing.size()) +
            (missing.size() == 1 ? L" stretch of the page is missing, after image row "
                                 : L" stretches of the page are missing, after image rows ");
    for (size_t i = 0; i < missing.size(); ++i) {
        line += (i == 0 ? L"" : L", ") + std::to_wstring(missing[i]);
    }
    return line;
}

const ControlPanelLayout& GetControlPanelLayout() {
    static const ControlPanelLayout layout{
        .background = RECT{1, 1, kControlPanelWidth - 1, kControlPanelHeight - 1},
        .title = RECT{14, 6, 290, 24},
        .status = RECT{14, 24, 290, 42},
        .finishButton = RECT{295, 8, 410, 40},
        .closeButton = RECT{418, 8, 450, 40},
    };
    return layout;
}

ControlPanelHit HitTestControlPanel(POINT point) {
    // Edges count as inside, and the point is compared with the layout's unscaled rectangles, so
    // it has to be in the same units.
    auto within = [&](const RECT& r) {
        return point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom;
    };
    const ControlPanelLayout& layout = GetControlPanelLayout();
    if (within(layout.finishButton)) {
        return ControlPanelHit::Finish;
    }
    if (within(layout.closeButton)) {
        return ControlPanelHit::Close;
    }
    return ControlPanelHit::None;
}

ScrollStepScheduler::ScrollStepScheduler(Clock clock) : m_clock(std::move(clock)) {}

uint32_t ScrollStepScheduler::OnNotch() {
    const uint64_t now = m_clock();
    // The first notch of a burst restarts the count and remembers when the burst began.
    if (!m_pending) {
        m_pending = true;
        m_pendingNotches = 0;
        m_firstNotch = now;
    }
    ++m_pendingNotches;
    m_lastNotch = now;
    // Reset leaves this flag set, so SinceLastNotch keeps measuring from the latest notch ever
    // seen; before any notch it reports UINT64_MAX.
    m_anyNotch = true;
    // The step timer's message waits behind posted ones, so on a busy machine notches can keep
    // arriving after the step fell due: it is due at once then, never "in the past".
    const uint64_t due = DueAt();
    return due > now ? static_cast<uint32_t>(due - now) : 0;
}

bool ScrollStepScheduler::OnStepTimer(uint32_t* rearmMs) {
    if (!m_pending) {
        return false;
    }
    const uint64_t now = m_clock();
    const uint64_t due = DueAt();
    if (now >= due) {
        // The step is due: the burst ends here, so the next notch starts a new one.
        m_pending = false;
        return true;
    }
    if (rearmMs) {
        *rearmMs = static_cast<uint32_t>(due - now);
    }
    return false;
}

uint64_t ScrollStepScheduler::SinceLastNotch() const {
    return m_anyNotch ? m_clock() - m_lastNotch : UINT64_MAX;
}

// Only drops the pending step; OnNotch zeroes the notch count when the next burst begins.
void ScrollStepScheduler::Reset() { m_pending = false; }

uint64_t ScrollStepScheduler::DueAt() const {
    const uint64_t quiet = m_lastNotch + kQuietMs;
    // A lone notch waits only for the quiet interval. A burst waits for quiet but no longer than
    // the longest wait after its first notch, so steady scrolling still yields steps. For example,
    // with a quiet interval Q and a longest wait L, notches at 0, 50 and 100 ms are due at min(100
    // + Q, L).
    return m_pendingNotches > 1 ? std::min(quiet, m_firstNotch + kLongestWaitMs) : quiet;
}

}  // namespace tesselora::ui
