#include "app/scoped_handles.h"
#include "capture/scrolling_capture_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "capture/scroll_image_compare.h"
#include "test_support/scroll_synthetic_document.h"

namespace tesselora::capture {
namespace {

using testing_support::CutRows;
using testing_support::DocumentKind;
using testing_support::FirstDifferentRow;
using testing_support::Grey;
using testing_support::MakeDocument;
using testing_support::MixBits;
using testing_support::Rgb;
using testing_support::SyntheticDocument;
using testing_support::SyntheticScreen;

std::vector<uint32_t> Opaque(std::vector<uint32_t> pixels) {
    for (uint32_t& p : pixels) {
        p |= 0xFF000000u;
    }
    return pixels;
}

// A bar's box that is drawn anew at each key press (a status line's "Ln 12, Col 1", a font box
// following the caret): rows top .. top + 11, columns 200 .. 299 of a frame 320 wide, their ink
// chosen by `press`.
void PaintRedrawnBox(std::vector<uint32_t>& frame, int top, int press) {
    for (int y = top; y < top + 12; ++y) {
        for (int x = 200; x < 300; ++x) {
            const bool ink = (MixBits(static_cast<uint32_t>(press), static_cast<uint32_t>(x / 3 + y * 7)) & 3) == 0;
            frame[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] = ink ? Rgb(20, 20, 20) : Rgb(200, 215, 235);
        }
    }
}

// An engine fed from a frame function of the scroll position; the screen rectangle starts at
// (0, 0). Grabbed pixels carry a stray alpha byte, as screen read-backs may.
class ScrollEngineTest : public ::testing::Test {
protected:
    using FrameAt = std::function<std::vector<uint32_t>(int scroll)>;

    void SetUp() override {
        m_engine.SetTargetActivation([](HWND) {});
        m_engine.SetFrameSource([this](const RECT& region, std::vector<uint32_t>& pixels) {
            if (m_failGrabs > 0) {
                --m_failGrabs;
                return false;
            }
            const std::vector<uint32_t> full = m_frameAt(m_scroll);
            pixels.clear();
            for (int y = region.top; y < region.bottom; ++y) {
                for (int x = region.left; x < region.right; ++x) {
                    pixels.push_back((full[static_cast<size_t>(y) * static_cast<size_t>(m_frameWidth) + x] & 0xFFFFFFu) |
                                     0x5A000000u);
                }
            }
            return true;
        });
    }

    void Show(const SyntheticScreen& screen) {
        m_screen = screen;
        m_frameWidth = screen.width;
        m_frameHeight = screen.height;
        m_frameAt = [this](int scroll) { return m_screen.Frame(scroll); };
    }
    void Show(int width, int height, FrameAt frameAt) {
        m_frameWidth = width;
        m_frameHeight = height;
        m_frameAt = std::move(frameAt);
    }

    bool StartAt(int scroll) {
        m_scroll = scroll;
        return m_engine.Start(RECT{0, 0, m_frameWidth, m_frameHeight}, nullptr);
    }
    StitchResult ScrollTo(int scroll, int hint) {
        m_scroll = scroll;
        return m_engine.CaptureAndStitchAuto(hint);
    }
    // FirstDifferentRow of the composite against the shown page's rows `top` .. `top` + `rows`
    // - 1 under its header and above its footer, made opaque (every page here is 320 wide).
    int FirstWrongCompositeRow(int top, int rows) const {
        return FirstDifferentRow(m_engine.GetCompositePixels(), Opaque(m_screen.Expected(top, rows)), 320);
    }

    ScrollingCaptureEngine m_engine;
    SyntheticScreen m_screen;
    FrameAt m_frameAt;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_scroll = 0;
    int m_failGrabs = 0;
};

// --- scrolling through a document and back together ------------------------------------------

struct ScrollCase {
    std::string name;
    int header;
    int footer;
    int scrollbar;
    bool down;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class ScrollEngineReassembly : public ScrollEngineTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollEngineReassembly, StitchesTheDocumentBackRowForRow) {
    const ScrollCase& c = GetParam();
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2600, 31);
    Show(SyntheticScreen{&doc, 320 + c.scrollbar, 360, c.header, c.footer, c.scrollbar});
    const int view = m_screen.ViewHeight();
    const int maxScroll = m_screen.MaxScroll();
    // Steps of varying size, each within what the search can find for this layout.
    const int steps[] = {37, 120, 64, 180, 15, 90, 150, 8, 175, 44, 101, 133, 5, 160};
    int scroll = c.down ? 0 : maxScroll;
    ASSERT_TRUE(StartAt(scroll));
    // A bar is cut once a move shows which columns stay put, not on the first frame alone.
    EXPECT_EQ(m_engine.GetWidth(), 320 + c.scrollbar);
    const int first = scroll;
    int stitchedRows = 0;
    for (int i = 0; scroll != (c.down ? maxScroll : 0); ++i) {
        const int step = steps[i % (sizeof(steps) / sizeof(steps[0]))];
        const int next = c.down ? std::min(maxScroll, scroll + step) : std::max(0, scroll - step);
        const StitchResult result = ScrollTo(next, c.down ? -120 : 120);
        const int moved = c.down ? next - scroll : scroll - next;
        if (moved <= 3) {
            // Moves of three rows or fewer are not seen; the capture ends where it was.
            EXPECT_TRUE(result.noMovement) << "step " << i;
            EXPECT_FALSE(result.stitched);
            break;
        }
        ASSERT_TRUE(result.stitched) << "step " << i << ": " << scroll << " -> " << next;
        EXPECT_EQ(result.offset, moved) << "step " << i;
        EXPECT_EQ(result.direction, c.down ? ScrollDirection::Down : ScrollDirection::Up);
        stitchedRows += moved;
        EXPECT_EQ(result.height, 360 + stitchedRows);
        scroll = next;
    }
    EXPECT_TRUE(m_engine.IsDirectionLocked());
    EXPECT_EQ(m_engine.GetHeaderHeight(), c.header);
    EXPECT_EQ(m_engine.GetFooterHeight(), c.footer);
    const int top = c.down ? first : scroll;
    const int rows = (c.down ? scroll : first) - top + view;
    EXPECT_EQ(FirstWrongCompositeRow(top, rows), -1);
}

INSTANTIATE_TEST_SUITE_P(Documents, ScrollEngineReassembly,
                         ::testing::Values(ScrollCase{"Down", 0, 0, 0, true}, ScrollCase{"Up", 0, 0, 0, false},
                                           ScrollCase{"DownHeaderFooter", 40, 24, 0, true},
                                           ScrollCase{"UpHeaderFooter", 40, 24, 0, false},
                                           ScrollCase{"DownHeaderFooterScrollbar", 40, 24, 12, true},
                                           ScrollCase{"UpHeaderFooterScrollbar", 40, 24, 12, false}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });

TEST_F(ScrollEngineTest, HeaderAndFooterStayAsFirstStitchedAgainst) {
    // A blank stretch of the page (34 rows: too short to hide a whole search band) sits just above
    // the footer in two successive frames; searched again, those rows would look like more footer,
    // and moving that many rows down with the footer each step would tear the image. Header 0 keeps
    // the search open after the first step.
    SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 1400, 41);
    for (int y = 600; y < 634; ++y) {
        std::fill(doc.pixels.begin() + static_cast<std::ptrdiff_t>(y) * 320,
                  doc.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * 320, Grey(255));
    }
    Show(SyntheticScreen{&doc, 320, 360, 0, 24, 0});
    ASSERT_TRUE(StartAt(0));
    // The footer counts once a second pair of frames confirms it; from then on it stays.
    for (const int scroll : {60, 130, 200, 270, 280, 350, 420, 500, 580, 650, 720, 800, 880, 950}) {
        ASSERT_TRUE(ScrollTo(scroll, -120).stitched) << scroll;
        if (scroll > 60) {
            EXPECT_EQ(m_engine.GetFooterHeight(), 24) << scroll;
        }
        EXPECT_EQ(m_engine.GetHeaderHeight(), 0) << scroll;
    }
    EXPECT_EQ(FirstWrongCompositeRow(0, 950 + m_screen.ViewHeight()), -1);
}

// --- direction ---------------------------------------------------------------------------------

