#pragma once

// Judges an image's rows against the true rows they should show: how many were expected and
// got, the first that differs, and which true rows are missing, repeated or shown wrong. Rows
// are compared over their first `width` columns, 24-bit colour only, leaving out masked columns
// (a blinking caret's).

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesselora::testing_support {

struct PixelRows {
    const uint32_t* first = nullptr;  // the top row's first pixel
    int stride = 0;                   // pixels from one row to the next
    int count = 0;
};

struct ColumnSpan {
    int begin = 0;
    int end = 0;  // past the last
};

struct RowJudgement {
    int expected = 0;
    int got = 0;
    int firstDifference = -1;  // the first row index where they disagree; -1 when exact
    int missing = 0;           // true rows shown nowhere in their order
    int repeated = 0;          // rows of the image that show a true row again
    int differing = 0;         // rows of the image that show no true row at all

    bool Exact() const { return firstDifference < 0; }
    std::string Describe() const {
        std::ostringstream text;
        text << "rows expected " << expected << ", got " << got;
        if (Exact()) {
            text << ", exact";
        } else {
            text << ", first differing row " << firstDifference << ", missing " << missing << ", repeated " << repeated
                 << ", differing " << differing;
        }
        return text.str();
    }
};

inline uint64_t HashRow(const uint32_t* row, int width, const std::vector<ColumnSpan>& masked) {
    uint64_t hash = 1469598103934665603ull;
    for (int x = 0; x < width; ++x) {
        const bool hidden = std::any_of(masked.begin(), masked.end(),
                                        [&](const ColumnSpan& span) { return x >= span.begin && x < span.end; });
        hash = (hash ^ (hidden ? 0x1000000u : (row[x] & 0xFFFFFFu))) * 1099511628211ull;
    }
    return hash;
}

inline RowJudgement JudgeRows(const PixelRows& truth, const PixelRows& got, int width,
                              const std::vector<ColumnSpan>& masked = {}) {
    const auto hashes = [&](const PixelRows& rows) {
        std::vector<uint64_t> out;
        for (int y = 0; y < rows.count; ++y) {
            out.push_back(HashRow(rows.first + static_cast<size_t>(y) * rows.stride, width, masked));
        }
        return out;
    };
    const std::vector<uint64_t> t = hashes(truth);
    const std::vector<uint64_t> g = hashes(got);
    RowJudgement judgement;
    judgement.expected = truth.count;
    judgement.got = got.count;
    const size_t common = std::min(t.size(), g.size());
    for (size_t y = 0; y < common && judgement.firstDifference < 0; ++y) {
        if (t[y] != g[y]) {
            judgement.firstDifference = static_cast<int>(y);
        }
    }
    if (judgement.firstDifference < 0 && t.size() != g.size()) {
        judgement.firstDifference = static_cast<int>(common);
    }
    if (judgement.Exact()) {
        return judgement;
    }
    // Walk the image against the truth. A row that is the next true row moves on; one that is a
    // later true row (with the next rows agreeing, so that plain background cannot pass for it)
    // skips what lies between as missing; one that is an earlier true row is repeated.
    constexpr size_t kRun = 6;
    std::unordered_map<uint64_t, std::vector<size_t>> where;
    for (size_t y = 0; y < t.size(); ++y) {
        where[t[y]].push_back(y);
    }
    const auto runAgrees = [&](size_t gotAt, size_t truthAt) {
        for (size_t k = 0; k < kRun && gotAt + k < g.size() && truthAt + k < t.size(); ++k) {
            if (g[gotAt + k] != t[truthAt + k]) return false;
        }
        return true;
    };
    size_t next = 0;
    for (size_t y = 0; y < g.size(); ++y) {
        if (next < t.size() && g[y] == t[next]) {
            ++next;
            continue;
        }
        const auto found = where.find(g[y]);
        bool placed = false;
        if (found != where.end()) {
            for (size_t at : found->second) {
                if (at > next && runAgrees(y, at)) {
                    judgement.missing += static_cast<int>(at - next);
                    next = at + 1;
                    placed = true;
                    break;
                }
            }
            if (!placed && found->second.front() < next) {
                ++judgement.repeated;
                placed = true;
            }
        }
        if (!placed) {
            ++judgement.differing;
        }
    }
    judgement.missing += static_cast<int>(t.size() - std::min(next, t.size()));
    return judgement;
}

}  // namespace tesselora::testing_support
