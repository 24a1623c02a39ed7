// Times one scrolling step, the offset decision plus the append of its new rows, on synthetic
// text pages at 1920x1080 and 3840x2160: the full-overlap decision the program uses next to the
// three-band search it used before (kept in scroll_previous_decision.h), each against the true
// move. Also times growing the image to the row cap, in row blocks against one growing vector.
//
//   scroll_benchmark [runs]     (default 9; medians and worst of the runs are printed)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/scroll_composite.h"
#include "capture/scroll_frame_analysis.h"
#include "test_support/scroll_synthetic_document.h"
#include "scroll_previous_decision.h"

namespace {

using namespace tesselora;
using testing_support::DocumentKind;
using testing_support::SyntheticDocument;
namespace scroll = capture::scroll;

struct Timing {
    double median = 0;
    double worst = 0;
};

Timing Time(int runs, const std::function<void()>& setUp, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setUp();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return Timing{times[times.size() / 2], times.back()};
}

// One step as the engine runs it: both directions asked for every move of a row or more, and
// the one that fits taken (when both do, the wheel's unless the other fits clearly better).
// Returns the move, negative for upward.
struct StepCase {
    const char* name;
    int from;
    int to;
    int hint;  // <0 down, >0 up, 0 none
};

int NewDecision(scroll::FramePair& pair, const scroll::PackedFrame& prev, const scroll::PackedFrame& cur, int hint) {
    pair.Compare(prev, cur, 0, 0);
    const auto [down, up] = scroll::MatchBothWays(pair, 1, -1);
    const int way = scroll::ChooseVerticalMove(down, up, hint < 0 ? 1 : hint > 0 ? -1 : 0, 1);
    return way > 0 ? down.offset : way < 0 ? -up.offset : 0;
}

int PreviousDecision(benchmarks::previous::PackedFrame& prev, benchmarks::previous::PackedFrame& cur, int width,
                     int height, int hint) {
    const bool downFirst = hint <= 0;
    const int first = benchmarks::previous::SearchVerticalOffset(prev, cur, width, height, 4, -1, 0, 0, downFirst);
    if (first > 2) {
        return downFirst ? first : -first;
    }
    const int second = benchmarks::previous::SearchVerticalOffset(prev, cur, width, height, 4, -1, 0, 0, !downFirst);
    return second > 2 ? (downFirst ? -second : second) : 0;
}

bool BenchmarkSize(int width, int height, int runs, double target) {
    std::printf("\n%dx%d text page: one step = decision + append of its rows (ms, median / worst of %d runs)\n",
                width, height, runs);
    std::printf("  %-30s %7s | %17s %6s | %17s %6s\n", "case", "true", "previous", "answer", "full overlap", "answer");
    const SyntheticDocument doc = testing_support::MakeDocument(DocumentKind::Text, width, height * 5, 2026);
    const StepCase cases[] = {
        {"identical frames (poll)", 900, 900, 0},
        {"wheel 120 down", 900, 1020, -120},
        {"wheel 120 up", 1020, 900, 120},
        {"poll after 120 down", 900, 1020, 0},
        {"half a view down", 900, 900 + height / 2, -120},
        {"page jump 85 % down", 900, 900 + height * 85 / 100, -120},
        {"page jump 90 % up", 900 + height * 90 / 100, 900, 120},
        {"no overlap (miss, hinted)", 0, height * 2, -120},
        {"no overlap (miss, poll)", 0, height * 2, 0},
    };
    const scroll::SampledColumns columns = scroll::VerticalSearchColumns(width, 0, width - 1);
    const scroll::SliceLayout layout{width, height, 0, 0, 0, width - 1};
    std::vector<double> previousWorst;
    std::vector<double> newWorst;
    std::vector<double> previousMedian;
    std::vector<double> newMedian;
    bool exact = true;
    for (const StepCase& c : cases) {
        const std::vector<uint32_t> prev = testing_support::CutRows(doc, c.from, height);
        const std::vector<uint32_t> cur = testing_support::CutRows(doc, c.to, height);
        const int truth = std::abs(c.to - c.from) < height * 9 / 10 + 1 ? c.to - c.from : 0;
        // The reference's packing is kept from the step that grabbed it; the new frame is packed
        // inside the timed step. Appends go to a composite of a few frames' height.
        int previousAnswer = 0;
        int newAnswer = 0;
        benchmarks::previous::PackedFrame previousPrev;
        benchmarks::previous::PackedFrame previousCur;
        std::vector<uint32_t> previousComposite;
        const Timing previous = Time(
            runs,
            [&] {
                previousPrev.Reset(prev.data(), width, height, columns);
                previousCur.Clear();
                previousComposite.assign(prev.begin(), prev.end());  // one frame, as Start left it
            },
            [&] {
                previousCur.Reset(cur.data(), width, height, columns);
                previousAnswer = PreviousDecision(previousPrev, previousCur, width, height, c.hint);
                const int rows = std::abs(previousAnswer);
                if (rows > 0) {
                    // The vector the image lived in grew by copying itself.
                    previousComposite.resize(previousComposite.size() + static_cast<size_t>(rows) * width);
                    std::memcpy(previousComposite.data() + previousComposite.size() - static_cast<size_t>(rows) * width,
                                cur.data() + static_cast<size_t>(height - rows) * width,
                                static_cast<size_t>(rows) * width * sizeof(uint32_t));
                }
            });
        scroll::PackedFrame newPrev;
        scroll::PackedFrame newCur;
        scroll::FramePair pair;
        scroll::ScrollComposite composite;
        newPrev.Pack(prev.data(), width, height, columns);
        const Timing full = Time(
            runs,
            [&] {
                // As Start leaves it: the first frame and a frame's height of row blocks ready.
                composite.Reset(prev.data(), width, height);
                composite.Reserve(height, height);
            },
            [&] {
                newCur.Pack(cur.data(), width, height, columns);
                newAnswer = NewDecision(pair, newPrev, newCur, c.hint);
                if (newAnswer > 0) {
                    composite.AppendRows(cur, layout, newAnswer);
                } else if (newAnswer < 0) {
                    composite.PrependRows(cur, layout, -newAnswer);
                }
                composite.Reserve(height, 2);  // the engine's top-up after a step
            });
        exact = exact && newAnswer == truth;
        previousWorst.push_back(previous.worst);
        newWorst.push_back(full.worst);
        previousMedian.push_back(previous.median);
        newMedian.push_back(full.median);
        std::printf("  %-30s %7d | %7.2f / %7.2f %6d | %7.2f / %7.2f %6d%s\n", c.name, truth, previous.median,
                    previous.worst, previousAnswer, full.median, full.worst, newAnswer,
                    newAnswer == truth ? "" : "  WRONG");
    }
    const double newSlowestCase = *std::max_element(newMedian.begin(), newMedian.end());
    std::sort(previousMedian.begin(), previousMedian.end());
    std::sort(newMedian.begin(), newMedian.end());
    std::printf("  over the cases: previous median %.2f, slowest case %.2f, worst run %.2f ms\n",
                previousMedian[previousMedian.size() / 2], previousMedian.back(),
                *std::max_element(previousWorst.begin(), previousWorst.end()));
    std::printf("                  full overlap median %.2f, slowest case %.2f, worst run %.2f ms (target %.0f)\n",
                newMedian[newMedian.size() / 2], newSlowestCase, *std::max_element(newWorst.begin(), newWorst.end()),
                target);
    return exact;
}

void BenchmarkGrowth(int width, int height) {
    // Appending 120-row steps from one frame up to the row cap: the worst single step of a
    // vector that grows by copying itself against row blocks that never move a row.
    const SyntheticDocument doc = testing_support::MakeDocument(DocumentKind::Text, width, height + 200, 7);
    const std::vector<uint32_t> frame = testing_support::CutRows(doc, 0, height);
    const scroll::SliceLayout layout{width, height, 0, 0, 0, width - 1};
    auto worstStep = [&](const std::function<void()>& reset, const std::function<int()>& step) {
        reset();
        double worst = 0;
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const int height = step();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (height >= scroll::ScrollComposite::kMaxRows) {
                return worst;
            }
        }
    };
    std::vector<uint32_t> vector;
    const double vectorWorst = worstStep([&] { vector.assign(frame.begin(), frame.end()); },
                                         [&] {
                                             vector.resize(vector.size() + static_cast<size_t>(120) * width);
                                             std::memcpy(vector.data() + vector.size() - static_cast<size_t>(120) * width,
                                                         frame.data(), static_cast<size_t>(120) * width * sizeof(uint32_t));
                                             return static_cast<int>(vector.size() / static_cast<size_t>(width));
                                         });
    scroll::ScrollComposite composite;
    const double blocksWorst = worstStep(
        [&] {
            composite.Reset(frame.data(), width, height);
            composite.Reserve(height, height);
        },
        [&] {
            composite.AppendRows(frame, layout, 120);
            composite.Reserve(height, 2);
            return composite.Height();
        });
    std::printf("\n%dx%d, 120-row appends up to %d rows: worst step %.2f ms in one growing vector, %.2f ms in row "
                "blocks\n",
                width, height, scroll::ScrollComposite::kMaxRows, vectorWorst, blocksWorst);
}

