// The move search over every pixel, for frames whose sampled columns saw too little change to
// tell: lines alike but for a few digits, which fall between the samples.

#include "capture/scroll_frame_analysis.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

// Frames whose samples changed in fewer than this many rows' worth are searched again over every
// pixel when the samples show no move: a change confined to a few characters a line falls
// mostly between the sampled columns.
constexpr int64_t kLittleChangeRows = 8;

// Over every pixel, a shift must explain at least this many changed pixels (a caret's blink is
// never a move).
constexpr int64_t kMinExplainedPixels = 256;

// The shifts with the most votes counted over every pixel.
constexpr int kEveryPixelCandidates = 3;

// Of shifts exact over the samples, at most this many are counted again over every pixel.
constexpr size_t kMostTiedShifts = 4;

// Pixels of a row that changed between `before` and `after`, and of those, how many differ
// between `anchor` and `moving` (colour only).
void CountChangedRow(const uint32_t* before, const uint32_t* after, const uint32_t* anchor, const uint32_t* moving,
                     int x0, int x1, int64_t& changed, int64_t& unexplained) {
    int x = x0;
#ifdef TESSELORA_SCROLL_SSE2
    for (; x + 4 <= x1; x += 4) {
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(LoadColours(before, x), LoadColours(after, x))));
        if (same == 0xF) {
            continue;
        }
        const int equal =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(LoadColours(anchor, x), LoadColours(moving, x))));
        for (int lane = 0; lane < 4; ++lane) {
            if (!(same & (1 << lane))) {
                ++changed;
                unexplained += (equal & (1 << lane)) ? 0 : 1;
            }
        }
    }
