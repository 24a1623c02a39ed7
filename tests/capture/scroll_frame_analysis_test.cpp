#include "capture/scroll_frame_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "test_support/scroll_literal_search.h"
#include "test_support/scroll_synthetic_document.h"

namespace tesselora::capture::scroll {
namespace {

using testing_support::CutRows;
using testing_support::DocumentKind;
using testing_support::Grey;
using testing_support::MakeDocument;
using testing_support::MixBits;
using testing_support::Rgb;
using testing_support::SyntheticDocument;
using testing_support::SyntheticScreen;

std::vector<uint32_t> Filled(int width, int height, uint32_t colour) {
    return std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

void FillRect(std::vector<uint32_t>& frame, int width, int x0, int x1, int y0, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            frame[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = colour;
        }
    }
}

// --- the fast search against the plain one -----------------------------------------------------

TEST(ScrollOffsetSearch, EqualsThePlainSearchOnSeededRandomCases) {
    std::mt19937 random(20261212);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const DocumentKind kinds[] = {DocumentKind::Text, DocumentKind::LowContrast, DocumentKind::Repetitive,
                                  DocumentKind::Noise};
    int moved = 0;
    int found = 0;
    for (int trial = 0; trial < 320; ++trial) {
        const int width = pick(16, 420);
        const int height = pick(16, 380);
        const DocumentKind kind = kinds[trial % 4];
        SyntheticDocument doc = MakeDocument(kind, width, height * 3, static_cast<uint32_t>(trial), pick(0, 40),
                                             pick(0, 40), pick(6, 40));
        // Uniform stretches make bands without change and ties between shifts.
        if (pick(0, 2) == 0) {
            const int blankTop = pick(0, doc.height - 1);
            const int blankRows = pick(10, 200);
            for (int y = blankTop; y < std::min(doc.height, blankTop + blankRows); ++y) {
                std::fill(doc.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                          doc.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width, Grey(255));
            }
        }
        SyntheticScreen screen{&doc, width, height, 0, 0, 0};
        if (pick(0, 1) == 1 && height > 80) {
            screen.header = pick(0, height / 4);
            screen.footer = pick(0, height / 5);
        }
        // The screen's width is the document's; its view may be as tall as the frame.
        if (screen.ViewHeight() <= 0) {
            screen.header = screen.footer = 0;
        }
        const int maxScroll = screen.MaxScroll();
        const int from = pick(0, maxScroll);
        const int to = std::clamp(from + pick(-height, height), 0, maxScroll);
        const std::vector<uint32_t> before = screen.Frame(from);
        std::vector<uint32_t> after = screen.Frame(to);
        // Faint noise (as from a blinking caret or a re-rendered line) turns exact matches into near
        // ones, whose order decides the early stop.
        if (pick(0, 2) == 0) {
            const uint32_t density = static_cast<uint32_t>(pick(1, 4));  // in fifths of the pixels
            for (size_t i = 0; i < after.size(); ++i) {
                const uint32_t bits = MixBits(static_cast<uint32_t>(trial), static_cast<uint32_t>(i));
                if (bits % 5 < density) {
                    const uint32_t blue = after[i] & 0xFF;
                    after[i] = (after[i] & ~0xFFu) | (blue == 0 ? 1 : blue == 255 ? 254 : blue + ((bits >> 8) & 1 ? 1 : -1));
                }
            }
        }
        // The detectors are told the true header and footer, nothing, or something wrong.
        const int told = pick(0, 2);
        const int header = told == 0 ? screen.header : told == 1 ? 0 : pick(0, height / 2);
        const int footer = told == 0 ? screen.footer : told == 1 ? 0 : pick(0, height / 2);
        const int contentLeft = pick(0, 2) == 0 ? 0 : pick(0, width / 2);
        const int contentRight = pick(0, 2) == 0 ? width - 1 : pick(0, width);
        const int minOffset = pick(0, 3) == 0 ? pick(0, 12) : 4;
        const int maxOffset = pick(0, 3) == 0 ? pick(1, height) : -1;
        const SampledColumns columns = VerticalSearchColumns(width, contentLeft, contentRight);
        PackedFrame packedBefore;
        PackedFrame packedAfter;
        packedBefore.Pack(before.data(), width, height, columns);
        packedAfter.Pack(after.data(), width, height, columns);
        FramePair pair;
        const bool compared = pair.Compare(packedBefore, packedAfter, header, footer);
        for (const bool down : {true, false}) {
            const VerticalMatch fast = compared ? pair.Match(down, minOffset, maxOffset) : VerticalMatch{VerticalMove::NoMatch, 0};
            const testing_support::LiteralMatch plain = testing_support::LiteralVerticalMatch(
                before.data(), after.data(), width, height, minOffset, maxOffset, header, footer, contentLeft,
                contentRight, down);
            const int detected = down ? DetectVerticalOffsetDown(before.data(), after.data(), width, height, minOffset,
                                                                 maxOffset, header, footer, contentLeft, contentRight)
                                      : DetectVerticalOffsetUp(before.data(), after.data(), width, height, minOffset,
                                                               maxOffset, header, footer, contentLeft, contentRight);
            const std::string where = "trial " + std::to_string(trial) + (down ? " down" : " up") + ", " +
                                      std::to_string(width) + "x" + std::to_string(height) + ", scroll " +
                                      std::to_string(from) + " -> " + std::to_string(to) + ", header " +
                                      std::to_string(header) + ", footer " + std::to_string(footer) + ", columns " +
                                      std::to_string(contentLeft) + ".." + std::to_string(contentRight) +
                                      ", offsets " + std::to_string(minOffset) + ".." + std::to_string(maxOffset);
            if (width > 20 && height > 20) {
                ASSERT_EQ(static_cast<int>(fast.move), static_cast<int>(plain.move)) << where;
                ASSERT_EQ(fast.offset, plain.offset) << where;
            }
            ASSERT_EQ(detected, plain.move == testing_support::LiteralMove::Moved ? plain.offset : 0) << where;
            found += detected != 0 ? 1 : 0;
        }
        moved += from != to ? 1 : 0;
    }
    // The cases must exercise both answers, not only "nothing found".
    EXPECT_GT(moved, 200);
    EXPECT_GT(found, 150);
}

// --- offsets over synthetic documents ----------------------------------------------------------

struct OffsetCase {
    std::string name;
    DocumentKind kind;
    int header;
    int footer;
    bool tellLayout;  // the detector is given the header and footer
    int from;
    int to;
    int expectedDown;  // -1: not asserted
    int expectedUp;
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class ScrollOffsetTable : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ScrollOffsetTable, FindsTheMovement) {
    const OffsetCase& c = GetParam();
    const SyntheticDocument doc = MakeDocument(c.kind, 300, 2400, 7);
    const SyntheticScreen screen{&doc, 300, 400, c.header, c.footer, 0};
    const std::vector<uint32_t> before = screen.Frame(c.from);
    const std::vector<uint32_t> after = screen.Frame(c.to);
    const int header = c.tellLayout ? c.header : 0;
    const int footer = c.tellLayout ? c.footer : 0;
    if (c.expectedDown >= 0) {
        EXPECT_EQ(DetectVerticalOffsetDown(before.data(), after.data(), 300, 400, 4, -1, header, footer, 0, 299),
                  c.expectedDown);
    }
    if (c.expectedUp >= 0) {
        EXPECT_EQ(DetectVerticalOffsetUp(before.data(), after.data(), 300, 400, 4, -1, header, footer, 0, 299),
                  c.expectedUp);
    }
}

// With header 40 and footer 24 the content height is 336: moves reach 90 % of it, 302 rows.
INSTANTIATE_TEST_SUITE_P(
    Documents, ScrollOffsetTable,
    ::testing::Values(
        OffsetCase{"DownSmallest", DocumentKind::Text, 0, 0, false, 100, 104, 4, 0},
        OffsetCase{"Down120", DocumentKind::Text, 0, 0, false, 100, 220, 120, 0},
        OffsetCase{"Up120", DocumentKind::Text, 0, 0, false, 220, 100, 0, 120},
        OffsetCase{"Down57WithHeaderFooter", DocumentKind::Text, 40, 24, true, 300, 357, 57, 0},
        OffsetCase{"Up211WithHeaderFooter", DocumentKind::Text, 40, 24, true, 511, 300, 0, 211},
        OffsetCase{"Down200FixedRowsNotTold", DocumentKind::Text, 40, 24, false, 0, 200, 200, 0},
        OffsetCase{"SeventyPercentDown", DocumentKind::Text, 40, 24, true, 0, 240, 240, 0},
        OffsetCase{"NinetyPercentUp", DocumentKind::Text, 40, 24, true, 700, 398, 0, 302},
        OffsetCase{"NoOverlapIsNothing", DocumentKind::Text, 0, 0, false, 0, 900, 0, 0},
        OffsetCase{"IdenticalFrames", DocumentKind::Text, 40, 24, true, 500, 500, 0, 0},
        OffsetCase{"ThreeRowsIsNoMovement", DocumentKind::Text, 0, 0, false, 500, 503, 0, 0},
        // On a page a few levels from white any shift scores below the absolute acceptance
        // threshold, so the search against the movement finds some shift too; the engine leans on
        // the wheel's direction and the lock for that. The true shift is still exact.
        OffsetCase{"LowContrastDown90", DocumentKind::LowContrast, 40, 24, true, 200, 290, 90, -1},
        OffsetCase{"LowContrastUp30", DocumentKind::LowContrast, 0, 0, false, 230, 200, -1, 30},
        // One 20-row line repeated: the smallest matching shift wins (47 moves look like 7, and
        // a 47-row move the other way like 13).
        OffsetCase{"RepetitiveGivesSmallestShift", DocumentKind::Repetitive, 0, 0, false, 100, 147, 7, 13}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

TEST(ScrollOffsetSearch, TinyFramesAndMissingFramesGiveNothing) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Noise, 20, 400, 3, 0, 0);
    const SyntheticDocument wide = MakeDocument(DocumentKind::Noise, 300, 400, 3, 0, 0);
    struct Case {
        const SyntheticDocument* doc;
        int height;
    };
    for (const Case& c : {Case{&doc, 300}, Case{&wide, 20}}) {
        const std::vector<uint32_t> before = CutRows(*c.doc, 0, c.height);
        const std::vector<uint32_t> after = CutRows(*c.doc, 8, c.height);
        EXPECT_EQ(DetectVerticalOffsetDown(before.data(), after.data(), c.doc->width, c.height, 4, -1, 0, 0, 0, 0), 0);
        EXPECT_EQ(DetectVerticalOffsetUp(after.data(), before.data(), c.doc->width, c.height, 4, -1, 0, 0, 0, 0), 0);
    }
    const std::vector<uint32_t> frame = CutRows(wide, 0, 300);
    EXPECT_EQ(DetectVerticalOffsetDown(nullptr, frame.data(), 300, 300, 4, -1, 0, 0, 0, 0), 0);
    EXPECT_EQ(DetectVerticalOffsetUp(frame.data(), nullptr, 300, 300, 4, -1, 0, 0, 0, 0), 0);
    EXPECT_EQ(DetectHorizontalOffsetRight(nullptr, frame.data(), 300, 300, 4, -1), 0);
}

TEST(ScrollOffsetSearch, IgnoresHeaderAndFooterThatLeaveTooLittle) {
    // 100 rows with a claimed header of 40 and footer of 30 leave 30 usable rows (< 40): the
    // whole frame is searched, as if nothing had been claimed.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 200, 600, 11);
    const std::vector<uint32_t> before = CutRows(doc, 100, 100);
    const std::vector<uint32_t> after = CutRows(doc, 112, 100);
    EXPECT_EQ(DetectVerticalOffsetDown(before.data(), after.data(), 200, 100, 4, -1, 40, 30, 0, 0), 12);
    EXPECT_EQ(DetectVerticalOffsetDown(before.data(), after.data(), 200, 100, 4, -1, 0, 0, 0, 0), 12);
}

TEST(ScrollOffsetSearch, ContentColumnsKeepSidebarsOutOfTheComparison) {
    // A sidebar that changes between the frames (an animation) would spoil every shift; told the
    // content columns, the search looks past it.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 400, 1200, 5);
    std::vector<uint32_t> before = CutRows(doc, 100, 300);
    std::vector<uint32_t> after = CutRows(doc, 160, 300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 100; ++x) {
            before[static_cast<size_t>(y) * 400 + x] = MixBits(static_cast<uint32_t>(y), static_cast<uint32_t>(x)) & 0xFFFFFF;
            after[static_cast<size_t>(y) * 400 + x] = MixBits(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFF;
        }
    }
    EXPECT_EQ(DetectVerticalOffsetDown(before.data(), after.data(), 400, 300, 4, -1, 0, 0, 0, 399), 0);
    EXPECT_EQ(DetectVerticalOffsetDown(before.data(), after.data(), 400, 300, 4, -1, 0, 0, 100, 399), 60);
}

TEST(ScrollOffsetSearch, SomethingFixedOverThePageSpoilsNoShift) {
    // A round button and a cursor stay where they are on the screen while the page moves under
    // them: the rows they cover match no shift, and every shift pays for them alike.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 400, 1600, 17);
    auto frame = [&](int scroll) {
        std::vector<uint32_t> pixels = CutRows(doc, scroll, 360);
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 400; ++x) {
                const int dx = x - 250;
                const int dy = y - 170;
                if (dx * dx + dy * dy <= 26 * 26) {
                    pixels[static_cast<size_t>(y) * 400 + x] = Rgb(30, 110, 220);  // the button
                }
                if (x >= 90 && x < 90 + (y - 60) / 2 && y >= 60 && y < 80) {
                    pixels[static_cast<size_t>(y) * 400 + x] = Grey(0);  // the cursor's arrow
                }
            }
        }
        return pixels;
    };
    for (const int move : {6, 48, 120, 250, 310}) {
        const std::vector<uint32_t> before = frame(500);
        const std::vector<uint32_t> after = frame(500 + move);
        EXPECT_EQ(DetectVerticalOffsetDown(before.data(), after.data(), 400, 360, 4, -1, 0, 0, 0, 399), move);
        EXPECT_EQ(DetectVerticalOffsetUp(after.data(), before.data(), 400, 360, 4, -1, 0, 0, 0, 399), move);
        EXPECT_EQ(DetectVerticalOffsetUp(before.data(), after.data(), 400, 360, 4, -1, 0, 0, 0, 399), 0);
    }
}

