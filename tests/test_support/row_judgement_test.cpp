// The judge of a stitched image's rows must name what went wrong, not only that something did.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace tesselora::testing_support