TEST_F(ScrollEngineTest, AfterLockingDownAnUpwardScrollChangesNothing) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2000, 43);
    Show(SyntheticScreen{&doc, 320, 360, 40, 24, 0});
    ASSERT_TRUE(StartAt(0));
    ASSERT_TRUE(ScrollTo(100, -120).stitched);
    EXPECT_TRUE(m_engine.IsDirectionLocked());
    const std::vector<uint32_t> before = m_engine.GetCompositePixels();
    const StitchResult up = ScrollTo(50, 120);
    EXPECT_TRUE(up.noMovement);
    EXPECT_FALSE(up.stitched);
    EXPECT_EQ(up.height, 460);
    EXPECT_EQ(up.stepCount, 2);
    EXPECT_EQ(m_engine.GetCompositePixels(), before);
    // Back down: measured from the last stitched frame (scroll 100), not from the ignored one.
    const StitchResult down = ScrollTo(180, -120);
    EXPECT_TRUE(down.stitched);
    EXPECT_EQ(down.offset, 80);
    EXPECT_EQ(FirstWrongCompositeRow(0, 180 + m_screen.ViewHeight()), -1);
}

TEST_F(ScrollEngineTest, BothDirectionsMatchingIsJoinedNeither) {
    // A page of one repeated 20-row line moved 7 rows down matches 7 down and 13 up, and 27 down
    // as well: the pixels cannot tell, whatever the wheel said, so nothing is joined and the
    // step is told as not taken.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Repetitive, 300, 1200, 47, 24, 32, 20);
    for (const int hint : {0, -120, 120}) {
        Show(SyntheticScreen{&doc, 300, 300, 0, 0, 0});
        ASSERT_TRUE(StartAt(100));
        const StitchResult result = ScrollTo(107, hint);
        EXPECT_FALSE(result.stitched) << hint;
        EXPECT_TRUE(result.unmatched) << hint;
        EXPECT_EQ(result.height, 300) << hint;
    }
}

TEST_F(ScrollEngineTest, AJumpBeforeTheBarsAreKnownLeavesThemOut) {
    // A toolbar and a status bar, one wheel step (too few to learn the bars from), then a jump far
    // down (Ctrl+End, or the wheel spun fast): the view it shows goes in whole, and the bars it
    // shows must not go in with it, in the middle of the image.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 3000, 53);
    Show(SyntheticScreen{&doc, 320, 400, 40, 24, 0});
    ASSERT_TRUE(StartAt(0));
    ASSERT_EQ(ScrollTo(100, -120).offset, 100);
    const StitchResult jump = ScrollTo(2000, -10 * 120);
    ASSERT_TRUE(jump.stitched);
    // The header, rows 0..435, rows 2000..2335 and the footer.
    const std::vector<uint32_t> before = Opaque(m_screen.Expected(0, 436));
    const std::vector<uint32_t> after = Opaque(m_screen.Expected(2000, 336));
    std::vector<uint32_t> expected(before.begin(), before.begin() + (40 + 436) * 320);
    expected.insert(expected.end(), after.begin() + 40 * 320, after.end());
    EXPECT_EQ(FirstDifferentRow(m_engine.GetCompositePixels(), expected, 320), -1);
}

TEST_F(ScrollEngineTest, AStepInAGivenDirectionUsesThatSearchAloneAndLocksNothing) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2000, 73);
    Show(SyntheticScreen{&doc, 320, 360, 40, 24, 0});
    ASSERT_TRUE(StartAt(600));
    m_scroll = 540;
    const StitchResult up = m_engine.CaptureAndStitchCurrent(ScrollDirection::Up);
    EXPECT_TRUE(up.stitched);
    EXPECT_EQ(up.direction, ScrollDirection::Up);
    EXPECT_EQ(up.offset, 60);
    EXPECT_FALSE(m_engine.IsDirectionLocked());
    // The page moved up again, but only the downward search runs: no movement.
    m_scroll = 500;
    EXPECT_TRUE(m_engine.CaptureAndStitchCurrent(ScrollDirection::Down).noMovement);
    m_scroll = 470;
    EXPECT_EQ(m_engine.CaptureAndStitchCurrent(ScrollDirection::Up).offset, 70);
    EXPECT_EQ(FirstWrongCompositeRow(470, 600 - 470 + m_screen.ViewHeight()), -1);
}

// --- learning ----------------------------------------------------------------------------------

TEST_F(ScrollEngineTest, AScrollbarSeenOnlyWhileScrollingIsCutEverywhereAtOnce) {
    // Only the thumb differs from the page, and at the start it is above the rows the single-frame
    // search looks at.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 1900, 21);
    SyntheticScreen screen{&doc, 332, 360, 40, 24, 12};
    screen.trackVisible = false;
    Show(screen);
    ASSERT_TRUE(StartAt(0));
    EXPECT_EQ(m_engine.GetWidth(), 332);
    EXPECT_EQ(m_engine.GetScrollbarWidth(), 0);
    const StitchResult first = ScrollTo(40, -120);
    ASSERT_TRUE(first.stitched);
    EXPECT_EQ(m_engine.GetScrollbarWidth(), 12);
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(m_engine.GetRegion().right, 320);
    for (const int scroll : {140, 260, 300, 450}) {
        ASSERT_TRUE(ScrollTo(scroll, -120).stitched);
    }
    EXPECT_EQ(FirstWrongCompositeRow(0, 450 + m_screen.ViewHeight()), -1);
}

// Wine's own window around a 320-column page: a header, a pale scrollbar (a track of 245, a white
// thumb and arrows outlined in 174) and the window's border beyond it (227, 255, 174).
class WineBarScrollTest : public ScrollEngineTest {
protected:
    static constexpr int kHeader = 40;
    static constexpr int kHeight = 640;
    static constexpr int kBar = 17;
    static constexpr int kWidth = 320 + kBar + 3;

    void ShowInWineWindow(const SyntheticDocument& doc) {
        m_screen = SyntheticScreen{&doc, 320, kHeight, kHeader, 0, 0};
        Show(kWidth, kHeight, [this](int scroll) { return Frame(scroll); });
    }

private:
    std::vector<uint32_t> Frame(int scroll) const {
        const std::vector<uint32_t> page = m_screen.Frame(scroll);
        std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
        const int view = m_screen.ViewHeight();
        const int track = view - 2 * kBar;
        const int thumbLength = track * view / m_screen.doc->height;
        const int thumbTop = kHeader + kBar + (track - thumbLength) * scroll / m_screen.MaxScroll();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int bx = x - 320;
                auto outlined = [&](int top, int length) {
                    const bool edge = bx == 0 || bx == kBar - 1 || y == top || y == top + length - 1;
                    return edge ? Grey(174) : Grey(255);
                };
                uint32_t p = 0;
                if (x < 320) {
                    p = page[static_cast<size_t>(y) * 320 + x];
                } else if (y < kHeader) {
                    p = SyntheticScreen::HeaderPixel(x, y);
                } else if (bx >= kBar) {
                    p = x == kWidth - 3 ? Grey(227) : x == kWidth - 2 ? Grey(255) : Grey(174);
                } else if (y < kHeader + kBar) {
                    p = outlined(kHeader, kBar);
                } else if (y >= kHeight - kBar) {
                    p = outlined(kHeight - kBar, kBar);
                } else if (y >= thumbTop && y < thumbTop + thumbLength) {
                    p = outlined(thumbTop, thumbLength);
                } else {
                    p = Grey(245);
                }
                frame[static_cast<size_t>(y) * kWidth + x] = p;
            }
        }
        return frame;
    }
};

// A slow wheel moves three lines a step; a fast one most of the view between grabs. The bar is
// told from the white paper beside it, not from its own pale colour, and judged on the rows whose
// content both frames show, which are not the same rows when the page moves up as when it moves
// down.
TEST_F(WineBarScrollTest, APaleScrollbarIsCutAtSlowAndFastSteps) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 4200, 23);
    ShowInWineWindow(doc);
    const int view = m_screen.ViewHeight();
    for (const int step : {51, view * 2 / 3}) {
        for (const bool down : {true, false}) {
            SCOPED_TRACE(std::string(down ? "down" : "up") + " by " + std::to_string(step));
            int scroll = down ? 0 : m_screen.MaxScroll();
            ASSERT_TRUE(StartAt(scroll));
            for (int i = 0; i < 3; ++i) {
                scroll += down ? step : -step;
                ASSERT_TRUE(ScrollTo(scroll, down ? -120 : 120).stitched) << "step " << i;
            }
            EXPECT_EQ(m_engine.GetScrollbarWidth(), kBar + 3);
            EXPECT_EQ(m_engine.GetWidth(), 320);
            EXPECT_EQ(FirstWrongCompositeRow(down ? 0 : scroll, 3 * step + view), -1);
            m_engine.Cancel();
        }
    }
}