void BenchmarkLogLines(int width, int height, int runs) {
    // Lines of one text but for a counter of three digits, 14 rows each: the samples barely see
    // the change, and a wheel notch of three lines is found over every pixel.
    constexpr int kLine = 14;
    auto frame = [&](int scroll) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFFu);
        for (int y = 0; y < height; ++y) {
            const int row = scroll + y;
            if (row % kLine < 3 || row % kLine >= 11) {
                continue;
            }
            for (int x = 10; x < width * 3 / 4; ++x) {
                const int glyph = x / 7;
                uint32_t code = static_cast<uint32_t>(glyph);
                if (glyph >= 40 && glyph < 43) {
                    int value = row / kLine;
                    for (int d = 42; d > glyph; --d) value /= 10;
                    code = 1000u + static_cast<uint32_t>(value % 10);
                }
                if (x % 7 < 6 && testing_support::MixBits(code, static_cast<uint32_t>((x % 7) * 16 + row % kLine)) % 3 == 0) {
                    pixels[static_cast<size_t>(y) * width + x] = 0x141414u;
                }
            }
        }
        return pixels;
    };
    const std::vector<uint32_t> prev = frame(700);
    const std::vector<uint32_t> cur = frame(700 + 3 * kLine);
    const scroll::SampledColumns columns = scroll::VerticalSearchColumns(width, 0, width - 1);
    scroll::PackedFrame packedPrev;
    scroll::PackedFrame packedCur;
    scroll::FramePair pair;
    packedPrev.Pack(prev.data(), width, height, columns);
    int answer = 0;
    const Timing timing = Time(runs, [] {}, [&] {
        packedCur.Pack(cur.data(), width, height, columns);
        answer = NewDecision(pair, packedPrev, packedCur, -120);
    });
    std::printf("\n%dx%d log lines alike but for a counter, 3 lines down: decision %.2f / %.2f ms, answer %d (true %d)\n",
                width, height, timing.median, timing.worst, answer, 3 * kLine);
}