// Lines of one text but for a counter of a few digits, as a log shows in a plain text editor: the
// sampled columns miss most of the change, and the move is known only by counting every pixel. A
// wrong shift by whole lines leaves the digits unexplained.
TEST(ScrollOffsetSearch, LinesAlikeButForADigitAreCountedPixelByPixel) {
    const int width = 600;
    const int height = 400;
    const int line = 14;
    auto frame = [&](int scroll) {
        std::vector<uint32_t> pixels = Filled(width, height, Grey(255));
        for (int y = 0; y < height; ++y) {
            const int row = scroll + y;
            const int inLine = row % line;
            if (inLine < 3 || inLine >= 11) {
                continue;
            }
            for (int x = 10; x < 480; ++x) {
                // The same glyphs on every line but for a counter of three digits, 7 pixels each.
                const int glyph = x / 7;
                uint32_t code = static_cast<uint32_t>(glyph);
                if (glyph >= 40 && glyph < 43) {
                    int value = row / line;
                    for (int d = 42; d > glyph; --d) value /= 10;
                    code = 1000u + static_cast<uint32_t>(value % 10);
                }
                if (x % 7 < 6 && MixBits(code, static_cast<uint32_t>((x % 7) * 16 + inLine)) % 3 == 0) {
                    pixels[static_cast<size_t>(y) * width + x] = Grey(20);
                }
            }
        }
        return pixels;
    };
    const SampledColumns columns = VerticalSearchColumns(width, 0, width - 1);
    auto decide = [&](const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
        PackedFrame packedBefore;
        PackedFrame packedAfter;
        packedBefore.Pack(before.data(), width, height, columns);
        packedAfter.Pack(after.data(), width, height, columns);
        FramePair pair;
        EXPECT_TRUE(pair.Compare(packedBefore, packedAfter, 0, 0));
        const VerticalMatches matches = MatchBothWays(pair, 1, -1);
        return ChooseVerticalMove(matches.down, matches.up, 0, 1) *
               (matches.down.move == VerticalMove::Moved ? matches.down.offset : matches.up.offset);
    };
    for (const int move : {line, 3 * line, 5 * line}) {
        const std::vector<uint32_t> before = frame(700);
        const std::vector<uint32_t> after = frame(700 + move);
        EXPECT_EQ(decide(before, after), move) << move;
        EXPECT_EQ(decide(after, before), -move) << move;
    }
    // A blinking caret alone is no move.
    const std::vector<uint32_t> still = frame(700);
    std::vector<uint32_t> caret = still;
    FillRect(caret, width, 40, 41, 100, 114, Grey(0));
    EXPECT_EQ(decide(still, caret), 0);
    EXPECT_EQ(decide(still, still), 0);
}