// The Down arrow moves a long document a line at a time: the thumb moves by a row, or not at all.
// A step whose thumb stayed put cannot tell a pale track from the page, so it must not settle the
// bar as the window's border alone.
TEST_F(WineBarScrollTest, APaleScrollbarIsCutWhenTheThumbMovesARowOrNone) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 12000, 29);
    ShowInWineWindow(doc);
    ASSERT_TRUE(StartAt(0));
    int scroll = 0;
    for (int i = 0; i < 12; ++i) {
        scroll += 14;
        ASSERT_TRUE(ScrollTo(scroll, 0).stitched) << "step " << i;
    }
    EXPECT_EQ(m_engine.GetScrollbarWidth(), kBar + 3);
    EXPECT_EQ(m_engine.GetWidth(), 320);
    EXPECT_EQ(FirstWrongCompositeRow(0, scroll + m_screen.ViewHeight()), -1);
}

// Prose whose words repeat every 18 lines and whose blank lines come every 11 (Notepad over a
// generated text): at three lines' move, a wrong shift of three lines plus 36 fits a short
// overlap exactly. The thumb, which moves by its own measure, must not spoil the true shift
// before the bar is known.
TEST_F(WineBarScrollTest, ALookAlikeOverlapDoesNotWinOverTheTrueShiftBesideAMovingThumb) {
    constexpr int kLine = 14;
    SyntheticDocument doc;
    doc.width = 320;
    doc.height = 300 * kLine;
    doc.pixels.assign(static_cast<size_t>(doc.width) * doc.height, Grey(255));
    for (int y = 0; y < doc.height; ++y) {
        const int line = y / kLine;
        const int inLine = y % kLine;
        if (line % 11 == 10 || inLine < 3 || inLine >= 12) {
            continue;
        }
        const int length = 120 + (line * 7) % 9 * 20;
        for (int x = 4; x < 4 + length; ++x) {
            const uint32_t glyph = MixBits(static_cast<uint32_t>(line % 18) * 64u + static_cast<uint32_t>(inLine),
                                           static_cast<uint32_t>(x));
            if (x % 7 != 6 && glyph % 3 == 0) {
                doc.pixels[static_cast<size_t>(y) * doc.width + x] = Grey(30);
            }
        }
    }
    ShowInWineWindow(doc);
    ASSERT_TRUE(StartAt(0));
    int scroll = 0;
    for (int i = 0; i < 12; ++i) {
        scroll += 3 * kLine;
        const StitchResult result = ScrollTo(scroll, -120);
        ASSERT_TRUE(result.stitched) << "step " << i;
        ASSERT_EQ(result.offset, 3 * kLine) << "step " << i;
    }
    EXPECT_EQ(FirstWrongCompositeRow(0, scroll + m_screen.ViewHeight()), -1);
}

// A console's output (cmd printing "Record N of the run" 500 times) in cells 8 pixels wide,
// scrolled 12 lines a step, as a fast wheel does. The text that never changes, up to the counter,
// lies outside the columns the search samples, and those see the counter's last digit only: a
// move of 2 lines fits them exactly, as 12 does. Only every pixel, the counter's first digit
// among them, tells the two apart.
TEST_F(WineBarScrollTest, ConsoleLinesAlikeButForTheirCounterKeepEveryLineAtAFastWheel) {
    constexpr int kLine = 16;
    SyntheticDocument doc;
    doc.width = 320;
    doc.height = 500 * kLine;
    doc.pixels.assign(static_cast<size_t>(doc.width) * doc.height, Grey(0));
    for (int line = 0; line < 500; ++line) {
        const std::string text = "Record " + std::to_string(line + 1) + " of the run: done, 0 errors";
        for (size_t c = 0; c < text.size(); ++c) {
            // A console font: each glyph keeps a blank column either side of its cell.
            for (int gy = 3; gy < 12; ++gy) {
                for (int gx = 1; gx < 7; ++gx) {
                    if (text[c] != ' ' &&
                        MixBits(static_cast<uint32_t>(text[c]), static_cast<uint32_t>(gx * 16 + gy)) % 3 == 0) {
                        const int x = 4 + static_cast<int>(c) * 8 + gx;
                        doc.pixels[static_cast<size_t>(line * kLine + gy) * doc.width + x] = Grey(192);
                    }
                }
            }
        }
    }
    ShowInWineWindow(doc);
    ASSERT_TRUE(StartAt(0));
    int scroll = 0;
    while (scroll + 12 * kLine <= m_screen.MaxScroll()) {
        scroll += 12 * kLine;
        const StitchResult result = ScrollTo(scroll, -4 * 120);
        ASSERT_TRUE(result.stitched) << "to line " << scroll / kLine;
        ASSERT_EQ(result.offset, 12 * kLine) << "to line " << scroll / kLine;
    }
    EXPECT_EQ(FirstWrongCompositeRow(0, scroll + m_screen.ViewHeight()), -1);
}

TEST_F(ScrollEngineTest, ContentColumnsAreGivenUpAtTheThirdStep) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2000, 53);
    Show(SyntheticScreen{&doc, 320, 360, 0, 0, 0});
    ASSERT_TRUE(StartAt(0));
    ASSERT_TRUE(ScrollTo(50, -120).stitched);
    ASSERT_TRUE(ScrollTo(100, -120).stitched);
    EXPECT_FALSE(m_engine.AreContentBoundsDetected());
    ASSERT_TRUE(ScrollTo(150, -120).stitched);
    EXPECT_TRUE(m_engine.AreContentBoundsDetected());
    EXPECT_EQ(m_engine.GetContentLeft(), 0);
    EXPECT_EQ(m_engine.GetContentRight(), 319);
}

TEST_F(ScrollEngineTest, SideMarginsAreFilledInsteadOfRepeated) {
    // A window whose scrolling page sits between a sidebar and a blank right margin. The sidebar
    // has a red logo (rows 100-130), a column striped every three rows and a column that flickers
    // by 12 levels every seventh row: the new rows' margins take each column's last pixel when the column is calm
    // (14 or less over the last ten rows) and the margin's commonest colour otherwise; the logo is
    // never copied down. Every move is a multiple of the stripes' period of six rows, so the
    // striped column moves as the page does and cannot be told from page content that repeats
    // (a date every log line starts with): it keeps the frame's own pixels.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 284, 2000, 59);
    const uint32_t sidebar = Rgb(0xE0, 0xE0, 0xE8);
    const uint32_t flicker = Rgb(0xE4, 0xE4, 0xEC);
    auto frameAt = [&](int scroll) {
        std::vector<uint32_t> frame(400 * 300, Grey(255));
        for (int y = 0; y < 300; ++y) {
            uint32_t* row = frame.data() + static_cast<size_t>(y) * 400;
            for (int x = 0; x < 58; ++x) {
                row[x] = sidebar;
            }
            row[20] = (y / 3) % 2 ? Grey(0) : Grey(255);
            row[30] = y % 7 == 5 ? flicker : sidebar;  // a period no move is a multiple of
            if (y >= 100 && y <= 130) {
                for (int x = 5; x <= 15; ++x) {
                    row[x] = Rgb(255, 0, 0);
                }
            }
            std::copy(doc.Row(scroll + y), doc.Row(scroll + y) + 284, row + 58);
        }
        return frame;
    };
    Show(400, 300, frameAt);
    ASSERT_TRUE(StartAt(0));
    for (const int scroll : {60, 150, 240}) {
        ASSERT_TRUE(ScrollTo(scroll, -120).stitched);
    }
    ASSERT_TRUE(m_engine.AreContentBoundsDetected());
    const int left = m_engine.GetContentLeft();
    const int right = m_engine.GetContentRight();
    // The page's own white margins do not change either: the changed columns run from 82 to 309,
    // sampled every second one, and the box grows by 2 each side.
    EXPECT_EQ(left, 80);
    EXPECT_EQ(right, 310);
    const std::vector<uint32_t> pixels = m_engine.GetCompositePixels();
    ASSERT_EQ(m_engine.GetHeight(), 540);
    const std::vector<uint32_t> firstFrame = Opaque(frameAt(0));
    for (int y = 0; y < 540; ++y) {
        for (int x = 0; x < 400; ++x) {
            uint32_t expected = 0;
            if (y < 300) {
                expected = firstFrame[static_cast<size_t>(y) * 400 + x];
            } else if (x >= left && x <= right) {
                expected = 0xFF000000u | doc.At(x - 58, y);
            } else if (x == 30) {
                expected = 0xFF000000u | flicker;  // row 299's pixel
            } else if (x == 20) {
                expected = 0xFF000000u | ((y / 3) % 2 ? Grey(0) : Grey(255));
            } else if (x < 58) {
                expected = 0xFF000000u | sidebar;  // the calm columns
            } else {
                expected = 0xFFFFFFFFu;
            }
            ASSERT_EQ(pixels[static_cast<size_t>(y) * 400 + x], expected) << "x " << x << ", y " << y;
        }
    }
}