void BenchmarkWidening(int width, int height, int runs) {
    // While the content columns are narrower than the frame, every stitched step also looks for
    // content reaching past them: cheap over still margins, dearest when the margins are full of
    // moving text (which then widens the columns once).
    const SyntheticDocument doc = testing_support::MakeDocument(DocumentKind::Text, width, height + 200, 11);
    const int left = width / 3;
    const int right = width * 2 / 3;
    auto frames = [&](bool stillMargins) {
        std::vector<uint32_t> prev = testing_support::CutRows(doc, 0, height);
        std::vector<uint32_t> cur = testing_support::CutRows(doc, 120, height);
        if (stillMargins) {
            for (std::vector<uint32_t>* frame : {&prev, &cur}) {
                for (int y = 0; y < height; ++y) {
                    uint32_t* row = frame->data() + static_cast<size_t>(y) * width;
                    std::fill(row, row + left, 0xFFFFFFu);
                    std::fill(row + right + 1, row + width, 0xFFFFFFu);
                }
            }
        }
        return std::make_pair(prev, cur);
    };
    std::printf("\n%dx%d, content columns the middle third, a 120-row move: looking for wider content", width, height);
    for (const bool still : {true, false}) {
        const auto [prev, cur] = frames(still);
        std::pair<int, int> bounds;
        const Timing timing = Time(runs, [] {}, [&] {
            bounds = scroll::WidenContentColumns(prev.data(), cur.data(), width, height, 120, true, 0, 0, left, right);
        });
        std::printf("%s %.2f / %.2f ms (%s)", still ? "" : ",", timing.median, timing.worst,
                    still ? "still margins" : "moving margins");
    }
    // Every vertical step also tells which margin columns moved with the page, so a date every
    // line starts with keeps its pixels.
    std::printf("\n  which margin columns moved with the page:");
    for (const bool still : {true, false}) {
        const auto [prev, cur] = frames(still);
        std::vector<uint8_t> moving;
        const Timing timing = Time(runs, [] {}, [&] {
            moving = scroll::MarginColumnsMovingWithPage(prev.data(), cur.data(), width, height, 120, true, 0, 0, left,
                                                         right);
        });
        std::printf("%s %.2f / %.2f ms (%s)", still ? "" : ",", timing.median, timing.worst,
                    still ? "still margins" : "moving margins");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    bool exact = BenchmarkSize(1920, 1080, runs, 5);
    exact = BenchmarkSize(3840, 2160, runs, 15) && exact;
    BenchmarkGrowth(1920, 1080);
    BenchmarkGrowth(3840, 2160);
    BenchmarkLogLines(1920, 1080, runs);
    BenchmarkLogLines(3840, 2160, runs);
    BenchmarkWidening(1920, 1080, runs);
    BenchmarkWidening(3840, 2160, runs);
    std::printf("\nfull-overlap answers %s the true moves\n", exact ? "equal" : "DIFFER FROM");
    return exact ? 0 : 1;
}