#endif
    for (; x < x1; ++x) {
        if (((before[x] ^ after[x]) & 0xFFFFFFu) != 0) {
            ++changed;
            unexplained += ((anchor[x] ^ moving[x]) & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
}

}  // namespace

FramePair::ShiftCount FramePair::CountEveryPixel(bool down, int shift, const std::vector<int>& changedRows,
                                                std::pair<int, int> span) const {
    ShiftCount count;
    const uint32_t* prev = m_prev->Pixels();
    const uint32_t* cur = m_cur->Pixels();
    const auto [x0, x1] = span;
    const size_t stride = static_cast<size_t>(m_cur->Width());
    const uint32_t* anchor = down ? cur : prev;
    const uint32_t* moving = down ? prev : cur;
    const int end = m_contentTop + m_contentRows;
    for (const int r : changedRows) {
        if (r + shift >= end) {
            break;
        }
        const size_t at = static_cast<size_t>(r) * stride;
        CountChangedRow(prev + at, cur + at, anchor + at, moving + static_cast<size_t>(r + shift) * stride, x0, x1,
                        count.changed, count.unexplained);
    }
    count.inexact = count.unexplained;
    count.overlapSamples = count.changed;
    return count;
}

int FramePair::SettleExactTie(bool down, const std::vector<int>& exactShifts) const {
    if (!m_prev || !m_prev->Pixels() || !m_cur->Pixels()) {
        return exactShifts.front();
    }
    // Every column but those a scrollbar may take: the samples keep clear of the content's edges,
    // where a line's counter may begin.
    const int width = m_cur->Width();
    const std::pair<int, int> span{0, ColumnsClearOfScrollbar(width)};
    // Every content row: a row that did not change adds nothing, and only the overlap is read.
    std::vector<int> rows(static_cast<size_t>(m_contentRows));
    std::iota(rows.begin(), rows.end(), m_contentTop);
    int bestShift = exactShifts.front();
    ShiftCount best;
    for (size_t i = 0; i < exactShifts.size() && i < kMostTiedShifts; ++i) {
        const ShiftCount count = CountEveryPixel(down, exactShifts[i], rows, span);
        if (i == 0 || count.unexplained < best.unexplained) {
            bestShift = exactShifts[i];
            best = count;
        }
        if (best.unexplained == 0) {
            break;  // the first shift exact over every pixel: the samples' order decides the rest
        }
    }
    return bestShift;
}

bool FramePair::SawLittleChange() const {
    return m_cur && m_samplesChanged < kLittleChangeRows * m_cur->Columns().count * 3;
}

VerticalMatches FramePair::MatchEveryPixel(int minOffset, int maxOffset, const RowsAgainstReference* known) const {
    VerticalMatches matches;
    matches.down.move = VerticalMove::NoMatch;
    matches.up.move = VerticalMove::NoMatch;
    const uint32_t* prev = m_prev ? m_prev->Pixels() : nullptr;
    const uint32_t* cur = m_cur ? m_cur->Pixels() : nullptr;
    if (!prev || !cur || m_cur->Columns().count <= 0 || m_contentRows <= 0) {
        return matches;
    }
    const auto [x0, x1] = PixelSpan();
    const size_t stride = static_cast<size_t>(m_cur->Width());
    // The rows that changed at all, and the columns their changes span; still frames, the usual
    // poll, cost one comparison.
    std::vector<int> changedRows;
    int spanLeft = x1;
    int spanRight = x0;
    for (int y = m_contentTop; y < m_contentTop + m_contentRows; ++y) {
        const size_t at = static_cast<size_t>(y) * stride;
        const uint32_t* before = prev + at;
        const uint32_t* after = cur + at;
        if ((known && known->KnownSameInPlaceWithin(prev, cur, m_cur->Width(), x0, x1, y)) ||
            PixelsEqual(before + x0, after + x0, x1 - x0)) {
            continue;
        }
        changedRows.push_back(y);
        int left = x0;
        while (((before[left] ^ after[left]) & 0xFFFFFFu) == 0) {
            ++left;
        }
        int right = x1 - 1;
        while (((before[right] ^ after[right]) & 0xFFFFFFu) == 0) {
            --right;
        }
        spanLeft = std::min(spanLeft, left);
        spanRight = std::max(spanRight, right + 1);
    }
    if (changedRows.empty()) {
        matches.down.move = VerticalMove::Unchanged;
        matches.up.move = VerticalMove::Unchanged;
        return matches;
    }
    int reach = m_contentRows - std::max(kMinOverlapRows, (m_contentRows + kMinOverlapDivisor - 1) / kMinOverlapDivisor);
    if (maxOffset > 0) {
        reach = std::min(reach, maxOffset);
    }
    if (reach < 1) {
        return matches;
    }
    // Every row of both frames as a hash of its pixels in the columns where anything changed
    // (where lines alike differ): a row that changed votes for the shifts that bring it to a row
    // of the other frame with its hash, when there are few such.
    std::vector<std::pair<uint64_t, int>> prevRows;
    std::vector<std::pair<uint64_t, int>> curRows;
    std::vector<uint64_t> prevHash(static_cast<size_t>(m_contentRows));
    std::vector<uint64_t> curHash(static_cast<size_t>(m_contentRows));
    for (int y = m_contentTop; y < m_contentTop + m_contentRows; ++y) {
        const size_t i = static_cast<size_t>(y - m_contentTop);
        prevHash[i] = HashRowColours(prev + static_cast<size_t>(y) * stride, spanLeft, spanRight);
        curHash[i] = HashRowColours(cur + static_cast<size_t>(y) * stride, spanLeft, spanRight);
        prevRows.emplace_back(prevHash[i], y);
        curRows.emplace_back(curHash[i], y);
    }
    std::sort(prevRows.begin(), prevRows.end());
    std::sort(curRows.begin(), curRows.end());
    for (const bool down : {true, false}) {
        // The anchor frame's changed rows against the moving frame: cur row y shows prev row y + k
        // after a downward move, prev row y shows cur row y + k after an upward one.
        const std::vector<uint64_t>& anchorHash = down ? curHash : prevHash;
        const std::vector<std::pair<uint64_t, int>>& movingRows = down ? prevRows : curRows;
        std::vector<int> votes(static_cast<size_t>(reach) + 1, 0);
        for (const int y : changedRows) {
            VoteForShifts(anchorHash[static_cast<size_t>(y - m_contentTop)], y, movingRows, reach, votes);
        }
        std::vector<int> shifts;
        for (int k = 1; k <= reach; ++k) {
            if (votes[static_cast<size_t>(k)] >= kMinVotes) {
                shifts.push_back(k);
            }
        }
        const size_t kept = std::min(shifts.size(), static_cast<size_t>(kEveryPixelCandidates));
        std::partial_sort(shifts.begin(), shifts.begin() + static_cast<std::ptrdiff_t>(kept), shifts.end(),
                          [&](int a, int b) {
                              const int va = votes[static_cast<size_t>(a)];
                              const int vb = votes[static_cast<size_t>(b)];
                              return va != vb ? va > vb : a < b;
                          });
        shifts.resize(kept);
        // The candidate that leaves the smallest share of the changed pixels unexplained, when that
        // share is small enough.
        bool found = false;
        int bestShift = 0;
        ShiftCount best;
        for (const int k : shifts) {
            const ShiftCount count = CountEveryPixel(down, k, changedRows, PixelSpan());
            if (count.unexplained * kMaxUnexplainedDivisor > count.changed ||
                count.changed - count.unexplained < kMinExplainedPixels) {
                continue;
            }
            if (!found || CompareExactness(count, best) < 0) {
                found = true;
                bestShift = k;
                best = count;
            }
            if (best.unexplained == 0) {
                break;  // nothing beats an exact match
            }
        }
        if (found) {
            VerticalMatch& match = down ? matches.down : matches.up;
            match.move = bestShift < minOffset ? VerticalMove::Tiny : VerticalMove::Moved;
            match.offset = bestShift;
            match.inexactShare = static_cast<double>(best.unexplained) / static_cast<double>(best.changed);
        }
    }
    return matches;
}
}  // namespace tesselora::capture::scroll