// --- life cycle -----------------------------------------------------------------------------------

TEST_F(ScrollEngineTest, FinishRightAfterStartGivesTheFirstFrameOpaque) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 1000, 61);
    Show(SyntheticScreen{&doc, 332, 240, 30, 20, 12});
    ASSERT_TRUE(StartAt(0));
    EXPECT_TRUE(m_engine.IsActive());
    EXPECT_EQ(m_engine.GetStepCount(), 1);
    // Nothing moved: the first frame's own guess at the bar is all there is, and Finish cuts it.
    EXPECT_EQ(m_engine.GetRegion().right, 332);
    const core::UniqueBitmap finished(m_engine.Finish());
    HBITMAP bitmap = finished.get();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(m_engine.IsActive());
    EXPECT_EQ(m_engine.GetWidth(), 320);
    EXPECT_EQ(m_engine.GetHeight(), 240);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBm.bmWidth, 320);
    EXPECT_EQ(section.dsBm.bmHeight, 240);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    ASSERT_NE(section.dsBm.bmBits, nullptr);
    const uint32_t* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    const std::vector<uint32_t> actual(bits, bits + 320 * 240);
    // Row 0 of the bits is the image's top row (Wine reports the height of a top-down section as
    // positive, so the rows themselves show the order), and the grab's stray alpha is gone.
    EXPECT_EQ(FirstDifferentRow(actual, Opaque(m_screen.Expected(0, m_screen.ViewHeight())), 320), -1);
    // Nothing more to give.
    EXPECT_EQ(m_engine.Finish(), nullptr);
    EXPECT_FALSE(m_engine.CaptureAndStitchAuto(-120).stitched);
}

TEST_F(ScrollEngineTest, RefusesSmallAreasAndFailedGrabs) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 1000, 67);
    Show(SyntheticScreen{&doc, 320, 300, 0, 0, 0});
    EXPECT_FALSE(m_engine.Start(RECT{0, 0, 20, 300}, nullptr));
    EXPECT_FALSE(m_engine.Start(RECT{0, 0, 300, 20}, nullptr));
    EXPECT_FALSE(m_engine.IsActive());
    m_failGrabs = 1;
    EXPECT_FALSE(StartAt(0));
    EXPECT_FALSE(m_engine.IsActive());
    EXPECT_EQ(m_engine.GetStepCount(), 0);

    ASSERT_TRUE(StartAt(0));
    m_failGrabs = 1;
    const StitchResult failed = ScrollTo(80, -120);
    EXPECT_FALSE(failed.stitched);
    EXPECT_FALSE(failed.noMovement);
    EXPECT_EQ(failed.height, 0);
    // The capture goes on from the old reference.
    const StitchResult next = ScrollTo(80, -120);
    EXPECT_TRUE(next.stitched);
    EXPECT_EQ(next.offset, 80);
    m_engine.Cancel();
    EXPECT_FALSE(m_engine.IsActive());
    EXPECT_EQ(m_engine.GetWidth(), 0);
    EXPECT_EQ(m_engine.Finish(), nullptr);
}

// A move that leaves nothing of the last view on the screen, with no wheel to say how far it
// went (Page Down twice, a drag of the scrollbar's thumb), cannot be joined: it is reported as not
// taken, so the user hears of it while scrolling, and nothing is added.
TEST_F(ScrollEngineTest, AMoveThatLeavesNothingOfTheLastViewIsReportedAsNotTaken) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2600, 41);
    Show(SyntheticScreen{&doc, 320, 360, 0, 0, 0});
    ASSERT_TRUE(StartAt(0));
    const StitchResult joined = ScrollTo(60, -120);
    ASSERT_TRUE(joined.stitched);
    EXPECT_FALSE(joined.unmatched);
    const int height = m_engine.GetHeight();
    const StitchResult beyond = ScrollTo(60 + 360 + 200, 0);
    EXPECT_FALSE(beyond.stitched);
    EXPECT_TRUE(beyond.unmatched);
    EXPECT_EQ(m_engine.GetHeight(), height);
    // Back where the image ends: the next move joins again.
    ScrollTo(60, 0);
    const StitchResult again = ScrollTo(120, -120);
    EXPECT_TRUE(again.stitched);
    EXPECT_FALSE(again.unmatched);
    const StitchResult still = ScrollTo(120, 0);
    EXPECT_FALSE(still.unmatched) << "a page that did not move is no missed step";
}

// A wheel that took the page past the whole view between two grabs: the frame goes in as a jump,
// and the step says so, for the panel to tell the user that rows were skipped.
TEST_F(ScrollEngineTest, AJumpPastTheViewIsReportedAsSuch) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 4000, 41);
    Show(SyntheticScreen{&doc, 320, 360, 0, 0, 0});
    ASSERT_TRUE(StartAt(0));
    const StitchResult notch = ScrollTo(60, -WHEEL_DELTA);
    ASSERT_TRUE(notch.stitched);
    EXPECT_FALSE(notch.jumped);
    const StitchResult spin = ScrollTo(60 + 20 * 60, -20 * WHEEL_DELTA);
    EXPECT_TRUE(spin.stitched);
    EXPECT_TRUE(spin.jumped);
    const StitchResult next = ScrollTo(60 + 21 * 60, -WHEEL_DELTA);
    EXPECT_TRUE(next.stitched);
    EXPECT_FALSE(next.jumped);
}

// A Page Down that keeps a line of the last view: an overlap of ten rows is enough to join.
TEST_F(ScrollEngineTest, AMoveThatKeepsTenRowsOfTheLastViewIsJoined) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2600, 41);
    Show(SyntheticScreen{&doc, 320, 360, 0, 0, 0});
    ASSERT_TRUE(StartAt(0));
    ASSERT_TRUE(ScrollTo(60, -120).stitched);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const StitchResult paged = ScrollTo(60 + page * 350, 0);
        EXPECT_TRUE(paged.stitched);
        EXPECT_EQ(paged.offset, 350);
        EXPECT_EQ(FirstWrongCompositeRow(0, 60 + page * 350 + 360), -1);
    }
}

// The Down arrow through a page under a status line that reads the caret's place ("Ln 12, Col 1"):
// the line changes at every press, also at the presses that only moved the caret, so its rows
// never stay put from one pair to the next. They changed where they are and did not travel with
// the page: they are the bar's, and none of them may go into the image between the lines.
TEST_F(ScrollEngineTest, AStatusLineThatChangesAtEachPressStaysOutOfTheImage) {
    constexpr int kLine = 16;
    constexpr int kFooter = 24;
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 2000, 59);
    const SyntheticScreen screen{&doc, 320, 360, 0, kFooter, 0};
    Show(screen);
    int press = 0;
    Show(320, 360, [&](int scroll) {
        std::vector<uint32_t> frame = m_screen.Frame(scroll);
        PaintRedrawnBox(frame, 360 - kFooter + 6, press);
        return frame;
    });
    ASSERT_TRUE(StartAt(0));
    // The first presses move the caret down the view; from then on each press scrolls a line.
    int scroll = 0;
    for (press = 1; press <= 3; ++press) {
        EXPECT_FALSE(ScrollTo(scroll, 0).stitched) << press;
    }
    for (; press <= 30; ++press) {
        scroll += kLine;
        const StitchResult step = ScrollTo(scroll, 0);
        ASSERT_TRUE(step.stitched) << press;
        EXPECT_EQ(step.offset, kLine) << press;
    }
    EXPECT_EQ(m_engine.GetFooterHeight(), kFooter);
    // Every row above the last view's status line is the page's, in order (the status line at the
    // bottom is the last frame's).
    const int rows = scroll + m_screen.ViewHeight();
    std::vector<uint32_t> image = m_engine.GetCompositePixels();
    ASSERT_EQ(image.size(), static_cast<size_t>(rows + kFooter) * 320);
    image.resize(static_cast<size_t>(rows) * 320);
    std::vector<uint32_t> expected = Opaque(m_screen.Expected(0, rows));
    expected.resize(static_cast<size_t>(rows) * 320);
    EXPECT_EQ(FirstDifferentRow(image, expected, 320), -1);
}

