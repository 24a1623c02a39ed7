#pragma once

// The offset search as the program shipped it before the full-overlap decision: three sampled
// bands at 30/50/70 % of the usable height, every second row, the first shift under the early-stop
// mean winning. Kept here, for the benchmark only, so the new decision's step time is reported
// next to the old one's on the same frames.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "capture/scroll_frame_analysis.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TESSELORA_PREVIOUS_SSE2 1
#endif

namespace tesselora::benchmarks::previous {

using capture::scroll::SampledColumns;

// Sum of byte-wise absolute differences of two packed rows (`bytes` is a multiple of 16).
inline uint64_t RowDifference(const uint8_t* a, const uint8_t* b, int bytes) {
#ifdef TESSELORA_PREVIOUS_SSE2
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
inline uint64_t SmallestSumWithMeanAtLeast(double threshold, uint64_t count) {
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

inline int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// Rows are packed when the search first reaches them.
class PackedFrame {
public:
    void Reset(const uint32_t* frame, int width, int height, const SampledColumns& columns);
    void Clear();
    int Height() const { return m_height; }
    int Width() const { return m_width; }
    int RowBytes() const { return m_rowBytes; }
    const SampledColumns& Columns() const { return m_columns; }
    void EnsureRows(int first, int last);
    const uint8_t* Row(int y) const { return m_bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(m_rowBytes); }

private:
    void PackRow(int y);

    const uint32_t* m_frame = nullptr;
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_packed;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    SampledColumns m_columns;
};

inline void PackedFrame::Clear() {
    m_frame = nullptr;
    m_bytes.clear();
    m_packed.clear();
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    m_columns = SampledColumns{};
}

inline void PackedFrame::Reset(const uint32_t* frame, int width, int height, const SampledColumns& columns) {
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

inline void PackedFrame::PackRow(int y) {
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

inline void PackedFrame::EnsureRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, m_height - 1);
    for (int y = first; y <= last; ++y) {
        if (!m_packed[static_cast<size_t>(y)]) {
            PackRow(y);
        }
    }
}

inline int SearchVerticalOffset(PackedFrame& prev, PackedFrame& cur, int width, int height, int minOffset,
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


}  // namespace tesselora::benchmarks::previous
