// The rules a join must pass before rows go into the image: the frame is settled, the move fits
// the overlap pixel for pixel, and a frame taken whole shows nothing the image holds already.
// A grab of a still screen is exact, so anything short of exact is a look-alike place, a frame
// torn by a repaint, or a page that moved on between two grabs.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/scroll_frame_analysis.h"
#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

// The whole image is looked through by hashes of every kImageHashStep-th pixel of a row; rows
// whose hashes agree are then compared pixel for pixel.
constexpr int kImageHashStep = 3;

// A stretch of rows shows something to recur from this many rows that are not one colour on.
constexpr int kRepeatedRowsShown = 2;

// A scrollbar's column changes down its length only at the thumb's and the arrows' edges.
constexpr int kBarEdges = 8;

const uint32_t* RowOf(const uint32_t* frame, int width, int y) {
    return frame + static_cast<size_t>(y) * static_cast<size_t>(width);
}

// Pixels of `a` that changed where they are (against `inPlace`) and differ from `moved`: what
// stays put over the page (a floating button over a margin) is no evidence against the move.
int UnequalChangedPixels(const uint32_t* a, const uint32_t* inPlace, const uint32_t* moved, int x0, int x1,
                         int limit, const uint8_t* skip) {
    if (PixelsEqual(a + x0, moved + x0, x1 - x0)) {
        return 0;
    }
    if (!skip) {
        return PixelsUnlikeBoth(a, moved, inPlace, x0, x1, limit);
    }
    int unequal = 0;
    for (int x = x0; x < x1 && unequal <= limit; ++x) {
        const uint32_t p = a[x] & 0xFFFFFFu;
        unequal += p != (moved[x] & 0xFFFFFFu) && p != (inPlace[x] & 0xFFFFFFu) && !(skip && skip[x]) ? 1 : 0;
    }
    return unequal;
}

uint64_t SampledRowHash(const uint32_t* row, int x0, int x1) {
    uint64_t hash = 1469598103934665603ull;
    for (int x = x0; x < x1; x += kImageHashStep) {
        hash = (hash ^ (row[x] & 0xFFFFFFu)) * 1099511628211ull;
    }
    return hash;
}

bool PlainRow(const uint32_t* row, int x0, int x1) { return RowIsOneColour(row, x0, x1); }

}  // namespace

bool FramesAgree(const uint32_t* a, const uint32_t* b, int width, int height, int header, int footer) {
    const int top = std::clamp(header, 0, height);
    const int bottom = std::clamp(height - footer, top, height);
    for (int y = top; y < bottom; ++y) {
        if (DifferingPixels(RowOf(a, width, y), RowOf(b, width, y), width, kCaretPixels) > kCaretPixels) {
            return false;
        }
    }
    return true;
}

std::pair<int, int> ChangedBand(const uint32_t* prev, const uint32_t* cur, int width, int height, int header,
                                int footer, int x0, int x1) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    int top = std::clamp(header, 0, height);
    int bottom = std::clamp(height - footer, top, height);
    const auto still = [&](int y) { return PixelsEqual(RowOf(prev, width, y) + x0, RowOf(cur, width, y) + x0, x1 - x0); };
    while (top < bottom && still(top)) ++top;
    while (bottom > top && still(bottom - 1)) --bottom;
    return {top, bottom};
}

bool RowsAgainstReference::Begin(const uint32_t* prev, const uint32_t* cur, int width, int height, int x0, int x1) {
    Clear();
    x0 = std::clamp(x0, 0, std::max(width, 0));
    x1 = std::clamp(x1, x0, std::max(width, 0));
    if (!prev || !cur || width <= 0 || height <= 0 || x0 >= x1) {
        return false;
    }
    m_prev = prev;
    m_cur = cur;
    m_width = width;
    m_x0 = x0;
    m_x1 = x1;
    m_rows.assign(static_cast<size_t>(height), kUnknown);
    return true;
}

void RowsAgainstReference::Clear() {
    m_prev = nullptr;
    m_cur = nullptr;
    m_rows.clear();
}

void RowsAgainstReference::Note(int y) {
    if (!m_cur || y < 0 || y >= static_cast<int>(m_rows.size())) {
        return;
    }
    const bool same = PixelsEqual(RowOf(m_cur, m_width, y) + m_x0, RowOf(m_prev, m_width, y) + m_x0, m_x1 - m_x0);
    m_rows[static_cast<size_t>(y)] = same ? kSame : kDifferent;
}

