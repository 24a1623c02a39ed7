// One case for each way the scrolling capture used to lose, repeat or invent rows: content drawn
// on an even grid, look-alike stretches, bars learned from one pair of frames, moves beyond the
// old search's reach, and an image that copied itself to grow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/scroll_composite.h"
#include "capture/scroll_image_compare.h"
#include "test_support/scroll_synthetic_document.h"
#include "capture/scrolling_capture_engine.h"

namespace tesselora::capture {
namespace {

using testing_support::DocumentKind;
using testing_support::FirstDifferentRow;
using testing_support::Grey;
using testing_support::MixBits;
using testing_support::MakeDocument;
using testing_support::Rgb;
using testing_support::SyntheticDocument;
using testing_support::SyntheticScreen;

constexpr int kWidth = 320;
constexpr int kHeight = 360;

// An engine looking at a window onto `doc` (no bars) at `scroll`; `overlay` may paint over
// each grab (given the scroll position).
class Capture {
public:
    using Overlay = std::function<void(int scroll, std::vector<uint32_t>& pixels)>;

    explicit Capture(const SyntheticDocument& doc, Overlay overlay = {}) : m_doc(doc), m_overlay(std::move(overlay)) {
        m_engine.SetTargetActivation([](HWND) {});
        m_engine.SetFrameSource([this](const RECT&, std::vector<uint32_t>& pixels) {
            pixels = testing_support::CutRows(m_doc, m_scroll, kHeight);
            if (m_overlay) {
                m_overlay(m_scroll, pixels);
            }
            return true;
        });
    }
    bool Start(int scroll) {
        m_scroll = scroll;
        return m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr);
    }
    StitchResult ScrollTo(int scroll, int hint) {
        m_scroll = scroll;
        return m_engine.CaptureAndStitchAuto(hint);
    }
    // The image against document rows first..first+rows-1 followed by the rows of `more`.
    int FirstWrongRow(int first, int rows, int moreFirst = 0, int moreRows = 0) const {
        std::vector<uint32_t> expected;
        for (const auto& [from, count] : {std::pair{first, rows}, std::pair{moreFirst, moreRows}}) {
            for (int y = from; y < from + count; ++y) {
                for (int x = 0; x < kWidth; ++x) expected.push_back(m_doc.At(x, y) | 0xFF000000u);
            }
        }
        return FirstDifferentRow(m_engine.GetCompositePixels(), expected, kWidth);
    }
    ScrollingCaptureEngine& Engine() { return m_engine; }

private:
    const SyntheticDocument& m_doc;
    Overlay m_overlay;
    ScrollingCaptureEngine m_engine;
    int m_scroll = 0;
};

// Every row drawn twice, as a page shown at 200 % is: every edge falls on an even row.
SyntheticDocument DoubledRows(const SyntheticDocument& source) {
    SyntheticDocument doc;
    doc.width = source.width;
    doc.height = source.height * 2;
    for (int y = 0; y < doc.height; ++y) {
        doc.pixels.insert(doc.pixels.end(), source.Row(y / 2), source.Row(y / 2) + source.width);
    }
    return doc;
}

void Blank(SyntheticDocument& doc, int first, int rows) {
    std::fill(doc.pixels.begin() + static_cast<std::ptrdiff_t>(first) * doc.width,
              doc.pixels.begin() + static_cast<std::ptrdiff_t>(first + rows) * doc.width, Grey(255));
}

TEST(ScrollRegression, ContentOnAnEvenGridLosesNoRow) {
    // Moves of an odd number of rows: the shift one smaller matches every second row as well.
    const SyntheticDocument doc = DoubledRows(MakeDocument(DocumentKind::Text, kWidth, 1200, 3));
    for (const bool down : {true, false}) {
        Capture capture(doc);
        int scroll = down ? 0 : doc.height - kHeight;
        ASSERT_TRUE(capture.Start(scroll));
        const int first = scroll;
        for (const int move : {37, 101, 59, 121}) {
            scroll += down ? move : -move;
            const StitchResult result = capture.ScrollTo(scroll, down ? -120 : 120);
            ASSERT_TRUE(result.stitched) << (down ? "down " : "up ") << move;
            EXPECT_EQ(result.offset, move) << (down ? "down" : "up");
        }
        const int top = std::min(first, scroll);
        EXPECT_EQ(capture.FirstWrongRow(top, std::max(first, scroll) - top + kHeight), -1) << (down ? "down" : "up");
    }
}

TEST(ScrollRegression, ALookAlikeStretchDoesNotOutvoteThePage) {
    // A 60-row block appears twice, 150 rows apart. Moved 200 rows, a stretch of the new frame
    // inside the second copy also matches the first copy 150 rows earlier: at a shift of 50.
    SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 1600, 5);
    const int copyAt = 600;
    std::copy(doc.pixels.begin() + static_cast<std::ptrdiff_t>(copyAt) * kWidth,
              doc.pixels.begin() + static_cast<std::ptrdiff_t>(copyAt + 60) * kWidth,
              doc.pixels.begin() + static_cast<std::ptrdiff_t>(copyAt + 150) * kWidth);
    const int to = copyAt + 150 + 10 - 97;  // the new frame's row 97 shows the second copy's row 10
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(to - 200));
    const StitchResult result = capture.ScrollTo(to, -120);
    ASSERT_TRUE(result.stitched);
    EXPECT_EQ(result.offset, 200);
    EXPECT_EQ(capture.FirstWrongRow(to - 200, 200 + kHeight), -1);
}

