#include "capture/scroll_settle_rules.h"

#include <algorithm>
#include <cstddef>

#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

const uint32_t* RowAt(const uint32_t* frame, int width, int y, int x0) {
    return frame + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
}

}  // namespace

bool RevealedRowsAreStale(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                          bool down, int x0, int x1, const uint32_t* lastSeen) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    if (!before || !after || rows <= 0 || top >= bottom || x1 - x0 < 2) {
        return false;
    }
    const int columns = x1 - x0;
    const int revealed = std::min(rows, bottom - top);
    const int first = down ? bottom - revealed : top;
    const auto equal = [&](const uint32_t* a, int ya, const uint32_t* b, int yb) {
        return PixelsEqual(RowAt(a, width, ya, x0), RowAt(b, width, yb, x0), columns);
    };
    // Whether rows from..from+kStaleRunRows-1 of the new view show the page's rows the move
    // brought there from further in: unpainted rows are what the view showed before, which the
    // move also carried on. A bar that stays put (a status bar not learned yet) does not recur
    // so; rows of look-alike items may, and are then taken for unpainted too, which costs a
    // grab, never a wrong row.
    const auto carried = [&](int from) {
        const int to = from + kStaleRunRows;
        // Apart from the run: a bar's own pattern of a few rows repeating is no move.
        for (int shift = kStaleRunRows; shift <= rows; ++shift) {
            const int source = down ? from - shift : from + shift;
            if (source < top || source + kStaleRunRows > bottom) {
                break;
            }
            bool same = true;
            for (int y = from; y < to && same; ++y) {
                same = equal(after, y, after, y - from + source);
            }
            if (same) {
                return true;
            }
        }
        return false;
    };
    // Rows the view before (the one joined last, or the one grabbed last) showed at the same
    // place.
    const auto unchanged = [&](int y) {
        return equal(after, y, before, y) || (lastSeen && equal(after, y, lastSeen, y));
    };
    int run = 0;
    for (int y = first; y < first + revealed; ++y) {
        run = unchanged(y) ? run + 1 : 0;
        if (run < kStaleRunRows) {
            continue;
        }
        const int from = y + 1 - kStaleRunRows;
        int shown = 0;
        for (int r = from; r <= y; ++r) {
            shown += RowIsOneColour(RowAt(after, width, r, x0), 0, columns) ? 0 : 1;
        }
        if (shown >= kStaleShownRows && carried(from)) {
            return true;
        }
    }
    return false;
}

bool DifferOnlyInPlace(const uint32_t* a, const uint32_t* b, int width, int top, int bottom, int x0, int x1,
                       int maxRows) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    int firstDiffering = -1;
    for (int y = top; y < bottom; ++y) {
        if (PixelsEqual(RowAt(a, width, y, x0), RowAt(b, width, y, x0), x1 - x0)) {
            continue;
        }
        if (firstDiffering < 0) {
            firstDiffering = y;
        }
        if (y - firstDiffering >= maxRows) {
            return false;
        }
    }
    return true;
}

}  // namespace tesselora::capture::scroll
