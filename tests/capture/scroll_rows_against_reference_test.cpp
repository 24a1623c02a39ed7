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

// A view and a later one, the rows a pass noted of the later one against the first, and the
// look for a blinking cursor asked over the whole width: the answer must be the pixels' own.
struct NotedCase {
    const char* name;
    int move;        // rows the page moved down between the views (negative: up)
    int changedFrom;  // rows changed in place in the later view, from ..
    int changedTo;    // .. to (none when equal)
    int changedX;     // the column they changed in
    int notedX0;      // the columns noted
    int notedX1;
    bool blankLines;  // rows between the lines one colour, as on a real page
};

std::ostream& operator<<(std::ostream& out, const NotedCase& c) { return out << c.name; }

const NotedCase NOTED_CASES[] = {
    {"still", 0, 0, 0, 100, 0, kWidth, false},
    {"still, blank rows between the lines", 0, 0, 0, 100, 0, kWidth, true},
    {"a cursor blinked", 0, 60, 76, 100, 0, kWidth, false},
    {"a line changed further than a cursor", 0, 60, 120, 100, 0, kWidth, false},
    {"moved down", 40, 0, 0, 100, 0, kWidth, false},
    {"moved up", -40, 0, 0, 100, 0, kWidth, true},
    {"noted over other columns, a change outside them", 0, 60, 120, 3, 10, kWidth - 10, false},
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
    for (int y = c.changedFrom; y < c.changedTo; ++y) {
        cur[static_cast<size_t>(y) * kWidth + static_cast<size_t>(c.changedX)] ^= 0x808080u;
    }
    RowsAgainstReference noted;
    ASSERT_TRUE(noted.Begin(prev.data(), cur.data(), kWidth, kHeight, c.notedX0, c.notedX1));
    for (int y = kHeight - 1; y >= 0; --y) {  // any order
        noted.Note(y);
    }
    for (const int maxRows : {kBlinkRows, kHeight}) {
        EXPECT_EQ(DifferOnlyInPlace(prev.data(), cur.data(), kWidth, 0, kHeight, 0, kWidth, maxRows, &noted),
                  DifferOnlyInPlace(prev.data(), cur.data(), kWidth, 0, kHeight, 0, kWidth, maxRows))
            << "stretch of at most " << maxRows << " rows";
    }
    // Noted for another frame (a buffer a later grab has), nothing is taken from the notes.
    const std::vector<uint32_t> other = CutRows(doc, from + 90, kHeight);
    EXPECT_EQ(DifferOnlyInPlace(prev.data(), other.data(), kWidth, 0, kHeight, 0, kWidth, kBlinkRows, &noted),
              DifferOnlyInPlace(prev.data(), other.data(), kWidth, 0, kHeight, 0, kWidth, kBlinkRows));
}

INSTANTIATE_TEST_SUITE_P(Table, RowsNotedAgainstTheReference, ::testing::ValuesIn(NOTED_CASES),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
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
        ASSERT_TRUE(noted.Begin(prev.data(), copy.data(), kWidth, kHeight, 0, kWidth));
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