bool RowsAgainstReference::SameInPlace(const uint32_t* prev, const uint32_t* cur, int width, int x0, int x1, int y,
                                       bool& same) const {
    if (!m_cur || prev != m_prev || cur != m_cur || width != m_width || x0 != m_x0 || x1 != m_x1 || y < 0 ||
        y >= static_cast<int>(m_rows.size()) || m_rows[static_cast<size_t>(y)] == kUnknown) {
        return false;
    }
    same = m_rows[static_cast<size_t>(y)] == kSame;
    return true;
}

bool RowsAgainstReference::KnownSameInPlaceWithin(const uint32_t* prev, const uint32_t* cur, int width, int x0, int x1,
                                                  int y) const {
    bool same = false;
    return x0 >= m_x0 && x1 <= m_x1 && x0 < x1 && SameInPlace(prev, cur, width, m_x0, m_x1, y, same) && same;
}

void OneColourRows::Reset(const uint32_t* frame, int width, int height, int x0, int x1) {
    m_frame = frame;
    m_width = std::max(width, 0);
    m_x0 = std::clamp(x0, 0, m_width);
    m_x1 = std::clamp(x1, m_x0, m_width);
    m_state.assign(frame ? static_cast<size_t>(std::max(height, 0)) : 0, kUnknown);
    m_colour.resize(m_state.size());
}

bool OneColourRows::IsFor(const uint32_t* frame, int width, int x0, int x1) const {
    return m_frame && frame == m_frame && width == m_width && x0 == m_x0 && x1 == m_x1;
}

bool OneColourRows::OneColour(int y, uint32_t& colour) {
    const size_t at = static_cast<size_t>(y);
    if (m_state[at] == kUnknown) {
        const uint32_t* row = RowOf(m_frame, m_width, y);
        m_state[at] = PlainRow(row, m_x0, m_x1) ? kOneColour : kMixed;
        m_colour[at] = m_x0 < m_x1 ? row[m_x0] & 0xFFFFFFu : 0;
    }
    colour = m_colour[at];
    return m_state[at] == kOneColour;
}

int OverlapMisfit(const uint32_t* prev, const uint32_t* cur, int width, std::pair<int, int> band, int offset,
                  bool down, int x0, int x1, int minShownRows, int* shownRows, const std::vector<uint8_t>* skip,
                  int barRows, OneColourRows* prevRows, OneColourRows* curRows) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    const auto [top, bottom] = band;
    if (offset <= 0 || offset >= bottom - top || x0 >= x1) {
        return -1;
    }
    // Down: row r of cur shows row r + offset of prev; up, row r of prev shows row r + offset of
    // cur.
    const uint32_t* anchor = down ? cur : prev;
    const uint32_t* moving = down ? prev : cur;
    OneColourRows* anchorRows = down ? curRows : prevRows;
    OneColourRows* movingRows = down ? prevRows : curRows;
    if (anchorRows && !anchorRows->IsFor(anchor, width, x0, x1)) {
        anchorRows = nullptr;
    }
    if (movingRows && !movingRows->IsFor(moving, width, x0, x1)) {
        movingRows = nullptr;
    }
    const auto plain = [&](OneColourRows* rows, const uint32_t* frame, int y) {
        return rows ? rows->OneColour(y) : PlainRow(RowOf(frame, width, y), x0, x1);
    };
    const uint8_t* skipped = skip && static_cast<int>(skip->size()) >= x1 ? skip->data() : nullptr;
    // A row of one colour equals another such row exactly when their colours agree, and no row
    // that is not: the blank rows every shift meets are then never read again.
    const bool known = !skipped && anchorRows && movingRows;
    const auto unequalChanged = [&](int r) {
        const uint32_t* a = RowOf(anchor, width, r);
        const uint32_t* inPlace = RowOf(moving, width, r);
        const uint32_t* moved = RowOf(moving, width, r + offset);
        if (!known) {
            return UnequalChangedPixels(a, inPlace, moved, x0, x1, kCaretPixels, skipped);
        }
        uint32_t anchorColour = 0;
        uint32_t movedColour = 0;
        const bool anchorPlain = anchorRows->OneColour(r, anchorColour);
        const bool movedPlain = movingRows->OneColour(r + offset, movedColour);
        const bool equal = anchorPlain && movedPlain    ? anchorColour == movedColour
                           : anchorPlain != movedPlain ? false
                                                       : PixelsEqual(a + x0, moved + x0, x1 - x0);
        if (equal) {
            return 0;
        }
        uint32_t inPlaceColour = 0;
        if (anchorPlain && movingRows->OneColour(r, inPlaceColour) && inPlaceColour == anchorColour) {
            return 0;  // every pixel stayed as it was
        }
        return PixelsUnlikeBoth(a, moved, inPlace, x0, x1, kCaretPixels);
    };
    // A text control leaves a blank strip below its last whole line and draws the line under it
    // only once it has moved up: the moved rows that end the overlap blank may hide what the
    // other frame shows there.
    int end = bottom - offset;
    while (end > top && plain(movingRows, moving, end - 1 + offset)) {
        --end;
    }
    int misfit = 0;
    int changedRows = 0;
    for (int r = top; r < end; ++r) {
        const int unequal = unequalChanged(r);
        if (unequal > kCaretPixels) {
            // A bar below the page, which did not move with it; only when most of the overlap
            // fits above it, so that a short overlap at a wrong shift is not excused.
            if (r + offset >= bottom - barRows && 2 * (r - top) >= end - top) {
                break;
            }
            return -1;
        }
        misfit += unequal;
        if (!plain(anchorRows, anchor, r)) {
            const uint32_t* a = RowOf(anchor, width, r);
            const bool stayed = movingRows && movingRows->OneColour(r)
                                    ? false
                                    : PixelsEqual(a + x0, RowOf(moving, width, r) + x0, x1 - x0);
            changedRows += stayed ? 0 : 1;
        }
    }
    if (shownRows) {
        *shownRows = changedRows;
    }
    // An overlap of rows that stayed where they were, or are blank, proves nothing.
    return changedRows >= minShownRows ? misfit : -1;
}

