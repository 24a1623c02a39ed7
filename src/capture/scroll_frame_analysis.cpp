#include "capture/scroll_frame_analysis.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TESSELORA_SCROLL_SSE2 1
#endif

namespace tesselora::capture::scroll {

namespace {

// Sum of byte-wise absolute differences of two packed rows (`bytes` is a multiple of 16).
inline uint64_t RowDifference(const uint8_t* a, const uint8_t* b, int bytes) {
#ifdef TESSELORA_SCROLL_SSE2
    __m128i acc0 = _mm_setzero_si128();
    __m128i acc1 = _mm_setzero_si128();
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 16));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16));
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a0, b0));
        acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(a1, b1));
    }
    if (i < bytes) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a0, b0));
    }
    acc0 = _mm_add_epi64(acc0, acc1);
    const __m128i high = _mm_unpackhi_epi64(acc0, acc0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(acc0)) + static_cast<uint64_t>(_mm_cvtsi128_si64(high));
#else
    uint64_t sum = 0;
    for (int i = 0; i < bytes; ++i) {
        sum += static_cast<uint64_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
    }
    return sum;
#endif
}

// The smallest sum whose mean over `count` samples, computed in double precision, is not below
// `threshold`: a sum under it has a mean under the threshold and one at or above it does not.
uint64_t SmallestSumWithMeanAtLeast(double threshold, uint64_t count) {
    const double divisor = static_cast<double>(count);
    uint64_t sum = static_cast<uint64_t>(threshold * divisor);
    while (sum > 0 && static_cast<double>(sum - 1) / divisor >= threshold) {
        --sum;
    }
    while (static_cast<double>(sum) / divisor < threshold) {
        ++sum;
    }
    return sum;
}

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

inline int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// The mean colour of the pixels in rows y0..y1-1 and columns x0..x1-1, both stepped by 4, as a
// pixel; false when nothing was sampled.
bool MeanColour(const uint32_t* frame, int width, int y0, int y1, int x0, int x1, uint32_t& colour) {
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    int64_t count = 0;
    for (int y = y0; y < y1; y += 4) {
        const uint32_t* row = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = x0; x < x1; x += 4) {
            red += Red(row[x]);
            green += Green(row[x]);
            blue += Blue(row[x]);
            ++count;
        }
    }
    if (count == 0) {
        return false;
    }
    colour = static_cast<uint32_t>(red / count) << 16 | static_cast<uint32_t>(green / count) << 8 |
             static_cast<uint32_t>(blue / count);
    return true;
}

// The column scan shared by both scrollbar searches: `classify(j)` tells whether column
// width - 1 - j looks like part of a bar (and whether strongly so).
struct ColumnVerdict {
    bool part = false;
    bool strong = false;
};

template <typename Classify>
int ScanScrollbarColumns(int columns, int maxWidth, Classify classify) {
    int found = 0;
    bool strong = false;
    for (int j = 0; j < columns; ++j) {
        const ColumnVerdict verdict = classify(j);
        if (verdict.part) {
            found = j + 1;
            strong = strong || verdict.strong;
        } else if ((strong && j >= 4) || (!strong && j >= 8)) {
            break;
        }
    }
    return strong && found >= 4 && found <= maxWidth ? found : 0;
}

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
    int start = std::min(12, width / 10);
    int end = std::max(width - 12, width * 9 / 10);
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
    m_bytes.clear();
    m_packed.clear();
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    m_columns = SampledColumns{};
}

void PackedFrame::Reset(const uint32_t* frame, int width, int height, const SampledColumns& columns) {
    Clear();
    if (!frame || width <= 0 || height <= 0 || columns.count <= 0 || columns.start < 0 || columns.step <= 0 ||
        columns.start + (columns.count - 1) * columns.step >= width) {
        return;
    }
    m_frame = frame;
    m_width = width;
    m_height = height;
    m_columns = columns;
    m_rowBytes = (columns.count * 3 + 15) / 16 * 16;
    // One spare byte at the end: each pixel is stored with a 4-byte write whose last byte spills
    // into the next pixel, the padding, or that spare byte.
    m_bytes.resize(static_cast<size_t>(m_rowBytes) * static_cast<size_t>(height) + 1);
    m_packed.assign(static_cast<size_t>(height), 0);
}

void PackedFrame::Pack(const uint32_t* frame, int width, int height, const SampledColumns& columns) {
    Reset(frame, width, height, columns);
    EnsureRows(0, height - 1);
}