TEST(ScrollRegression, RowsThatLookStillInOnePairAreNoBar) {
    // A blank stretch sits at the bottom of the first two frames (down) or the top (up): from
    // that one pair it looks like a footer or header, but it is page.
    SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 1600, 7);
    Blank(doc, 320, 80);   // under the first frames of a downward capture from 0
    Blank(doc, 1200, 80);  // over the first frames of an upward capture from 1200
    for (const bool down : {true, false}) {
        Capture capture(doc);
        int scroll = down ? 0 : 1200;
        ASSERT_TRUE(capture.Start(scroll));
        const int first = scroll;
        for (const int move : {20, 90, 120, 60, 110, 100}) {
            scroll += down ? move : -move;
            ASSERT_TRUE(capture.ScrollTo(scroll, down ? -120 : 120).stitched) << move;
        }
        EXPECT_EQ(capture.Engine().GetHeaderHeight(), 0);
        EXPECT_EQ(capture.Engine().GetFooterHeight(), 0);
        const int top = std::min(first, scroll);
        EXPECT_EQ(capture.FirstWrongRow(top, std::max(first, scroll) - top + kHeight), -1) << (down ? "down" : "up");
    }
}

TEST(ScrollRegression, LongMovesAndJumpsKeepTheCaptureGoing) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 9);
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    // 75 % and 88 % of the view: beyond the three bands' reach.
    EXPECT_EQ(capture.ScrollTo(270, -120).offset, 270);
    EXPECT_EQ(capture.ScrollTo(587, -120).offset, 317);
    EXPECT_EQ(capture.FirstWrongRow(0, 587 + kHeight), -1);
    // Four notches at the 317 rows a notch has moved so far: past everything on the screen. The
    // capture takes the view it jumped to whole and goes on from there (the rows in between were
    // never shown).
    const StitchResult jump = capture.ScrollTo(1500, -4 * 120);
    EXPECT_TRUE(jump.stitched);
    EXPECT_EQ(jump.offset, kHeight);
    EXPECT_EQ(capture.ScrollTo(1600, -120).offset, 100);
    EXPECT_EQ(capture.ScrollTo(1700, 0).offset, 100);
    EXPECT_EQ(capture.FirstWrongRow(0, 587 + kHeight, 1500, 200 + kHeight), -1);
}

TEST(ScrollRegression, AJumpWithoutAHintIsTakenOnceTheNextFrameFollowsIt) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 11);
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    ASSERT_EQ(capture.ScrollTo(100, -120).offset, 100);
    // A keyboard jump (no wheel) past the view: nothing to go by yet.
    EXPECT_TRUE(capture.ScrollTo(1000, 0).noMovement);
    // The next frame continues from the one that matched nothing: both go in.
    const StitchResult next = capture.ScrollTo(1120, 0);
    EXPECT_TRUE(next.stitched);
    EXPECT_EQ(next.offset, kHeight + 120);
    EXPECT_EQ(capture.FirstWrongRow(0, 100 + kHeight, 1000, 120 + kHeight), -1);
}