TEST(ScrollOffsetSearch, HorizontalMovesAreFoundBothWays) {
    // A wide page moved sideways: cut the same rows at two column offsets.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 900, 300, 9, 0, 0);
    auto columns = [&](int left) {
        std::vector<uint32_t> frame;
        for (int y = 0; y < 300; ++y) {
            frame.insert(frame.end(), doc.Row(y) + left, doc.Row(y) + left + 400);
        }
        return frame;
    };
    const std::vector<uint32_t> at100 = columns(100);
    const std::vector<uint32_t> at150 = columns(150);
    EXPECT_EQ(DetectHorizontalOffsetRight(at100.data(), at150.data(), 400, 300, 4, -1), 50);
    EXPECT_EQ(DetectHorizontalOffsetLeft(at150.data(), at100.data(), 400, 300, 4, -1), 50);
    EXPECT_EQ(DetectHorizontalOffsetRight(at100.data(), at100.data(), 400, 300, 4, -1), 0);
}

// --- header and footer -------------------------------------------------------------------------

TEST(ScrollHeaderFooter, FindsTheRowsThatStayPut) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2000, 13);
    struct Case {
        int header;
        int footer;
        int height;
        int expectedHeader;
        int expectedFooter;
    };
    for (const Case& c : {Case{40, 24, 400, 40, 24}, Case{0, 0, 400, 0, 0}, Case{0, 31, 400, 0, 31},
                          Case{57, 0, 400, 57, 0},
                          // 40 + 30 leave fewer than 60 rows of a 120-row frame: both dropped.
                          Case{40, 30, 120, 0, 0}}) {
        const SyntheticScreen screen{&doc, 320, c.height, c.header, c.footer, 0};
        const std::vector<uint32_t> before = screen.Frame(300);
        const std::vector<uint32_t> after = screen.Frame(350);
        int header = -1;
        int footer = -1;
        DetectHeaderFooter(before.data(), after.data(), 320, c.height, 50, true, header, footer);
        EXPECT_EQ(header, c.expectedHeader) << c.header << "/" << c.footer << " in " << c.height;
        EXPECT_EQ(footer, c.expectedFooter) << c.header << "/" << c.footer << " in " << c.height;
        DetectHeaderFooter(before.data(), after.data(), 320, c.height, 0, true, header, footer);
        EXPECT_EQ(header + footer, 0) << "no offset, no search";
    }
}