std::vector<uint8_t> ColumnsMovingOnTheirOwn(const uint32_t* prev, const uint32_t* cur, int width,
                                             std::pair<int, int> band, int x0, int x1) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    std::vector<uint8_t> bar(static_cast<size_t>(width), 0);
    const auto [top, bottom] = band;
    for (int x = x0; x < x1; ++x) {
        int edges = 0;
        bool changed = false;
        // Only the edges where the column changed count: a bar's arrows and their glyphs stay
        // put, and only its thumb's ends move.
        for (int y = top; y < bottom && edges <= 2 * kBarEdges; ++y) {
            const uint32_t p = RowOf(prev, width, y)[x] & 0xFFFFFFu;
            const uint32_t c = RowOf(cur, width, y)[x] & 0xFFFFFFu;
            changed = changed || p != c;
            if (y + 1 < bottom) {
                const uint32_t pNext = RowOf(prev, width, y + 1)[x] & 0xFFFFFFu;
                const uint32_t cNext = RowOf(cur, width, y + 1)[x] & 0xFFFFFFu;
                if (p != c || pNext != cNext) {
                    edges += p != pNext ? 1 : 0;
                    edges += c != cNext ? 1 : 0;
                }
            }
        }
        bar[static_cast<size_t>(x)] = changed && edges <= 2 * kBarEdges ? 1 : 0;
    }
    // Only a run as narrow as a scrollbar: wider runs are the page's.
    for (int x = x0; x < x1;) {
        if (!bar[static_cast<size_t>(x)]) {
            ++x;
            continue;
        }
        int end = x;
        while (end < x1 && bar[static_cast<size_t>(end)]) ++end;
        if (end - x > kWidestBar) {
            std::fill(bar.begin() + x, bar.begin() + end, 0);
        }
        x = end;
    }
    return bar;
}

