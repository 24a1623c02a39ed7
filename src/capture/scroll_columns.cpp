// Which columns of a frame are the page's content, which are still margins beside it and which
// of those move with the page (a date every log line starts with); also the box of what changed
// between two frames and a block's dominant colour.

#include "capture/scroll_frame_analysis.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

// Whether a column's changes in place follow the page: nearly every sample that changed shows,
// after the move, what the other frame showed at the moved row. A thumb's edge can meet itself
// by chance; a page's column meets its content at nearly every change.
bool ChangesTravelWithPage(int travelling, int changedInPlace) {
    return travelling > 0 && travelling * 5 >= changedInPlace * 4;
}

// For each pixel x0..x1-1 that differs between `before` and `after` (one row of two frames):
// changed[x] counts it, and travelling[x] too when the page's move explains it both ways, the new
// pixel having come from `arrived` and the old one gone to `went` (null when the old row's content
// left the moving rows, which cannot contradict). A caret that went out or a highlight that came
// up is explained one way at most.
void CountTravellingPixels(const uint32_t* before, const uint32_t* after, const uint32_t* arrived,
                           const uint32_t* went, int x0, int x1, int* changed, int* travelling) {
    int x = x0;
#ifdef TESSELORA_SCROLL_SSE2
    const __m128i all = _mm_set1_epi32(-1);
    auto add = [](int* counts, __m128i mask) {  // a mask lane is -1 where it counts
        __m128i* target = reinterpret_cast<__m128i*>(counts);
        _mm_storeu_si128(target, _mm_sub_epi32(_mm_loadu_si128(target), mask));
    };
    for (; x + 4 <= x1; x += 4) {
        const __m128i was = LoadColours(before, x);
        const __m128i now = LoadColours(after, x);
        const __m128i same = _mm_cmpeq_epi32(was, now);
        if (_mm_movemask_epi8(same) == 0xFFFF) {
            continue;
        }
        const __m128i differ = _mm_xor_si128(same, all);
        add(changed + x, differ);
        const __m128i came = _mm_cmpeq_epi32(LoadColours(arrived, x), now);
        const __m128i gone = went ? _mm_cmpeq_epi32(LoadColours(went, x), was) : all;
        add(travelling + x, _mm_and_si128(differ, _mm_and_si128(came, gone)));
    }
#endif
    for (; x < x1; ++x) {
        const uint32_t now = after[x] & 0xFFFFFFu;
        const uint32_t was = before[x] & 0xFFFFFFu;
        if (was == now) {
            continue;
        }
        ++changed[x];
        const bool came = (arrived[x] & 0xFFFFFFu) == now;
        const bool gone = !went || (went[x] & 0xFFFFFFu) == was;
        travelling[x] += came && gone ? 1 : 0;
    }
}

// How many rows next to the header and the footer the margin test leaves out (see
// MarginColumnsMovingWithPage).
constexpr int kMarginStripRows = 24;

}  // namespace