TEST(ScrollHeaderFooter, ALoneChangedRowDoesNotEndTheHeaderOrFooter) {
    // A caret blinking in a toolbar (one row changes, its neighbours do not).
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2000, 13);
    const SyntheticScreen screen{&doc, 320, 400, 40, 24, 0};
    std::vector<uint32_t> before = screen.Frame(300);
    std::vector<uint32_t> after = screen.Frame(350);
    FillRect(after, 320, 0, 320, 12, 13, Rgb(0, 0, 0));
    FillRect(after, 320, 0, 320, 390, 391, Rgb(255, 0, 0));
    int header = 0;
    int footer = 0;
    DetectHeaderFooter(before.data(), after.data(), 320, 400, 50, true, header, footer);
    EXPECT_EQ(header, 40);
    EXPECT_EQ(footer, 24);
}

// One pair of frames of a window whose bars have a box redrawn between the frames (Notepad's
// status line "Ln 12, Col 1", WordPad's font box), or none, and a page that moved 16 rows
// either way, with a pane's scrollbar thumb creeping beside it or not.
TEST(ScrollFixedBars, RowsRedrawnInPlaceBelongToTheBarRowsThatTravelledDoNot) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2000, 17);
    struct Case {
        const char* name;
        int header;
        int footer;
        bool redrawHeaderBox;
        bool redrawFooterBox;
        bool creepingThumb;  // a few columns at the right change with the move by their own measure
        int expectedHeader;
        int expectedFooter;
    };
    for (const bool down : {true, false}) {
        for (const Case& c : {Case{"a status line redrawn at each press", 0, 22, false, true, false, 0, 22},
                              Case{"a font box and a status line redrawn", 40, 22, true, true, false, 40, 22},
                              Case{"still bars", 40, 22, false, false, false, 40, 22},
                              Case{"a thumb creeping beside the page, no bars", 0, 0, false, false, true, 0, 0}}) {
            SCOPED_TRACE(std::string(c.name) + (down ? ", down" : ", up"));
            const SyntheticScreen screen{&doc, 320, 300, c.header, c.footer, 0};
            std::vector<uint32_t> before = screen.Frame(400);
            std::vector<uint32_t> after = screen.Frame(down ? 416 : 384);
            // The redrawn text covers a tenth of the row, too little for a bar drawn across it.
            if (c.redrawHeaderBox) {
                FillRect(before, 320, 120, 152, 12, 26, Rgb(0, 0, 0));
                FillRect(after, 320, 120, 140, 12, 26, Rgb(0, 0, 0));
            }
            if (c.redrawFooterBox) {
                FillRect(before, 320, 250, 282, 300 - 16, 300 - 6, Rgb(0, 0, 0));
                FillRect(after, 320, 250, 270, 300 - 16, 300 - 6, Rgb(0, 0, 0));
            }
            if (c.creepingThumb) {
                FillRect(before, 320, 300, 320, 0, 300, Grey(232));
                FillRect(after, 320, 300, 320, 0, 300, Grey(232));
                FillRect(before, 320, 302, 318, 120, 200, Grey(160));
                FillRect(after, 320, 302, 318, down ? 123 : 117, down ? 203 : 197, Grey(160));
                // The thumb's ends at the frame's edges: rows where only the thumb changes.
                FillRect(before, 320, 302, 318, 0, 3, Grey(160));
                FillRect(after, 320, 302, 318, 3, 6, Grey(160));
                FillRect(before, 320, 302, 318, 294, 297, Grey(160));
                FillRect(after, 320, 302, 318, 297, 300, Grey(160));
            }
            const FixedBarEstimate seen = EstimateFixedBars(before.data(), after.data(), 320, 300, 16, down);
            EXPECT_EQ(seen.header, c.expectedHeader);
            EXPECT_EQ(seen.footer, c.expectedFooter);
        }
    }
}

