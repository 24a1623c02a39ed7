/*
 * Tests ScrollComposite, which grows a stitched image with rows added below or above from later
 * frames and with columns added at either side, and it tests the free function CropFrameColumns.
 * Each test builds a Page whose pixels encode where they came from, seeds a composite with Reset
 * on a first frame, adds a slice and then compares OpaquePixels row by row against the image the
 * page predicts. Row additions take only the rows between a frame's header and footer, never grow
 * the image past kMaxRows, and refuse malformed slices without changing the height.
 */
#include "capture/scroll_composite.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture/scroll_image_compare.h"
#include "test_support/scroll_synthetic_document.h"

namespace tesselora::capture::scroll {
namespace {

using testing_support::FirstDifferentRow;
using testing_support::MixBits;

// A narrow page with a header and footer: frame rows 0..header-1 and the last `footer` rows are
// fixed, the rows between show page rows from `scroll` on. Every pixel tells where it came from.
struct Page {
    int width = 16;
    int height = 0;
    int header = 0;
    int footer = 0;

    // Masked to 24 bits so the alpha byte is zero here; Expected ORs in 0xFF000000 to match the
    // opaque pixels the composite returns.
    static uint32_t PagePixel(int x, int row) { return MixBits(static_cast<uint32_t>(x), static_cast<uint32_t>(row)) & 0xFFFFFFu; }
    // The header pixels fall in a range of their own, apart from the footer's 0x200000 range, so a
    // header row that leaks into the page area shows up as a wrong row.
    static uint32_t HeaderPixel(int x, int y) { return 0x100000u + static_cast<uint32_t>(y * 64 + x); }
    static uint32_t FooterPixel(int x, int y) { return 0x200000u + static_cast<uint32_t>(y * 64 + x); }

    // The last two fields span every column, 0 to width - 1.
    SliceLayout Layout() const { return SliceLayout{width, height, header, footer, 0, width - 1}; }

    // Frame row y below the header shows page row scroll + y - header. For example, with header 6
    // and scroll 100, frame row 6 shows page row 100, so the frame shows page rows scroll ..
    // scroll + view - 1.
    std::vector<uint32_t> Frame(int scroll) const {
        std::vector<uint32_t> frame;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                frame.push_back(y < header                ? HeaderPixel(x, y)
                                : y >= height - footer    ? FooterPixel(x, y - (height - footer))
                                                          : PagePixel(x, scroll + y - header));
            }
        }
        return frame;
    }
    // Header, page rows first .. first + rows - 1, footer; opaque.
    std::vector<uint32_t> Expected(int first, int rows) const {
        std::vector<uint32_t> image;
        for (int y = 0; y < header; ++y) {
            for (int x = 0; x < width; ++x) image.push_back(HeaderPixel(x, y) | 0xFF000000u);
        }
        for (int r = first; r < first + rows; ++r) {
            for (int x = 0; x < width; ++x) image.push_back(PagePixel(x, r) | 0xFF000000u);
        }
        for (int y = 0; y < footer; ++y) {
            for (int x = 0; x < width; ++x) image.push_back(FooterPixel(x, y) | 0xFF000000u);
        }
        return image;
    }
};