ScrollBounds DetectScrollBounds(const uint32_t* prev, const uint32_t* cur, int width, int height) {
    ScrollBounds bounds;
    if (!prev || !cur || width <= 40 || height <= 60) {
        return bounds;
    }
    const int rowStep = height > 600 ? 3 : 2;
    const int columnStep = width > 600 ? 3 : 2;
    std::vector<int> columnHits(static_cast<size_t>(width), 0);
    std::vector<int> rowHits(static_cast<size_t>(height), 0);
    int64_t total = 0;
    for (int y = 0; y < height; y += rowStep) {
        const uint32_t* prevRow = prev + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint32_t* curRow = cur + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; x += columnStep) {
            if (PixelDistance(prevRow[x], curRow[x]) > 18) {
                ++columnHits[static_cast<size_t>(x)];
                ++rowHits[static_cast<size_t>(y)];
                ++total;
            }
        }
    }
    if (total < 30) {
        return bounds;
    }
    // Running sums over windows ending at each index (window - 1 entries before it and itself).
    auto windowSums = [](const std::vector<int>& hits, int window) {
        std::vector<int> sums(hits.size(), 0);
        int running = 0;
        for (size_t i = 0; i < hits.size(); ++i) {
            running += hits[i];
            if (i >= static_cast<size_t>(window)) {
                running -= hits[i - static_cast<size_t>(window)];
            }
            sums[i] = running;
        }
        return sums;
    };
    // First index from the start (or the end) whose window sum reaches the threshold, moved back
    // to the first index of the preceding `reach` entries that has more than `minHits` hits.
    auto findEdge = [](const std::vector<int>& hits, const std::vector<int>& sums, int threshold, int reach,
                       int minHits, bool fromStart, int fallback) {
        const int size = static_cast<int>(hits.size());
        for (int n = 0; n < size; ++n) {
            const int i = fromStart ? n : size - 1 - n;
            if (sums[static_cast<size_t>(i)] < threshold) {
                continue;
            }
            if (fromStart) {
                for (int j = std::max(0, i - reach); j <= i; ++j) {
                    if (hits[static_cast<size_t>(j)] > minHits) {
                        return j;
                    }
                }
            } else {
                for (int j = i; j >= std::max(0, i - reach); --j) {
                    if (hits[static_cast<size_t>(j)] > minHits) {
                        return j;
                    }
                }
            }
            return i;
        }
        return fallback;
    };

    const std::vector<int> columnSums = windowSums(columnHits, 16);
    const int largestColumns = *std::max_element(columnSums.begin(), columnSums.end());
    if (largestColumns <= 5) {
        return bounds;
    }
    const int columnThreshold = std::max(4, largestColumns / 15);
    int left = findEdge(columnHits, columnSums, columnThreshold, 16, 0, true, 0);
    int right = findEdge(columnHits, columnSums, columnThreshold, 16, 0, false, width - 1);

    const std::vector<int> rowSums = windowSums(rowHits, 12);
    const int largestRows = *std::max_element(rowSums.begin(), rowSums.end());
    const int rowThreshold = std::max(3, largestRows / 20);
    int top = findEdge(rowHits, rowSums, rowThreshold, 12, 1, true, 0);
    int bottom = findEdge(rowHits, rowSums, rowThreshold, 12, 1, false, height - 1);

    left = std::max(0, left - 2);
    right = std::min(width - 1, right + 2);
    top = Clamp(top, 0, height - 1);
    bottom = Clamp(bottom, 0, height - 1);
    if (left <= 35) {
        left = 0;
    }
    if (right >= width - 35) {
        right = width - 1;
    }
    bounds.left = left;
    bounds.right = right;
    bounds.top = top;
    bounds.bottom = bottom;
    bounds.narrowerThanFrame = left > 35 || right < width - 35;
    bounds.valid = right - left > 60 && bottom - top > 60;
    return bounds;
}

std::vector<uint8_t> MarginColumnsMovingWithPage(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                                 int offset, bool down, int header, int footer, int left, int right) {
    const int top = std::max(header, 0);
    const int end = height - std::max(footer, 0);
    if (!prev || !cur || width <= 0 || offset <= 0 || end - top <= offset) {
        return {};
    }
    const size_t stride = static_cast<size_t>(width);
    // cur row y shows what prev showed at y + offset after a downward move, y - offset after an
    // upward one.
    // The rows next to the bars are left out: a text control leaves a blank strip below its last
    // whole line and a blank edge above its first, which never move, and the lines that scroll
    // through them disagree with them in every column.
    const int strip = std::min(kMarginStripRows, (end - top - offset) / 4);
    const int first = (down ? top : top + offset) + strip;
    const int stop = (down ? end - offset : end) - strip;
    const int shift = down ? offset : -offset;
    if (stop <= first) {
        return {};
    }
    // Row by row, so the frames are read in the order they lie in memory. One colour down the
    // shared rows agrees with any move and tells nothing: a blank margin beside a button that
    // floats lower down would let the button into every new row.
    std::vector<uint8_t> agrees(stride, 1);
    std::vector<uint8_t> varies(stride, 0);
    const uint32_t* firstRow = cur + static_cast<size_t>(first) * stride;
    auto scan = [&](int x0, int x1) {
        for (int y = first; y < stop; ++y) {
            const uint32_t* now = cur + static_cast<size_t>(y) * stride;
            const uint32_t* then = prev + static_cast<size_t>(y + shift) * stride;
            for (int x = x0; x < x1; ++x) {
                agrees[static_cast<size_t>(x)] &= ((now[x] ^ then[x]) & 0xFFFFFFu) == 0 ? 1 : 0;
                varies[static_cast<size_t>(x)] |= ((now[x] ^ firstRow[x]) & 0xFFFFFFu) != 0 ? 1 : 0;
            }
        }
    };
    const int contentLeft = std::clamp(left, 0, width);
    const int contentRight = std::clamp(right, contentLeft - 1, width - 1);
    scan(0, contentLeft);
    scan(contentRight + 1, width);
    std::vector<uint8_t> moving(stride, 0);
    for (int x = 0; x < width; ++x) {
        const bool margin = x < contentLeft || x > contentRight;
        moving[static_cast<size_t>(x)] = margin && agrees[static_cast<size_t>(x)] && varies[static_cast<size_t>(x)] ? 1 : 0;
    }
    return moving;
}