// --- content bounds ----------------------------------------------------------------------------

TEST(ScrollBoundsSearch, BoxesTheChangedColumnsAndSnapsToTheEdges) {
    struct Case {
        int changedLeft;
        int changedRight;  // exclusive
        int expectedLeft;
        int expectedRight;
        bool narrower;
    };
    for (const Case& c : {Case{100, 300, 98, 300, true},
                          // Within 35 px of both sides: the whole width.
                          Case{30, 470, 0, 499, false}, Case{120, 480, 118, 499, true}}) {
        const std::vector<uint32_t> before = Filled(500, 400, Grey(255));
        std::vector<uint32_t> after = before;
        FillRect(after, 500, c.changedLeft, c.changedRight, 50, 350, Rgb(0, 0, 0));
        const ScrollBounds bounds = DetectScrollBounds(before.data(), after.data(), 500, 400);
        EXPECT_TRUE(bounds.valid);
        EXPECT_EQ(bounds.left, c.expectedLeft);
        EXPECT_EQ(bounds.right, c.expectedRight);
        EXPECT_EQ(bounds.top, 50);
        EXPECT_EQ(bounds.bottom, 348);  // the last sampled row (every second one)
        EXPECT_EQ(bounds.narrowerThanFrame, c.narrower);
    }
}

TEST(ScrollBoundsSearch, TooLittleChangeOrTooSmallAFrameIsInvalid) {
    const std::vector<uint32_t> before = Filled(500, 400, Grey(255));
    std::vector<uint32_t> after = before;
    FillRect(after, 500, 200, 204, 200, 204, Rgb(0, 0, 0));  // 4 hits, fewer than 30
    EXPECT_FALSE(DetectScrollBounds(before.data(), after.data(), 500, 400).valid);
    EXPECT_FALSE(DetectScrollBounds(before.data(), before.data(), 500, 400).valid);
    std::vector<uint32_t> smallAfter = Filled(500, 60, Rgb(0, 0, 0));
    const std::vector<uint32_t> smallBefore = Filled(500, 60, Grey(255));
    EXPECT_FALSE(DetectScrollBounds(smallBefore.data(), smallAfter.data(), 500, 60).valid);
    // A change only 40 rows high is found but not valid (not more than 60 rows).
    FillRect(after, 500, 100, 400, 100, 140, Rgb(0, 0, 0));
    const ScrollBounds flat = DetectScrollBounds(before.data(), after.data(), 500, 400);
    EXPECT_FALSE(flat.valid);
}

// A page whose content is columns 100..199 but for a band of rows where a table reaches from
// column 20 to column 279. Margin columns that change where they are (a caret blinking at 10, a
// floating button's highlight at 290) widen nothing; the table's travelling edges do.
TEST(ScrollBoundsSearch, ContentReachingPastTheMarginsWidensThem) {
    const int width = 300;
    const int height = 200;
    auto page = [&](int scroll, bool decorationsOn) {
        std::vector<uint32_t> frame = Filled(width, height, Grey(255));
        for (int y = 0; y < height; ++y) {
            const int row = scroll + y;
            const bool inTable = row >= 300 && row < 420;
            for (int x = 0; x < width; ++x) {
                uint32_t& p = frame[static_cast<size_t>(y) * width + x];
                if (inTable && x >= 20 && x < 280) {
                    p = row % 20 == 0 || x == 20 || x == 279 ? Rgb(150, 150, 160) : (row / 20) % 2 ? Rgb(240, 242, 248) : Grey(255);
                } else if (x >= 100 && x < 200 && row % 10 < 6) {
                    p = MixBits(static_cast<uint32_t>(row), static_cast<uint32_t>(x)) % 2 ? Rgb(30, 30, 30) : Grey(255);
                }
            }
        }
        if (decorationsOn) {
            FillRect(frame, width, 10, 11, 60, 80, Rgb(0, 0, 0));
            FillRect(frame, width, 285, 295, 90, 100, Rgb(40, 120, 220));
        }
        return frame;
    };
    struct Case {
        std::string name;
        int fromScroll;
        int toScroll;
        int expectedLeft;
        int expectedRight;
        bool decorationsGoOut = false;
    };
    for (const Case& c : {Case{"text only, decorations coming up", 0, 30, 100, 199},
                          Case{"text only, decorations going out", 0, 30, 100, 199, true},
                          Case{"the table's top edge comes into view", 150, 190, 20, 279},
                          Case{"a 1-row move within the table", 320, 321, 20, 279},
                          Case{"upward over the table's bottom edge", 400, 380, 20, 279, true}}) {
        const std::vector<uint32_t> before = page(c.fromScroll, c.decorationsGoOut);
        const std::vector<uint32_t> after = page(c.toScroll, !c.decorationsGoOut);
        const bool down = c.toScroll > c.fromScroll;
        const int offset = down ? c.toScroll - c.fromScroll : c.fromScroll - c.toScroll;
        const auto [left, right] = WidenContentColumns(before.data(), after.data(), width, height, offset, down, 0, 0, 100, 199);
        EXPECT_EQ(left, c.expectedLeft) << c.name;
        EXPECT_EQ(right, c.expectedRight) << c.name;
    }
    // Bounds already the whole width, or no move, stay as they are.
    const std::vector<uint32_t> frame = page(0, false);
    EXPECT_EQ(WidenContentColumns(frame.data(), frame.data(), width, height, 0, true, 0, 0, 100, 199),
              std::make_pair(100, 199));
    EXPECT_EQ(WidenContentColumns(frame.data(), frame.data(), width, height, 10, true, 0, 0, 0, width - 1),
              std::make_pair(0, width - 1));
}

// --- scrollbars ----------------------------------------------------------------------------------