// An edit control as Notepad shows it: lines of 14 rows under a menu bar, a blank strip below its
// last whole line, and a status line that tells the caret's line. Its position is read as plain
// numbers: the first visible line, a line's first character, and the client row it shows one at.
class EditPageEngineTest : public ScrollEngineTest {
protected:
    static constexpr int kLine = 14;
    static constexpr int kMenu = 40;
    static constexpr int kStatus = 24;
    static constexpr int kLines = 43;  // whole lines in view
    static constexpr int kStrip = 9;
    static constexpr int kHeight = kMenu + kLines * kLine + kStrip + kStatus;

    void SetUp() override {
        ScrollEngineTest::SetUp();
        m_doc = MakeDocument(DocumentKind::Text, 320, 200 * kLine, 71);
        m_screen = SyntheticScreen{&m_doc, 320, kHeight, kMenu, kStatus, 0};
        Show(320, kHeight, [this](int scroll) {
            std::vector<uint32_t> frame = m_screen.Frame(scroll);
            for (int y = kMenu + kLines * kLine; y < kHeight - kStatus; ++y) {
                std::fill(frame.begin() + static_cast<ptrdiff_t>(y) * 320,
                          frame.begin() + static_cast<ptrdiff_t>(y + 1) * 320, Grey(255));
            }
            PaintRedrawnBox(frame, kHeight - kStatus + 6, scroll / kLine);
            int caretLine = kLines - 1;
            if (m_unpaintedLastLine > 0) {
                // Moved on by a line and not painted since: the last whole line still shows the
                // pixels the move carried there, the line above it, where the caret stands now.
                --m_unpaintedLastLine;
                const ptrdiff_t last = kMenu + (kLines - 1) * kLine;
                std::copy(frame.begin() + (last - kLine) * 320, frame.begin() + last * 320, frame.begin() + last * 320);
                --caretLine;
            }
            if (m_caretShown) {
                for (int y = kMenu + caretLine * kLine; y < kMenu + (caretLine + 1) * kLine; ++y) {
                    frame[static_cast<size_t>(y) * 320 + kCaretX] ^= 0xFFFFFFu;
                }
            }
            return frame;
        });
        m_engine.SetWitnessWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(0x5150)));
        m_engine.Witness().SetSystemCalls(
            [](HWND, SCROLLINFO&) { return false; },
            [this](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
                const int first = m_scroll / kLine;
                switch (message) {
                case EM_GETFIRSTVISIBLELINE: result = first; return true;
                case EM_LINEINDEX: result = static_cast<int>(wParam) < 200 ? static_cast<LRESULT>(wParam) * 60 : -1; return true;
                case EM_POSFROMCHAR:
                    result = static_cast<LRESULT>(MAKELONG(0, static_cast<WORD>((static_cast<int>(wParam) / 60 - first) * kLine)));
                    return true;
                }
                return false;
            },
            [](HWND) { return std::wstring(L"Edit"); });
        m_engine.SetControlClientReader([](HWND, RECT& client) {
            client = RECT{0, kMenu, 320, kHeight - kStatus};
            return true;
        });
    }

    // The image's page rows (between the menu bar and the status line and its blank strip) against
    // the document's first `rows`, but for the caret's column while it is shown.
    int FirstWrongPageRow(int rows) const {
        const std::vector<uint32_t> image = m_engine.GetCompositePixels();
        const int imageRows = static_cast<int>(image.size() / 320);
        if (imageRows < kMenu + rows) {
            return imageRows;
        }
        std::vector<uint32_t> page(image.begin() + kMenu * 320, image.begin() + static_cast<ptrdiff_t>(kMenu + rows) * 320);
        std::vector<uint32_t> expected = Opaque(CutRows(m_doc, 0, rows));
        if (m_caretShown) {
            for (int y = 0; y < rows; ++y) {
                page[static_cast<size_t>(y) * 320 + kCaretX] = expected[static_cast<size_t>(y) * 320 + kCaretX];
            }
        }
        return FirstDifferentRow(page, expected, 320);
    }

    SyntheticDocument m_doc;
    // Grabs still to come that find the control moved on by a line it has not painted yet.
    int m_unpaintedLastLine = 0;
    // The caret is drawn (a column of inverted pixels where the lines start) on the last whole
    // line, where the Down arrow held keeps it.
    static constexpr int kCaretX = 24;
    bool m_caretShown = false;
};

// The Down arrow held: each step the control moves three lines, and now and then it moves one more
// before it paints, so that the step's grabs agree on a view whose last line is still the one
// above it: while the step waits for its paint (the control's position, read before and after the
// grabs, says it moved a line meanwhile), or before the step's first reading (nothing says so but
// the pixels). That frame is grabbed again once painted, and the image is the page's rows.
TEST_F(EditPageEngineTest, AViewCaughtAfterALineMovedAndBeforeItsPaintIsTakenOncePainted) {
    bool moveOnWhilePainting = false;
    m_engine.SetPaintWait([&](HWND) {
        if (moveOnWhilePainting) {
            moveOnWhilePainting = false;
            m_scroll += kLine;
            m_unpaintedLastLine = 2;
        }
    });
    ASSERT_TRUE(StartAt(0));
    int scroll = 0;
    for (int step = 1; step <= 12; ++step) {
        scroll += 3 * kLine;
        moveOnWhilePainting = step % 4 == 2;
        if (step % 4 == 0) {
            m_unpaintedLastLine = 2;
        }
        const StitchResult result = ScrollTo(moveOnWhilePainting ? scroll - kLine : scroll, 0);
        EXPECT_TRUE(result.stitched) << "step " << step;
        ASSERT_EQ(FirstWrongPageRow(scroll + kLines * kLine), -1) << "step " << step;
    }
    EXPECT_TRUE(m_engine.GetMissingStretches().empty());
}

// The Down arrow held with the caret on the last line: each step the control moves lines up and
// draws the caret there again. Now and then the grabs come before its paint, when the caret was
// already drawn where its line went, on the line above the unpainted copy. The control tells where
// its caret stands: that view is taken once painted.
TEST_F(EditPageEngineTest, ALineLeftUnpaintedBelowTheCaretIsTakenOncePainted) {
    m_caretShown = true;
    m_engine.SetCaretReader([](HWND, RECT& caret) {
        caret = RECT{kCaretX, kMenu + (kLines - 1) * kLine, kCaretX + 1, kMenu + kLines * kLine};
        return true;
    });
    ASSERT_TRUE(StartAt(0));
    int scroll = 0;
    for (int step = 1; step <= 12; ++step) {
        scroll += 3 * kLine;
        m_unpaintedLastLine = step % 3 == 0 ? 2 : 0;
        const StitchResult result = ScrollTo(scroll, 0);
        EXPECT_TRUE(result.stitched) << "step " << step;
        ASSERT_EQ(FirstWrongPageRow(scroll + kLines * kLine), -1) << "step " << step;
    }
    EXPECT_TRUE(m_engine.GetMissingStretches().empty());
}

