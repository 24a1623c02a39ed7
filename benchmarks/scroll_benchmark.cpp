// Times one scrolling step's offset search, plain against packed and vectorised, on synthetic
// text pages at 1920x1080 and 3840x2160, and checks that both give the same answers. Also times
// inserting slices at the top of a composite close to the row cap.
//
//   scroll_benchmark [runs]     (default 7; the median of the runs is printed)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "benchmark_timing.h"
#include "capture/scroll_composite.h"
#include "capture/scroll_frame_analysis.h"
#include "capture/scroll_literal_search.h"
#include "capture/scroll_synthetic_document.h"

namespace {

using namespace tesselora;
using benchmarks::MedianMilliseconds;
using testing_support::DocumentKind;
using testing_support::SyntheticDocument;

struct StepAnswer {
    int down = 0;
    int up = 0;
};

// The detectors one step of the engine runs: with a hint of a downward scroll, Down first and Up
// only when Down found nothing; without a hint, both.
StepAnswer PlainStep(const std::vector<uint32_t>& prev, const std::vector<uint32_t>& cur, int width, int height,
                     bool hinted) {
    StepAnswer answer;
    answer.down = testing_support::LiteralVerticalOffset(prev.data(), cur.data(), width, height, 4, -1, 0, 0, 0,
                                                         width - 1, true);
    if (!hinted || answer.down <= 2) {
        answer.up = testing_support::LiteralVerticalOffset(prev.data(), cur.data(), width, height, 4, -1, 0, 0, 0,
                                                           width - 1, false);
    }
    return answer;
}

// The same step with the product's search. Both frames are prepared afresh inside the timed step
// (the engine would have packed some of the previous frame's rows already), and their rows are
// packed as the search reaches them; the buffers are reused as the engine reuses its own.
StepAnswer FastStep(capture::scroll::PackedFrame& prevPacked, capture::scroll::PackedFrame& curPacked,
                    const std::vector<uint32_t>& prev, const std::vector<uint32_t>& cur, int width, int height,
                    bool hinted) {
    const capture::scroll::SampledColumns columns = capture::scroll::VerticalSearchColumns(width, 0, width - 1);
    prevPacked.Reset(prev.data(), width, height, columns);
    curPacked.Reset(cur.data(), width, height, columns);
    StepAnswer answer;
    answer.down = capture::scroll::SearchVerticalOffset(prevPacked, curPacked, width, height, 4, -1, 0, 0, true);
    if (!hinted || answer.down <= 2) {
        answer.up = capture::scroll::SearchVerticalOffset(prevPacked, curPacked, width, height, 4, -1, 0, 0, false);
    }
    return answer;
}

bool BenchmarkSize(int width, int height, int runs) {
    std::printf("\n%dx%d, text page, no header or footer (median of %d runs)\n", width, height, runs);
    std::printf("  %-26s %10s %10s %10s %8s %8s\n", "case", "plain ms", "fast ms", "ratio", "answer", "same");
    const SyntheticDocument doc = testing_support::MakeDocument(DocumentKind::Text, width, height * 4, 2026);
    struct Case {
        const char* name;
        int from;
        int to;
        bool hinted;
    };
    const Case cases[] = {
        {"identical pair (no hint)", 500, 500, false},
        {"hinted 120-row move", 500, 620, true},
        {"hinted 600-row move", 500, 1100, true},
        {"no-overlap pair (hinted)", 0, height * 2, true},
        {"no-overlap pair (no hint)", 0, height * 2, false},
    };
    bool allSame = true;
    double worstFast = 0;
    for (const Case& c : cases) {
        const std::vector<uint32_t> prev = testing_support::CutRows(doc, c.from, height);
        const std::vector<uint32_t> cur = testing_support::CutRows(doc, c.to, height);
        capture::scroll::PackedFrame prevPacked;
        capture::scroll::PackedFrame curPacked;
        StepAnswer plain;
        StepAnswer fast;
        const double plainMs = MedianMilliseconds(runs, [&] { plain = PlainStep(prev, cur, width, height, c.hinted); });
        const double fastMs =
            MedianMilliseconds(runs * 5, [&] { fast = FastStep(prevPacked, curPacked, prev, cur, width, height, c.hinted); });
        const bool same = plain.down == fast.down && plain.up == fast.up;
        allSame = allSame && same;
        worstFast = std::max(worstFast, fastMs);
        std::printf("  %-26s %10.2f %10.3f %9.1fx %4d/%-3d %8s\n", c.name, plainMs, fastMs, plainMs / fastMs, fast.down,
                    fast.up, same ? "yes" : "NO");
    }
    // Packing a frame from scratch (the engine does this once per grabbed frame).
    const std::vector<uint32_t> frame = testing_support::CutRows(doc, 0, height);
    capture::scroll::PackedFrame packed;
    const double packMs = MedianMilliseconds(runs * 5, [&] {
        packed.Pack(frame.data(), width, height, capture::scroll::VerticalSearchColumns(width, 0, width - 1));
    });
    std::printf("  packing every row of one frame: %.3f ms; worst fast step %.3f ms\n", packMs,
                worstFast);
    return allSame;
}

void BenchmarkPrependNearCap(int width, int height, int runs) {
    // Inserted rows go into a buffer of their own, so a step near 16000 rows costs its own rows
    // only; moving everything below the header instead would copy the whole image each time.
    const SyntheticDocument doc = testing_support::MakeDocument(DocumentKind::Text, width, height + 200, 7);
    const std::vector<uint32_t> frame = testing_support::CutRows(doc, 0, height);
    capture::scroll::SliceLayout layout{width, height, 0, 0, 0, width - 1};
    capture::scroll::ScrollComposite composite;
    composite.Reset(frame.data(), width, height);
    while (composite.Height() + 120 < capture::scroll::ScrollComposite::MAX_ROWS - 120 * runs) {
        composite.PrependRows(frame, layout, 120);
    }
    const int startHeight = composite.Height();
    const double prependMs = MedianMilliseconds(runs, [&] { composite.PrependRows(frame, layout, 120); });
    std::vector<uint32_t> whole(static_cast<size_t>(width) * static_cast<size_t>(startHeight));
    const double moveMs = MedianMilliseconds(runs, [&] {
        std::memmove(whole.data() + static_cast<size_t>(width) * 120, whole.data(),
                     (whole.size() - static_cast<size_t>(width) * 120) * sizeof(uint32_t));
    });
    std::printf("\nInsert 120 rows at the top of a %dx%d composite: %.3f ms (moving the whole image once: %.2f ms)\n",
                width, startHeight, prependMs, moveMs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    bool same = BenchmarkSize(1920, 1080, runs);
    same = BenchmarkSize(3840, 2160, runs) && same;
    BenchmarkPrependNearCap(1920, 1080, runs);
    std::printf("\nfast and plain answers %s\n", same ? "agree" : "DIFFER");
    return same ? 0 : 1;
}