TEST(ScrollbarSearch, OneFrameFindsAPlainBarOnly) {
    struct Case {
        std::string name;
        int width;
        int barWidth;
        uint32_t barColour;
        int expected;
    };
    for (const Case& c : {Case{"plain page", 80, 0, 0, 0}, Case{"3-px line is too narrow", 300, 3, Rgb(40, 40, 40), 0},
                          Case{"12-px bar", 300, 12, Rgb(205, 205, 205), 12},
                          Case{"4-px bar", 300, 4, Rgb(90, 90, 90), 4}, Case{"narrow frame", 79, 12, Rgb(0, 0, 0), 0}}) {
        std::vector<uint32_t> frame = Filled(c.width, 200, Grey(255));
        FillRect(frame, c.width, c.width - c.barWidth, c.width, 0, 200, c.barColour);
        EXPECT_EQ(DetectStaticScrollbarWidth(frame.data(), c.width, 200), c.expected) << c.name;
    }
    EXPECT_EQ(DetectStaticScrollbarWidth(nullptr, 300, 200), 0);
}

TEST(ScrollbarSearch, TwoFramesPairEachRowWithTheContentThatMovedThere) {
    // A 6-px bar beside content that varies by 5 levels per channel: close enough to the page's
    // colour never to count as "far", but any row compared with the wrong partner differs by
    // about 15. Paired correctly the content shows no motion and only the bar is found.
    const int width = 300;
    const int height = 300;
    auto page = [&](int scroll) {
        std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t bits = MixBits(static_cast<uint32_t>(scroll + y), static_cast<uint32_t>(x));
                frame[static_cast<size_t>(y) * width + x] =
                    x >= width - 6 ? Rgb(120, 120, 120)
                                   : Rgb(bits & 1 ? 235 : 225, bits & 2 ? 235 : 225, bits & 4 ? 235 : 225);
            }
        }
        return frame;
    };
    const std::vector<uint32_t> at100 = page(100);
    const std::vector<uint32_t> at140 = page(140);
    EXPECT_EQ(DetectRightScrollbarWidth(at100.data(), at140.data(), width, height, 40, true, 0, 0), 6);
    EXPECT_EQ(DetectRightScrollbarWidth(at140.data(), at100.data(), width, height, 40, false, 0, 0), 6);
    EXPECT_EQ(DetectRightScrollbarWidth(at140.data(), at100.data(), width, height, 40, false, 20, 30), 6);
    // Offsets of 2 or less and frames too small say nothing.
    EXPECT_EQ(DetectRightScrollbarWidth(at100.data(), at140.data(), width, height, 2, true, 0, 0), 0);
    EXPECT_EQ(DetectRightScrollbarWidth(at100.data(), at140.data(), 100, height, 40, true, 0, 0), 0);
}

// A table reaching the page's right edge: its rules look like a dark track beside white paper,
// but they travel with the page, so no column of it is taken for a bar.
TEST(ScrollbarSearch, ColumnsThatTravelWithThePageAreNeverABar) {
    const int width = 300;
    const int height = 300;
    auto page = [&](int scroll) {
        std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const bool rule = (y + scroll) % 22 < 4;
            for (int x = 0; x < width; ++x) {
                frame[static_cast<size_t>(y) * width + x] = rule ? Rgb(90, 100, 120) : Rgb(250, 250, 250);
            }
        }
        return frame;
    };
    const std::vector<uint32_t> at100 = page(100);
    const std::vector<uint32_t> at140 = page(140);
    EXPECT_EQ(DetectRightScrollbarWidth(at100.data(), at140.data(), width, height, 40, true, 0, 0), 0);
    EXPECT_EQ(DetectRightScrollbarWidth(at140.data(), at100.data(), width, height, 40, false, 0, 0), 0);
}

// Coloured content up to two columns of blank paper beside a bar: the paper stays put like the
// bar, and looks as far from the content's colour as the track, but it is the page's.
TEST(ScrollbarSearch, BlankPageColumnsBesideTheBarAreKept) {
    const int width = 300;
    const int height = 300;
    const int bar = 12;
    auto page = [&](int scroll) {
        std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const int row = y + scroll;
            const uint32_t shade = (row / 22) % 2 ? Rgb(200, 215, 240) : Rgb(225, 232, 245);
            for (int x = 0; x < width; ++x) {
                uint32_t p = Grey(255);
                if (x >= width - bar) {
                    p = y >= 40 + scroll / 4 && y < 90 + scroll / 4 ? Rgb(120, 120, 120) : Rgb(212, 212, 212);
                } else if (x < width - bar - 2) {
                    p = row % 22 == 21 ? Rgb(150, 155, 165) : shade;
                }
                frame[static_cast<size_t>(y) * width + x] = p;
            }
        }
        return frame;
    };
    const std::vector<uint32_t> at100 = page(100);
    const std::vector<uint32_t> at140 = page(140);
    EXPECT_EQ(DetectRightScrollbarWidth(at100.data(), at140.data(), width, height, 40, true, 0, 0), bar);
    EXPECT_EQ(DetectRightScrollbarWidth(at140.data(), at100.data(), width, height, 40, false, 0, 0), bar);
    // One frame alone, for a capture that ends before anything moved, cannot always tell the bar
    // from coloured content beside it, but never takes the page's columns for it.
    const int oneFrame = DetectStaticScrollbarWidth(at100.data(), width, height);
    EXPECT_TRUE(oneFrame == 0 || oneFrame == bar) << oneFrame;
    // Stripes reaching the edge, with no bar: nothing of the page is taken for one.
    std::vector<uint32_t> striped = at100;
    for (int y = 0; y < height; ++y) {
        for (int x = width - bar - 2; x < width; ++x) {
            striped[static_cast<size_t>(y) * width + x] = striped[static_cast<size_t>(y) * width];
        }
    }
    EXPECT_EQ(DetectStaticScrollbarWidth(striped.data(), width, height), 0);
}