TEST(ScrollRegression, AFrameThatMatchesNothingWaitsUnlessTheWheelTookThePagePastTheView) {
    // Something covering the whole region (a dialog, a menu) after a notch: the wheel's 100 rows
    // a notch cannot have taken the page past a 360-row view, so the frame is no jump and adds
    // nothing; once it is gone the capture goes on from the reference.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 21);
    const SyntheticDocument dialog = MakeDocument(DocumentKind::Noise, kWidth, kHeight, 5);
    bool covered = false;
    Capture capture(doc, [&](int, std::vector<uint32_t>& pixels) {
        if (covered) {
            pixels = testing_support::CutRows(dialog, 0, kHeight);
        }
    });
    ASSERT_TRUE(capture.Start(0));
    ASSERT_EQ(capture.ScrollTo(100, -120).offset, 100);
    covered = true;
    for (int i = 0; i < 3; ++i) {
        const StitchResult step = capture.ScrollTo(200, i == 0 ? -120 : 0);
        EXPECT_TRUE(step.noMovement) << i;
        EXPECT_EQ(step.height, 100 + kHeight) << i;
    }
    covered = false;
    EXPECT_EQ(capture.ScrollTo(200, 0).offset, 100);
    EXPECT_EQ(capture.FirstWrongRow(0, 200 + kHeight), -1);
    // Five notches at 100 rows each do take it past the view: the frame goes in whole.
    const StitchResult jump = capture.ScrollTo(900, -5 * 120);
    EXPECT_TRUE(jump.stitched);
    EXPECT_EQ(jump.offset, kHeight);
    EXPECT_EQ(capture.FirstWrongRow(0, 200 + kHeight, 900, kHeight), -1);
}

TEST(ScrollRegression, ComingBackFromFarTheOtherWayRepeatsNothing) {
    // Locked downward, the wheel takes the page far up and then partly back down: those frames
    // show rows the image already holds, and none of them goes in again.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 4000, 15);
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(2000));
    ASSERT_EQ(capture.ScrollTo(2100, -120).offset, 100);
    EXPECT_TRUE(capture.ScrollTo(1000, 120).noMovement);
    EXPECT_TRUE(capture.ScrollTo(1150, -120).noMovement);
    EXPECT_TRUE(capture.ScrollTo(1400, -120).noMovement);
    // Back within reach of the last stitched frame: the capture goes on from it.
    EXPECT_EQ(capture.ScrollTo(2050, -120).noMovement, true);
    EXPECT_EQ(capture.ScrollTo(2250, -120).offset, 150);
    EXPECT_EQ(capture.FirstWrongRow(2000, 250 + kHeight), -1);
}

TEST(ScrollRegression, APictureThatChangesAsThePageMovesIsNoJump) {
    // A video scrolling with the page and playing: at the true shift its rows are new each time,
    // too many to take the shift, but far from a page that matches nothing.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 2000, 19);
    uint32_t playing = 0;
    Capture capture(doc, [&](int scroll, std::vector<uint32_t>& pixels) {
        ++playing;
        for (int y = 0; y < kHeight; ++y) {
            const int row = scroll + y;
            if (row < 200 || row >= 380) {
                continue;
            }
            for (int x = 20; x < 260; ++x) {
                pixels[static_cast<size_t>(y) * kWidth + x] =
                    testing_support::MixBits(playing, static_cast<uint32_t>(row * kWidth + x)) & 0xFFFFFF;
            }
        }
    });
    ASSERT_TRUE(capture.Start(0));
    const StitchResult step = capture.ScrollTo(40, -120);
    EXPECT_TRUE(step.noMovement);
    EXPECT_EQ(step.height, kHeight);
}

