// The engine's decisions, step by step, over sequences of frames that trouble it: look-alike
// rows, fixed bars and a scrollbar, jumps past the view, a view caught repainting, lines alike but
// for a counter, a move that keeps one line. Each sequence's record (what every step did and a
// digest of the finished image) was taken from the engine before its comparisons were made
// faster; a faster path must decide every step the same and stitch the same pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/scroll_pixel_rows.h"
#include "capture/scrolling_capture_engine.h"
#include "test_support/scroll_synthetic_document.h"

namespace tesselora::capture {
namespace {

using testing_support::DocumentKind;
using testing_support::Grey;
using testing_support::MakeDocument;
using testing_support::MixBits;
using testing_support::SyntheticDocument;
using testing_support::SyntheticScreen;

// One grab of a step: where the page is, and whether the lower half of the view still shows
// the place before (a list repainting item by item).
struct Grab {
    int scroll = 0;
    bool torn = false;
};

struct Step {
    int scroll = 0;
    int hint = 0;  // the wheel since the last step, negative down
    bool tornFirstGrab = false;
};

enum class Pages {
    TextWithBars,   // text under a toolbar and above a status bar, a scrollbar at the right
    LookAlikeRows,  // one line repeated with a period, under the same bars
    LookAlikeHeading,  // text with a stretch copied further down but for a shade
    CounterLines,   // lines alike but for a three-digit counter
    BlankGaps,      // text with long blank stretches between paragraphs
};

struct RecordCase {
    const char* name;
    Pages page;
    int width;
    int height;
    int start;
    std::vector<Step> steps;
    // What each step did: S<rows> joined, J<rows> a jump, N no move taken, U unmatched,
    // T unsettled; then "|" and the image's height, missing stretches and pixel digest.
    const char* record;
};

std::ostream& operator<<(std::ostream& out, const RecordCase& c) { return out << c.name; }

SyntheticDocument CounterLines(int width, int height) {
    // 14-row lines of one text but for a counter in columns 280..300.
    SyntheticDocument doc;
    doc.width = width;
    doc.height = height;
    doc.pixels.assign(static_cast<size_t>(width) * height, Grey(255));
    for (int y = 0; y < height; ++y) {
        const int line = y / 14;
        if (y % 14 < 3 || y % 14 >= 11) {
            continue;
        }
        for (int x = 10; x < width - 40; ++x) {
            uint32_t code = static_cast<uint32_t>(x / 7);
            if (x >= 280 && x < 301) {
                int value = line;
                for (int d = 300 / 7; d > x / 7; --d) value /= 10;
                code = 1000u + static_cast<uint32_t>(value % 10);
            }
            if (x % 7 < 6 && MixBits(code, static_cast<uint32_t>((x % 7) * 16 + y % 14)) % 3 == 0) {
                doc.pixels[static_cast<size_t>(y) * width + x] = 0x141414u;
            }
        }
    }
    return doc;
}

SyntheticDocument MakePage(Pages page, int width) {
    switch (page) {
        case Pages::TextWithBars:
            return MakeDocument(DocumentKind::Text, width, 3000, 101);
        case Pages::LookAlikeRows:
            return MakeDocument(DocumentKind::Repetitive, width, 3000, 103, 24, 32, 24);
        case Pages::LookAlikeHeading: {
            SyntheticDocument doc = MakeDocument(DocumentKind::Text, width, 3000, 29);
            std::copy(doc.pixels.begin() + 1000 * width, doc.pixels.begin() + 1048 * width,
                      doc.pixels.begin() + 352 * width);
            for (int y = 1000; y < 1048; ++y) {
                for (int x = 100; x < 130; ++x) {
                    uint32_t& p = doc.pixels[static_cast<size_t>(y) * width + x];
                    p = (p & 0xFFFFFFu) == 0xFFFFFFu ? 0xFEFEFEu : p + 0x010101u;
                }
            }
            return doc;
        }
        case Pages::CounterLines:
            return CounterLines(width, 3000);
        case Pages::BlankGaps: {
            SyntheticDocument doc = MakeDocument(DocumentKind::Text, width, 3000, 107);
            for (int top = 200; top + 150 < doc.height; top += 450) {
                std::fill(doc.pixels.begin() + static_cast<std::ptrdiff_t>(top) * width,
                          doc.pixels.begin() + static_cast<std::ptrdiff_t>(top + 150) * width, Grey(255));
            }
            return doc;
        }
    }
    return {};
}

bool HasBars(Pages page) { return page == Pages::TextWithBars || page == Pages::LookAlikeRows; }

// The steps' record as the engine makes it.
std::string Record(const RecordCase& c) {
    const SyntheticDocument doc = MakePage(c.page, HasBars(c.page) ? c.width - 14 : c.width);
    const SyntheticScreen screen{&doc, c.width, c.height, HasBars(c.page) ? 40 : 0, HasBars(c.page) ? 22 : 0,
                                 HasBars(c.page) ? 14 : 0, true};
    const auto frameAt = [&](int scroll) {
        return HasBars(c.page) ? screen.Frame(scroll) : testing_support::CutRows(doc, scroll, c.height);
    };
    ScrollingCaptureEngine engine;
    engine.SetTargetActivation([](HWND) {});
    Grab shown{c.start, false};
    int before = c.start;
    engine.SetFrameSource([&](const RECT& region, std::vector<uint32_t>& pixels) {
        std::vector<uint32_t> full = frameAt(shown.scroll);
        if (shown.torn) {
            const std::vector<uint32_t> old = frameAt(before);
            std::copy(old.begin() + static_cast<std::ptrdiff_t>(c.height / 2) * c.width, old.end(),
                      full.begin() + static_cast<std::ptrdiff_t>(c.height / 2) * c.width);
            shown.torn = false;  // the next grab shows the view whole
        }
        pixels.clear();
        for (int y = region.top; y < region.bottom; ++y) {
            for (int x = region.left; x < region.right; ++x) {
                // A stray alpha byte, as screen read-backs may leave.
                pixels.push_back((full[static_cast<size_t>(y) * c.width + x] & 0xFFFFFFu) | 0x5A000000u);
            }
        }
        return true;
    });
    std::string record;
    if (!engine.Start(RECT{0, 0, c.width, c.height}, nullptr)) {
        return "no start";
    }
    for (const Step& step : c.steps) {
        shown = Grab{step.scroll, step.tornFirstGrab};
        const StitchResult result = engine.CaptureAndStitchAuto(step.hint);
        before = step.scroll;
        if (result.unsettled) {
            record += "T ";
        } else if (result.jumped || result.stitched) {
            record += result.jumped ? 'J' : 'S';
            record += std::to_string(result.offset);
            record += ' ';
        } else {
            record += result.unmatched ? "U " : "N ";
        }
    }
    const std::vector<uint32_t> image = engine.GetCompositePixels();
    uint64_t digest = 1469598103934665603ull;
    for (const uint32_t p : image) {
        digest = (digest ^ p) * 1099511628211ull;
    }
    std::ostringstream out;
    out << record << "| " << engine.GetHeight() << " rows, " << engine.GetMissingStretches().size() << " missing, "
        << digest;
    record = out.str();
    return record;
}

std::vector<Step> Wheel(int from, int rows, int count) {
    std::vector<Step> steps;
    for (int i = 1; i <= count; ++i) {
        steps.push_back(Step{from + i * rows, rows > 0 ? -120 : 120, false});
    }
    return steps;
}

std::vector<RecordCase> Cases() {
    std::vector<Step> torn = Wheel(0, 60, 8);
    for (Step& step : torn) {
        step.tornFirstGrab = true;
    }
    std::vector<Step> upAndDown = Wheel(600, 90, 5);
    for (const int scroll : {900, 810, 1080, 1080, 1170}) {
        upAndDown.push_back(Step{scroll, scroll < upAndDown.back().scroll ? 120 : -120, false});
    }
    return {
        {"WheelDownUnderBars", Pages::TextWithBars, 333, 300, 0, Wheel(0, 48, 10),
         "S48 S48 S48 S48 S48 S48 S48 S48 S48 S48 | 780 rows, 0 missing, 12255726704386559674"},
        {"WheelBackAgainstTheLockedWay", Pages::TextWithBars, 333, 300, 0, upAndDown,
         "U J328 S90 S90 S90 N U S30 N S90 | 1018 rows, 1 missing, 15380068927418888010"},
        {"StillPagePolls", Pages::TextWithBars, 333, 300, 500,
         {{500, 0}, {500, 0}, {548, -120}, {548, 0}, {548, 0}},
         "N N S48 N N | 348 rows, 0 missing, 702480746915074527"},
        {"JumpPastTheViewAndOn", Pages::TextWithBars, 333, 300, 0,
         {{60, -120}, {120, -120}, {900, -1200}, {960, -120}, {1020, -120}},
         "S60 S60 J238 S60 S60 | 778 rows, 1 missing, 9368658510363364097"},
        {"LookAlikeRowsUnderBars", Pages::LookAlikeRows, 333, 300, 0,
         {{24, -120}, {72, -120}, {96, -120}, {400, -120}, {424, 0}},
         "N N N U U | 300 rows, 0 missing, 1612546147449705574"},
        {"LookAlikeHeadingAfterPageDown", Pages::LookAlikeHeading, 320, 360, 0,
         {{40, -120}, {1000, 0}, {1120, 0}, {1200, -120}},
         "S40 U J480 S80 | 960 rows, 1 missing, 4897690161279385213"},
        {"ViewCaughtRepainting", Pages::TextWithBars, 333, 300, 0, torn,
         "S60 S60 S60 S60 S60 S60 S60 S60 | 780 rows, 0 missing, 12255726704386559674"},
        {"CounterLinesByTheWheel", Pages::CounterLines, 352, 320, 700,
         {{742, -120}, {784, -120}, {826, -120}, {826, 0}, {868, -120}},
         "S42 S42 S42 N S42 | 488 rows, 0 missing, 5416518595640452599"},
        {"PageDownKeepingOneLine", Pages::TextWithBars, 333, 300, 0,
         {{30, -120}, {250, 0}, {470, 0}, {690, 0}},
         "S30 S220 S220 S220 | 990 rows, 0 missing, 1946010186707082826"},
        {"BlankStretchesGoingUp", Pages::BlankGaps, 341, 330, 1800, Wheel(1800, -70, 12),
         "S70 S70 S70 S70 S70 S70 S70 S70 S70 S70 S70 S70 | 1170 rows, 0 missing, 15233523223504871232"},
    };
}

class ScrollDecisionRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ScrollDecisionRecord, EveryStepDecidesAsRecorded) {
    const RecordCase& c = GetParam();
    EXPECT_EQ(Record(c), c.record);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ScrollDecisionRecord, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The comparisons every join rule rests on, looked at sixteen pixels at a time, against a plain
// count: rows of every length, differing in colour or only in the alpha byte, anywhere; rows of
// one colour but for such changes.
TEST(ScrollDecisionRecord, RowsCompareAsAPlainCountDoes) {
    uint32_t seed = 5;
    const auto next = [&seed] { return seed = MixBits(seed, 0x51u); };
    for (int length = 1; length <= 80; ++length) {
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint32_t> a(static_cast<size_t>(length));
            for (uint32_t& p : a) {
                p = next();
            }
            std::vector<uint32_t> b = a;
            const int changes = static_cast<int>(next() % 6);
            for (int i = 0; i < changes; ++i) {
                uint32_t& p = b[next() % static_cast<uint32_t>(length)];
                p ^= next() % 3 == 0 ? 0xFF000000u : (1u << (next() % 24));
            }
            int plain = 0;
            for (int x = 0; x < length; ++x) {
                plain += ((a[static_cast<size_t>(x)] ^ b[static_cast<size_t>(x)]) & 0xFFFFFFu) != 0 ? 1 : 0;
            }
            for (const int limit : {0, 1, 3}) {
                EXPECT_EQ(scroll::DifferingPixels(a.data(), b.data(), length, limit) > limit, plain > limit)
                    << length << " pixels, " << plain << " differing, limit " << limit;
            }
            EXPECT_EQ(scroll::PixelsEqual(a.data(), b.data(), length), plain == 0) << length;
            // Pixels unlike both a moved row and the row in place: `c` differs from `a` elsewhere.
            std::vector<uint32_t> c = a;
            for (int i = 0; i < changes; ++i) {
                c[next() % static_cast<uint32_t>(length)] ^= 1u << (next() % 24);
            }
            int unlike = 0;
            for (int x = 0; x < length; ++x) {
                const uint32_t p = a[static_cast<size_t>(x)] & 0xFFFFFFu;
                unlike += p != (b[static_cast<size_t>(x)] & 0xFFFFFFu) && p != (c[static_cast<size_t>(x)] & 0xFFFFFFu);
            }
            for (const int limit : {0, 3}) {
                const int counted = scroll::PixelsUnlikeBoth(a.data(), b.data(), c.data(), 0, length, limit);
                EXPECT_EQ(counted > limit, unlike > limit) << length;
                if (unlike <= limit) {
                    EXPECT_EQ(counted, unlike) << length;
                }
            }
            // A row of one colour but for the changes, from every first column.
            std::vector<uint32_t> row(static_cast<size_t>(length), 0x5AFFFFFFu);
            for (int i = 0; i < changes; ++i) {
                uint32_t& p = row[next() % static_cast<uint32_t>(length)];
                p ^= next() % 3 == 0 ? 0xFF000000u : (1u << (next() % 24));
            }
            for (int x0 = 0; x0 < length; x0 += 7) {
                bool oneColour = true;
                for (int x = x0 + 1; x < length; ++x) {
                    oneColour = oneColour && ((row[static_cast<size_t>(x)] ^ row[static_cast<size_t>(x0)]) & 0xFFFFFFu) == 0;
                }
                EXPECT_EQ(scroll::RowIsOneColour(row.data(), x0, length), oneColour) << length << " from " << x0;
            }
        }
    }
}

}  // namespace
}  // namespace tesselora::capture