bool StretchRecurs(const uint32_t* frame, int width, int from, int to, int top, int bottom, int x0, int x1,
                   OneColourRows* rows) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    if (rows && !rows->IsFor(frame, width, x0, x1)) {
        rows = nullptr;
    }
    // Rows of one colour equal each other exactly when their colours do, and no other row.
    const auto equal = [&](int a, int b) {
        if (rows) {
            uint32_t colourA = 0;
            uint32_t colourB = 0;
            const bool plainA = rows->OneColour(a, colourA);
            const bool plainB = rows->OneColour(b, colourB);
            if (plainA || plainB) {
                return plainA && plainB && colourA == colourB;
            }
        }
        return PixelsEqual(RowOf(frame, width, a) + x0, RowOf(frame, width, b) + x0, x1 - x0);
    };
    int shown = 0;
    for (int y = from; y < to; ++y) {
        shown += (rows ? rows->OneColour(y) : PlainRow(RowOf(frame, width, y), x0, x1)) ? 0 : 1;
    }
    if (shown < kRepeatedRowsShown) {
        return false;
    }
    for (int at = top; at + (to - from) <= bottom; ++at) {
        if (at == from) {
            continue;
        }
        bool same = true;
        for (int y = 0; y < to - from && same; ++y) {
            same = equal(from + y, at + y);
        }
        if (same) {
            return true;
        }
    }
    return false;
}

std::pair<int, int> ColumnsToFindFrameRows(const uint32_t* frame, int width, int first, int last, int x0, int x1) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    const int quarter = (x1 - x0) / 4;
    int left = x1;
    int right = x0;
    bool middleShows = false;
    for (int y = first; y < last && !middleShows; ++y) {
        const uint32_t* row = RowOf(frame, width, y);
        middleShows = !PlainRow(row, x0 + quarter, x1 - quarter);
        if (middleShows || PlainRow(row, x0, x1)) {
            continue;
        }
        // What the row shows lies between the first and the last pixel unlike its left edge.
        const uint32_t ground = row[x0] & 0xFFFFFFu;
        int from = x0;
        while (from < x1 && (row[from] & 0xFFFFFFu) == ground) ++from;
        int to = x1;
        while (to > from && (row[to - 1] & 0xFFFFFFu) == ground) --to;
        left = std::min(left, from);
        right = std::max(right, to);
    }
    if (middleShows) {
        return {x0 + quarter, x1 - quarter};
    }
    return left < right ? std::pair<int, int>{left, right} : std::pair<int, int>{x0, x0};
}

bool ImageHoldsFrameRows(const std::function<const uint32_t*(int)>& imageRow, int imageRows, const uint32_t* frame,
                         int width, int first, int last, int x0, int x1, int runRows) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    runRows = std::max(runRows, 1);
    if (x0 >= x1 || last - first < runRows || imageRows < runRows) {
        return false;
    }
    // Each row is hashed over every kImageHashStep-th pixel, once from each of the first
    // kImageHashStep columns: a caret's one or two pixels spoil at most two of the hashes.
    const auto hashes = [&](const uint32_t* row) {
        std::array<uint64_t, kImageHashStep> h{};
        for (int phase = 0; phase < kImageHashStep; ++phase) {
            h[static_cast<size_t>(phase)] = SampledRowHash(row, std::min(x1, x0 + phase), x1);
        }
        return h;
    };
    std::unordered_multimap<uint64_t, int> shown;
    for (int y = first; y < last; ++y) {
        const uint32_t* row = RowOf(frame, width, y);
        if (!PlainRow(row, x0, x1)) {
            for (const uint64_t h : hashes(row)) {
                shown.emplace(h, y);
            }
        }
    }
    if (shown.empty()) {
        return false;
    }
    const auto same = [&](int imageY, int frameY) {
        return DifferingPixels(imageRow(imageY) + x0, RowOf(frame, width, frameY) + x0, x1 - x0, kCaretPixels) <=
               kCaretPixels;
    };
    // A run of `runRows` rows in a row, through a row that shows something, is the same
    // stretch of the page: rows that happen to look alike one at a time do not make one.
    for (int y = 0; y < imageRows; ++y) {
        std::vector<int> tried;
        for (const uint64_t h : hashes(imageRow(y))) {
            const auto [from, to] = shown.equal_range(h);
            for (auto it = from; it != to; ++it) {
                const int f = it->second;
                if (std::find(tried.begin(), tried.end(), f) != tried.end()) {
                    continue;
                }
                tried.push_back(f);
                if (!same(y, f)) {
                    continue;
                }
                int before = 0;
                while (before < runRows && y - before - 1 >= 0 && f - before - 1 >= first &&
                       same(y - before - 1, f - before - 1)) {
                    ++before;
                }
                int after = 0;
                while (before + after + 1 < runRows && y + after + 1 < imageRows && f + after + 1 < last &&
                       same(y + after + 1, f + after + 1)) {
                    ++after;
                }
                if (before + after + 1 >= runRows) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace tesselora::capture::scroll