TEST(ScrollRegression, GrowingTheImageNeverMovesTheRowsStitched) {
    // A step that moved every row already stitched would cost more the taller the image got.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 800, 13);
    const std::vector<uint32_t> frame = testing_support::CutRows(doc, 0, kHeight);
    scroll::ScrollComposite composite;
    ASSERT_TRUE(composite.Reset(frame.data(), kWidth, kHeight));
    const uint32_t* first = composite.Row(0);
    const uint32_t* middle = composite.Row(kHeight / 2);
    const scroll::SliceLayout layout{kWidth, kHeight, 0, 0, 0, kWidth - 1};
    for (int step = 0; step < 60; ++step) {
        ASSERT_TRUE(composite.AppendRows(frame, layout, 120));
        ASSERT_EQ(composite.Row(0), first) << step;
        ASSERT_EQ(composite.Row(kHeight / 2), middle) << step;
    }
    EXPECT_EQ(composite.Height(), kHeight + 60 * 120);
}

// --- the stitch's promise: every row of the image is a row of the page, in order, once --------

TEST(ScrollRegression, AFrameGrabbedWhileTheViewRepaintsIsNeverJoined) {
    // A list repaints item by item after a move: the first grab of each step shows the top half at
    // the new place and the bottom half still at the old one; the grabs after it show it whole.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 23);
    int shownBefore = 0;
    int grabsThisStep = 0;
    Capture capture(doc, [&](int scroll, std::vector<uint32_t>& pixels) {
        if (grabsThisStep++ == 0 && scroll != shownBefore) {
            const std::vector<uint32_t> old = testing_support::CutRows(doc, shownBefore, kHeight);
            std::copy(old.begin() + kHeight / 2 * kWidth, old.end(), pixels.begin() + kHeight / 2 * kWidth);
        }
    });
    ASSERT_TRUE(capture.Start(0));
    for (int scroll = 60; scroll <= 600; scroll += 60) {
        grabsThisStep = 0;
        const StitchResult step = capture.ScrollTo(scroll, -120);
        EXPECT_TRUE(step.stitched) << scroll;
        shownBefore = scroll;
    }
    EXPECT_EQ(capture.FirstWrongRow(0, 600 + kHeight), -1);
}

TEST(ScrollRegression, ALookAlikeStretchIsNotJoinedAfterAPageDown) {
    // After a notch, Page Down past the whole view: the new view begins with a heading that
    // differs from one at the bottom of the last view only by a shade. Joined there, the page's
    // rows between would vanish without a word; the frame waits, and once the next one continues
    // from it, it goes in whole as a jump.
    SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 29);
    std::copy(doc.pixels.begin() + 1000 * kWidth, doc.pixels.begin() + 1048 * kWidth, doc.pixels.begin() + 352 * kWidth);
    for (int y = 1000; y < 1048; ++y) {
        for (int x = 100; x < 130; ++x) {
            uint32_t& p = doc.pixels[static_cast<size_t>(y) * kWidth + x];
            p = (p & 0xFFFFFFu) == 0xFFFFFFu ? 0xFEFEFEu : p + 0x010101u;
        }
    }
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    ASSERT_EQ(capture.ScrollTo(40, -120).offset, 40);
    const StitchResult pageDown = capture.ScrollTo(1000, 0);
    EXPECT_FALSE(pageDown.stitched);
    EXPECT_EQ(capture.FirstWrongRow(0, 40 + kHeight), -1);
    const StitchResult next = capture.ScrollTo(1120, 0);
    EXPECT_TRUE(next.stitched);
    EXPECT_TRUE(next.jumped);
    EXPECT_EQ(capture.FirstWrongRow(0, 40 + kHeight, 1000, 120 + kHeight), -1);
}

TEST(ScrollRegression, AFrameShowingRowsTheImageHoldsIsNoJump) {
    // The wheel turned five notches down at 100 rows a notch, past the 360-row view, but the page
    // went back up to rows the image holds (a tree view returning to an earlier place). Taken as a
    // jump, those rows would be in the image twice, with a message that rows were skipped.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 4000, 31);
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(1000));
    for (int scroll = 1100; scroll <= 1400; scroll += 100) {
        ASSERT_EQ(capture.ScrollTo(scroll, -120).offset, 100) << scroll;
    }
    const StitchResult back = capture.ScrollTo(1010, -5 * 120);
    EXPECT_FALSE(back.stitched);
    EXPECT_FALSE(back.jumped);
    EXPECT_TRUE(back.unmatched);
    EXPECT_EQ(capture.FirstWrongRow(1000, 400 + kHeight), -1);
}

