#include "capture/scroll_frame_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "capture/scroll_settle_rules.h"
#include "test_support/scroll_synthetic_document.h"

namespace tesselora::capture::scroll {
namespace {

using testing_support::CutRows;
using testing_support::DocumentKind;
using testing_support::Grey;
using testing_support::MakeDocument;
using testing_support::SyntheticDocument;

constexpr int kWidth = 200;
constexpr int kHeight = 180;

// A pair of frames, the rows a pass noted of the second against the first, and the question the
// checks then ask: every answer must be the one the pixels give.
struct NotedCase {
    const char* name;
    int move;           // rows the page moved down between the frames (negative: up)
    int notedRows;      // the move the pass noted at (0: rows in place only)
    bool notedDown;
    int askedRows;      // the move the join then checks
    bool askedDown;
    int notedX0;        // the columns noted; the checks ask over the whole width
    int notedX1;
    int staleFrom;      // rows from here on still show the view before (a late paint); -1 none
    bool blankLines;    // rows between the lines one colour, as on a real page
};

std::ostream& operator<<(std::ostream& out, const NotedCase& c) { return out << c.name; }

const NotedCase NOTED_CASES[] = {
    {"down at the move noted", 40, 40, true, 40, true, 0, kWidth, -1, false},
    {"up at the move noted", -40, 40, false, 40, false, 0, kWidth, -1, false},
    {"down, blank rows between the lines", 36, 36, true, 36, true, 0, kWidth, -1, true},
    {"up, blank rows between the lines", -36, 36, false, 36, false, 0, kWidth, -1, true},
    {"a late paint at the bottom", 40, 40, true, 40, true, 0, kWidth, 150, false},
    {"noted at another move", 40, 30, true, 40, true, 0, kWidth, -1, false},
    {"noted the other way", 40, 40, false, 40, true, 0, kWidth, -1, false},
    {"noted over other columns", 40, 40, true, 40, true, 10, kWidth - 10, -1, false},
    {"noted in place only", 40, 0, true, 40, true, 0, kWidth, -1, false},
    {"a wrong move asked", 40, 41, true, 41, true, 0, kWidth, -1, false},
};

class RowsNotedAgainstTheReference : public ::testing::TestWithParam<NotedCase> {};

TEST_P(RowsNotedAgainstTheReference, GiveTheChecksTheAnswersThePixelsGive) {
    const NotedCase& c = GetParam();
    SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 600, 77);
    if (c.blankLines) {
        for (int y = 0; y < doc.height; ++y) {
            if (y % 18 < 3 || y % 18 >= 15) {
                std::fill_n(doc.pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth, kWidth, Grey(255));
            }
        }
    }
    const int from = 200;
    const std::vector<uint32_t> prev = CutRows(doc, from, kHeight);
    std::vector<uint32_t> cur = CutRows(doc, from + c.move, kHeight);
    if (c.staleFrom >= 0) {
        std::copy(prev.begin() + static_cast<std::ptrdiff_t>(c.staleFrom) * kWidth, prev.end(),
                  cur.begin() + static_cast<std::ptrdiff_t>(c.staleFrom) * kWidth);
    }
    RowsAgainstReference noted;
    ASSERT_TRUE(noted.Begin(prev.data(), cur.data(), kWidth, kHeight, c.notedX0, c.notedX1, c.notedRows, c.notedDown));
    for (int y = kHeight - 1; y >= 0; --y) {  // any order
        noted.Note(y);
    }
    const std::pair<int, int> band = ChangedBand(prev.data(), cur.data(), kWidth, kHeight, 0, 0, 0, kWidth);
    for (const int minShown : {2, kNarrowOverlapRows}) {
        int shownRead = -1;
        int shownNoted = -1;
        const int read = OverlapMisfit(prev.data(), cur.data(), kWidth, band, c.askedRows, c.askedDown, 0, kWidth,
                                       minShown, &shownRead, nullptr, 24);
        const int fromNotes = OverlapMisfit(prev.data(), cur.data(), kWidth, band, c.askedRows, c.askedDown, 0,
                                            kWidth, minShown, &shownNoted, nullptr, 24, &noted);
        EXPECT_EQ(fromNotes, read) << "shown rows at least " << minShown;
        EXPECT_EQ(shownNoted, shownRead) << "shown rows at least " << minShown;
    }
    for (const int maxRows : {kBlinkRows, kHeight}) {
        EXPECT_EQ(DifferOnlyInPlace(prev.data(), cur.data(), kWidth, 0, kHeight, 0, kWidth, maxRows, &noted),
                  DifferOnlyInPlace(prev.data(), cur.data(), kWidth, 0, kHeight, 0, kWidth, maxRows))
            << "stretch of at most " << maxRows << " rows";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RowsNotedAgainstTheReference, ::testing::ValuesIn(NOTED_CASES),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                             return name;
                         });

// A still view noted in place, and one where a few characters of a line changed between the
// samples: the search over every pixel finds the same answers from the notes as from the pixels.
TEST(RowsNotedInPlace, LeaveTheSearchOverEveryPixelItsAnswers) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 400, 5);
    const std::vector<uint32_t> prev = CutRows(doc, 100, kHeight);
    std::vector<uint32_t> changed = prev;
    for (int y = 60; y < 66; ++y) {
        changed[static_cast<size_t>(y) * kWidth + 101] = Grey(0);
    }
    const std::vector<uint32_t>* views[] = {&prev, &changed};
    for (const std::vector<uint32_t>* cur : views) {
        const std::vector<uint32_t> copy = *cur;  // another buffer, as a new grab is
        const SampledColumns columns = VerticalSearchColumns(kWidth, 0, kWidth - 1);
        PackedFrame packedPrev;
        PackedFrame packedCur;
        packedPrev.Pack(prev.data(), kWidth, kHeight, columns);
        packedCur.Pack(copy.data(), kWidth, kHeight, columns);
        FramePair pair;
        ASSERT_TRUE(pair.Compare(packedPrev, packedCur, 0, 0));
        RowsAgainstReference noted;
        ASSERT_TRUE(noted.Begin(prev.data(), copy.data(), kWidth, kHeight, 0, kWidth, 0, true));
        for (int y = 0; y < kHeight; ++y) {
            noted.Note(y);
        }
        const VerticalMatches read = pair.MatchEveryPixel(1, -1);
        const VerticalMatches fromNotes = pair.MatchEveryPixel(1, -1, &noted);
        EXPECT_EQ(fromNotes.down.move, read.down.move);
        EXPECT_EQ(fromNotes.up.move, read.up.move);
        EXPECT_EQ(fromNotes.down.offset, read.down.offset);
        EXPECT_EQ(fromNotes.up.offset, read.up.offset);
    }
}

}  // namespace
}  // namespace tesselora::capture::scroll