// Page Down from the document's top: each press moves every whole line of the view on, so no
// row of the last view stays for the pixels to join. The control's own position says each move
// is exactly the view's whole lines: the pages follow one another, nothing is missing, and the
// blank strip below the last whole line never enters the page. The last press, at the end of
// the document, moves less and keeps rows both frames show.
TEST_F(EditPageEngineTest, PageDownFollowsTheViewWhereTheControlSaysItMovedExactlyAView) {
    ASSERT_TRUE(StartAt(0));
    const int maxScroll = (200 - kLines) * kLine;
    // With the caret at the start, the first press moves one line: a pair the pixels join.
    ASSERT_EQ(ScrollTo(kLine, 0).offset, kLine);
    int scroll = kLine;
    while (scroll < maxScroll) {
        scroll = std::min(maxScroll, scroll + kLines * kLine);
        const StitchResult step = ScrollTo(scroll, 0);
        ASSERT_TRUE(step.stitched) << scroll;
        EXPECT_FALSE(step.jumped) << scroll;
    }
    EXPECT_TRUE(m_engine.GetMissingStretches().empty());
    EXPECT_EQ(FirstWrongPageRow(200 * kLine), -1);
    const core::UniqueBitmap bitmap(m_engine.Finish());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(m_engine.GetHeight(), kMenu + 200 * kLine + kStrip + kStatus);
    EXPECT_TRUE(m_engine.GetMissingStretches().empty());
}

// Ctrl+End from the top: the control moved past the view, and the rows between are missing and
// told, after the first view's page.
TEST_F(EditPageEngineTest, AJumpPastTheViewIsToldMissing) {
    ASSERT_TRUE(StartAt(0));
    const StitchResult step = ScrollTo((200 - kLines) * kLine, 0);
    ASSERT_TRUE(step.stitched);
    EXPECT_TRUE(step.jumped);
    ASSERT_EQ(m_engine.GetMissingStretches().size(), 1u);
    EXPECT_EQ(FirstWrongPageRow(kLines * kLine), -1);
}

// A log whose lines all start and end alike, scrolled by the wheel three lines a notch, each move
// told by the control, then past the view at once: the columns where every line agrees look the
// same before and after any move, as a fixed side bar would, and fall outside the columns that
// changed. The steps showed them moving with the page, and the view taken whole after the jump
// keeps them: no line of it loses its start or its end.
TEST_F(EditPageEngineTest, AViewTakenWholeAfterAJumpKeepsTheStartsOfLinesThatAllStartAlike) {
    m_doc = testing_support::LogOfLinesAlikeAtBothEnds(320, 200, kLine);
    ASSERT_TRUE(StartAt(0));
    for (int notch = 1; notch <= 3; ++notch) {
        ASSERT_EQ(ScrollTo(notch * 3 * kLine, -WHEEL_DELTA).offset, 3 * kLine) << notch;
    }
    ASSERT_TRUE(m_engine.AreContentBoundsDetected());
    ASSERT_GT(m_engine.GetContentLeft(), 8) << "the alike columns count as margins";
    const int jumpedTo = 9 * kLine + 60 * kLine;
    const StitchResult jump = ScrollTo(jumpedTo, -20 * WHEEL_DELTA);
    ASSERT_TRUE(jump.jumped);
    // Under the menu bar, the page's rows up to the last whole line of the view before the jump;
    // then, after the rows the told gap may take (the seam lies among blank rows), the view after
    // it down to its last whole line, above the status line and the blank rows the bars left.
    const int view = kLines * kLine;
    const std::vector<uint32_t> image = m_engine.GetCompositePixels();
    const int before = 9 * kLine + view;
    ASSERT_GE(image.size(), static_cast<size_t>(kMenu + before + view) * 320);
    const std::vector<uint32_t> first(image.begin() + kMenu * 320, image.begin() + (kMenu + before) * 320);
    EXPECT_EQ(FirstDifferentRow(first, Opaque(CutRows(m_doc, 0, before)), 320), -1);
    const int footer = m_engine.GetFooterHeight();
    const int pageEnd = m_engine.GetHeight() - footer - std::max(0, kStrip - (footer - kStatus));
    const std::vector<uint32_t> last(image.begin() + (pageEnd - view + kLine) * 320, image.begin() + pageEnd * 320);
    EXPECT_EQ(FirstDifferentRow(last, Opaque(CutRows(m_doc, jumpedTo + kLine, view - kLine)), 320), -1);
    EXPECT_EQ(m_engine.GetMissingStretches().size(), 1u);
}

// The same log, where the first move the control tells is already past the view: that view goes
// in whole before any step has shown which columns move with the page, and waits, as every step
// does, until the fixed bars are known. By then the steps after it have shown the columns where
// all lines agree moving with the page, and it keeps them too.
TEST_F(EditPageEngineTest, AViewTakenWholeBeforeAnyStepJoinedKeepsTheStartsOfLinesThatAllStartAlike) {
    m_doc = testing_support::LogOfLinesAlikeAtBothEnds(320, 200, kLine);
    ASSERT_TRUE(StartAt(0));
    const int jumpedTo = 60 * kLine;
    ASSERT_TRUE(ScrollTo(jumpedTo, -20 * WHEEL_DELTA).jumped);
    for (int notch = 1; notch <= 4; ++notch) {
        ASSERT_EQ(ScrollTo(jumpedTo + notch * 3 * kLine, -WHEEL_DELTA).offset, 3 * kLine) << notch;
    }
    ASSERT_TRUE(m_engine.AreContentBoundsDetected());
    ASSERT_GT(m_engine.GetContentLeft(), 8) << "the alike columns count as margins";
    // From the view after the jump to the last whole line of the last view, above the status line
    // and the blank rows the bars left.
    const int view = kLines * kLine;
    const int rows = view - kLine + 12 * kLine;
    const std::vector<uint32_t> image = m_engine.GetCompositePixels();
    const int footer = m_engine.GetFooterHeight();
    const int pageEnd = m_engine.GetHeight() - footer - std::max(0, kStrip - (footer - kStatus));
    ASSERT_GE(pageEnd - rows, kMenu + view);
    const std::vector<uint32_t> after(image.begin() + (pageEnd - rows) * 320, image.begin() + pageEnd * 320);
    EXPECT_EQ(FirstDifferentRow(after, Opaque(CutRows(m_doc, jumpedTo + kLine, rows)), 320), -1);
    EXPECT_EQ(m_engine.GetMissingStretches().size(), 1u);
}

// --- the second witness: the control's own position ------------------------------------------

// The scrolled control as Windows answers for it across processes: GetScrollInfo gives its
// position in units of `rowsPerUnit` rows (or, as Wine 8 answers, nothing).
class ScrollWitnessEngineTest : public ScrollEngineTest {
protected:
    void Witness(bool answers, int rowsPerUnit) {
        m_engine.SetWitnessWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(0x5150)));
        m_engine.Witness().SetSystemCalls(
            [this, answers, rowsPerUnit](HWND, SCROLLINFO& info) {
                info.nPos = m_scroll / rowsPerUnit;
                if (m_readsBehind > 0) {
                    --m_readsBehind;
                    info.nPos -= m_unitsBehind;
                }
                return answers;
            },
            [](HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }, [](HWND) { return std::wstring(L"Pane"); });
    }
    // A page 320 wide whose row y shows pattern `patternOf(y)`, coloured cells three pixels wide:
    // rows of one pattern are alike, pixel for pixel.
    void ShowPatterns(std::function<int(int)> patternOf) {
        m_patternOf = std::move(patternOf);
        Show(320, 360, [this](int scroll) {
            std::vector<uint32_t> frame;
            for (int y = 0; y < 360; ++y) {
                for (int x = 0; x < 320; ++x) frame.push_back(PatternPixel(x, scroll + y));
            }
            if (m_unpaintedGrabs > 0) {
                --m_unpaintedGrabs;
                std::fill(frame.end() - m_unpaintedRows * 320, frame.end(), Grey(255));
            }
            return frame;
        });
    }
    // A page whose rows from 600 on repeat every `period`, with a witness that answers in units
    // of 16 rows: stepped by keys (no wheel says how far) to each of `scrolls`, every step joined.
    void StepIntoRowsRepeating(int period, std::initializer_list<int> scrolls) {
        constexpr int kRepeatFrom = 600;
        ShowPatterns([period](int y) {
            return y < kRepeatFrom ? y + 100000 : kRepeatFrom + (y - kRepeatFrom) % period;
        });
        Witness(true, 16);
        ASSERT_TRUE(StartAt(0));
        for (const int to : scrolls) {
            ASSERT_TRUE(ScrollTo(to, 0).stitched) << to;
        }
    }
    // The page's first `rows` rows over its first `width` columns, opaque, as the image holds them.
    std::vector<uint32_t> PatternRows(int rows, int width) const {
        std::vector<uint32_t> truth;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < width; ++x) truth.push_back(PatternPixel(x, y) | 0xFF000000u);
        }
        return truth;
    }

    // Reads of the position still to come that find the control `m_unitsBehind` units short of
    // where the frame shows it: it moved on between a step's two reads.
    int m_readsBehind = 0;
    int m_unitsBehind = 1;
    // Grabs still to come that find the control's last `m_unpaintedRows` rows not painted yet.
    int m_unpaintedGrabs = 0;
    int m_unpaintedRows = 0;

