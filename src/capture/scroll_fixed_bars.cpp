// Fixed bars above and below the moving content (a toolbar, a status bar): rows that stay put
// while the page moves, and reach as far as the move cannot explain them.

#include "capture/scroll_frame_analysis.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

constexpr int kPixelTolerance = 3 * kChannelTolerance;

// A still row is evidence of a fixed bar when over a quarter of it differs from the content the
// move would have brought there: a bar is drawn across its width, whereas something small that
// stays put over the page (a floating button) covers only part of a row.
constexpr int kBarEvidenceDivisor = 4;

// The sampled pixels in which a row of two frames differs.
int DifferentSamples(const uint32_t* a, const uint32_t* b, int x0, int x1, int step) {
    int different = 0;
    for (int x = x0; x < x1; x += step) {
        different += PixelDistance(a[x], b[x]) > kPixelTolerance ? 1 : 0;
    }
    return different;
}

// A row of two frames against its partner, the row `offset` away in the other frame that shows
// what the move would have brought there.
struct RowAgainstPartner {
    int changed = 0;  // sampled pixels that changed in place
    int carried = 0;  // of them, the ones that show what the move brought
    int unlikePartner = 0;  // sampled pixels unlike the partner's
    int unlikeFirst = 0;    // the columns where those lie, first to last
    int unlikeLast = -1;
};

RowAgainstPartner CompareWithPartner(const uint32_t* prev, const uint32_t* cur, const uint32_t* here,
                                     const uint32_t* partner, int x0, int x1, int step) {
    RowAgainstPartner row;
    for (int x = x0; x < x1; x += step) {
        const bool unlike = PixelDistance(here[x], partner[x]) > kPixelTolerance;
        if (unlike) {
            row.unlikeFirst = row.unlikePartner == 0 ? x : row.unlikeFirst;
            row.unlikeLast = x;
            ++row.unlikePartner;
        }
        if (PixelDistance(prev[x], cur[x]) > kPixelTolerance) {
            ++row.changed;
            row.carried += unlike ? 0 : 1;
        }
    }
    return row;
}

// Whether a row of two frames differs in more than 1/`divisor` of its sampled pixels.
bool RowsDiffer(const uint32_t* a, const uint32_t* b, int x0, int x1, int step, int divisor) {
    const int samples = x1 > x0 ? (x1 - x0 + step - 1) / step : 0;
    return DifferentSamples(a, b, x0, x1, step) * divisor > samples;
}

}  // namespace