// With the height 20 short of kMaxRows, a 100-row step can add only 20 rows. Going down, they are
// page rows view .. view + 19. Going up from 200, they are rows 180..199, which touch the content
// at row 200, not rows 100..119.
TEST(ScrollComposite, AtTheRowCapKeepsTheRowsNextToTheStitchedContent) {
    // 20 rows short of the cap, a 100-row step adds 20 rows: those that join the content already
    // there, with the seam refreshed from the same place. Then nothing more is added.
    const Page page{16, ScrollComposite::kMaxRows - 20, 6, 4};
    const int view = page.height - page.header - page.footer;
    for (const bool down : {true, false}) {
        ScrollComposite composite;
        // Going up starts at 200 so that 100 page rows exist above the first frame.
        const int start = down ? 0 : 200;
        const std::vector<uint32_t> first = page.Frame(start);
        ASSERT_TRUE(composite.Reset(first.data(), page.width, page.height));
        const int next = down ? start + 100 : start - 100;
        const bool added = down ? composite.AppendRows(page.Frame(next), page.Layout(), 100)
                                : composite.PrependRows(page.Frame(next), page.Layout(), 100);
        ASSERT_TRUE(added);
        EXPECT_EQ(composite.Height(), ScrollComposite::kMaxRows);
        // The expected image is the header, one unbroken run of view + 20 page rows, and the
        // footer.
        const std::vector<uint32_t> expected = down ? page.Expected(0, view + 20) : page.Expected(180, view + 20);
        EXPECT_EQ(FirstDifferentRow(composite.OpaquePixels(), expected, page.width), -1) << (down ? "down" : "up");
        // Once the image is at the cap, a further step is refused and the height stays at
        // kMaxRows.
        const int further = down ? next + 100 : next - 100;
        EXPECT_FALSE(down ? composite.AppendRows(page.Frame(further), page.Layout(), 100)
                          : composite.PrependRows(page.Frame(further), page.Layout(), 100));
        EXPECT_EQ(composite.Height(), ScrollComposite::kMaxRows);
    }
}

TEST(ScrollComposite, NeverTakesHeaderRowsOrRowsAboveTheFrame) {
    // A step larger than the rows between header and footer (136 here) takes just those rows.
    const Page page{16, 200, 40, 24};
    for (const int rows : {150, 190}) {
        for (const bool down : {true, false}) {
            ScrollComposite composite;
            const std::vector<uint32_t> first = page.Frame(1000);
            ASSERT_TRUE(composite.Reset(first.data(), page.width, page.height));
            const int next = down ? 1000 + rows : 1000 - rows;
            ASSERT_TRUE(down ? composite.AppendRows(page.Frame(next), page.Layout(), rows)
                             : composite.PrependRows(page.Frame(next), page.Layout(), rows));
            EXPECT_EQ(composite.Height(), 200 + 136);
            const std::vector<uint32_t> pixels = composite.OpaquePixels();
            // The new rows are the new frame's 136 page rows; header and footer appear once each.
            std::vector<uint32_t> expected = page.Expected(down ? 1000 : next, 136);
            std::vector<uint32_t> tail = page.Expected(down ? next : 1000, 136);
            // The later run is inserted just before the footer rows, with the tail's own header
            // and footer cut off.
            expected.insert(expected.end() - static_cast<std::ptrdiff_t>(page.width * page.footer),
                            tail.begin() + page.width * page.header, tail.end() - page.width * page.footer);
            EXPECT_EQ(FirstDifferentRow(pixels, expected, page.width), -1) << rows << (down ? " down" : " up");
        }
    }
}

TEST(ScrollComposite, RefusesSlicesItCannotTake) {
    const Page page{16, 100, 10, 10};
    const std::vector<uint32_t> frame = page.Frame(0);
    struct Case {
        const char* name;
        int rows;
        SliceLayout layout;
        size_t frameSize;
    };
    const SliceLayout fine = page.Layout();
    SliceLayout headerPastFooter = fine;
    headerPastFooter.headerHeight = 60;
    headerPastFooter.footerHeight = 40;
    // Each case is invalid in one way: zero or negative rows, rows equal to the whole 100-row
    // frame, a slice one pixel short of width * height, or a header and footer of 60 + 40 that
    // leave no rows between them.
    for (const Case& c : {Case{"no rows", 0, fine, frame.size()}, Case{"negative", -5, fine, frame.size()},
                          Case{"a whole frame", 100, fine, frame.size()},
                          Case{"short frame", 10, fine, frame.size() - 1},
                          Case{"header reaches the footer", 10, headerPastFooter, frame.size()}}) {
        ScrollComposite composite;
        ASSERT_TRUE(composite.Reset(frame.data(), page.width, page.height));
        // The slice is the first frameSize pixels of the frame.
        const std::vector<uint32_t> slice(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.frameSize));
        EXPECT_FALSE(composite.AppendRows(slice, c.layout, c.rows)) << c.name;
        EXPECT_FALSE(composite.PrependRows(slice, c.layout, c.rows)) << c.name;
        EXPECT_EQ(composite.Height(), 100) << c.name;
    }
    // A composite that was never Reset refuses both kinds of row addition.
    ScrollComposite empty;
    EXPECT_FALSE(empty.AppendRows(frame, fine, 10));
    EXPECT_FALSE(empty.PrependRows(frame, fine, 10));
}