private:
    uint32_t PatternPixel(int x, int y) const {
        const uint32_t cell = MixBits(static_cast<uint32_t>(m_patternOf(y)), static_cast<uint32_t>(x / 3));
        return Rgb(40 + cell % 200, 40 + cell / 7 % 200, 40 + cell / 49 % 200);
    }
    std::function<int(int)> m_patternOf;
};

// A page whose rows from 600 on repeat every 96: there a move of 112 rows looks to the pixels like
// one of 16 or 208, and every move fits a period more or less as well. The control's own position
// tells them apart once two clean steps above taught it its rows per unit; without it (Wine) the
// pixels alone join none of them, and the image holds only rows of the page, in order.
TEST_F(ScrollWitnessEngineTest, ALookAlikePlaceTheControlContradictsIsNotTaken) {
    constexpr int kPeriod = 96;
    constexpr int kRepeatFrom = 600;
    ShowPatterns([](int y) { return y < kRepeatFrom ? y + 100000 : kRepeatFrom + (y - kRepeatFrom) % kPeriod; });
    const auto truthRows = [&](int rows) { return PatternRows(rows, 320); };
    struct Case {
        const char* name;
        bool witnessAnswers;
    };
    for (const Case c : {Case{"Wine: the witness says nothing, the pixels alone decide", false},
                         Case{"Windows: the scroll bar answers", true}}) {
        SCOPED_TRACE(c.name);
        Witness(c.witnessAnswers, 16);
        ASSERT_TRUE(StartAt(0));
        ASSERT_TRUE(ScrollTo(16, -WHEEL_DELTA).stitched);
        ASSERT_TRUE(ScrollTo(48, -2 * WHEEL_DELTA).stitched);
        // Moves of a few notches into the repeating rows, then a drag of the thumb (no wheel that
        // would say how far) by 7 units, where 1 looks the same.
        int scroll = 48;
        for (const int units : {3, 4, 5, 5, 5, 5, 5, 5, 5, 7}) {
            scroll += 16 * units;
            const StitchResult step = ScrollTo(scroll, units == 7 ? 0 : -units * WHEEL_DELTA);
            if (c.witnessAnswers) {
                EXPECT_TRUE(step.stitched) << scroll;
                EXPECT_EQ(step.offset, 16 * units) << scroll;
            }
            ASSERT_EQ(FirstDifferentRow(m_engine.GetCompositePixels(), truthRows(m_engine.GetHeight()), 320), -1)
                << scroll;
        }
        if (c.witnessAnswers) {
            EXPECT_EQ(m_engine.GetHeight(), scroll + 360);
        }
        m_engine.Cancel();
    }
}

// A page whose rows repeat every 400, a period longer than the 360-row view: a jump of 370 rows
// down shows what a move of 30 up would, and the pixels fit only that. Before any move is
// joined, one against the way the wheel turned on the whole since the reference is not joined
// (the frame waits as one that matched nothing); one the wheel's net turn allows is, and where
// the wheel says nothing the pixels alone decide. The control's own position, where it tells
// the way, outweighs notches that moved nothing.
TEST_F(ScrollWitnessEngineTest, AFirstMoveAgainstTheWheelsNetTurnIsNotJoined) {
    struct Step {
        int scroll;
        int hint;
    };
    struct Case {
        const char* name;
        int period;
        bool witnessAnswers;
        std::vector<Step> steps;  // from a start at 800
        bool stitched;
        ScrollDirection direction;
        int offset;
    };
    const Case cases[] = {
        {"the wheel turned down, the pixels fit up", 400, false, {{1170, -5 * WHEEL_DELTA}}, false, ScrollDirection::Up, 0},
        {"the wheel turned down a step before, the pixels fit up", 400, false, {{800, -WHEEL_DELTA}, {1170, 0}}, false,
         ScrollDirection::Up, 0},
        // A period of 720: a jump of 380 down leaves 20 rows that fit a move of 340 up.
        {"the wheel turned down a step before, a narrow overlap fits up", 720, false,
         {{800, -5 * WHEEL_DELTA}, {1180, 0}}, false, ScrollDirection::Up, 0},
        {"the wheel turned up, the pixels fit down", 400, false, {{830, WHEEL_DELTA}}, false, ScrollDirection::Down, 0},
        {"the wheel turned down, then further up", 400, false, {{800, -WHEEL_DELTA}, {1170, 2 * WHEEL_DELTA}}, true,
         ScrollDirection::Up, 30},
        {"the wheel turned up", 400, false, {{1170, WHEEL_DELTA}}, true, ScrollDirection::Up, 30},
        {"nothing known of the wheel", 400, false, {{1170, 0}}, true, ScrollDirection::Up, 30},
        {"the wheel turned up, the control moved down with the pixels", 400, true, {{830, WHEEL_DELTA}}, true,
         ScrollDirection::Down, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPatterns([period = c.period](int y) { return y % period; });
        Witness(c.witnessAnswers, 16);
        ASSERT_TRUE(StartAt(800));
        StitchResult last;
        for (const Step& step : c.steps) {
            last = ScrollTo(step.scroll, step.hint);
        }
        EXPECT_EQ(last.stitched, c.stitched);
        if (c.stitched) {
            EXPECT_EQ(last.direction, c.direction);
            EXPECT_EQ(last.offset, c.offset);
        } else {
            EXPECT_EQ(m_engine.GetHeight(), 360);
        }
        m_engine.Cancel();
    }
}

// The page of the test above, scrolled by keys (no wheel says how far). The control moves on
// while one step's frame is grabbed, so that frame has no reading of its own; the last rows
// before the repeating ones still let the pixels join it beyond doubt. The moves after it, all
// within the repeating rows, are still placed by the witness.
TEST_F(ScrollWitnessEngineTest, AStepJoinedWithoutAReadingLeavesTheWitnessToTheStepsAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StepIntoRowsRepeating(96, {16, 48, 128, 208, 288, 368, 448, 528}));
    m_readsBehind = 1;
    const StitchResult unread = ScrollTo(592, 0);
    ASSERT_TRUE(unread.stitched);
    ASSERT_EQ(unread.offset, 64);
    int scroll = 592;
    for (const int units : {5, 5, 5, 7}) {
        scroll += 16 * units;
        const StitchResult step = ScrollTo(scroll, 0);
        EXPECT_TRUE(step.stitched) << scroll;
        EXPECT_EQ(step.offset, 16 * units) << scroll;
    }
    EXPECT_EQ(m_engine.GetHeight(), scroll + 360);
    EXPECT_EQ(FirstDifferentRow(m_engine.GetCompositePixels(), PatternRows(m_engine.GetHeight(), 320), 320), -1);
}

// A page whose rows from 600 on repeat every 480, more than the view: a key moves it by a period
// and three units more while the control's position is read, so the frame has no reading of its
// own. The pixels see a clean move of three units; the control, a unit short of 33 before the
// grabs and at 33 after them, rules out every size but 32 or 33 units. The frame is not joined,
// and the view it showed is told missing.
TEST_F(ScrollWitnessEngineTest, AFrameGrabbedWhileTheControlMovedIsJudgedByEveryPositionBetween) {
    constexpr int kPeriod = 480;
    ASSERT_NO_FATAL_FAILURE(StepIntoRowsRepeating(kPeriod, {16, 48, 128, 208, 288, 368, 448, 528, 608, 640}));
    m_readsBehind = 1;
    const StitchResult past = ScrollTo(640 + kPeriod + 48, 0);
    EXPECT_FALSE(past.stitched);
    EXPECT_EQ(m_engine.GetHeight(), 640 + 360);
    EXPECT_EQ(FirstDifferentRow(m_engine.GetCompositePixels(), PatternRows(m_engine.GetHeight(), 320), 320), -1);
    const core::UniqueBitmap bitmap(m_engine.Finish());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(m_engine.GetMissingStretches(), std::vector<int>{640 + 360 - 1});
}

