// The move search: which shift, up or down, carries one frame's content rows onto the next's.
// Frames are packed once into sampled rows; a pair is compared once, and each direction's
// candidates (from row profiles and from rare rows' votes) are counted exactly over their whole
// overlap. Also the horizontal search and the narrow-overlap search for a move that left only a
// line of the last view.

#include "capture/scroll_frame_analysis.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

// Shifts whose whole-overlap profile score is best, and those that most rows occurring at most
// kMaxHashRepeats times vote for, go on to the exact count. Profiles are blind to faint detail
// (light grey text on white); hashes to dithering. Between them the true shift is a candidate.
constexpr int kCandidateCount = 8;
constexpr int kSmallestShifts = 3;

// When both directions fit, the one not preferred wins only with a share of unequal samples this
// many times smaller.
constexpr double kClearlyBetterFit = 4.0;

// A change over more than this share of the content rows is the page's own, not something over it.
constexpr double kMostOfThePage = 0.5;

// A row's profile difference counts up to this much; a row pair scores cap - 2 x difference, so a
// matching row adds the cap, a clearly different one takes it away, and a row spoiled by an
// overlay costs no more than one clear mismatch.
constexpr int kProfileCap = 64;

// The profile scores take at most this many changed rows, evenly spread: enough for the true
// shift to stand out, while every row still counts in the exact stage.
constexpr int kProfileRows = 256;

int HorizontalSearch(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset, int maxOffset,
                     bool right) {
    if (!prev || !cur || width <= 20 || height <= 20) {
        return 0;
    }
    minOffset = std::max(minOffset, 0);
    const int x = std::min(40, width / 10);
    int stripWidth = Clamp(width / 4, 30, 80);
    if (x + stripWidth >= width - 10) {
        stripWidth = std::max(10, (width - x) / 2);
    }
    const int room = width - x - stripWidth;
    const int maxShift = (maxOffset > 0 && maxOffset < room) ? maxOffset : room - 2;
    if (!(minOffset < maxShift)) {
        return 0;
    }
    auto meanAt = [&](int shift, double& mean) {
        int64_t sum = 0;
        int64_t count = 0;
        for (int y = 20; y < height - 20; y += 4) {
            const uint32_t* prevRow = prev + static_cast<size_t>(y) * static_cast<size_t>(width);
            const uint32_t* curRow = cur + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int i = 0; i < stripWidth; i += 2) {
                // Right: column x + i of cur shows column x + shift + i of prev; Left the reverse.
                sum += right ? PixelDistance(curRow[x + i], prevRow[x + shift + i])
                             : PixelDistance(curRow[x + shift + i], prevRow[x + i]);
                ++count;
            }
        }
        mean = count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 9999.0;
    };
    double baseline = 0;
    meanAt(0, baseline);
    if (baseline < 3.0) {
        return 0;
    }
    double best = std::numeric_limits<double>::max();
    int bestShift = 0;
    for (int k = minOffset; k <= maxShift; ++k) {
        double mean = 0;
        meanAt(k, mean);
        if (mean < best) {
            best = mean;
            bestShift = k;
            if (mean < 1.0) {
                break;
            }
        }
    }
    return best < 28.0 && bestShift >= minOffset ? bestShift : 0;
}

}  // namespace

SampledColumns VerticalSearchColumns(int width, int contentLeft, int contentRight) {
    // A scrollbar's thumb moves by its own measure: its few unequal samples under the true shift
    // could let a look-alike stretch of the page win at a wrong one. The bar is learned only from
    // a move, so the columns it may take are never searched.
    int start = std::min(12, width / 10);
    int end = ColumnsClearOfScrollbar(width);
    if (contentLeft < contentRight && contentRight - contentLeft > 60) {
        start = std::max(start, contentLeft + 8);
        end = std::min(end, contentRight - 8);
    }
    if (start >= end) {
        start = 0;
        end = width;
    }
    SampledColumns columns;
    columns.start = start;
    columns.step = Clamp((end - start) / 60, 2, 8);
    columns.count = end > start ? (end - start + columns.step - 1) / columns.step : 0;
    return columns;
}

void PackedFrame::Clear() {
    m_frame = nullptr;
    m_packing = nullptr;
    m_bytes.clear();
    m_profiles.clear();
    m_hashes.clear();
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    m_columns = SampledColumns{};
}

void PackedFrame::Pack(const uint32_t* frame, int width, int height, const SampledColumns& columns) {
    if (!Begin(frame, width, height, columns)) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        PackRow(y);
    }
    Finish();
}

