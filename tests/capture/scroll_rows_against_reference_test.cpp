#include "capture/scroll_frame_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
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

// Two views of a page whose lines leave blank rows between them, one moved against the other,
// and every shift a join tries both ways: the rows known to be one colour give every shift the
// misfit and the count of rows shown that reading the pixels gives. The blank rows come in two
// colours and with stray alpha bytes (colour alone counts), a caret may sit in one, and the
// columns may be a single one or leave a margin out.
struct OneColourCase {
    const char* name;
    int move;  // rows the page moved down between the views (negative: up)
    int x0;    // the columns compared
    int x1;
    bool secondBlank;  // every other blank stretch of another grey
    bool caretInBlank;  // a caret's pixel in a blank row of the later view
    bool skipColumns;   // a pane's scrollbar left out of the comparison
};

std::ostream& operator<<(std::ostream& out, const OneColourCase& c) { return out << c.name; }

const OneColourCase ONE_COLOUR_CASES[] = {
    {"moved down", 36, 0, kWidth, false, false, false},
    {"moved up", -36, 0, kWidth, false, false, false},
    {"blank rows of two greys", 36, 0, kWidth, true, false, false},
    {"blank rows of two greys, up", -50, 0, kWidth, true, false, false},
    {"a caret in a blank row", 36, 0, kWidth, false, true, false},
    {"a margin left out", 36, 20, kWidth - 20, true, true, false},
    {"a single column", 36, 70, 71, true, false, false},
    {"two columns", 36, 70, 72, true, false, false},
    {"columns left out", 36, 0, kWidth, true, true, true},
    {"still", 0, 0, kWidth, true, true, false},
};

class RowsKnownOneColour : public ::testing::TestWithParam<OneColourCase> {};

TEST_P(RowsKnownOneColour, GiveEveryShiftTheMisfitThePixelsGive) {
    const OneColourCase& c = GetParam();
    SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 600, 91);
    for (int y = 0; y < doc.height; ++y) {
        if (y % 18 < 3 || y % 18 >= 15) {
            const uint32_t grey = c.secondBlank && (y / 18) % 2 == 1 ? Grey(240) : Grey(255);
            for (int x = 0; x < kWidth; ++x) {
                // Grabs leave whatever the read-back put in the alpha byte.
                doc.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] =
                    grey | (static_cast<uint32_t>((x * 7 + y) % 3) << 24);
            }
        }
    }
    // Two lines and their blank rows that the page shows again further down, as a table does, but
    // for one blank row of another grey.
    std::copy_n(doc.pixels.begin() + 250 * kWidth, 36 * kWidth, doc.pixels.begin() + 300 * kWidth);
    std::fill_n(doc.pixels.begin() + 301 * kWidth, kWidth, Grey(250));
    const int from = 200;
    const std::vector<uint32_t> prev = CutRows(doc, from, kHeight);
    std::vector<uint32_t> cur = CutRows(doc, from + c.move, kHeight);
    if (c.caretInBlank) {
        for (int y = 0; y < kHeight; ++y) {
            if ((from + c.move + y) % 18 == 1) {
                cur[static_cast<size_t>(y) * kWidth + 100] = Grey(0);
                break;
            }
        }
    }
    std::vector<uint8_t> skip;
    if (c.skipColumns) {
        skip.assign(kWidth, 0);
        std::fill(skip.begin() + 95, skip.begin() + 105, 1);
    }
    const std::pair<int, int> band{10, kHeight - 10};
    OneColourRows prevRows;
    OneColourRows curRows;
    prevRows.Reset(prev.data(), kWidth, kHeight, c.x0, c.x1);
    curRows.Reset(cur.data(), kWidth, kHeight, c.x0, c.x1);
    // Known for other columns, nothing is taken from them.
    OneColourRows otherRows;
    otherRows.Reset(prev.data(), kWidth, kHeight, c.x0 + 1, c.x1);
    int fits = 0;
    for (const bool down : {true, false}) {
        for (int rows = 1; rows < band.second - band.first; ++rows) {
            for (const int minShown : {2, kNarrowOverlapRows}) {
                int readShown = -1;
                int knownShown = -1;
                int otherShown = -1;
                const int read = OverlapMisfit(prev.data(), cur.data(), kWidth, band, rows, down, c.x0, c.x1,
                                               minShown, &readShown, skip.empty() ? nullptr : &skip, 40);
                const int known = OverlapMisfit(prev.data(), cur.data(), kWidth, band, rows, down, c.x0, c.x1,
                                                minShown, &knownShown, skip.empty() ? nullptr : &skip, 40, &prevRows,
                                                &curRows);
                const int other = OverlapMisfit(prev.data(), cur.data(), kWidth, band, rows, down, c.x0, c.x1,
                                                minShown, &otherShown, skip.empty() ? nullptr : &skip, 40,
                                                &otherRows, &curRows);
                ASSERT_EQ(known, read) << (down ? "down " : "up ") << rows << " rows";
                ASSERT_EQ(knownShown, readShown) << (down ? "down " : "up ") << rows << " rows";
                ASSERT_EQ(other, read) << (down ? "down " : "up ") << rows << " rows";
                ASSERT_EQ(otherShown, readShown) << (down ? "down " : "up ") << rows << " rows";
                fits += read >= 0 ? 1 : 0;
            }
        }
    }
    // The look for the overlap elsewhere in either frame, for stretches of a few rows to most of
    // the view: where the page repeats itself (blank rows, lines of one grey) and where not.
    int recurring = 0;
    for (const int length : {2, 5, 12, 60}) {
        for (int from = band.first; from + length <= band.second; ++from) {
            using Frame = std::pair<const std::vector<uint32_t>*, OneColourRows*>;
            for (const auto& [frame, rows] : {Frame{&prev, &prevRows}, Frame{&cur, &curRows}}) {
                const bool read = StretchRecurs(frame->data(), kWidth, from, from + length, band.first, band.second,
                                                c.x0, c.x1);
                ASSERT_EQ(StretchRecurs(frame->data(), kWidth, from, from + length, band.first, band.second, c.x0,
                                        c.x1, rows),
                          read)
                    << length << " rows from " << from;
                recurring += read ? 1 : 0;
            }
        }
    }
    // The table means something only where some shifts fit and some stretches recur (a single
    // column shows nothing).
    if (c.x1 - c.x0 > 1) {
        EXPECT_GT(fits, c.move != 0 ? 0 : -1);
        EXPECT_GT(recurring, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RowsKnownOneColour, ::testing::ValuesIn(ONE_COLOUR_CASES), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

}  // namespace
}  // namespace tesselora::capture::scroll
