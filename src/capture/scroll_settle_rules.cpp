#include "capture/scroll_settle_rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "capture/scroll_frame_analysis.h"
#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

const uint32_t* RowAt(const uint32_t* frame, int width, int y, int x0) {
    return frame + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
}

// Columns x0..x1-1 but for the caret's: one stretch before it and one after (either may be empty).
struct ComparedColumns {
    int x0 = 0;
    int x1 = 0;
    int skipFrom = 0;
    int skipTo = 0;

    ComparedColumns(int from, int to, CaretColumns caret) : x0(from), x1(to), skipFrom(to), skipTo(to) {
        if (caret.from < caret.to && caret.to > x0 && caret.from < x1) {
            skipFrom = std::max(caret.from, x0);
            skipTo = std::min(caret.to, x1);
        }
    }
    bool RowsEqual(const uint32_t* a, const uint32_t* b) const {
        return PixelsEqual(a + x0, b + x0, skipFrom - x0) && PixelsEqual(a + skipTo, b + skipTo, x1 - skipTo);
    }
    uint64_t Hash(const uint32_t* row) const {
        return HashRowColours(row, x0, skipFrom) * 31u + HashRowColours(row, skipTo, x1);
    }
};

std::vector<uint64_t> RowHashes(const uint32_t* frame, int width, int top, int bottom, const ComparedColumns& columns) {
    std::vector<uint64_t> hashes(static_cast<size_t>(bottom - top));
    for (int y = top; y < bottom; ++y) {
        hashes[static_cast<size_t>(y - top)] = columns.Hash(RowAt(frame, width, y, 0));
    }
    return hashes;
}

// How many rows in a row must repeat, and how many of them show something, for a strip to count
// as carried along.
struct CarriedRun {
    int rows = kCarriedRunRows;
    int shown = kCarriedShownRows;
};

// Whether a view's rows (their hashes, top to bottom) hold `run.rows` rows in a row, `run.shown`
// of them showing something, equal to the rows `shift` further in: a page that repeats itself at
// that distance.
bool RepeatsAt(const std::vector<uint64_t>& hashes, int shift, bool down, CarriedRun run) {
    const int rows = static_cast<int>(hashes.size());
    const auto hashAt = [&](int i) { return hashes[static_cast<size_t>(i)]; };
    int same = 0;
    for (int i = 0; i < rows; ++i) {
        const int source = down ? i - shift : i + shift;
        same = source >= 0 && source < rows && hashAt(i) == hashAt(source) ? same + 1 : 0;
        if (same < run.rows) {
            continue;
        }
        int shown = 0;
        for (int k = i + 1 - run.rows; k <= i; ++k) {
            shown += k > 0 && hashAt(k) != hashAt(k - 1) ? 1 : 0;
        }
        if (shown >= run.shown) {
            return true;
        }
    }
    return false;
}