// The same page, the control read three units past the reference before the grabs and a period
// further after them: the frame, which shows the page a period and three units on, fits the
// pixels three units on as well, and the witness allows every place between. The pixels cannot
// tell the two apart, so the frame is grabbed again; read once the control holds still, it is a
// jump past the view, told missing, and the image holds only rows of the page, in order.
TEST_F(ScrollWitnessEngineTest, AFrameGrabbedWhileTheControlWentAPeriodOnIsNotJoinedAtTheLookAlikePlace) {
    constexpr int kPeriod = 480;
    ASSERT_NO_FATAL_FAILURE(StepIntoRowsRepeating(kPeriod, {16, 48, 128, 208, 288, 368, 448, 528, 608, 640}));
    m_readsBehind = 1;
    m_unitsBehind = kPeriod / 16;
    const int scroll = 640 + kPeriod + 48;
    const StitchResult past = ScrollTo(scroll, 0);
    EXPECT_FALSE(past.stitched && !past.jumped) << past.offset;
    const std::vector<uint32_t> image = m_engine.GetCompositePixels();
    ASSERT_GE(image.size(), static_cast<size_t>(640 + 360) * 320);
    const std::vector<uint32_t> before(image.begin(), image.begin() + (640 + 360) * 320);
    EXPECT_EQ(FirstDifferentRow(before, PatternRows(640 + 360, 320), 320), -1);
    if (past.jumped) {
        // The view after the jump: the page's rows from where the control went.
        const std::vector<uint32_t> after(image.begin() + (640 + 360) * 320, image.end());
        const std::vector<uint32_t> truth = PatternRows(scroll + 360, 320);
        ASSERT_EQ(after.size(), static_cast<size_t>(360) * 320);
        EXPECT_EQ(FirstDifferentRow(after, std::vector<uint32_t>(truth.begin() + scroll * 320, truth.end()), 320), -1);
    }
    const core::UniqueBitmap bitmap(m_engine.Finish());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(m_engine.GetMissingStretches(), std::vector<int>{640 + 360 - 1});
}

// The control read five units past the reference before the grabs and ten after them: it moved
// on after the paint the grabs waited for, and the two grabs that agree show its new place with
// the rows that move revealed still blank. The frame is grabbed again; once painted, it is
// joined, and the image holds only rows of the page.
TEST_F(ScrollWitnessEngineTest, AMoveMadeAfterThePaintAwaitedIsJoinedOnlyOncePainted) {
    ShowPatterns([](int y) { return y + 100000; });
    Witness(true, 16);
    ASSERT_TRUE(StartAt(0));
    for (const int to : {16, 48, 128}) {
        ASSERT_TRUE(ScrollTo(to, 0).stitched) << to;
    }
    m_readsBehind = 1;
    m_unitsBehind = 5;
    m_unpaintedGrabs = 2;
    m_unpaintedRows = 160;
    const StitchResult step = ScrollTo(128 + 160, 0);
    EXPECT_FALSE(step.stitched && step.offset != 160) << step.offset;
    EXPECT_EQ(FirstDifferentRow(m_engine.GetCompositePixels(), PatternRows(m_engine.GetHeight(), 320), 320), -1);
    ASSERT_TRUE(ScrollTo(128 + 160 + 48, 0).stitched);
    EXPECT_EQ(m_engine.GetHeight(), 128 + 160 + 48 + 360);
    EXPECT_EQ(FirstDifferentRow(m_engine.GetCompositePixels(), PatternRows(m_engine.GetHeight(), 320), 320), -1);
}

// A page whose rows from 600 on repeat every 96: the image holds every row a view there shows,
// at look-alike places. A frame the control places five periods and three units past the image's
// end is not joined, and the capture ends with that view told missing.
TEST_F(ScrollWitnessEngineTest, AViewPastTheImagesEndIsToldMissingWhereTheImageHoldsItsLookAlikeRows) {
    constexpr int kPeriod = 96;
    ASSERT_NO_FATAL_FAILURE(
        StepIntoRowsRepeating(kPeriod, {16, 48, 128, 208, 288, 368, 448, 528, 608, 688, 768}));
    m_readsBehind = 1;
    const StitchResult past = ScrollTo(768 + 5 * kPeriod + 48, 0);
    EXPECT_FALSE(past.stitched);
    EXPECT_EQ(m_engine.GetHeight(), 768 + 360);
    const core::UniqueBitmap bitmap(m_engine.Finish());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(m_engine.GetMissingStretches(), std::vector<int>{768 + 360 - 1});
}

// A key press that moved the page so far that a few rows of the last view stay, too few for the
// pixels to join them: the control's move is taken at its size.
TEST_F(ScrollWitnessEngineTest, AJumpIsKnownByItsSize) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 4000, 41);
    Show(SyntheticScreen{&doc, 320, 360, 0, 0, 0});
    for (const bool witnessAnswers : {false, true}) {
        SCOPED_TRACE(witnessAnswers ? "the scroll bar answers" : "the witness says nothing");
        Witness(witnessAnswers, 2);
        ASSERT_TRUE(StartAt(0));
        ASSERT_TRUE(ScrollTo(20, -WHEEL_DELTA).stitched);
        ASSERT_TRUE(ScrollTo(60, -2 * WHEEL_DELTA).stitched);
        const StitchResult paged = ScrollTo(60 + 356, 0);
        if (witnessAnswers) {
            EXPECT_TRUE(paged.stitched);
            EXPECT_FALSE(paged.jumped);
            EXPECT_EQ(paged.offset, 356);
            EXPECT_EQ(FirstWrongCompositeRow(0, 60 + 356 + 360), -1);
        } else {
            EXPECT_FALSE(paged.stitched && !paged.jumped) << "the pixels alone cannot join four rows";
        }
        m_engine.Cancel();
    }
}

// A toolbar and a status bar the pairs have not confirmed yet (one step, then the capture ends),
// each with a box drawn anew at every step (a font box, a status line): the scrolled control's
// client rectangle says which rows are the window's, so the boxes neither stop the join nor go
// into the middle of the image.
TEST_F(ScrollWitnessEngineTest, TheControlsClientAreaKeepsUnconfirmedBarsOutOfTheImage) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 3000, 61);
    Show(SyntheticScreen{&doc, 320, 400, 40, 24, 0});
    Show(320, 400, [&](int scroll) {
        std::vector<uint32_t> frame = m_screen.Frame(scroll);
        PaintRedrawnBox(frame, 14, scroll / 100);
        PaintRedrawnBox(frame, 382, scroll / 100);
        return frame;
    });
    Witness(false, 16);
    for (const int steps : {1, 2}) {
        SCOPED_TRACE(steps);
        m_engine.SetControlClientReader([](HWND, RECT& client) {
            client = RECT{0, 40, 320, 376};
            return true;
        });
        ASSERT_TRUE(StartAt(0));
        for (int i = 1; i <= steps; ++i) {
            ASSERT_EQ(ScrollTo(100 * i, -WHEEL_DELTA).offset, 100) << i;
        }
        // Between a toolbar at the top and a status bar at the bottom, the page's rows alone.
        const int rows = 100 * steps + m_screen.ViewHeight();
        const std::vector<uint32_t> image = m_engine.GetCompositePixels();
        ASSERT_EQ(image.size(), static_cast<size_t>(40 + rows + 24) * 320);
        const std::vector<uint32_t> page(image.begin() + 40 * 320, image.end() - 24 * 320);
        const std::vector<uint32_t> expected = Opaque(CutRows(doc, 0, rows));
        EXPECT_EQ(FirstDifferentRow(page, expected, 320), -1);
        const core::UniqueBitmap bitmap(m_engine.Finish());
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(m_engine.GetHeaderHeight(), 40);
        EXPECT_EQ(m_engine.GetFooterHeight(), 24);
        EXPECT_EQ(m_engine.GetHeight(), 400 + 100 * steps);
    }
}

}  // namespace
}  // namespace tesselora::capture
