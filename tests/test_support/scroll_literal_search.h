#pragma once

// The vertical offset search written out plainly, pixel by pixel, with a double mean for every
// candidate shift. The product's search packs, vectorises and abandons candidates early; this
// one is the yardstick its answers must equal (and its speed is measured against).

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tesselora::testing_support {

inline int LiteralDistance(uint32_t a, uint32_t b) {
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    return std::abs(db) + std::abs(dg) + std::abs(dr);
}

inline int LiteralVerticalOffset(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                 int maxOffset, int header, int footer, int contentLeft, int contentRight,
                                 bool down) {
    if (!prev || !cur || width <= 20 || height <= 20) {
        return 0;
    }
    int usable = height - header - footer;
    if (usable < 40) {
        usable = height;
        header = 0;
        footer = 0;
    }
    const int band = std::clamp(usable / 10, 24, 60);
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
    const int step = std::clamp((end - start) / 60, 2, 8);

    bool anyChanged = false;
    double overallBest = 1e30;
    int overallShift = 0;
    const float fractions[3] = {0.3f, 0.5f, 0.7f};
    for (const float fraction : fractions) {
        int top = header + static_cast<int>(static_cast<float>(usable - band) * fraction);
        if (top + band >= height - footer - 4) {
            top = height - footer - band - 4;
        }
        if (top < header) {
            top = header;
        }
        const int maxShift = (maxOffset > 0 && maxOffset < height - footer - top - band)
                                 ? maxOffset
                                 : height - footer - top - band - 2;
        if (!(minOffset < maxShift)) {
            continue;
        }
        auto mean = [&](int shift) {
            int64_t sum = 0;
            int64_t count = 0;
            for (int r = top; r < top + band; r += 2) {
                for (int c = start; c < end; c += step) {
                    const uint32_t a = down ? cur[r * width + c] : cur[(r + shift) * width + c];
                    const uint32_t b = down ? prev[(r + shift) * width + c] : prev[r * width + c];
                    sum += LiteralDistance(a, b);
                    ++count;
                }
            }
            return count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 9999.0;
        };
        if (mean(0) < 2.0) {
            continue;
        }
        anyChanged = true;
        double bandBest = 1e30;
        int bandShift = 0;
        for (int k = minOffset; k <= maxShift; ++k) {
            const double m = mean(k);
            if (m < bandBest) {
                bandBest = m;
                bandShift = k;
                if (m < 0.8) {
                    break;
                }
            }
        }
        if (bandBest < 28.0 && bandShift >= minOffset && bandBest < overallBest) {
            overallBest = bandBest;
            overallShift = bandShift;
        }
    }
    return anyChanged && overallBest < 28.0 && overallShift >= minOffset ? overallShift : 0;
}

}  // namespace tesselora::testing_support