bool PackedFrame::Begin(const uint32_t* frame, int width, int height, const SampledColumns& columns) {
    if (!frame || width <= 0 || height <= 0 || columns.count <= 0 || columns.start < 0 || columns.step <= 0 ||
        columns.start + (columns.count - 1) * columns.step >= width) {
        Clear();
        return false;
    }
    // The buffers keep their size from frame to frame; every byte is written by PackRow.
    m_frame = nullptr;
    m_packing = frame;
    m_width = width;
    m_height = height;
    m_columns = columns;
    m_rowBytes = (columns.count * 3 + 15) / 16 * 16;
    // One spare byte at the end: each pixel is stored with a 4-byte write whose last byte spills
    // into the next pixel, the padding, or that spare byte.
    m_bytes.resize(static_cast<size_t>(m_rowBytes) * static_cast<size_t>(height) + 1);
    m_profiles.resize(static_cast<size_t>(height) * kProfileBytes);
    m_hashes.resize(static_cast<size_t>(height));
    return true;
}

void PackedFrame::Finish() {
    m_frame = m_packing;
    m_packing = nullptr;
}

void PackedFrame::PackRow(int y) {
    // Locals, not the members: the byte stores below could alias them, which would reload them
    // for every sample.
    const size_t step = static_cast<size_t>(m_columns.step);
    const int count = m_columns.count;
    const int rowBytes = m_rowBytes;
    const int chunks = rowBytes / 16;
    const int groups = std::min(kProfileBytes, chunks);
    const uint32_t* source = m_packing + static_cast<size_t>(y) * static_cast<size_t>(m_width) + m_columns.start;
    uint8_t* target = m_bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    for (int i = 0; i < count; ++i) {
        const uint32_t colour = source[static_cast<size_t>(i) * step] & 0x00FFFFFFu;
        std::memcpy(target + i * 3, &colour, sizeof(colour));
    }
    std::memset(target + count * 3, 0, static_cast<size_t>(rowBytes - count * 3));
    uint8_t* profile = m_profiles.data() + static_cast<size_t>(y) * kProfileBytes;
    std::memset(profile, 0, kProfileBytes);
    for (int g = 0; g < groups; ++g) {
        const int first = g * chunks / groups * 16;
        const int last = (g + 1) * chunks / groups * 16;
        profile[g] = static_cast<uint8_t>(SumOfBytes(target + first, last - first) / (last - first));
    }
    m_hashes[static_cast<size_t>(y)] = HashRow(target, rowBytes);
}

bool FramePair::Compare(const PackedFrame& prev, const PackedFrame& cur, int headerHeight, int footerHeight) {
    m_prev = nullptr;
    m_cur = nullptr;
    m_top = 0;
    m_bottom = 0;
    m_contentRows = 0;
    m_samplesChanged = 0;
    m_changedRows.clear();
    for (Shortlist& list : m_shortlists) {
        list.known = false;
    }
    const int width = cur.Width();
    const int height = cur.Height();
    if (prev.Empty() || cur.Empty() || width <= 20 || height <= 20 || prev.Width() != width ||
        prev.Height() != height || !(prev.Columns() == cur.Columns()) || prev.RowBytes() != cur.RowBytes()) {
        return false;
    }
    m_prev = &prev;
    m_cur = &cur;
    int header = std::max(headerHeight, 0);
    int footer = std::max(footerHeight, 0);
    if (height - header - footer < 40) {
        header = 0;
        footer = 0;
    }
    const int end = height - footer;
    m_contentTop = header;
    m_contentRows = end - header;
    const int rowBytes = cur.RowBytes();
    const int samples = cur.Columns().count * 3;
    // The change mask covers the content rows; rows without more than a caret's worth of change
    // at the top and bottom are left out of every comparison: they cannot tell one shift from
    // another (a fixed bar not known yet, a blank margin), and leaving them out lets a shift
    // reach as far as the changed rows do.
    m_changed.resize(static_cast<size_t>(m_contentRows) * static_cast<size_t>(rowBytes));
    m_changedExactly.resize(m_changed.size());
    m_top = end;
    m_bottom = header;
    std::vector<int> counts(static_cast<size_t>(m_contentRows));
    std::vector<int> exactCounts(static_cast<size_t>(m_contentRows));
    for (int y = header; y < end; ++y) {
        const size_t at = static_cast<size_t>(y - header) * static_cast<size_t>(rowBytes);
        const int count = MarkChanged(cur.Row(y), prev.Row(y), m_changed.data() + at, rowBytes);
        exactCounts[static_cast<size_t>(y - header)] =
            MarkChangedExactly(cur.Row(y), prev.Row(y), m_changedExactly.data() + at, rowBytes);
        m_samplesChanged += exactCounts[static_cast<size_t>(y - header)];
        counts[static_cast<size_t>(y - header)] = count;
        if (count * kStaticRowDivisor > samples) {
            m_top = std::min(m_top, y);
            m_bottom = y + 1;
            m_changedRows.push_back(y);
        }
    }
    if (m_top >= m_bottom) {
        m_top = m_bottom = header;
        return true;
    }
    m_changedBefore.assign(static_cast<size_t>(m_bottom - m_top + 1), 0);
    m_changedExactlyBefore.assign(m_changedBefore.size(), 0);
    for (int y = m_top; y < m_bottom; ++y) {
        m_changedBefore[static_cast<size_t>(y - m_top + 1)] = m_changedBefore[static_cast<size_t>(y - m_top)] +
                                                              counts[static_cast<size_t>(y - header)];
        m_changedExactlyBefore[static_cast<size_t>(y - m_top + 1)] =
            m_changedExactlyBefore[static_cast<size_t>(y - m_top)] + exactCounts[static_cast<size_t>(y - header)];
    }
    return true;
}