TEST(ScrollRegression, AFrameOfShortLinesShowingRowsTheImageHoldsIsNoJump) {
    // Short lines at the left of a wide window, and now and then a rule across it, which makes
    // every column the page's. The wheel turned five notches down, past the view, but the page
    // went back to rows the image holds. Nothing of them shows in the middle half of the
    // columns: looked for only there, the view would seem new and go in whole, repeated.
    constexpr int kInk = 64;
    SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 4000, 59, 24, kWidth - kInk);
    for (int rule = 0; rule < doc.height; rule += 800) {
        std::fill(doc.pixels.begin() + static_cast<std::ptrdiff_t>(rule) * kWidth,
                  doc.pixels.begin() + static_cast<std::ptrdiff_t>(rule + 2) * kWidth, Grey(120));
    }
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(1300));
    for (int scroll = 1400; scroll <= 2300; scroll += 100) {
        ASSERT_EQ(capture.ScrollTo(scroll, -120).offset, 100) << scroll;
    }
    ASSERT_EQ(capture.Engine().GetContentRight() - capture.Engine().GetContentLeft() + 1, kWidth)
        << "the rule makes every column the page's";
    const StitchResult back = capture.ScrollTo(1650, -5 * 120);
    EXPECT_FALSE(back.stitched);
    EXPECT_FALSE(back.jumped);
    EXPECT_EQ(capture.FirstWrongRow(1300, 1000 + kHeight), -1);
}

// A window of two panes (a tree beside a list) over its first `viewRows` rows: the left pane
// scrolls, its scrollbar stands in the middle of the region with arrow buttons whose glyphs stay
// put and a thumb that creeps by its own measure, and the right pane stays still.
constexpr int kPane = 150;
constexpr int kPaneBar = 17;