TEST(ScrollbarSearch, TwoFramesFindAThumbTheSingleFrameMisses) {
    // Only the thumb differs from the page, and it sits at the top, outside the single-frame
    // search's middle rows.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 1900, 21);
    SyntheticScreen screen{&doc, 332, 360, 40, 24, 12};
    screen.trackVisible = false;
    const std::vector<uint32_t> before = screen.Frame(0);
    const std::vector<uint32_t> after = screen.Frame(40);
    EXPECT_EQ(DetectStaticScrollbarWidth(before.data(), 332, 360), 0);
    EXPECT_EQ(DetectRightScrollbarWidth(before.data(), after.data(), 332, 360, 40, true, 40, 24), 12);
}

// The system's bar on a full-HD and a 4K screen: a light track 16 columns wide whose grey thumb
// is inset by two columns each side, beside a page with a plain margin. The track's columns the
// thumb never reaches are the bar's too, whether a step moves three lines or most of the view.
TEST(ScrollbarSearch, ATrackBesideAnInsetThumbIsCutWhole) {
    constexpr int kBar = 16;
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const SyntheticDocument doc = MakeDocument(DocumentKind::Text, width - kBar, height * 4, 5, 24, 36);
        const int maxScroll = doc.height - height;
        auto frameAt = [&](int scroll) {
            std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
            const int thumbLength = height * height / doc.height;
            const int thumbTop = scroll * (height - thumbLength) / maxScroll;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int bx = x - (width - kBar);
                    const bool thumb = bx >= 2 && bx < kBar - 2 && y >= thumbTop && y < thumbTop + thumbLength;
                    frame[static_cast<size_t>(y) * width + x] =
                        bx < 0 ? doc.At(x, scroll + y) : thumb ? Rgb(205, 205, 205) : Rgb(240, 240, 240);
                }
            }
            return frame;
        };
        for (const int step : {60, height * 2 / 3}) {
            const std::vector<uint32_t> upper = frameAt(300);
            const std::vector<uint32_t> lower = frameAt(300 + step);
            const std::string where = std::to_string(width) + " wide, step " + std::to_string(step);
            EXPECT_EQ(DetectRightScrollbarWidth(upper.data(), lower.data(), width, height, step, true, 0, 0), kBar) << where;
            EXPECT_EQ(DetectRightScrollbarWidth(lower.data(), upper.data(), width, height, step, false, 0, 0), kBar) << where;
        }
    }
}

// --- dominant colour -----------------------------------------------------------------------------

TEST(ScrollDominantColour, CountsFiveBitBinsAndAveragesTheWinner) {
    std::vector<uint32_t> block = Filled(40, 40, Rgb(200, 10, 10));
    FillRect(block, 40, 0, 40, 0, 10, Rgb(17, 18, 19));
    FillRect(block, 40, 0, 40, 10, 30, Rgb(16, 16, 16));  // same bin as (17, 18, 19)
    // Alpha bits are not read.
    block[0] |= 0xAB000000u;
    EXPECT_EQ(FindDominantColor(block.data(), 40, 0, 40, 0, 40), 0xFF000000u | Rgb(16, 16, 16 + 1));
    // A tie goes to the lower bin: half red, half blue.
    std::vector<uint32_t> tie = Filled(10, 10, Rgb(255, 0, 0));
    FillRect(tie, 10, 0, 10, 0, 5, Rgb(0, 0, 255));
    EXPECT_EQ(FindDominantColor(tie.data(), 10, 0, 10, 0, 10), 0xFF0000FFu);
    // An empty block answers like a white one.
    EXPECT_EQ(FindDominantColor(block.data(), 40, 5, 5, 0, 40), 0xFFFFFFFFu);
    EXPECT_EQ(FindDominantColor(nullptr, 40, 0, 40, 0, 40), 0xFFFFFFFFu);
    EXPECT_EQ(FindDominantColor(block.data(), 0, 0, 40, 0, 40), 0xFFFFFFFFu);
    const std::vector<uint32_t> white = Filled(8, 8, Grey(255));
    EXPECT_EQ(FindDominantColor(white.data(), 8, 0, 8, 0, 8), 0xFFFFFFFFu);
}

// Four margin columns beside content columns 4..7 of a page moved by 6 rows: a column whose
// pattern repeats every 3 rows (a date every line starts with), a blank one, a fixed mark that
// stays put, and one that changes on its own. Only the first moves with the page.
TEST(MarginColumnsMovingWithPageTest, OnlyAColumnThatShowsTheMoveIsThePages) {
    constexpr int kWidth = 10;
    constexpr int kHeight = 40;
    constexpr int kMove = 6;
    auto pageAt = [&](int scroll) {
        std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* row = frame.data() + static_cast<size_t>(y) * kWidth;
            const int line = scroll + y;
            row[0] = line % 3 == 0 ? Grey(0) : Grey(255);                // repeats with every move of 3
            row[1] = Grey(255);                                          // blank
            row[2] = y >= 10 && y < 14 ? Rgb(255, 0, 0) : Grey(255);     // a mark that stays put
            row[3] = MixBits(static_cast<uint32_t>(scroll), static_cast<uint32_t>(y)) & 0xFFFFFF;  // its own
            for (int x = 4; x < 8; ++x) row[x] = MixBits(static_cast<uint32_t>(line), static_cast<uint32_t>(x)) & 0xFFFFFF;
            row[8] = row[0];
            row[9] = Grey(200);
        }
        return frame;
    };
    const std::vector<uint32_t> top = pageAt(30);
    const std::vector<uint32_t> lower = pageAt(30 + kMove);
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(MarginColumnsMovingWithPage(top.data(), lower.data(), kWidth, kHeight, kMove, true, 0, 0, 4, 7), expected);
    EXPECT_EQ(MarginColumnsMovingWithPage(lower.data(), top.data(), kWidth, kHeight, kMove, false, 0, 0, 4, 7), expected);
    // Alpha bytes are whatever the screen read-back left there.
    std::vector<uint32_t> withAlpha = lower;
    for (uint32_t& p : withAlpha) p |= 0xFF000000u;
    EXPECT_EQ(MarginColumnsMovingWithPage(top.data(), withAlpha.data(), kWidth, kHeight, kMove, true, 0, 0, 4, 7), expected);
    // Frames that share no rows tell nothing.
    EXPECT_TRUE(MarginColumnsMovingWithPage(top.data(), lower.data(), kWidth, kHeight, kHeight, true, 0, 0, 4, 7).empty());
}

}  // namespace
}  // namespace tesselora::capture::scroll