void PackedFrame::PackRow(int y) {
    const uint32_t* source = m_frame + static_cast<size_t>(y) * static_cast<size_t>(m_width) + m_columns.start;
    uint8_t* target = m_bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(m_rowBytes);
    const size_t step = static_cast<size_t>(m_columns.step);
    for (int i = 0; i < m_columns.count; ++i) {
        const uint32_t colour = source[static_cast<size_t>(i) * step] & 0x00FFFFFFu;
        std::memcpy(target + i * 3, &colour, sizeof(colour));
    }
    std::memset(target + m_columns.count * 3, 0, static_cast<size_t>(m_rowBytes - m_columns.count * 3));
    m_packed[static_cast<size_t>(y)] = 1;
}

void PackedFrame::EnsureRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, m_height - 1);
    for (int y = first; y <= last; ++y) {
        if (!m_packed[static_cast<size_t>(y)]) {
            PackRow(y);
        }
    }
}

int SearchVerticalOffset(PackedFrame& prev, PackedFrame& cur, int width, int height, int minOffset,
                         int maxOffset, int headerHeight, int footerHeight, bool down) {
    if (width <= 20 || height <= 20 || prev.Width() != width || cur.Width() != width || prev.Height() != height ||
        cur.Height() != height || !(prev.Columns() == cur.Columns()) || prev.RowBytes() == 0) {
        return 0;
    }
    // Down compares cur row r with prev row r + k; Up compares cur row r + k with prev row r.
    // The distance is symmetric, so Up is Down with the frames' roles exchanged.
    PackedFrame& anchor = down ? cur : prev;
    PackedFrame& moving = down ? prev : cur;

    minOffset = std::max(minOffset, 0);
    int header = std::max(headerHeight, 0);
    int footer = std::max(footerHeight, 0);
    int usable = height - header - footer;
    if (usable < 40) {
        usable = height;
        header = 0;
        footer = 0;
    }
    const int band = Clamp(usable / 10, 24, 60);
    const int rows = (band + 1) / 2;
    const int rowBytes = anchor.RowBytes();
    const uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(anchor.Columns().count);
    const double divisor = static_cast<double>(count);
    const uint64_t acceptLimit = SmallestSumWithMeanAtLeast(28.0, count);
    const uint64_t stopLimit = SmallestSumWithMeanAtLeast(0.8, count);

    // The best accepted sum so far; every band shares the sample count, so comparing sums is
    // comparing means.
    uint64_t overallBest = acceptLimit;
    int overallShift = 0;
    static constexpr std::array<float, 3> FRACTIONS = {0.3f, 0.5f, 0.7f};
    for (const float fraction : FRACTIONS) {
        int top = header + static_cast<int>(static_cast<float>(usable - band) * fraction);
        if (top + band >= height - footer - 4) {
            top = height - footer - band - 4;
        }
        if (top < header) {
            top = header;
        }
        const int room = height - footer - top - band;
        const int maxShift = (maxOffset > 0 && maxOffset < room) ? maxOffset : room - 2;
        if (!(minOffset < maxShift)) {
            continue;
        }
        const int lastBandRow = top + 2 * (rows - 1);
        anchor.EnsureRows(top, lastBandRow);
        moving.EnsureRows(top, lastBandRow);
        uint64_t baseline = 0;
        for (int i = 0; i < rows; ++i) {
            baseline += RowDifference(anchor.Row(top + 2 * i), moving.Row(top + 2 * i), rowBytes);
        }
        if (static_cast<double>(baseline) / divisor < 2.0) {
            continue;
        }
        // A candidate is abandoned once its partial sum shows it can neither become the band's
        // new best nor matter: at or above the band's best it is not a new best, and at or above
        // both the acceptance limit and the early-stop limit it can neither be taken nor stop
        // the band. Every decision about sums below that bound is the plain search's own.
        const uint64_t relevant = std::max(overallBest, stopLimit);
        uint64_t bandBest = std::numeric_limits<uint64_t>::max();
        int bandShift = 0;
        int movingPacked = lastBandRow;  // moving rows up to here are packed
        for (int k = minOffset; k <= maxShift; ++k) {
            if (lastBandRow + k > movingPacked) {
                moving.EnsureRows(std::max(movingPacked + 1, top + k), lastBandRow + k);
                movingPacked = lastBandRow + k;
            }
            const uint64_t bound = std::min(bandBest, relevant);
            uint64_t sum = 0;
            bool abandoned = false;
            const uint8_t* anchorRow = anchor.Row(top);
            const uint8_t* movingRow = moving.Row(top + k);
            const size_t twoRows = static_cast<size_t>(rowBytes) * 2;
            for (int i = 0; i < rows; ++i, anchorRow += twoRows, movingRow += twoRows) {
                sum += RowDifference(anchorRow, movingRow, rowBytes);
                if (sum >= bound) {
                    abandoned = true;
                    break;
                }
            }
            if (abandoned) {
                continue;
            }
            bandBest = sum;
            bandShift = k;
            if (static_cast<double>(sum) / divisor < 0.8) {
                break;
            }
        }
        if (bandBest < overallBest) {
            overallBest = bandBest;
            overallShift = bandShift;
        }
    }
    return overallShift >= minOffset && overallBest < acceptLimit ? overallShift : 0;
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
    packedPrev.Reset(prev, width, height, columns);
    packedCur.Reset(cur, width, height, columns);
    return SearchVerticalOffset(packedPrev, packedCur, width, height, minOffset, maxOffset, headerHeight, footerHeight,
                                down);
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

int DetectVerticalOffset(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                         int maxOffset) {
    return DetectVerticalOffsetDown(prev, cur, width, height, minOffset, maxOffset, 0, 0, 0, 0);
}

int DetectHorizontalOffsetRight(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                int maxOffset) {
    return HorizontalSearch(prev, cur, width, height, minOffset, maxOffset, true);
}

int DetectHorizontalOffsetLeft(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                               int maxOffset) {
    return HorizontalSearch(prev, cur, width, height, minOffset, maxOffset, false);
}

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

int DetectStaticScrollbarWidth(const uint32_t* frame, int width, int height) {
    if (!frame || width < 80 || height < 80) {
        return 0;
    }
    const int y0 = height / 4;
    const int y1 = 3 * height / 4;
    uint32_t reference = 0;
    if (!MeanColour(frame, width, y0, y1, std::max(0, width - 25), std::max(0, width - 10), reference)) {
        return 0;
    }
    return ScanScrollbarColumns(std::min(32, width / 5), 32, [&](int j) {
        const int x = width - 1 - j;
        int far = 0;
        int rows = 0;
        for (int y = y0; y < y1; y += 2) {
            far += PixelDistance(frame[static_cast<size_t>(y) * static_cast<size_t>(width) + x], reference) > 20 ? 1 : 0;
            ++rows;
        }
        const double share = rows > 0 ? static_cast<double>(far) / rows : 0.0;
        return ColumnVerdict{share > 0.035, share > 0.14};
    });
}

int DetectRightScrollbarWidth(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                              bool isDown, int headerHeight, int footerHeight) {
    const int header = std::max(headerHeight, 0);
    const int footer = std::max(footerHeight, 0);
    if (!prev || !cur || width <= 100 || height <= 80 || offset <= 2 || height - header - footer < 60) {
        return 0;
    }
    const int y0 = header + 10;
    const int y1 = height - footer - offset - 10;
    if (!(y1 > header + 30)) {
        return 0;
    }
    uint32_t reference = 0x00FFFFFF;
    MeanColour(prev, width, y0, y1, std::max(0, width - 25), std::max(0, width - 10), reference);
    // The content shown at prev row y sits at cur row y - offset after a downward step and at
    // y + offset after an upward one. Rows whose partner falls outside the moving content (above
    // it, below it, or outside the frame) are left out of the motion; the share needs prev only.
    const int partnerShift = isDown ? -offset : offset;
    return ScanScrollbarColumns(std::min(34, width / 6), 34, [&](int j) {
        const int x = width - 1 - j;
        int far = 0;
        int rows = 0;
        int64_t motion = 0;
        int64_t motionRows = 0;
        for (int y = y0; y < y1; y += 4) {
            const uint32_t before = prev[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
            far += PixelDistance(before, reference) > 20 ? 1 : 0;
            ++rows;
            const int partner = y + partnerShift;
            if (partner >= header && partner < height - footer) {
                motion += PixelDistance(before, cur[static_cast<size_t>(partner) * static_cast<size_t>(width) + x]);
                ++motionRows;
            }
        }
        const double share = rows > 0 ? static_cast<double>(far) / rows : 0.0;
        const double meanMotion = motionRows > 0 ? static_cast<double>(motion) / static_cast<double>(motionRows) : 0.0;
        return ColumnVerdict{share > 0.035 || meanMotion > 10.0, share > 0.14};
    });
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