void PaintPaneScrollbar(const SyntheticDocument& doc, int scroll, int viewRows, std::vector<uint32_t>& pixels) {
    constexpr int kThumb = 40;
    const auto at = [&](int x, int y) -> uint32_t& { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    const int thumbTop = kPaneBar + scroll * (viewRows - 2 * kPaneBar - kThumb) / (doc.height - viewRows);
    for (int y = 0; y < viewRows; ++y) {
        for (int x = kPane; x < kPane + kPaneBar; ++x) {
            const int dx = x - kPane;
            const bool upButton = y < kPaneBar;
            const bool downButton = y >= viewRows - kPaneBar;
            uint32_t colour = Grey(232);  // the track
            if (upButton || downButton || (y >= thumbTop && y < thumbTop + kThumb)) {
                const int top = upButton ? 0 : downButton ? viewRows - kPaneBar : thumbTop;
                const int bottom = upButton ? kPaneBar : downButton ? viewRows : thumbTop + kThumb;
                colour = y == top || dx == 0 ? Grey(255) : y == bottom - 1 || dx == kPaneBar - 1 ? Grey(96) : Grey(212);
                // The arrow's glyph: a triangle in the button's middle.
                const int glyph = upButton ? y - 5 : viewRows - 6 - y;
                if ((upButton || downButton) && glyph >= 0 && glyph < 5 && std::abs(dx - kPaneBar / 2) <= glyph) {
                    colour = Grey(0);
                }
            }
            at(x, y) = colour;
        }
        for (int x = kPane + kPaneBar; x < kWidth; ++x) {
            // The other pane, which does not scroll: a line of its own on blank ground.
            at(x, y) = y < 20 ? doc.At(x, 2500 + y) : Grey(255);
        }
    }
}

// The image's columns of the scrolling pane against the document's rows from `first` on.
int FirstWrongPaneRow(const std::vector<uint32_t>& image, int width, int imageRows, const SyntheticDocument& doc,
                      int first) {
    for (int y = 0; y < imageRows; ++y) {
        for (int x = 0; x < kPane; ++x) {
            if (image[static_cast<size_t>(y) * width + x] != (doc.At(x, first + y) | 0xFF000000u)) {
                return y;
            }
        }
    }
    return -1;
}

TEST(ScrollRegression, APaneScrollbarInTheMiddleOfTheWindowDoesNotStopTheJoin) {
    // The thumb's few moved pixels are no evidence against the page's move, or no step past the
    // first view would ever join.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 43);
    Capture capture(doc, [&](int scroll, std::vector<uint32_t>& pixels) {
        PaintPaneScrollbar(doc, scroll, kHeight, pixels);
    });
    ASSERT_TRUE(capture.Start(0));
    for (int scroll = 48; scroll <= 480; scroll += 48) {
        const StitchResult step = capture.ScrollTo(scroll, -120);
        ASSERT_TRUE(step.stitched) << scroll;
        EXPECT_EQ(step.offset, 48) << scroll;
    }
    ScrollingCaptureEngine& engine = capture.Engine();
    ASSERT_EQ(engine.GetHeight(), 480 + kHeight);
    EXPECT_EQ(FirstWrongPaneRow(engine.GetCompositePixels(), engine.GetWidth(), 480 + kHeight, doc, 0), -1);
}

// A tree of items alike but for their numbers ("job-00151-ab", "job-00724-ab"), 16 rows each.
SyntheticDocument LookAlikeItems(int items) {
    constexpr int kItem = 16;
    // Digits three cells wide and five high, a bit a cell, drawn two pixels a cell.
    constexpr uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};
    SyntheticDocument doc;
    doc.width = kWidth;
    doc.height = items * kItem;
    doc.pixels.assign(static_cast<size_t>(doc.width) * doc.height, Grey(255));
    const auto put = [&](int x, int y, uint32_t colour) {
        doc.pixels[static_cast<size_t>(y) * doc.width + x] = colour;
    };
    for (int item = 0; item < items; ++item) {
        const int top = item * kItem;
        for (int y = top; y < top + kItem; y += 2) {
            put(8, y, Grey(128));  // the dotted line down the tree
        }
        for (int x = 10; x < 20; x += 2) {
            put(x, top + 8, Grey(128));
        }
        for (int y = top + 2; y < top + 14; ++y) {
            for (int x = 22; x < 38; ++x) {
                const bool border = y == top + 2 || y == top + 13 || x == 22 || x == 37;
                put(x, y, border ? Rgb(0, 128, 128) : Grey(192));  // the folder
            }
        }
        const auto glyph = [&](int left, uint16_t bits) {
            for (int cell = 0; cell < 15; ++cell) {
                if ((bits >> (14 - cell)) & 1u) {
                    for (int y = 0; y < 2; ++y) {
                        for (int x = 0; x < 2; ++x) put(left + cell % 3 * 2 + x, top + 3 + cell / 3 * 2 + y, Grey(0));
                    }
                }
            }
        };
        // "job-" and "-ab" as fixed glyphs, the number's five digits between them.
        for (int letter = 0; letter < 4; ++letter) {
            glyph(42 + letter * 8, static_cast<uint16_t>(0x5D75 + letter * 0x1111));
        }
        // Numbers in no order: a sequence's digits recur at shifts of ten items, which the pixels
        // of a real font tell apart and these blocks would not.
        for (int digit = 0; digit < 5; ++digit) {
            glyph(74 + digit * 8, kDigits[MixBits(static_cast<uint32_t>(item), static_cast<uint32_t>(digit)) % 10]);
        }
        for (int letter = 0; letter < 3; ++letter) {
            glyph(114 + letter * 8, static_cast<uint16_t>(0x2AB5 + letter * 0x0321));
        }
    }
    return doc;
}