int64_t FramePair::ChangedInOverlap(int shift) const {
    return m_changedBefore[static_cast<size_t>(m_bottom - shift - m_top)];
}

int FramePair::CompareExactness(const ShiftCount& a, const ShiftCount& b) {
    const bool aExact = a.inexact == 0;
    const bool bExact = b.inexact == 0;
    if (aExact != bExact) {
        return aExact ? -1 : 1;
    }
    if (aExact) {
        return 0;
    }
    // The shares cross-multiplied: a.inexact / a.overlapSamples against b's.
    const double aShare = static_cast<double>(a.inexact) * static_cast<double>(b.overlapSamples);
    const double bShare = static_cast<double>(b.inexact) * static_cast<double>(a.overlapSamples);
    return aShare < bShare ? -1 : aShare > bShare ? 1 : 0;
}

std::pair<int, int> FramePair::PixelSpan() const {
    const SampledColumns& columns = m_cur->Columns();
    return {columns.start, std::min(m_cur->Width(), columns.start + columns.step * (columns.count - 1) + 1)};
}

FramePair::ShiftCount FramePair::Count(bool down, int shift, const ShiftCount* best) const {
    // Down: anchor (cur) row r against moving (prev) row r + shift; Up the frames' roles swap.
    const PackedFrame& anchor = down ? *m_cur : *m_prev;
    const PackedFrame& moving = down ? *m_prev : *m_cur;
    const int rowBytes = anchor.RowBytes();
    const int64_t rowCost = kContradictionRows * static_cast<int64_t>(anchor.Columns().count) * 3;
    const int64_t caret = static_cast<int64_t>(anchor.Columns().count) * 3 / kStaticRowDivisor;
    ShiftCount count;
    count.changed = ChangedInOverlap(shift);
    count.overlapSamples = m_changedExactlyBefore[static_cast<size_t>(m_bottom - shift - m_top)];
    int64_t bound = count.changed;  // the score this shift can still reach
    for (int r = m_top; r < m_bottom - shift; ++r) {
        const int64_t unexplained = UnexplainedInRow(
            anchor.Row(r), moving.Row(r + shift),
            m_changed.data() + static_cast<size_t>(r - m_contentTop) * static_cast<size_t>(rowBytes), rowBytes);
        count.inexact += InexactInRow(
            anchor.Row(r), moving.Row(r + shift),
            m_changedExactly.data() + static_cast<size_t>(r - m_contentTop) * static_cast<size_t>(rowBytes), rowBytes);
        const int64_t changed = m_changedBefore[static_cast<size_t>(r - m_top + 1)] - m_changedBefore[static_cast<size_t>(r - m_top)];
        count.unexplained += unexplained;
        bound -= unexplained;
        if (unexplained > caret && 2 * unexplained > changed) {
            ++count.contradicted;
            bound -= rowCost;
        }
        // Given up once it cannot come first any more: its unequal samples only grow.
        if (best && CompareExactness(count, *best) > 0) {
            count.complete = false;
            return count;
        }
    }
    count.score = bound;
    return count;
}