// RevealedRowsRepeatWithin for the shifts `shiftFrom` to `shiftTo` and a run `run` long.
bool RevealedRowsRepeatAt(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                          bool down, int x0, int x1, int shiftFrom, int shiftTo, CarriedRun run,
                          CaretColumns caret = {}) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    const int view = bottom - top;
    const int revealed = std::min(rows, view);
    if (!before || !after || run.rows < 1 || revealed < run.rows || x1 - x0 < 2) {
        return false;
    }
    const ComparedColumns columns(x0, x1, caret);
    // Rows are compared pixel for pixel, which stops at the first block that differs: most rows
    // differ from most others within their first words.
    const auto same = [&](int a, int b) {
        return columns.RowsEqual(RowAt(after, width, a, 0), RowAt(after, width, b, 0));
    };
    const auto inView = [&](int y) { return y >= top && y < bottom; };
    // From the view's far edge inwards: each move the control made before it painted carried the
    // strip it had not painted yet along, so that strip repeats the rows one move further in.
    const auto inwards = [&](int y, int by) { return down ? y - by : y + by; };
    // A blank strip at the edge, below the control's last whole line, stays as it is: the control
    // moves whole lines only.
    int edge = down ? bottom - 1 : top;
    for (int blank = 0; blank < kCarriedRunRows && inView(inwards(edge, 1)) &&
                        RowIsOneColour(RowAt(after, width, edge, 0), x0, x1);
         ++blank) {
        edge = inwards(edge, 1);
    }
    const int reach = revealed - std::abs(edge - (down ? bottom - 1 : top));
    // Whether the row `run` rows in from the edge differs from its neighbour further in (shows
    // something): worked out once, when first asked.
    std::vector<int8_t> showing(static_cast<size_t>(std::max(reach, 0)), -1);
    const auto shows = [&](int run) {
        int8_t& known = showing[static_cast<size_t>(run)];
        if (known < 0) {
            const int y = inwards(edge, run);
            known = inView(inwards(y, 1)) && !same(y, inwards(y, 1)) ? 1 : 0;
        }
        return known == 1;
    };
    std::vector<uint64_t> beforeHashes;
    for (int shift = std::max(shiftFrom, 1); shift <= shiftTo && shift < rows && shift + run.rows <= view; ++shift) {
        int repeated = 0;
        int shown = 0;
        for (; repeated < reach && inView(inwards(edge, repeated + shift)); ++repeated) {
            const int y = inwards(edge, repeated);
            if (!same(y, inwards(y, shift))) {
                break;
            }
            shown += shows(repeated) ? 1 : 0;
        }
        if (repeated < run.rows || shown < run.shown) {
            continue;
        }
        // A page that repeats itself at that distance (a table of look-alike rows) shows it in the
        // view before as well.
        if (beforeHashes.empty()) {
            beforeHashes = RowHashes(before, width, top, bottom, columns);
        }
        if (!RepeatsAt(beforeHashes, shift, down, run)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool RevealedRowsRepeatWithin(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                              bool down, int x0, int x1) {
    return RevealedRowsRepeatAt(before, after, width, top, bottom, rows, down, x0, x1, kStaleRunRows, rows - 1,
                                CarriedRun{});
}

bool RevealedRowsCarriedBy(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                           bool down, int x0, int x1, int later, CaretColumns caret) {
    if (later > 0) {
        // The control said it moved by `later` rows: a repeat at exactly that distance over the
        // whole strip that move revealed is no chance, though the strip be a single line.
        return RevealedRowsRepeatAt(before, after, width, top, bottom, rows, down, x0, x1, later, later,
                                    CarriedRun{later, kStaleShownRows}, caret);
    }
    // Else the later move may have been made before the first reading: a text control moves whole
    // lines, so a line's rows divide the move, and a single line left unpainted repeats the one
    // further in over all its rows.
    for (int line = kCarriedMinLineRows; line < kCarriedRunRows; ++line) {
        if (rows % line == 0 && RevealedRowsRepeatAt(before, after, width, top, bottom, rows, down, x0, x1, line, line,
                                                     CarriedRun{line, kStaleShownRows}, caret)) {
            return true;
        }
    }
    return false;
}

bool RevealedRowsAreStale(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                          bool down, int x0, int x1, const uint32_t* lastSeen) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    if (!before || !after || rows <= 0 || top >= bottom || x1 - x0 < 2) {
        return false;
    }
    if (RevealedRowsRepeatWithin(before, after, width, top, bottom, rows, down, x0, x1)) {
        return true;
    }
    const int columns = x1 - x0;
    const int revealed = std::min(rows, bottom - top);
    const int first = down ? bottom - revealed : top;
    const auto equal = [&](const uint32_t* a, int ya, const uint32_t* b, int yb) {
        return PixelsEqual(RowAt(a, width, ya, x0), RowAt(b, width, yb, x0), columns);
    };
    // Rows of the new view `shift` rows further in, where the move took the page's rows.
    const auto further = [&](int y, int shift) { return down ? y - shift : y + shift; };
    const auto inView = [&](int y) { return y >= top && y < bottom; };
    // The view joined last still shows at the same place, and the move shows the same row again
    // where it took it: a bar that stays put does not move so.
    const auto staleSinceJoined = [&](int y) {
        return inView(further(y, rows)) && equal(after, y, before, y) && equal(after, further(y, rows), after, y);
    };
    // The view grabbed last still shows at the same place, where the view joined last showed
    // something else in some row (so no bar).
    const auto staleSinceSeen = [&](int y) { return lastSeen && equal(after, y, lastSeen, y); };
    const auto changedSinceJoined = [&](int from) {
        for (int y = from; y < from + kStaleRunRows; ++y) {
            if (!equal(after, y, before, y)) {
                return true;
            }
        }
        return false;
    };
    // Rows that show something: not equal to the row before them. Blank rows are alike whatever
    // the margins and borders beside them show.
    const auto shows = [&](int from) {
        int shown = 0;
        for (int y = from + 1; y < from + kStaleRunRows; ++y) {
            shown += equal(after, y, after, y - 1) ? 0 : 1;
        }
        return shown >= kStaleShownRows;
    };
    // The run of rows seen last recurs further in, where the page's later move took it (by less
    // than the whole move since the view joined last).
    const auto carried = [&](int from) {
        for (int shift = kStaleRunRows; shift <= rows; ++shift) {
            const int source = further(from, shift);
            if (!inView(source) || !inView(source + kStaleRunRows - 1)) {
                break;  // and so for every larger shift
            }
            bool same = true;
            for (int y = 0; y < kStaleRunRows && same; ++y) {
                same = equal(after, from + y, after, source + y);
            }
            if (same) {
                return true;
            }
        }
        return false;
    };
    int joinedRun = 0;
    int seenRun = 0;
    for (int y = first; y < first + revealed; ++y) {
        joinedRun = staleSinceJoined(y) ? joinedRun + 1 : 0;
        seenRun = staleSinceSeen(y) ? seenRun + 1 : 0;
        const int from = y + 1 - kStaleRunRows;
        if (joinedRun >= kStaleRunRows && shows(from)) {
            return true;
        }
        if (seenRun >= kStaleRunRows && shows(from) && changedSinceJoined(from) && carried(from)) {
            return true;
        }
    }
    return false;
}

bool DifferOnlyInPlace(const uint32_t* a, const uint32_t* b, int width, int top, int bottom, int x0, int x1,
                       int maxRows, const RowsAgainstReference* known) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    int firstDiffering = -1;
    for (int y = top; y < bottom; ++y) {
        bool same = false;
        if (!(known && known->SameInPlace(a, b, width, x0, x1, y, same))) {
            same = PixelsEqual(RowAt(a, width, y, x0), RowAt(b, width, y, x0), x1 - x0);
        }
        if (same) {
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