TEST(ScrollRegression, LookAlikeItemsBesideAPanesScrollbarButtonsAreNoBar) {
    // The tree pane above a status bar, moved three items a step. The rows beside the scrollbar's
    // arrow buttons change in place only where the items' numbers differ, while the buttons stay
    // put: they are still the page's rows, not the bars', or the image ends a button's height
    // short and repeats the first view's rows there.
    constexpr int kStatus = 24;
    constexpr int kView = kHeight - kStatus;
    const SyntheticDocument doc = LookAlikeItems(300);
    const auto window = [&](int scroll, std::vector<uint32_t>& pixels) {
        PaintPaneScrollbar(doc, scroll, kView, pixels);
        for (int y = kView; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                pixels[static_cast<size_t>(y) * kWidth + x] = SyntheticScreen::FooterPixel(x, y - kView);
            }
        }
    };
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "down" : "up");
        Capture capture(doc, window);
        // The tree's client area ends above the status bar, as the window says.
        capture.Engine().SetControlClientReader([](HWND, RECT& client) {
            client = RECT{0, 0, kWidth, kView};
            return true;
        });
        const int from = down ? 0 : 1200;
        int scroll = from;
        ASSERT_TRUE(capture.Start(scroll));
        for (int step = 0; step < 20; ++step) {
            scroll += down ? 48 : -48;
            const StitchResult result = capture.ScrollTo(scroll, down ? -120 : 120);
            ASSERT_TRUE(result.stitched) << scroll;
            ASSERT_EQ(result.offset, 48) << scroll;
        }
        ScrollingCaptureEngine& engine = capture.Engine();
        EXPECT_EQ(engine.GetHeaderHeight(), 0);
        EXPECT_EQ(engine.GetFooterHeight(), kStatus);
        const int rows = 20 * 48 + kView;
        ASSERT_EQ(engine.GetHeight(), rows + kStatus);
        const int first = std::min(from, scroll);
        EXPECT_EQ(FirstWrongPaneRow(engine.GetCompositePixels(), engine.GetWidth(), rows, doc, first), -1);
    }
}

TEST(ScrollRegression, EveryMissingStretchIsToldWithTheRowItFollows) {
    // A jump leaves the rows the page went through out; later steps join again, and the gap
    // stays told. A capture that ends while frames match nothing lacks what they showed.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 4000, 37);
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    ASSERT_EQ(capture.ScrollTo(100, -120).offset, 100);
    EXPECT_TRUE(capture.Engine().GetMissingStretches().empty());
    const StitchResult jump = capture.ScrollTo(1500, -10 * 120);
    ASSERT_TRUE(jump.jumped);
    EXPECT_EQ(jump.missingStretches, 1);
    for (int scroll = 1600; scroll <= 1800; scroll += 100) {
        const StitchResult step = capture.ScrollTo(scroll, -120);
        EXPECT_EQ(step.offset, 100) << scroll;
        EXPECT_EQ(step.missingStretches, 1) << scroll;
    }
    EXPECT_EQ(capture.Engine().GetMissingStretches(), std::vector<int>{100 + kHeight - 1});
    // Page Down past the view, and the capture ends before another frame places it.
    EXPECT_TRUE(capture.ScrollTo(3000, 0).unmatched);
    HBITMAP image = capture.Engine().Finish();
    ASSERT_NE(image, nullptr);
    DeleteObject(image);
    EXPECT_EQ(capture.Engine().GetMissingStretches(),
              (std::vector<int>{100 + kHeight - 1, 100 + kHeight + 300 + kHeight - 1}));
}

