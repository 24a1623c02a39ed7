// The judge of a stitched image's rows must name what went wrong, not only that something did.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support/row_judgement.h"

namespace tesselora::testing_support {
namespace {

// Rows one pixel wide whose colour is the row's code; codes repeat where a case wants look-alikes.
PixelRows RowsOf(const std::vector<uint32_t>& codes) { return PixelRows{codes.data(), 1, static_cast<int>(codes.size())}; }

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> codes;
    for (uint32_t c = from; c < to; ++c) codes.push_back(c);
    return codes;
}

TEST(RowJudgement, TellsMissingRepeatedAndDifferingRows) {
    const std::vector<uint32_t> truth = Range(0, 40);
    struct Case {
        const char* name;
        std::vector<uint32_t> got;
        int first, missing, repeated, differing;
    };
    std::vector<uint32_t> gap = Range(0, 10);
    const std::vector<uint32_t> after = Range(20, 40);
    gap.insert(gap.end(), after.begin(), after.end());
    std::vector<uint32_t> again = Range(0, 20);
    const std::vector<uint32_t> tail = Range(12, 40);
    again.insert(again.end(), tail.begin(), tail.end());
    std::vector<uint32_t> wrong = truth;
    wrong[7] = 0xABCDEF;
    const Case cases[] = {
        {"exact", truth, -1, 0, 0, 0},
        {"ten rows skipped", gap, 10, 10, 0, 0},
        {"eight rows shown twice", again, 20, 0, 8, 0},
        {"one row blanked", wrong, 7, 1, 0, 1},
        {"cut short", Range(0, 30), 30, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RowJudgement j = JudgeRows(RowsOf(truth), RowsOf(c.got), 1);
        EXPECT_EQ(j.firstDifference, c.first);
        EXPECT_EQ(j.missing, c.missing);
        EXPECT_EQ(j.repeated, c.repeated);
        EXPECT_EQ(j.differing, c.differing);
        EXPECT_EQ(j.Exact(), c.first < 0) << j.Describe();
    }
}

TEST(RowJudgement, MaskedColumnsAreNotCompared) {
    const std::vector<uint32_t> truth{1, 2, 3, 4, 5, 6};      // 2 columns, 3 rows
    const std::vector<uint32_t> caret{1, 99, 3, 4, 5, 98};    // the second column blinks
    const PixelRows a{truth.data(), 2, 3};
    const PixelRows b{caret.data(), 2, 3};
    EXPECT_FALSE(JudgeRows(a, b, 2).Exact());
    EXPECT_TRUE(JudgeRows(a, b, 2, {{1, 2}}).Exact());
}

TEST(RowJudgement, NamesEveryMissingStretch) {
    const std::vector<uint32_t> truth = Range(0, 60);
    std::vector<uint32_t> got = Range(0, 10);  // 10-19 missing, then 30-39, and the end from 55
    for (uint32_t c : Range(20, 30)) got.push_back(c);
    for (uint32_t c : Range(40, 55)) got.push_back(c);
    const RowJudgement j = JudgeRows(RowsOf(truth), RowsOf(got), 1);
    ASSERT_EQ(j.gaps.size(), 3u) << j.Describe();
    EXPECT_TRUE(j.InOrder());
    const RowGap expected[] = {{10, 10, 10}, {20, 30, 10}, {35, 55, 5}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(j.gaps[k].imageRow, expected[k].imageRow);
        EXPECT_EQ(j.gaps[k].truthRow, expected[k].truthRow);
        EXPECT_EQ(j.gaps[k].rows, expected[k].rows);
    }
}

// Past a missing stretch the walk goes on at the document's own continuation, not at look-alike
// rows before it that agree for a few rows and then part: one gap, told where it is, is in order.
TEST(RowJudgement, AGapBesideLookAlikeRowsIsOneGap) {
    std::vector<uint32_t> truth = Range(0, 40);
    for (uint32_t k = 0; k < 6; ++k) truth[12 + k] = truth[20 + k];  // rows 12-17 look like 20-25
    std::vector<uint32_t> got(truth.begin(), truth.begin() + 10);  // rows 10-19 missing
    got.insert(got.end(), truth.begin() + 20, truth.end());
    const RowJudgement j = JudgeRows(RowsOf(truth), RowsOf(got), 1);
    ASSERT_EQ(j.gaps.size(), 1u) << j.Describe();
    EXPECT_EQ(j.gaps[0].imageRow, 10);
    EXPECT_EQ(j.gaps[0].truthRow, 10);
    EXPECT_EQ(j.gaps[0].rows, 10);
    EXPECT_EQ(JudgeVerdict(j, ToldGaps{1, {100 + 9}}, 100), Verdict::InOrderGapsTold);
}

// Rows shown again are repeated, also where the truth ends in rows like them: the walk does
// not leap to the truth's end and count all that follows as missing and repeated.
TEST(RowJudgement, ARepeatLikeTheTruthsEndIsARepeat) {
    std::vector<uint32_t> truth = Range(0, 40);
    truth[38] = truth[0];
    truth[39] = truth[1];
    std::vector<uint32_t> got(truth.begin(), truth.begin() + 2);  // the first two rows twice
    got.insert(got.end(), truth.begin(), truth.end());
    const RowJudgement j = JudgeRows(RowsOf(truth), RowsOf(got), 1);
    EXPECT_EQ(j.repeated, 2) << j.Describe();
    EXPECT_EQ(j.missing, 0);
    EXPECT_TRUE(j.gaps.empty());
}

// Whoever reads a wrong run must find its faults in the image: where rows come again (and
// which), and where rows are no row of the document (torn, a window's bar).
TEST(RowJudgement, NamesWhereRowsRepeatOrAreForeign) {
    const std::vector<uint32_t> truth = Range(0, 60);
    std::vector<uint32_t> got = Range(0, 20);
    for (uint32_t c : Range(12, 20)) got.push_back(c);  // 12-19 again at image rows 20-27
    got.push_back(0xABCDEF);                             // three rows of a bar at 28-30
    got.push_back(0xABCDEE);
    got.push_back(0xABCDED);
    for (uint32_t c : Range(20, 40)) got.push_back(c);
    got.push_back(5);  // one row again at 51
    for (uint32_t c : Range(40, 60)) got.push_back(c);
    const RowJudgement j = JudgeRows(RowsOf(truth), RowsOf(got), 1);
    EXPECT_EQ(j.repeated, 9);
    EXPECT_EQ(j.differing, 3);
    ASSERT_EQ(j.repeats.size(), 2u) << j.Describe();
    EXPECT_EQ(j.repeats[0].imageRow, 20);
    EXPECT_EQ(j.repeats[0].rows, 8);
    EXPECT_EQ(j.repeats[0].truthRow, 12);
    EXPECT_EQ(j.repeats[1].imageRow, 51);
    EXPECT_EQ(j.repeats[1].rows, 1);
    EXPECT_EQ(j.repeats[1].truthRow, 5);
    ASSERT_EQ(j.strangers.size(), 1u);
    EXPECT_EQ(j.strangers[0].imageRow, 28);
    EXPECT_EQ(j.strangers[0].rows, 3);
    EXPECT_EQ(j.strangers[0].truthRow, -1);
}

// Short of exact, a run passes only with rows in order and every stretch told where it is.
TEST(RowJudgement, VerdictIsStrict) {
    const std::vector<uint32_t> truth = Range(0, 40);
    std::vector<uint32_t> gap = Range(0, 10);
    for (uint32_t c : Range(20, 40)) gap.push_back(c);
    std::vector<uint32_t> gapAndRepeat = gap;
    gapAndRepeat.insert(gapAndRepeat.begin() + 25, 30);  // a row shown twice as well
    std::vector<uint32_t> gapAndChrome = gap;
    gapAndChrome.insert(gapAndChrome.begin() + 12, 0xABCDEF);  // a row of no document
    struct Case {
        const char* name;
        std::vector<uint32_t> got;
        ToldGaps told;
        Verdict verdict;
    };
    const int top = 100;  // the judged rows start this far down the image
    const Case cases[] = {
        {"exact", truth, {}, Verdict::Exact},
        {"exact, a gap told that is not there", truth, {1, {300}}, Verdict::Wrong},
        {"exact, none missing told", truth, {0, {}}, Verdict::Exact},
        {"a gap told at its seam", gap, {1, {top + 9}}, Verdict::InOrderGapsTold},
        {"a gap told at the row after its seam", gap, {1, {top + 10}}, Verdict::InOrderGapsTold},
        {"a gap not told", gap, {}, Verdict::Wrong},
        {"a gap told elsewhere", gap, {1, {top + 30}}, Verdict::Wrong},
        {"a gap told without its place", gap, {1, {}}, Verdict::Wrong},
        {"one gap told as two", gap, {2, {top + 9, top + 20}}, Verdict::Wrong},
        {"a gap told and a row repeated", gapAndRepeat, {1, {top + 9}}, Verdict::Wrong},
        {"a gap told and a foreign row", gapAndChrome, {1, {top + 9}}, Verdict::Wrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeVerdict(JudgeRows(RowsOf(truth), RowsOf(c.got), 1), c.told, top), c.verdict);
    }
}

// A stretch missing at the end may be told after the image's last row: below the judged rows
// the image holds only the window's bottom bars. A stretch within the image may not, and the
// end's stretch may not be told past the image or above its seam.
TEST(RowJudgement, AStretchMissingAtTheEndIsToldAnywhereToTheImagesEnd) {
    const std::vector<uint32_t> truth = Range(0, 40);
    const std::vector<uint32_t> firstView = Range(0, 25);  // 25-39 missing at the end
    std::vector<uint32_t> middle = Range(0, 10);          // 10-19 missing within
    for (uint32_t c : Range(20, 40)) middle.push_back(c);
    const int top = 45;                      // the judged rows' first row in the image
    const int imageRows = top + 25 + 60;     // the bottom bars below them
    struct Case {
        const char* name;
        std::vector<uint32_t> got;
        ToldGaps told;
        Verdict verdict;
    };
    const Case cases[] = {
        {"at the end, told at its seam", firstView, {1, {top + 24}}, Verdict::InOrderGapsTold},
        {"at the end, told at the image's last row", firstView, {1, {imageRows - 1}}, Verdict::InOrderGapsTold},
        {"at the end, told past the image", firstView, {1, {imageRows + 10}}, Verdict::Wrong},
        {"at the end, told above its seam", firstView, {1, {top + 10}}, Verdict::Wrong},
        {"within, told at the image's last row", middle, {1, {imageRows - 1}}, Verdict::Wrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeVerdict(JudgeRows(RowsOf(truth), RowsOf(c.got), 1), c.told, top, 2, imageRows), c.verdict);
    }
}

// Rows two columns wide: a row of ink (its code, then black) or, with code kBlank, a blank row.
constexpr uint32_t kBlank = 0xFFFFFF;
std::vector<uint32_t> TwoColumns(const std::vector<uint32_t>& codes) {
    std::vector<uint32_t> pixels;
    for (const uint32_t code : codes) {
        pixels.push_back(code);
        pixels.push_back(code == kBlank ? kBlank : 0);
    }
    return pixels;
}

// A jump from the first view to the end of a document whose end looks like rows in its middle,
// and a text control that draws whole lines only: the first view's last rows are its blank
// strip where the truth goes on with ink (the image keeps two of them). Where each view's place is known (the control's first
// line), the view is judged there, not at the look-alike rows; a faulty image stays wrong.
TEST(RowJudgement, AViewWhosePlaceIsKnownIsJudgedThere) {
    std::vector<uint32_t> truth = Range(1, 61);  // rows 0-59
    truth[28] = truth[29] = kBlank;             // a blank line, then rows 30-37 alike rows 50-57
    for (int k = 0; k < 8; ++k) truth[50 + k] = truth[30 + k];
    const auto rows = [&](int from, int to) { return std::vector<uint32_t>(truth.begin() + from, truth.begin() + to); };
    const auto join = [](std::vector<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<uint32_t> strip{kBlank, kBlank};
    const KnownView first{0, 0, 12, 8};  // the image leaves the last two rows of its strip out
    const KnownView last{10, 50, 10, 10};
    const int top = 100;
    struct Case {
        const char* name;
        std::vector<uint32_t> got;
        std::vector<KnownView> views;
        ToldGaps told;
        Verdict verdict;
        int gaps;
    };
    const Case cases[] = {
        {"the jump, told", join({rows(0, 8), strip, rows(50, 60)}), {first, last}, {1, {top + 9}}, Verdict::InOrderGapsTold, 1},
        {"the jump, not told", join({rows(0, 8), strip, rows(50, 60)}), {first, last}, {}, Verdict::Wrong, 1},
        // By its pixels alone the end view lands on the look-alike rows: a second stretch.
        {"the jump, no place known", join({rows(0, 8), strip, rows(50, 60)}), {}, {1, {top + 9}}, Verdict::Wrong, 2},
        {"views the image does not show where they are said to be", join({rows(0, 8), strip, rows(50, 60)}),
         {{0, 0, 10, 9}, {10, 40, 10, 10}}, {1, {top + 9}}, Verdict::Wrong, 2},
        {"rows of the first view again above the last", join({rows(0, 8), strip, rows(3, 6), rows(50, 60)}),
         {first, {13, 50, 10, 10}}, {1, {top + 12}}, Verdict::Wrong, 1},
        {"rows of the last view above it", join({rows(0, 8), strip, rows(58, 60), rows(50, 60)}),
         {first, {12, 50, 10, 10}}, {1, {top + 11}}, Verdict::Wrong, 1},
        {"a window's bar above the last view", join({rows(0, 8), strip, {0xABCDEF}, rows(50, 60)}),
         {first, {11, 50, 10, 10}}, {1, {top + 10}}, Verdict::Wrong, 1},
        {"a torn row in the strip", join({rows(0, 8), {kBlank, 0x123456}, rows(50, 60)}), {first, last},
         {1, {top + 9}}, Verdict::Wrong, 1},
        // A strip left blank where the rows go on untold loses the rows it covers.
        {"the strip kept, the page going on", join({rows(0, 8), strip, rows(10, 60)}), {first, {10, 10, 50, 50}},
         {}, Verdict::Wrong, 1},
        {"the strip kept, the page going on, told", join({rows(0, 8), strip, rows(10, 60)}),
         {first, {10, 10, 50, 50}}, {1, {top + 9}}, Verdict::InOrderGapsTold, 1},
        // A view between, taken whole after a jump, whose place is not known: its strip is not
        // placed at the document's own blank rows further on (a third stretch), also where they
        // would fit.
        {"a view between with its strip, told", join({rows(0, 8), strip, rows(20, 26), strip, rows(50, 60)}),
         {{0, 0, 10, 8}, {18, 50, 10, 10}}, {2, {top + 9, top + 17}}, Verdict::InOrderGapsTold, 2},
        {"a view between with its strip, its stretch not told",
         join({rows(0, 8), strip, rows(20, 26), strip, rows(50, 60)}), {{0, 0, 10, 8}, {18, 50, 10, 10}},
         {1, {top + 9}}, Verdict::Wrong, 2},
        {"blank rows longer than a view's strip above the last view",
         join({rows(0, 8), strip, rows(20, 26), strip, strip, rows(50, 60)}), {{0, 0, 10, 8}, {20, 50, 10, 10}},
         {2, {top + 9, top + 19}}, Verdict::Wrong, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> truthPixels = TwoColumns(truth);
        const std::vector<uint32_t> gotPixels = TwoColumns(c.got);
        const RowJudgement j = JudgeRows(PixelRows{truthPixels.data(), 2, static_cast<int>(truth.size())},
                                         PixelRows{gotPixels.data(), 2, static_cast<int>(c.got.size())}, 2, {}, c.views);
        EXPECT_EQ(static_cast<int>(j.gaps.size()), c.gaps) << j.Describe();
        EXPECT_EQ(JudgeVerdict(j, c.told, top), c.verdict) << j.Describe();
    }
}

TEST(RowJudgement, ReadsTheToldGapsFromTheLog) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int stretches;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"nothing told", {"Scrolling capture: finished, 2400 rows"}, -1, {}},
        {"one", {"x", "Scrolling capture: 1 stretch of the page is missing, after row 740"}, 1, {740}},
        {"the last told wins",
         {"Scrolling capture: 1 stretch of the page is missing, after row 740",
          "Scrolling capture: 3 stretches of the page are missing, after rows 740, 1480 and 2960"},
         3,
         {740, 1480, 2960}},
        {"a stretch word without a count", {"the stretch is missing"}, -1, {}},
        {"rows named otherwise", {"2 stretches missing (after image rows 700, 1400)"}, 2, {700, 1400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToldGaps told = ParseToldGaps(c.lines);
        EXPECT_EQ(told.stretches, c.stretches);
        EXPECT_EQ(told.afterRows, c.rows);
    }
}

}  // namespace
}  // namespace tesselora::testing_support