int FramePair::Reach(int maxOffset) const {
    // The overlap is measured on the rows that changed: fixed bars not known yet are unchanged
    // rows and must not shorten the reach.
    const int minOverlap =
        std::max(kMinOverlapRows, (m_bottom - m_top + kMinOverlapDivisor - 1) / kMinOverlapDivisor);
    const int reach = m_bottom - m_top - minOverlap;
    return maxOffset > 0 ? std::min(reach, maxOffset) : reach;
}

const std::vector<int>& FramePair::Candidates(bool down, int minOffset, int reach) {
    Shortlist& list = m_shortlists[down ? 0 : 1];
    if (list.known && list.minOffset == minOffset && list.reach == reach) {
        return list.shifts;
    }
    list.known = true;
    list.minOffset = minOffset;
    list.reach = reach;
    std::vector<int>& shifts = list.shifts;
    shifts.clear();
    const PackedFrame& anchor = down ? *m_cur : *m_prev;
    const PackedFrame& moving = down ? *m_prev : *m_cur;

    // Every shift scored over its whole overlap from the row profiles: cheap enough to try every
    // shift within reach, and since each changed row votes, a band of look-alike rows cannot win
    // against the rest of the page.
    m_scores.assign(static_cast<size_t>(reach) + 1, 0);
    const size_t every = (m_changedRows.size() + kProfileRows - 1) / kProfileRows;
    for (size_t i = 0; i < m_changedRows.size(); i += every) {
        const int r = m_changedRows[i];
        const uint8_t* anchorProfile = anchor.Profile(r);
        const int last = std::min(reach, m_bottom - 1 - r);
        for (int k = 1; k <= last; ++k) {
            const int difference = std::min(ProfileDifference(anchorProfile, moving.Profile(r + k)), kProfileCap);
            m_scores[static_cast<size_t>(k)] += kProfileCap - 2 * difference;
        }
    }
    // Votes of the changed rows that occur only a few times in the other frame.
    m_votes.assign(static_cast<size_t>(reach) + 1, 0);
    m_movingHashes.clear();
    for (int y = m_top; y < m_bottom; ++y) {
        m_movingHashes.emplace_back(moving.Hash(y), y);
    }
    std::sort(m_movingHashes.begin(), m_movingHashes.end());
    for (const int r : m_changedRows) {
        VoteForShifts(anchor.Hash(r), r, m_movingHashes, reach, m_votes);
    }
    auto takeBest = [&](const auto& values, auto least) {
        std::vector<int> ranked;
        for (int k = 1; k <= reach; ++k) {
            if (values[static_cast<size_t>(k)] >= least) {
                ranked.push_back(k);
            }
        }
        const auto better = [&values](int a, int b) {
            const auto va = values[static_cast<size_t>(a)];
            const auto vb = values[static_cast<size_t>(b)];
            return va != vb ? va > vb : a < b;
        };
        const size_t kept = std::min(ranked.size(), static_cast<size_t>(kCandidateCount));
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(), better);
        for (size_t i = 0; i < kept; ++i) {
            if (std::find(shifts.begin(), shifts.end(), ranked[i]) == shifts.end()) {
                shifts.push_back(ranked[i]);
            }
        }
    };
    takeBest(m_votes, kMinVotes);
    takeBest(m_scores, int64_t{1});
    // The smallest moves (the end of a smooth scroll, a touchpad) and those below the smallest
    // offset asked for are always counted exactly, so that a move of a row or two is known as
    // such instead of passing for a larger shift or a jump.
    for (int k = 1; k <= std::max(minOffset - 1, kSmallestShifts) && k <= reach; ++k) {
        if (std::find(shifts.begin(), shifts.end(), k) == shifts.end()) {
            shifts.push_back(k);
        }
    }
    return shifts;
}