TEST(ScrollRegression, ACaptureEndingOnAViewOfLookAlikeLinesTellsItIsMissing) {
    // A log whose lines differ only in their numbers: a key takes the view from the first page to
    // the last, where every other line shows the number the next line of the first page did. One
    // line's shift explains much of what changed, yet not all: nothing joins it, and the capture
    // ends there. The image is the first page, and the rows after it are missing and told, after
    // the image's last row.
    constexpr int kLine = 20;
    constexpr int kEnd = 2000;
    SyntheticDocument doc = MakeDocument(DocumentKind::Repetitive, kWidth, 3000, 47, 24, 32, kLine);
    const auto number = [&](int line, uint32_t colour) {
        for (int y = line * kLine + 6; y < line * kLine + 13; ++y) {
            for (int x = 200; x < 212; ++x) doc.pixels[static_cast<size_t>(y) * kWidth + x] = colour;
        }
    };
    const auto firstPageNumber = [](int line) { return Grey(static_cast<uint8_t>(20 + line * 9)); };
    for (int line = 0; line < kHeight / kLine + 1; ++line) {
        number(line, firstPageNumber(line));
        number(kEnd / kLine + line, line % 2 == 0 ? firstPageNumber(line + 1) : Rgb(200, 40 + line * 7, 0));
    }
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    for (int press = 0; press < 3; ++press) {
        const StitchResult step = capture.ScrollTo(kEnd, 0);
        EXPECT_FALSE(step.stitched) << press;
    }
    HBITMAP image = capture.Engine().Finish();
    ASSERT_NE(image, nullptr);
    DeleteObject(image);
    EXPECT_EQ(capture.Engine().GetHeight(), kHeight);
    // Rows that stayed the same at the bottom of both views may be a bar's: the place told may
    // be that far up, never more than the last line.
    const std::vector<int> missing = capture.Engine().GetMissingStretches();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_GE(missing[0], kHeight - kLine);
    EXPECT_LE(missing[0], kHeight - 1);
}

TEST(ScrollRegression, LinesAlikeAtBothEndsKeepTheirEndsInAViewTakenWholeAfterAJump) {
    // Every move is a whole number of lines, so the columns where all lines agree look the same
    // before and after it, as a fixed side bar would, and only the lines' own columns count as
    // the page's. The joined steps showed those columns moving with the page, though; after the
    // wheel took the page past the view, the view taken whole keeps them too, and no line of it
    // loses its start or its end.
    const SyntheticDocument doc = testing_support::LogOfLinesAlikeAtBothEnds(kWidth, 200);
    struct Case {
        const char* name;
        int start;
        int way;  // +1 the wheel turned down, -1 up
    };
    for (const Case c : {Case{"down", 5, 1}, Case{"up", 2405, -1}}) {
        SCOPED_TRACE(c.name);
        Capture capture(doc);
        ASSERT_TRUE(capture.Start(c.start));
        int scroll = c.start;
        for (int notch = 0; notch < 3; ++notch) {
            scroll += c.way * 48;
            ASSERT_EQ(capture.ScrollTo(scroll, -c.way * 120).offset, 48) << notch;
        }
        ASSERT_TRUE(capture.Engine().AreContentBoundsDetected());
        ASSERT_GT(capture.Engine().GetContentLeft(), 8) << "the alike columns count as margins";
        const int before = scroll;
        scroll += c.way * 480;
        const StitchResult jump = capture.ScrollTo(scroll, -c.way * 10 * 120);
        ASSERT_TRUE(jump.jumped);
        scroll += c.way * 48;
        ASSERT_EQ(capture.ScrollTo(scroll, -c.way * 120).offset, 48);
        if (c.way > 0) {
            EXPECT_EQ(capture.FirstWrongRow(c.start, before - c.start + kHeight, before + 480, 48 + kHeight), -1);
        } else {
            EXPECT_EQ(capture.FirstWrongRow(scroll, 48 + kHeight, before, c.start - before + kHeight), -1);
        }
        EXPECT_EQ(capture.Engine().GetMissingStretches().size(), 1u);
    }
}

TEST(ScrollRegression, AViewMissedScrollingUpBeforeAnyJoinIsToldAboveTheImage) {
    // The wheel turns up from the end of a page, and the first frame already matches nothing (the
    // view went past the last one): the capture ends there. What it showed lies above the image,
    // and is told there, not after the image's last row.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 4000, 53);
    Capture capture(doc);
    ASSERT_TRUE(capture.Start(3000));
    EXPECT_TRUE(capture.ScrollTo(2000, 10 * 120).unmatched);
    HBITMAP image = capture.Engine().Finish();
    ASSERT_NE(image, nullptr);
    DeleteObject(image);
    EXPECT_EQ(capture.Engine().GetHeight(), kHeight);
    EXPECT_EQ(capture.Engine().GetMissingStretches(), std::vector<int>{0});
}

}  // namespace
}  // namespace tesselora::capture
