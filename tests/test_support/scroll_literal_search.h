/*
 * Works out, by plain per-pixel arithmetic, how many rows the content between a fixed header and
 * footer moved between two frames, so that a faster search can be checked against it.
 * LiteralVerticalMatch samples every step-th column of a content band and finds the span of rows
 * that changed in place. It collects candidate shifts from exact row-hash matches, from coarse
 * 16-group brightness profiles and from a run of small shifts. It then scores each candidate over
 * the whole overlap and accepts the best only if it explains enough of the change. All working
 * state lives in the one call.
 */
#pragma once

// The vertical offset decision written out plainly, pixel by pixel. The product's search packs,
// vectorises, keeps running sums and gives candidates up early; this one is the yardstick its
// answers must equal.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tesselora::testing_support {

// The answer kinds, as scroll::VerticalMove numbers them.
enum class LiteralMove { Unchanged = 0, Tiny = 1, Moved = 2, NoMatch = 3 };

// Result of one comparison: the kind of move and, for Tiny or Moved, the shift k such that anchor
// row r shows what moving row r + k showed; offset stays 0 otherwise.
struct LiteralMatch {
    LiteralMove move = LiteralMove::Unchanged;
    int offset = 0;
};

// The vertical decision written out plainly from its rules: every byte of every sampled pixel
// read from the frames themselves, every sum taken in full.
inline LiteralMatch LiteralVerticalMatch(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                         int minOffset, int maxOffset, int header, int footer, int contentLeft,
                                         int contentRight, bool down) {
    LiteralMatch result;
    result.move = LiteralMove::NoMatch;
    // Frames of 20 or fewer pixels on either side give NoMatch, not Unchanged.
    if (!prev || !cur || width <= 20 || height <= 20) {
        return result;
    }
    header = std::max(header, 0);
    footer = std::max(footer, 0);
    // When header and footer leave fewer than 40 rows between them, both are ignored and the whole
    // height is compared.
    if (height - header - footer < 40) {
        header = 0;
        footer = 0;
    }
    const int end = height - footer;
    // Example, width 400 with no content bounds: start = min(12, 40) = 12 and stop = max(366, 360)
    // = 366. Content bounds narrow this only when they span more than 60 columns, with an 8-pixel
    // inset on each side.
    int start = std::min(12, width / 10);
    int stop = std::max(width - 34, width * 9 / 10);  // never the columns a scrollbar may take
    if (contentLeft < contentRight && contentRight - contentLeft > 60) {
        start = std::max(start, contentLeft + 8);
        stop = std::min(stop, contentRight - 8);
    }
    if (start >= stop) {
        start = 0;
        stop = width;
    }
    // Continuing the example: a span of 354 gives step 5, 71 sampled pixels, 213 sample bytes and
    // rowBytes 224, padded to whole 16-byte chunks.
    const int step = std::clamp((stop - start) / 60, 2, 8);
    const int count = (stop - start + step - 1) / step;
    const int samples = count * 3;
    const int rowBytes = (samples + 15) / 16 * 16;
    // Byte i of a row: blue, green, red of the sampled pixels in turn, then zero padding.
    auto byteAt = [&](const uint32_t* frame, int y, int i) -> int {
        if (i >= samples) {
            return 0;
        }
        const uint32_t pixel = frame[static_cast<size_t>(y) * static_cast<size_t>(width) + start + (i / 3) * step];
        // Shifts 0, 8 and 16 pick blue, green and red of 0x00RRGGBB; the top byte is never read.
        return static_cast<int>((pixel >> (8 * (i % 3))) & 0xFF);
    };
    auto differ = [&](const uint32_t* a, int ya, const uint32_t* b, int yb, int i) {
        return std::abs(byteAt(a, ya, i) - byteAt(b, yb, i)) > 2;
    };
    std::vector<int64_t> changedCount(static_cast<size_t>(height), 0);
    int top = end;
    int bottom = header;
    for (int y = header; y < end; ++y) {
        for (int i = 0; i < samples; ++i) {
            changedCount[static_cast<size_t>(y)] += differ(cur, y, prev, y, i) ? 1 : 0;
        }
        // A row counts as changed when more than 2% of its bytes differ by over 2 levels (5 of
        // 213). Top and bottom bound the first and last such row, and unchanged rows between them
        // fall inside the span.
        if (changedCount[static_cast<size_t>(y)] * 50 > samples) {
            top = std::min(top, y);
            bottom = y + 1;
        }
    }
    if (top >= bottom) {
        result.move = LiteralMove::Unchanged;
        return result;
    }
    // At least 8 rows, or a twelfth of the span rounded up, must overlap. For example, a span of
    // 300 gives an overlap of 25 and a reach of 275, unless maxOffset is smaller.
    const int minOverlap = std::max(8, (bottom - top + 11) / 12);
    int reach = bottom - top - minOverlap;
    if (maxOffset > 0) {
        reach = std::min(reach, maxOffset);
    }
    if (reach < 1) {
        return result;
    }
    // Scrolling down, the current frame is the anchor, so its row r is matched against previous
    // row r + k; scrolling up swaps the roles.
    const uint32_t* anchor = down ? cur : prev;
    const uint32_t* moving = down ? prev : cur;
    auto profile = [&](const uint32_t* frame, int y, int g) {
        const int chunks = rowBytes / 16;
        const int groups = std::min(16, chunks);
        if (g >= groups) {
            return 0;
        }
        // Group g averages whole 16-byte chunks, padding included. With 14 chunks, each group
        // takes one chunk and groups 14 and 15 stay 0, adding nothing to differences.
        const int first = g * chunks / groups * 16;
        const int last = (g + 1) * chunks / groups * 16;
        int sum = 0;
        for (int i = first; i < last; ++i) {
            sum += byteAt(frame, y, i);
        }
        return sum / (last - first);
    };
    std::vector<int> anchorProfiles(static_cast<size_t>(height) * 16);
    std::vector<int> movingProfiles(static_cast<size_t>(height) * 16);
    for (int y = 0; y < height; ++y) {
        for (int g = 0; g < 16; ++g) {
            anchorProfiles[static_cast<size_t>(y) * 16 + g] = profile(anchor, y, g);
            movingProfiles[static_cast<size_t>(y) * 16 + g] = profile(moving, y, g);
        }
    }
    // Profile scores over at most 256 of the changed rows, every s-th of them.
    std::vector<int> changedRows;
    for (int r = top; r < bottom; ++r) {
        if (changedCount[static_cast<size_t>(r)] * 50 > samples) {
            changedRows.push_back(r);
        }
    }
    // Rounding up keeps at most 256 rows: 600 changed rows give every = 3 and 200 rows sampled.
    const size_t every = (changedRows.size() + 255) / 256;
    std::vector<int64_t> scores(static_cast<size_t>(reach) + 1, 0);
    for (int k = 1; k <= reach; ++k) {
        for (size_t i = 0; i < changedRows.size(); i += every) {
            const int r = changedRows[i];
            if (r >= bottom - k) {
                continue;
            }
            int difference = 0;
            for (int g = 0; g < 16; ++g) {
                difference += std::abs(anchorProfiles[static_cast<size_t>(r) * 16 + g] -
                                       movingProfiles[static_cast<size_t>(r + k) * 16 + g]);
            }
            // Each row adds +64 for identical profiles, down to -64 at a difference of 64 or more;
            // a difference of 32 adds nothing. Rows whose partner r + k is at or below bottom are
            // skipped.
            scores[static_cast<size_t>(k)] += 64 - 2 * std::min(difference, 64);
        }
    }
    // Row hashes: 8-byte little-endian words of the padded row, folded in turn.
    auto hashRow = [&](const uint32_t* frame, int y) {
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int i = 0; i < rowBytes; i += 8) {
            uint64_t word = 0;
            for (int b = 0; b < 8; ++b) {
                word |= static_cast<uint64_t>(byteAt(frame, y, i + b)) << (8 * b);
            }
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        }
        return hash;
    };
    std::vector<uint64_t> movingHashes(static_cast<size_t>(height), 0);
    for (int m = top; m < bottom; ++m) {
        movingHashes[static_cast<size_t>(m)] = hashRow(moving, m);
    }
    std::vector<int64_t> votes(static_cast<size_t>(reach) + 1, 0);
    for (int r = top; r < bottom; ++r) {
        if (changedCount[static_cast<size_t>(r)] * 50 <= samples) {
            continue;
        }
        const uint64_t hash = hashRow(anchor, r);
        std::vector<int> equal;
        for (int m = top; m < bottom; ++m) {
            if (movingHashes[static_cast<size_t>(m)] == hash) {
                equal.push_back(m);
            }
        }
        // An anchor row that equals more than 4 moving rows, such as a blank line, casts no votes,
        // because it would back many shifts equally.
        if (equal.size() > 4) {
            continue;
        }
        for (const int m : equal) {
            if (m - r >= 1 && m - r <= reach) {
                ++votes[static_cast<size_t>(m - r)];
            }
        }
    }
    std::vector<int> candidates;
    // The eight best shifts by a measure, ties to the smaller shift, added when not there yet.
    auto takeBest = [&](const std::vector<int64_t>& values, int64_t least) {
        std::vector<int> ranked;
        for (int k = 1; k <= reach; ++k) {
            if (values[static_cast<size_t>(k)] >= least) {
                ranked.push_back(k);
            }
        }
        std::sort(ranked.begin(), ranked.end(), [&](int a, int b) {
            return values[static_cast<size_t>(a)] != values[static_cast<size_t>(b)]
                       ? values[static_cast<size_t>(a)] > values[static_cast<size_t>(b)]
                       : a < b;
        });
        // The cap counts ranked places, not additions, so a shift that is already a candidate
        // still uses one of the 8 places. Votes need 2 agreeing rows; scores must be positive.
        for (size_t i = 0; i < ranked.size() && i < 8; ++i) {
            if (std::find(candidates.begin(), candidates.end(), ranked[i]) == candidates.end()) {
                candidates.push_back(ranked[i]);
            }
        }
    };
    takeBest(votes, 2);
    takeBest(scores, 1);
    // Shifts from 1 up to minOffset - 1 (at least 1 to 3), within reach, are always tried as well.
    for (int k = 1; k <= std::max(minOffset - 1, 3) && k <= reach; ++k) {
        if (std::find(candidates.begin(), candidates.end(), k) == candidates.end()) {
            candidates.push_back(k);
        }
    }
    // Exactly equal overlaps first, then the smaller share of unequal samples, then the score,
    // then the smaller shift.
    bool found = false;
    int bestShift = 0;
    int64_t bestScore = 0;
    int64_t bestChanged = 0;
    int64_t bestUnexplained = 0;
    int64_t bestInexact = 0;
    int64_t bestOverlap = 0;
    for (const int k : candidates) {
        int64_t changed = 0;
        int64_t unexplained = 0;
        int64_t contradicted = 0;
        int64_t inexact = 0;
        int64_t overlap = 0;
        for (int r = top; r < bottom - k; ++r) {
            changed += changedCount[static_cast<size_t>(r)];
            int64_t rowUnexplained = 0;
            for (int i = 0; i < samples; ++i) {
                // A byte is unexplained when it changed in place beyond noise and the shift does
                // not reproduce it either. Overlap and inexact use exact equality, so they tell
                // whether the shift reproduces the change exactly.
                if (differ(cur, r, prev, r, i) && differ(anchor, r, moving, r + k, i)) {
                    ++rowUnexplained;
                }
                const bool changedAtAll = byteAt(cur, r, i) != byteAt(prev, r, i);
                overlap += changedAtAll ? 1 : 0;
                inexact += changedAtAll && byteAt(anchor, r, i) != byteAt(moving, r + k, i) ? 1 : 0;
            }
            unexplained += rowUnexplained;
            // Most of the row's change unexplained, and more than a caret's worth.
            if (rowUnexplained > samples / 50 && 2 * rowUnexplained > changedCount[static_cast<size_t>(r)]) {
                ++contradicted;
            }
        }
        // Each contradicted row costs 8 rows' worth of samples, so one clearly failed row
        // outweighs many explained ones.
        const int64_t score = changed - unexplained - 8 * static_cast<int64_t>(samples) * contradicted;
        bool better = !found;
        if (found) {
            // The inexact/overlap shares are compared by cross-multiplication, so no division is
            // needed.
            const double share = static_cast<double>(inexact) * static_cast<double>(bestOverlap);
            const double bestShare = static_cast<double>(bestInexact) * static_cast<double>(overlap);
            if ((inexact == 0) != (bestInexact == 0)) {
                better = inexact == 0;
            } else if (inexact != 0 && share != bestShare) {
                better = share < bestShare;
            } else {
                better = score > bestScore || (score == bestScore && k < bestShift);
            }
        }
        if (better) {
            found = true;
            bestShift = k;
            bestScore = score;
            bestChanged = changed;
            bestUnexplained = unexplained;
            bestInexact = inexact;
            bestOverlap = overlap;
        }
    }
    // The winner is refused when more than a fifth of the change is unexplained (changed 1000 with
    // 201 unexplained fails), or when the explained change is less than twice the samples in one
    // row.
    if (!found || bestUnexplained * 5 > bestChanged || bestChanged - bestUnexplained < 2 * samples) {
        return result;
    }
    // Shifts below minOffset are reported as Tiny but still carry their offset.
    result.move = bestShift < minOffset ? LiteralMove::Tiny : LiteralMove::Moved;
    result.offset = bestShift;
    return result;
}

}  // namespace tesselora::testing_support