FixedBarEstimate EstimateFixedBars(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                   bool down, int contentLeft, int contentRight) {
    FixedBarEstimate estimate;
    if (!prev || !cur || width <= 20 || height <= 60 || offset <= 0 || offset >= height) {
        return estimate;
    }
    const int limit = std::min(height * 45 / 100, height <= 1200 ? 350 : 500);
    int x0 = std::min(16, width / 10);
    int x1 = std::max(width - 16, width * 9 / 10);
    if (contentLeft < contentRight && contentRight < width) {
        x0 = contentLeft;
        x1 = contentRight + 1;
    }
    const int step = x1 - x0 <= 800 ? 2 : 4;
    auto row = [width](const uint32_t* frame, int y) { return frame + static_cast<size_t>(y) * static_cast<size_t>(width); };
    // A still row is evidence of a bar only when the move does not explain it: the frame that
    // would show its content `offset` rows further on shows something else there. Rows near the
    // top are checked against the rows below them, rows near the bottom against those above, so
    // the partner lies inside the frame.
    const uint32_t* upper = down ? cur : prev;  // row y here shows what row y + offset shows in `lower`
    const uint32_t* lower = down ? prev : cur;
    auto fixedAtTop = [&](int y) {
        return y + offset < height && RowsDiffer(row(upper, y), row(lower, y + offset), x0, x1, step, kBarEvidenceDivisor);
    };
    auto fixedAtBottom = [&](int y) {
        return y - offset >= 0 && RowsDiffer(row(lower, y), row(upper, y - offset), x0, x1, step, kBarEvidenceDivisor);
    };
    // A bar's run goes on over rows that were redrawn where they are (a status line's "Ln 12,
    // Col 1", a font box following the caret): they changed, but less where they are than the
    // move would have changed them, so they did not travel with the page, however little of the
    // row the redraw touched. A row of the page that travelled differs from its place in the
    // frame before far more than from its partner (a pane's scrollbar thumb creeping beside it
    // aside); a joined move keeps an overlap, so the page's first row at either end always has
    // its partner on the page and ends the run.
    const int samples = (x1 - x0 + step - 1) / step;
    // Rows of look-alike items (a tree's "job-151", "job-154") change in place only where the
    // items differ, and differ from their partners only where a pane's scrollbar beside them stays
    // put (its arrow button): what changed is what the move carried there, and they travelled.
    // The run of still or redrawn rows from the top (`inward` 1) or the bottom (-1), each row's
    // answer kept for the scan back over it: 1 where it was redrawn. Both answers rest on the
    // same count of samples changed in place.
    std::vector<uint8_t> redrawnRows;
    auto runFrom = [&](int edge, int inward) {
        redrawnRows.clear();
        for (int run = 0; run < limit; ++run) {
            const int y = edge + inward * run;
            const int partner = y + inward * offset;
            bool still = false;
            bool redrawn = false;
            if (partner >= 0 && partner < height) {
                const uint32_t* moved = y < partner ? row(lower, partner) : row(upper, partner);
                const uint32_t* here = y < partner ? row(upper, y) : row(lower, y);
                const RowAgainstPartner seen =
                    CompareWithPartner(row(prev, y), row(cur, y), here, moved, x0, x1, step);
                const bool travelled =
                    2 * seen.carried >= seen.changed && seen.unlikeLast - seen.unlikeFirst < kWidestBar;
                still = seen.changed * kStaticRowDivisor <= samples;
                redrawn = !still && seen.unlikePartner > seen.changed && !travelled;
            } else {
                still = DifferentSamples(row(prev, y), row(cur, y), x0, x1, step) * kStaticRowDivisor <= samples;
            }
            if (!still && !redrawn) {
                break;
            }
            redrawnRows.push_back(redrawn ? 1 : 0);
        }
        return static_cast<int>(redrawnRows.size());
    };
    const auto redrawnAt = [&](int run) { return redrawnRows[static_cast<size_t>(run)] != 0; };
    int run = runFrom(0, 1);
    if (run == 0) {
        estimate.header = 0;
    } else {
        for (int y = run - 1; y >= 0; --y) {
            if (fixedAtTop(y) || redrawnAt(y)) {
                estimate.header = y + 1;
                break;
            }
        }
    }
    run = runFrom(height - 1, -1);
    if (run == 0) {
        estimate.footer = 0;
    } else {
        for (int y = height - run; y < height; ++y) {
            if (fixedAtBottom(y) || redrawnAt(height - 1 - y)) {
                estimate.footer = height - y;
                break;
            }
        }
    }
    if (estimate.header > 0 && estimate.footer > 0 && estimate.header + estimate.footer > height - 60) {
        estimate = FixedBarEstimate{};
    }
    return estimate;
}

void DetectHeaderFooter(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset, bool isDown,
                        int& headerHeight, int& footerHeight) {
    (void)isDown;
    headerHeight = 0;
    footerHeight = 0;
    if (!prev || !cur || width <= 20 || height <= 60 || offset <= 0) {
        return;
    }
    const int limit = std::min(height * 45 / 100, height <= 1200 ? 350 : 500);
    const int x0 = std::min(16, width / 10);
    const int x1 = std::max(width - 16, width * 9 / 10);
    const int step = width <= 800 ? 2 : 4;
    // Row changes are worked out only for the rows the two scans reach.
    std::vector<double> changes(static_cast<size_t>(height), -1.0);
    auto change = [&](int y) {
        double& cached = changes[static_cast<size_t>(y)];
        if (cached < 0) {
            const uint32_t* prevRow = prev + static_cast<size_t>(y) * static_cast<size_t>(width);
            const uint32_t* curRow = cur + static_cast<size_t>(y) * static_cast<size_t>(width);
            int64_t sum = 0;
            int64_t count = 0;
            for (int x = x0; x < x1; x += step) {
                sum += PixelDistance(prevRow[x], curRow[x]);
                ++count;
            }
            cached = count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
        }
        return cached;
    };
    int header = 0;
    for (int y = 0; y < limit; ++y) {
        if (change(y) <= 4.0) {
            continue;
        }
        // A lone changed row (a blinking caret) does not end the header.
        const bool neighbour = (y + 1 < height && change(y + 1) > 3.0) || (y + 2 < height && change(y + 2) > 3.0);
        if (neighbour || y >= height - 2) {
            header = y;
            break;
        }
    }
    int footer = 0;
    for (int i = 0; i < limit; ++i) {
        const int y = height - 1 - i;
        if (change(y) <= 4.0) {
            continue;
        }
        const bool neighbour = (y - 2 >= 0 && change(y - 2) > 3.0) || (y - 1 >= 0 && change(y - 1) > 3.0);
        if (neighbour || y <= 1) {
            footer = i;
            break;
        }
    }
    if (header + footer > height - 60) {
        header = 0;
        footer = 0;
    }
    headerHeight = header;
    footerHeight = footer;
}
}  // namespace tesselora::capture::scroll