// --- a move that keeps only a line of the last view -------------------------------------------

namespace tesselora::capture::scroll {
namespace {

// A window over a page of text lines 14 rows tall (10 rows of glyphs, 4 blank), under a 30-row
// header and over a 20-row footer, 40 lines in view; `firstLine` is at the view's top.
constexpr int kPageWidth = 300;
constexpr int kLineRows = 14;
constexpr int kHeader = 30;
constexpr int kFooter = 20;
constexpr int kViewLines = 40;
constexpr int kViewHeight = kHeader + kViewLines * kLineRows + kFooter;

std::vector<uint32_t> TextView(int firstLine, bool alike = false) {
    std::vector<uint32_t> frame(static_cast<size_t>(kPageWidth) * kViewHeight, 0xFFFFFFu);
    for (int y = 0; y < kViewHeight; ++y) {
        uint32_t* row = frame.data() + static_cast<size_t>(y) * kPageWidth;
        if (y < kHeader || y >= kViewHeight - kFooter) {
            std::fill(row, row + kPageWidth, y < kHeader ? 0xDDDDDDu : 0xBBBBBBu);
            continue;
        }
        const int line = firstLine + (y - kHeader) / kLineRows;
        const int glyphRow = (y - kHeader) % kLineRows;
        if (glyphRow >= 10) {
            continue;
        }
        for (int x = 4; x < kPageWidth - 4; ++x) {
            const uint32_t glyph = MixBits(static_cast<uint32_t>(alike ? 7 : line), static_cast<uint32_t>(x / 6));
            row[x] = (MixBits(glyph, static_cast<uint32_t>(glyphRow)) & 3u) == 0 ? 0x202020u : 0xFFFFFFu;
        }
    }
    return frame;
}

// --- where a frame's rows are looked for in the image --------------------------------------------

TEST(ColumnsToFindFrameRows, TheMiddleHalfOrElseWhereTheRowsShowSomething) {
    constexpr int kW = 200;
    constexpr int kH = 40;
    struct Case {
        const char* name;
        int inkLeft;
        int inkRight;  // one past; inkLeft == inkRight: a blank frame
        std::pair<int, int> columns;
    };
    const Case cases[] = {
        // Text across the page: the middle half of the columns, as ever.
        {"text across the page", 10, 190, {50, 150}},
        // Short lines at the left of a wide window: nothing shows in the middle half, so only
        // where the lines are tells a view the image holds from one it lacks.
        {"short lines at the left", 6, 40, {6, 40}},
        {"a column at the right", 170, 196, {170, 196}},
        {"nothing shown", 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> frame = Filled(kW, kH, Grey(255));
        if (c.inkLeft < c.inkRight) {
            for (int y = 5; y < kH; y += 7) {
                // Marks at both ends of the lines and in their middle.
                const int middle = (c.inkLeft + c.inkRight) / 2;
                FillRect(frame, kW, c.inkLeft, c.inkLeft + 2, y, y + 3, Grey(0));
                FillRect(frame, kW, middle, middle + 2, y, y + 2, Grey(0));
                FillRect(frame, kW, c.inkRight - 3, c.inkRight, y + 1, y + 2, Grey(40));
            }
        }
        EXPECT_EQ(ColumnsToFindFrameRows(frame.data(), kW, 0, kH, 0, kW), c.columns) << c.name;
    }
}

TEST(NarrowOverlapMove, APageThatKeepsOneLineIsFoundEitherWay) {
    const std::vector<uint32_t> top = TextView(0);
    const std::vector<uint32_t> paged = TextView(kViewLines - 1);  // the last line stays on view
    const int move = (kViewLines - 1) * kLineRows;
    EXPECT_EQ(FindNarrowOverlapMove(top.data(), paged.data(), kPageWidth, kViewHeight, 0, 0, 0, -1, true), move);
    EXPECT_EQ(FindNarrowOverlapMove(paged.data(), top.data(), kPageWidth, kViewHeight, 0, 0, 0, -1, false), move);
}

TEST(NarrowOverlapMove, NothingSharedOrLinesAlikeGiveNoMove) {
    const std::vector<uint32_t> top = TextView(0);
    EXPECT_EQ(FindNarrowOverlapMove(top.data(), TextView(kViewLines + 3).data(), kPageWidth, kViewHeight, 0, 0, 0, -1,
                                    true),
              0)
        << "a jump past the view";
    EXPECT_EQ(FindNarrowOverlapMove(top.data(), TextView(1).data(), kPageWidth, kViewHeight, 0, 0, 0, -1, true), 0)
        << "a small move is the sampled search's";
    // Every line the same: one line, two or three of overlap fit alike.
    const std::vector<uint32_t> alike = TextView(0, true);
    std::vector<uint32_t> shifted = TextView(0, true);
    std::rotate(shifted.begin() + static_cast<std::ptrdiff_t>(kHeader) * kPageWidth,
                shifted.begin() + static_cast<std::ptrdiff_t>(kHeader + 3) * kPageWidth,
                shifted.end() - static_cast<std::ptrdiff_t>(kFooter) * kPageWidth);
    EXPECT_EQ(FindNarrowOverlapMove(alike.data(), shifted.data(), kPageWidth, kViewHeight, 0, 0, 0, -1, true), 0);
}

}  // namespace
}  // namespace tesselora::capture::scroll
