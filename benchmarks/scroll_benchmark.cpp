// Times one scrolling step, the offset decision plus the append of its new rows, on synthetic
// text pages at 1920x1080 and 3840x2160: the full-overlap decision the program uses next to the
// three-band search it used before (kept in scroll_previous_decision.h), each against the true
// move. Also times growing the image to the row cap, in row blocks against one growing vector,
// and the whole step as a session runs it (every check a frame goes through: settling, the
// decision, the pixel-exact join rules, learning and the append) beside a screen grab of the same
// size. Run under a 3840x2160 display (WINE_ENV_SCREEN=3840x2160x24) for the grab to read pixels.
//
//   scroll_benchmark [runs] [all|sizes|whole|parts]
//     runs: default 9; medians and worst of the runs are printed. sizes: the steps at 1080p and
//     4K; whole: the whole step on a 4K page with bars; parts: the pieces of that step alone.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "capture/scroll_composite.h"
#include "capture/scroll_frame_analysis.h"
#include "capture/scroll_settle_rules.h"
#include "capture/scrolling_capture_engine.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "test_support/scroll_synthetic_document.h"
#include "test_support/test_window.h"
#include "scroll_previous_decision.h"

namespace {

using namespace tesselora;
using testing_support::DocumentKind;
using testing_support::SyntheticDocument;
namespace scroll = capture::scroll;

double MedianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double WorstOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double BestOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

struct Timing {
    double median = 0;
    double worst = 0;
};

// `excluded` (when given) is what the run spent on something not timed, taken out of it.
Timing Time(int runs, const std::function<void()>& setUp, const std::function<void()>& work,
            const std::function<double()>& excluded = {}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setUp();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms - (excluded ? excluded() : 0.0));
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
    std::printf("  %-30s %7s | %17s %6s | %17s %6s | %17s %6s\n", "case", "true", "previous", "answer", "full overlap",
                "answer", "rules on", "answer");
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
    std::vector<double> rulesWorst;
    std::vector<double> rulesMedian;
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
        // The same step as the engine takes it with every rule on, the first after Start: two
        // grabs that agree, the decision, the pixel-exact join and its rival shifts (or the look
        // for a jump), learning and the append; the frames are handed over from memory and that
        // copy is taken out.
        const std::vector<uint32_t>* shown = &prev;
        double sourceMs = 0;
        capture::ScrollingCaptureEngine engine;
        engine.SetTargetActivation([](HWND) {});
        engine.SetFrameSource([&](const RECT&, std::vector<uint32_t>& pixels) {
            const auto start = std::chrono::steady_clock::now();
            pixels.assign(shown->begin(), shown->end());
            sourceMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            return true;
        });
        int rulesAnswer = 0;
        const Timing rules = Time(
            runs,
            [&] {
                shown = &prev;
                engine.Start(RECT{0, 0, width, height}, nullptr);
                shown = &cur;
                sourceMs = 0;
            },
            [&] {
                const capture::StitchResult result = engine.CaptureAndStitchAuto(c.hint);
                rulesAnswer = !result.stitched ? 0
                              : result.direction == capture::ScrollDirection::Up ? -result.offset
                                                                                 : result.offset;
            },
            [&] { return sourceMs; });
        exact = exact && newAnswer == truth;
        previousWorst.push_back(previous.worst);
        newWorst.push_back(full.worst);
        previousMedian.push_back(previous.median);
        newMedian.push_back(full.median);
        rulesWorst.push_back(rules.worst);
        rulesMedian.push_back(rules.median);
        std::printf("  %-30s %7d | %7.2f / %7.2f %6d | %7.2f / %7.2f %6d | %7.2f / %7.2f %6d%s\n", c.name, truth,
                    previous.median, previous.worst, previousAnswer, full.median, full.worst, newAnswer, rules.median,
                    rules.worst, rulesAnswer, newAnswer == truth ? "" : "  WRONG");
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
    std::printf("                  rules on median %.2f, slowest case %.2f, worst run %.2f ms\n", MedianOf(rulesMedian),
                WorstOf(rulesMedian), WorstOf(rulesWorst));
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

// What one run of whole steps measured: each step's time with its grabs taken out, the grabs
// themselves, how many grabs the steps took and how many joined at the true move.
struct WholeStepRun {
    std::vector<double> stepMs;
    std::vector<double> grabMs;
    int grabs = 0;
    int steps = 0;
    int joined = 0;
    bool started = false;
};

// How the page changes while a step grabs it.
enum class PageMotion {
    SlowWheel,   // 120 rows a step, painted whole before the step's first grab
    StillPage,   // nothing moves between steps
    Repainting,  // 120 rows a step, the first grab of each step catching the view half repainted
};

// Steps of the engine over `frames` (one per scroll position, frame i shown for step i), the
// frames handed over from memory (`screen` null) or painted by `screen` and grabbed from the
// real screen through GDI. The source's time is taken out of each step's.
WholeStepRun RunWholeSteps(const std::vector<std::vector<uint32_t>>& frames, int width, int height, PageMotion motion,
                           const std::function<void(size_t frame)>& show, int truth) {
    WholeStepRun run;
    size_t shown = 0;
    int grabsThisStep = 0;
    double sourceMs = 0;
    capture::ScrollingCaptureEngine engine;
    engine.SetTargetActivation([](HWND) {});
    engine.SetFrameSource([&](const RECT& region, std::vector<uint32_t>& pixels) {
        const auto start = std::chrono::steady_clock::now();
        bool grabbed = true;
        if (show) {
            grabbed = capture::ScrollingCaptureEngine::GrabScreenFrame(region, pixels);
        } else {
            // The area shrinks once the scrollbar is cut. A repainting view shows, in the step's
            // first grab, its lower half still at the frame before.
            const int columns = region.right - region.left;
            const bool torn = motion == PageMotion::Repainting && grabsThisStep == 0 && shown > 0;
            pixels.resize(static_cast<size_t>(columns) * static_cast<size_t>(height));
            for (int y = 0; y < height; ++y) {
                const std::vector<uint32_t>& source = torn && y >= height / 2 ? frames[shown - 1] : frames[shown];
                std::memcpy(pixels.data() + static_cast<size_t>(y) * columns,
                            source.data() + static_cast<size_t>(y) * width + region.left,
                            static_cast<size_t>(columns) * sizeof(uint32_t));
            }
        }
        ++grabsThisStep;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sourceMs += ms;
        if (show) {
            run.grabMs.push_back(ms);
        }
        return grabbed;
    });
    if (show) {
        show(0);
    }
    if (!engine.Start(RECT{0, 0, width, height}, nullptr)) {
        return run;
    }
    run.started = true;
    for (size_t i = 1; i < frames.size(); ++i) {
        shown = motion == PageMotion::StillPage ? 0 : i;
        if (show) {
            show(shown);
        }
        grabsThisStep = 0;
        sourceMs = 0;
        const auto start = std::chrono::steady_clock::now();
        const capture::StitchResult result = engine.CaptureAndStitchAuto(motion == PageMotion::StillPage ? 0 : -120);
        const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.stepMs.push_back(total - sourceMs);
        run.grabs += engine.GetGrabsLastStep();
        ++run.steps;
        run.joined += motion == PageMotion::StillPage ? (result.noMovement ? 1 : 0)
                                                      : (result.stitched && result.offset == truth ? 1 : 0);
    }
    return run;
}

// A page with a 60-row toolbar, a 30-row status bar and a 16-column scrollbar, as a session
// meets it: the engine's whole step (settling, the decision, the pixel-exact join rules with
// their rival shifts, learning and the append), its grabs taken out. The frames come from memory
// for a slow wheel, a still page and a view caught repainting, and then from the real screen: a
// window of the benchmark's own shows each frame, and the step's own GDI grabs of it are timed
// beside the step.
void BenchmarkWholeStep(int width, int height, int steps, bool fromScreen) {
    const SyntheticDocument doc = testing_support::MakeDocument(DocumentKind::Text, width - 16, height * 6, 41);
    const testing_support::SyntheticScreen screen{&doc, width, height, 60, 30, 16, true};
    std::vector<std::vector<uint32_t>> frames;
    for (int i = 0; i <= steps; ++i) {
        frames.push_back(screen.Frame(i * 120));
    }
    std::printf("\n%dx%d page, toolbar 60, status bar 30, scrollbar 16: the whole step as a session runs it, grabs "
                "excluded (ms: median / best / worst of %d steps)\n",
                width, height, steps);
    const struct {
        const char* name;
        PageMotion motion;
    } memoryCases[] = {
        {"slow wheel, 120 rows a step", PageMotion::SlowWheel},
        {"still page", PageMotion::StillPage},
        {"view caught repainting", PageMotion::Repainting},
    };
    for (const auto& c : memoryCases) {
        const WholeStepRun run = RunWholeSteps(frames, width, height, c.motion, {}, 120);
        std::printf("  frames from memory, %-28s %7.2f / %7.2f / %7.2f, %.1f grabs a step, %d of %d steps %s\n",
                    c.name, MedianOf(run.stepMs), BestOf(run.stepMs), WorstOf(run.stepMs),
                    run.steps > 0 ? static_cast<double>(run.grabs) / run.steps : 0.0, run.joined, run.steps,
                    c.motion == PageMotion::StillPage ? "saw no move" : "joined at the true move");
    }
    {
        // Real pages leave the rows between lines blank: every rival shift then reads further.
        SyntheticDocument blankLines = doc;
        for (int y = 0; y < blankLines.height; ++y) {
            if (y % 18 < 3 || y % 18 >= 15) {
                std::fill(blankLines.pixels.begin() + static_cast<std::ptrdiff_t>(y) * blankLines.width,
                          blankLines.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * blankLines.width,
                          0xFFFFFFu);
            }
        }
        const testing_support::SyntheticScreen blankScreen{&blankLines, width, height, 60, 30, 16, true};
        std::vector<std::vector<uint32_t>> blankFrames;
        for (int i = 0; i <= steps; ++i) {
            blankFrames.push_back(blankScreen.Frame(i * 120));
        }
        const WholeStepRun run = RunWholeSteps(blankFrames, width, height, PageMotion::SlowWheel, {}, 120);
        std::printf("  frames from memory, %-28s %7.2f / %7.2f / %7.2f, %.1f grabs a step, %d of %d steps joined at "
                    "the true move\n",
                    "blank rows between lines", MedianOf(run.stepMs), BestOf(run.stepMs), WorstOf(run.stepMs),
                    run.steps > 0 ? static_cast<double>(run.grabs) / run.steps : 0.0, run.joined, run.steps);
    }
    if (!fromScreen) {
        return;
    }
    if (GetSystemMetrics(SM_CXSCREEN) < width || GetSystemMetrics(SM_CYSCREEN) < height) {
        std::printf("  frames from the screen: the screen is %dx%d, too small for the page (WINE_ENV_SCREEN=%dx%dx24)\n",
                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
        return;
    }
    size_t painted = 0;
    testing_support::TestWindow window({.className = L"TesseloraBenchmarkPage",
                                        .title = L"Scrolling page",
                                        .rect = RECT{0, 0, width, height},
                                        .exStyle = WS_EX_TOPMOST,
                                        .paint = [&](HDC dc, int w, int h) {
                                            testing_support::PaintPixelRows(dc, w, h, frames[painted].data());
                                        }});
    const auto show = [&](size_t frame) {
        painted = frame;
        window.Repaint();
        GdiFlush();
        testing_support::PumpMessagesFor(std::chrono::milliseconds(50));
    };
    const WholeStepRun run = RunWholeSteps(frames, width, height, PageMotion::SlowWheel, show, 120);
    std::printf("  frames from the screen, slow wheel:         %7.2f / %7.2f / %7.2f, %.1f grabs a step, %d of %d steps "
                "joined at the true move\n"
                "  the same steps' GDI grabs of the area:      %7.2f / %7.2f / %7.2f (%zu grabs)\n",
                MedianOf(run.stepMs), BestOf(run.stepMs), WorstOf(run.stepMs),
                run.steps > 0 ? static_cast<double>(run.grabs) / run.steps : 0.0, run.joined, run.steps,
                MedianOf(run.grabMs), BestOf(run.grabMs), WorstOf(run.grabMs), run.grabMs.size());
}

// The pieces a whole step is made of, each timed alone on a pair of frames of the page above
// (moved 120 rows) and on a frame against an equal copy, with what handing a frame over costs in
// memory: where a step's time goes.
void BenchmarkStepParts(int width, int height, int runs) {
    const SyntheticDocument doc = testing_support::MakeDocument(DocumentKind::Text, width - 16, height * 3, 41);
    const testing_support::SyntheticScreen screen{&doc, width, height, 60, 30, 16, true};
    const std::vector<uint32_t> prev = screen.Frame(0);
    const std::vector<uint32_t> cur = screen.Frame(120);
    std::vector<uint32_t> copy = cur;
    std::printf("\n%dx%d, the pieces of a step (ms, median / worst of %d runs)\n", width, height, runs);
    const auto time = [&](const char* name, const std::function<void()>& setUp, const std::function<void()>& work) {
        const Timing t = Time(runs, setUp, work);
        std::printf("  %-52s %7.2f / %7.2f\n", name, t.median, t.worst);
    };
    const auto nothing = [] {};
    volatile int sink = 0;
    time("two grabs compared (the settle rule), equal", nothing,
         [&] { sink = scroll::FramesAgree(cur.data(), copy.data(), width, height, 60, 30) ? 1 : 0; });
    time("a frame copied", nothing, [&] { std::memcpy(copy.data(), cur.data(), cur.size() * sizeof(uint32_t)); });
    std::vector<uint32_t>* freed = nullptr;
    time("a frame's memory given back", [&] { freed = new std::vector<uint32_t>(cur); }, [&] { delete freed; });
    time("a frame copied into fresh memory", nothing, [&] {
        std::vector<uint32_t> fresh(cur.begin(), cur.end());
        sink = static_cast<int>(fresh[7]);
    });
    const scroll::SampledColumns columns = scroll::VerticalSearchColumns(width, 0, width - 1);
    scroll::PackedFrame packedPrev;
    scroll::PackedFrame packedCur;
    scroll::PackedFrame packedCopy;
    scroll::FramePair pair;
    packedPrev.Pack(prev.data(), width, height, columns);
    time("a frame packed for the search", nothing, [&] { packedCur.Pack(cur.data(), width, height, columns); });
    packedCopy.Pack(copy.data(), width, height, columns);
    time("the search both ways, moved", nothing, [&] {
        pair.Compare(packedPrev, packedCur, 60, 30);
        sink = scroll::MatchBothWays(pair, 1, -1).down.offset;
    });
    time("the search both ways, still (then over every pixel)", nothing, [&] {
        pair.Compare(packedCur, packedCopy, 60, 30);
        sink = scroll::MatchBothWays(pair, 1, -1).down.offset;
    });
    const int x1 = width - 16;
    const std::pair<int, int> band = scroll::ChangedBand(prev.data(), cur.data(), width, height, 60, 30, 0, x1);
    time("the join's overlap pixel for pixel", nothing, [&] {
        int shown = 0;
        sink = scroll::OverlapMisfit(prev.data(), cur.data(), width, band, 120, true, 0, x1, 8, &shown, nullptr, 64);
    });
    const int overlap = band.second - 120 - band.first;
    time("the overlap looked for elsewhere in both frames", nothing, [&] {
        sink = scroll::StretchRecurs(prev.data(), width, band.second - overlap, band.second, band.first, band.second,
                                     0, x1) ||
                       scroll::StretchRecurs(cur.data(), width, band.first, band.first + overlap, band.first,
                                             band.second, 0, x1)
                   ? 1
                   : 0;
    });
    // Real pages leave the rows between lines blank, and blank rows are read whole.
    SyntheticDocument blankLines = doc;
    for (int y = 0; y < blankLines.height; ++y) {
        if (y % 18 < 3 || y % 18 >= 15) {
            std::fill(blankLines.pixels.begin() + static_cast<std::ptrdiff_t>(y) * blankLines.width,
                      blankLines.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * blankLines.width, 0xFFFFFFu);
        }
    }
    const testing_support::SyntheticScreen blankScreen{&blankLines, width, height, 60, 30, 16, true};
    const std::vector<uint32_t> blankPrev = blankScreen.Frame(0);
    const std::vector<uint32_t> blankCur = blankScreen.Frame(120);
    time("the join's overlap, blank rows between the lines", nothing, [&] {
        int shown = 0;
        sink = scroll::OverlapMisfit(blankPrev.data(), blankCur.data(), width, band, 120, true, 0, x1, 8, &shown,
                                     nullptr, 64);
    });
    time("every rival shift both ways, blank rows between the lines", nothing, [&] {
        for (const bool down : {true, false}) {
            for (int rows = 1; rows < band.second - band.first; ++rows) {
                int shown = 0;
                sink = scroll::OverlapMisfit(blankPrev.data(), blankCur.data(), width, band, rows, down, 0, x1, 2,
                                             &shown, nullptr, 64);
            }
        }
    });
    // Asked of every frame about to be joined: whether its revealed rows repeat the rows a line
    // further in (a control that moved again before it painted), for every line height that
    // divides the move, and at the distance a control said it moved.
    const int top = 60;
    const int bottom = height - 30;
    time("revealed rows carried along, moved (every line height)", nothing, [&] {
        sink = scroll::RevealedRowsCarriedBy(prev.data(), cur.data(), width, top, bottom, 120, true, 0, x1, 0) ? 1 : 0;
    });
    time("revealed rows carried along, blank rows between the lines", nothing, [&] {
        sink = scroll::RevealedRowsCarriedBy(blankPrev.data(), blankCur.data(), width, top, bottom, 120, true, 0, x1,
                                             0)
                   ? 1
                   : 0;
    });
    time("revealed rows carried along, the control said 18 rows", nothing, [&] {
        sink = scroll::RevealedRowsCarriedBy(blankPrev.data(), blankCur.data(), width, top, bottom, 120, true, 0, x1,
                                             18)
                   ? 1
                   : 0;
    });
    time("every rival shift both ways", nothing, [&] {
        for (const bool down : {true, false}) {
            for (int rows = 1; rows < band.second - band.first; ++rows) {
                int shown = 0;
                sink = scroll::OverlapMisfit(prev.data(), cur.data(), width, band, rows, down, 0, x1, 2, &shown,
                                             nullptr, 64);
            }
        }
    });
    // As a join asks them: which rows are one colour read once for all the shifts.
    scroll::OneColourRows prevRows;
    scroll::OneColourRows curRows;
    for (const auto& [name, before, after] :
         {std::tuple{"every rival shift both ways, rows read once", &prev, &cur},
          std::tuple{"every rival shift both ways, blank rows, rows read once", &blankPrev, &blankCur}}) {
        time(
            name, [&] {
                prevRows.Reset(before->data(), width, height, 0, x1);
                curRows.Reset(after->data(), width, height, 0, x1);
            },
            [&] {
                for (const bool down : {true, false}) {
                    for (int rows = 1; rows < band.second - band.first; ++rows) {
                        int shown = 0;
                        sink = scroll::OverlapMisfit(before->data(), after->data(), width, band, rows, down, 0, x1, 2,
                                                     &shown, nullptr, 64, &prevRows, &curRows);
                    }
                }
            });
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string part = argc > 2 ? argv[2] : "all";
    bool exact = true;
    if (part == "all" || part == "sizes") {
        exact = BenchmarkSize(1920, 1080, runs, 5);
        exact = BenchmarkSize(3840, 2160, runs, 15) && exact;
    }
    if (part == "all") {
        BenchmarkGrowth(1920, 1080);
        BenchmarkGrowth(3840, 2160);
        BenchmarkLogLines(1920, 1080, runs);
        BenchmarkLogLines(3840, 2160, runs);
        BenchmarkWidening(1920, 1080, runs);
        BenchmarkWidening(3840, 2160, runs);
    }
    if (part == "parts") {
        BenchmarkStepParts(3840, 2160, runs);
    }
    if (part == "all" || part == "whole") {
        BenchmarkWholeStep(3840, 2160, std::clamp(runs * 2, 12, 24), true);
    }
    if (part == "sizes" || part == "all") {
        std::printf("\nfull-overlap answers %s the true moves\n", exact ? "equal" : "DIFFER FROM");
    }
    return exact ? 0 : 1;
}