std::pair<int, int> WidenContentColumns(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                        bool down, int header, int footer, int left, int right) {
    left = Clamp(left, 0, std::max(0, width - 1));
    right = Clamp(right, left, std::max(0, width - 1));
    const int top = std::max(header, 0);
    const int end = height - std::max(footer, 0);
    if (!prev || !cur || offset <= 0 || end - top <= offset || (left == 0 && right == width - 1)) {
        return {left, right};
    }
    std::vector<int> changed(static_cast<size_t>(width), 0);
    std::vector<int> travelling(static_cast<size_t>(width), 0);
    // cur row y shows what prev showed at y + offset after a downward move, at y - offset after an
    // upward one; and prev row y went to cur row y - offset (y + offset).
    const int partnerShift = down ? offset : -offset;
    const size_t stride = static_cast<size_t>(width);
    auto scan = [&](int y, int x0, int x1) {
        const uint32_t* before = prev + static_cast<size_t>(y) * stride;
        const uint32_t* after = cur + static_cast<size_t>(y) * stride;
        // Margins are mostly still: a span equal in both frames costs one comparison.
        if (x0 >= x1 || PixelsEqual(before + x0, after + x0, x1 - x0)) {
            return;
        }
        const int wentTo = y - partnerShift;
        const uint32_t* arrived = prev + static_cast<size_t>(y + partnerShift) * stride;
        const uint32_t* went = wentTo >= top && wentTo < end ? cur + static_cast<size_t>(wentTo) * stride : nullptr;
        CountTravellingPixels(before, after, arrived, went, x0, x1, changed.data(), travelling.data());
    };
    // Every third row first: still margins, the usual case, then cost a third of a full read. Rows
    // around one that changed are read in full, so an edge that moved shows at every row it did.
    constexpr int kProbeStep = 3;
    auto marginsDiffer = [&](int y) {
        const uint32_t* before = prev + static_cast<size_t>(y) * stride;
        const uint32_t* after = cur + static_cast<size_t>(y) * stride;
        return !PixelsEqual(before, after, left) ||
               !PixelsEqual(before + right + 1, after + right + 1, width - right - 1);
    };
    // Only rows whose content was on the other frame too can tell: the rows the move brought in
    // are new whatever they show.
    const int first = down ? top : top + offset;
    const int stop = down ? end - offset : end;
    int scannedUpTo = first;  // rows below this were scanned already
    for (int probe = first + kProbeStep / 2; probe < stop; probe += kProbeStep) {
        if (!marginsDiffer(probe)) {
            continue;
        }
        const int last = std::min(stop, probe + kProbeStep);
        for (int y = std::max(scannedUpTo, probe - kProbeStep); y < last; ++y) {
            scan(y, 0, left);
            scan(y, right + 1, width);
        }
        scannedUpTo = last;
    }
    auto travels = [&](int x) {
        return ChangesTravelWithPage(travelling[static_cast<size_t>(x)], changed[static_cast<size_t>(x)]);
    };
    int widenedLeft = left;
    for (int x = 0; x < left; ++x) {
        if (travels(x)) {
            widenedLeft = x;
            break;
        }
    }
    int widenedRight = right;
    for (int x = width - 1; x > right; --x) {
        if (travels(x)) {
            widenedRight = x;
            break;
        }
    }
    return {widenedLeft, widenedRight};
}

uint32_t FindDominantColor(const uint32_t* pixels, int stride, int x0, int x1, int y0, int y1) {
    if (!pixels || x0 >= x1 || y0 >= y1 || stride <= 0) {
        return 0xFFFFFFFFu;
    }
    const int rowStep = std::max(1, (y1 - y0) / 80);
    const int columnStep = std::max(1, (x1 - x0) / 80);
    std::vector<uint32_t> bins(32768, 0);
    for (int y = y0; y < y1; y += rowStep) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = x0; x < x1; x += columnStep) {
            const uint32_t p = row[x];
            ++bins[static_cast<size_t>((Red(p) >> 3) << 10 | (Green(p) >> 3) << 5 | (Blue(p) >> 3))];
        }
    }
    const size_t winner = static_cast<size_t>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    int64_t count = 0;
    for (int y = y0; y < y1; y += rowStep) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = x0; x < x1; x += columnStep) {
            const uint32_t p = row[x];
            if (static_cast<size_t>((Red(p) >> 3) << 10 | (Green(p) >> 3) << 5 | (Blue(p) >> 3)) == winner) {
                red += Red(p);
                green += Green(p);
                blue += Blue(p);
                ++count;
            }
        }
    }
    if (count == 0) {
        return 0xFFFFFFFFu;
    }
    return 0xFF000000u | static_cast<uint32_t>(red / count) << 16 | static_cast<uint32_t>(green / count) << 8 |
           static_cast<uint32_t>(blue / count);
}

}  // namespace tesselora::capture::scroll