VerticalMatch FramePair::Match(bool down, int minOffset, int maxOffset, bool exactOnly) {
    VerticalMatch match;
    if (!m_cur) {
        match.move = VerticalMove::NoMatch;
        return match;
    }
    if (m_top >= m_bottom) {
        return match;  // Unchanged
    }
    match.move = VerticalMove::NoMatch;
    const int reach = Reach(maxOffset);
    if (reach < 1) {
        return match;
    }
    const PackedFrame& anchor = down ? *m_cur : *m_prev;
    const std::vector<int>& shifts = Candidates(down, minOffset, reach);

    // The exact count over every row and sampled column of each candidate's overlap. A still
    // screen is grabbed exactly, so a shift under which the overlap is equal pixel for pixel
    // beats every shift that needs the tolerance, and among those the one that leaves the smaller
    // share of its overlap not exactly equal wins: a list of look-alike items a shade apart, or
    // lines that differ in a few digits, fit a wrong shift within the tolerance but never
    // exactly, while something that stays put over the page (a floating button, the cursor)
    // spoils the same samples at every shift. The tolerance decides only between shifts equally
    // exact, as on dithered or animated content.
    bool found = false;
    int bestShift = 0;
    ShiftCount best;
    // Asked for exact shifts only, every count stops at its first unequal sample.
    const ShiftCount anyExact;
    const auto better = [](const ShiftCount& a, int ka, const ShiftCount& b, int kb) {
        const int exactness = CompareExactness(a, b);
        if (exactness != 0) return exactness < 0;
        return a.score != b.score ? a.score > b.score : ka < kb;
    };
    const int64_t samples = static_cast<int64_t>(anchor.Columns().count) * 3;
    // The shifts exact over the samples that could be taken.
    std::vector<std::pair<ShiftCount, int>> exact;
    for (const int k : shifts) {
        const ShiftCount count = Count(down, k, found ? &best : exactOnly ? &anyExact : nullptr);
        if (!count.complete) {
            continue;
        }
        if (count.inexact == 0 && count.changed >= kMinExplainedRows * samples) {
            exact.emplace_back(count, k);
        }
        if (!found || better(count, k, best, bestShift)) {
            found = true;
            bestShift = k;
            best = count;
        }
    }
    const bool bestIsExact =
        std::any_of(exact.begin(), exact.end(), [&](const auto& e) { return e.second == bestShift; });
    if (bestIsExact && exact.size() > 1) {
        std::sort(exact.begin(), exact.end(),
                  [&](const auto& a, const auto& b) { return better(a.first, a.second, b.first, b.second); });
        std::vector<int> tied;
        for (const auto& [count, k] : exact) {
            tied.push_back(k);
        }
        bestShift = SettleExactTie(down, tied);
        best = std::find_if(exact.begin(), exact.end(), [&](const auto& e) { return e.second == bestShift; })->first;
    }
    if (!found || best.unexplained * kMaxUnexplainedDivisor > best.changed ||
        best.changed - best.unexplained < kMinExplainedRows * samples) {
        match.partial =
            found && 2 * (best.changed - best.unexplained) >= best.changed && ChangedRowShare() < kMostOfThePage;
        return match;
    }
    match.move = bestShift < minOffset ? VerticalMove::Tiny : VerticalMove::Moved;
    match.offset = bestShift;
    match.inexactShare = best.overlapSamples > 0
                             ? static_cast<double>(best.inexact) / static_cast<double>(best.overlapSamples)
                             : 0.0;
    return match;
}

VerticalMatches MatchBothWays(FramePair& pair, int minOffset, int maxOffset, const RowsAgainstReference* known) {
    // An exact fit one way is beaten by nothing but an exact fit the other way, so when either
    // way fits exactly, neither needs its inexact shifts counted to the end: on a page jump that
    // leaves a few rows, the other way's smallest shifts would each read the whole frame.
    VerticalMatches matches{pair.Match(true, minOffset, maxOffset, true), pair.Match(false, minOffset, maxOffset, true)};
    if (matches.down.move == VerticalMove::Moved || matches.up.move == VerticalMove::Moved) {
        return matches;
    }
    matches = {pair.Match(true, minOffset, maxOffset), pair.Match(false, minOffset, maxOffset)};
    if (matches.down.move != VerticalMove::Moved && matches.up.move != VerticalMove::Moved && pair.SawLittleChange()) {
        const VerticalMatches everyPixel = pair.MatchEveryPixel(minOffset, maxOffset, known);
        // Only a move found replaces the samples' answers: a caret's blink seen pixel by pixel is
        // still no move.
        if (everyPixel.down.move == VerticalMove::Moved || everyPixel.up.move == VerticalMove::Moved) {
            matches = everyPixel;
        }
    }
    return matches;
}

int ChooseVerticalMove(const VerticalMatch& down, const VerticalMatch& up, int preferred, int fallback) {
    const bool downMoved = down.move == VerticalMove::Moved;
    const bool upMoved = up.move == VerticalMove::Moved;
    if (downMoved != upMoved) {
        return downMoved ? 1 : -1;
    }
    if (!downMoved) {
        return 0;
    }
    if (preferred != 0) {
        const VerticalMatch& way = preferred > 0 ? down : up;
        const VerticalMatch& other = preferred > 0 ? up : down;
        const bool otherClearlyBetter = (other.inexactShare == 0.0 && way.inexactShare > 0.0) ||
                                        other.inexactShare * kClearlyBetterFit < way.inexactShare;
        return otherClearlyBetter ? -preferred : preferred;
    }
    if (down.inexactShare != up.inexactShare) {
        return down.inexactShare < up.inexactShare ? 1 : -1;
    }
    return fallback;
}