TEST(ScrollComposite, ColumnsExtendEveryRowAndCropKeepsInsertedRows) {
    const Page page{30, 40, 0, 0};
    ScrollComposite composite;
    const std::vector<uint32_t> first = page.Frame(100);
    ASSERT_TRUE(composite.Reset(first.data(), page.width, page.height));
    // Reset at scroll 100, then 10 rows prepended from scroll 90, gives page rows 90..139.
    ASSERT_TRUE(composite.PrependRows(page.Frame(90), page.Layout(), 10));  // 50 rows, 10 of them inserted
    // Cropping reaches the inserted rows as well as the rest.
    ASSERT_TRUE(composite.CropColumns(2, 27));
    EXPECT_EQ(composite.Width(), 26);
    const std::vector<uint32_t> whole = page.Expected(90, 50);
    std::vector<uint32_t> cropped;
    for (int y = 0; y < 50; ++y) {
        // Columns 2..27 of each 30-wide row, as an end offset of +28 is one past column 27.
        cropped.insert(cropped.end(), whole.begin() + y * 30 + 2, whole.begin() + y * 30 + 28);
    }
    EXPECT_EQ(composite.OpaquePixels(), cropped);

    // Appended columns come from the frame row at the same height, its last row below the frame.
    std::vector<uint32_t> side(30 * 40);
    // Each side pixel holds its own index, so any composite pixel tells which frame pixel it came
    // from.
    for (size_t i = 0; i < side.size(); ++i) side[i] = static_cast<uint32_t>(i);
    // Appending 4 columns takes frame columns 26..29, and prepending 3 takes columns 0..2, giving
    // 26 + 4 + 3 = 33 columns.
    ASSERT_TRUE(composite.AppendColumns(side, 30, 40, 4));
    ASSERT_TRUE(composite.PrependColumns(side, 30, 40, 3));
    EXPECT_EQ(composite.Width(), 33);
    const std::vector<uint32_t> pixels = composite.OpaquePixels();
    for (int y = 0; y < 50; ++y) {
        // Composite rows 40..49 lie below the 40-row frame and reuse frame row 39.
        const int frameRow = std::min(y, 39);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pixels[static_cast<size_t>(y) * 33 + i], side[static_cast<size_t>(frameRow) * 30 + i] | 0xFF000000u);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pixels[static_cast<size_t>(y) * 33 + 29 + i],
                      side[static_cast<size_t>(frameRow) * 30 + 26 + i] | 0xFF000000u);
        }
        // Column 3 is now the first of the cropped columns.
        EXPECT_EQ(pixels[static_cast<size_t>(y) * 33 + 3], cropped[static_cast<size_t>(y) * 26]);
    }
    // A count as large as the frame's width, or a count of zero, is refused.
    EXPECT_FALSE(composite.AppendColumns(side, 30, 40, 30)) << "as many columns as the frame has";
    EXPECT_FALSE(composite.AppendColumns(side, 30, 40, 0));
}

TEST(ScrollComposite, CropFrameKeepsTheColumnRange) {
    std::vector<uint32_t> frame = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2
    // The left bound 3 lies past the right bound 2.
    EXPECT_FALSE(CropFrameColumns(frame, 4, 3, 2, 2));
    EXPECT_FALSE(CropFrameColumns(frame, 4, 0, 3, 3)) << "frame smaller than 4 x 3";
    // A left bound of -2 is clamped to column 0, so the crop keeps columns 0..1 of each 4-wide
    // row, which gives {1, 2, 5, 6}.
    ASSERT_TRUE(CropFrameColumns(frame, 4, -2, 1, 2));
    EXPECT_EQ(frame, (std::vector<uint32_t>{1, 2, 5, 6}));
}

}  // namespace
}  // namespace tesselora::capture::scroll