namespace {

int VerticalOffset(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset, int maxOffset,
                   int headerHeight, int footerHeight, int contentLeft, int contentRight, bool down) {
    if (!prev || !cur || width <= 20 || height <= 20) {
        return 0;
    }
    const SampledColumns columns = VerticalSearchColumns(width, contentLeft, contentRight);
    PackedFrame packedPrev;
    PackedFrame packedCur;
    packedPrev.Pack(prev, width, height, columns);
    packedCur.Pack(cur, width, height, columns);
    FramePair pair;
    if (!pair.Compare(packedPrev, packedCur, headerHeight, footerHeight)) {
        return 0;
    }
    const VerticalMatch match = pair.Match(down, minOffset, maxOffset);
    return match.move == VerticalMove::Moved ? match.offset : 0;
}

}  // namespace

int DetectVerticalOffsetDown(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                             int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight) {
    return VerticalOffset(prev, cur, width, height, minOffset, maxOffset, headerHeight, footerHeight, contentLeft,
                          contentRight, true);
}

int DetectVerticalOffsetUp(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                           int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight) {
    return VerticalOffset(prev, cur, width, height, minOffset, maxOffset, headerHeight, footerHeight, contentLeft,
                          contentRight, false);
}

int DetectHorizontalOffsetRight(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                int maxOffset) {
    return HorizontalSearch(prev, cur, width, height, minOffset, maxOffset, true);
}

int DetectHorizontalOffsetLeft(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                               int maxOffset) {
    return HorizontalSearch(prev, cur, width, height, minOffset, maxOffset, false);
}

int FindNarrowOverlapMove(const uint32_t* prev, const uint32_t* cur, int width, int height, int headerHeight,
                          int footerHeight, int contentLeft, int contentRight, bool down) {
    if (!prev || !cur || width < 1 || height < 1) {
        return 0;
    }
    const int x0 = std::clamp(contentLeft, 0, width);
    const int x1 = contentRight < 0 ? width : std::clamp(contentRight, x0, width);
    const auto row = [&](const uint32_t* frame, int y) { return frame + static_cast<size_t>(y) * width; };
    const auto same = [&](const uint32_t* a, const uint32_t* b) {
        return DifferingPixels(a + x0, b + x0, x1 - x0, kCaretPixels) <= kCaretPixels;
    };
    const auto plain = [&](const uint32_t* r) { return RowIsOneColour(r, x0, x1); };
    // The band of rows that changed.
    int top = std::clamp(headerHeight, 0, height);
    int bottom = std::clamp(height - footerHeight, top, height);
    while (top < bottom && same(row(prev, top), row(cur, top))) ++top;
    while (bottom > top && same(row(prev, bottom - 1), row(cur, bottom - 1))) --bottom;
    const int band = bottom - top;
    // Wider overlaps are FramePair::Match's; a quarter of the band leaves room between the two.
    const int widest = band / 4;
    int found = 0;
    for (int overlap = kNarrowOverlapRows; overlap <= widest; ++overlap) {
        // Moving up, the last rows of the band in prev open the band in cur; down, the reverse.
        const int prevFrom = down ? bottom - overlap : top;
        const int curFrom = down ? top : bottom - overlap;
        int shown = 0;
        bool equal = true;
        for (int k = 0; k < overlap && equal; ++k) {
            equal = same(row(prev, prevFrom + k), row(cur, curFrom + k));
            shown += equal && !plain(row(cur, curFrom + k)) ? 1 : 0;
        }
        if (!equal || shown < 2) {
            continue;
        }
        if (found != 0) {
            // What the wider one takes in besides the narrower one must be plain rows.
            const int extraFrom = down ? top + found : bottom - overlap;
            for (int y = extraFrom; y < extraFrom + overlap - found; ++y) {
                if (!plain(row(cur, y))) {
                    return 0;  // two different overlaps fit: nothing says which
                }
            }
        }
        found = overlap;
    }
    return found != 0 ? band - found : 0;
}
}  // namespace tesselora::capture::scroll
