// Scrolling captures of tall documents whose every row is known: the finished image must be the
// header once, each document row that was on the screen exactly once and in order, and the
// footer once, whatever way the page was scrolled.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/scoped_handles.h"
#include "capture/scroll_image_compare.h"
#include "test_support/scroll_synthetic_document.h"
#include "capture/scrolling_capture_engine.h"

namespace tesselora::capture {
namespace {

using testing_support::FirstDifferentRow;
using testing_support::MixBits;
using testing_support::Rgb;

constexpr int kDocWidth = 340;
constexpr int kTextLeft = 24;
constexpr int kTextRight = 290;  // columns from here on are the page's blank right margin
constexpr uint32_t kPaper = 0xFFFFFF;

enum class Page {
    Blocks,        // text lines of one even height, zebra tables, the same table twice, faint text, a picture
    DriftingList,  // identical items on a background one level darker per item, a blank margin beside
    LogLines,      // lines alike but for a few digits, as logs and CSV files are
    WideTable,     // paragraphs, then a table reaching nearly to the page's edges, then paragraphs
    DriftingPaper, // the same items, the paper's drift reaching across the margin to the page's edge
    PrefixedLog,   // log lines that begin with the same date and level, moved by whole lines
    LongLastLine,  // paragraphs whose last line reaches into the right margin: only the last frame shows it
};

// A page built from blocks that trouble an offset search.
class GroundTruthDocument {
public:
    // `tableRows`: rows in each of the two tables of the Blocks page.
    GroundTruthDocument(Page page, int tableRows) {
        switch (page) {
            case Page::Blocks:
                AddText(30, 1, false);
                AddTable(tableRows);
                AddText(20, 2, false);
                AddText(15, 3, true);
                AddPicture(200);
                AddText(20, 4, false);
                AddTable(tableRows);
                AddText(25, 5, false);
                break;
            case Page::DriftingList:
                AddText(4, 1, false);
                AddDriftingItems(40, kTextRight);
                break;
            case Page::DriftingPaper:
                AddText(4, 1, false);
                AddDriftingItems(40, kDocWidth);
                break;
            case Page::LogLines:
                AddLogLines(160);
                break;
            case Page::PrefixedLog:
                AddPrefixedLogLines(120);
                break;
            case Page::LongLastLine:
                AddText(60, 9, false);
                AddLongLine(kDocWidth - 6);
                break;
            case Page::WideTable:
                AddText(30, 6, false);
                AddWideTable(40);
                AddText(20, 7, false);
                AddWideTable(25);
                AddText(20, 8, false);
                break;
        }
    }

    int Height() const { return static_cast<int>(m_pixels.size() / kDocWidth); }
    const uint32_t* Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * kDocWidth; }

private:
    uint32_t* NewRow() {
        m_pixels.resize(m_pixels.size() + kDocWidth, kPaper);
        return m_pixels.data() + m_pixels.size() - kDocWidth;
    }
    // Lines 20 rows high, ink in rows 4..15: every edge falls on an even row.
    void AddText(int lines, uint32_t seed, bool faint) {
        for (int line = 0; line < lines; ++line) {
            for (int y = 0; y < 20; ++y) {
                uint32_t* row = NewRow();
                if (y < 4 || y >= 16) {
                    continue;
                }
                for (int x = kTextLeft; x < kTextRight; ++x) {
                    const uint32_t word = MixBits(seed * 977u + static_cast<uint32_t>(line), static_cast<uint32_t>(x / 18));
                    const uint32_t glyph = MixBits(word, static_cast<uint32_t>((y / 2) * 31 + x / 2));
                    if (word % 4 != 0 && x % 18 < 15 && glyph % 3 == 0) {
                        row[x] = faint ? Rgb(246, 246, 247) : Rgb(30, 30, 40);
                    }
                }
            }
        }
    }
    // Rows 24 high, shaded every second one, each with the same cell borders and the same text.
    void AddTable(int rows) {
        for (int r = 0; r < rows; ++r) {
            for (int y = 0; y < 24; ++y) {
                uint32_t* row = NewRow();
                const uint32_t shade = r % 2 ? Rgb(242, 244, 248) : kPaper;
                for (int x = kTextLeft; x < kTextRight; ++x) {
                    const bool border = y == 23 || x % 66 == 24;
                    const bool text = y >= 8 && y < 16 && x % 66 > 30 && x % 66 < 56 && (x + y) % 3 == 0;
                    row[x] = border ? Rgb(180, 184, 190) : text ? Rgb(60, 60, 70) : shade;
                }
            }
        }
    }
    // Rows 22 high from column 2 to the third column from the page's edge, each with its own
    // text: wider than the paragraphs, so its side columns lie where the text's margins were.
    void AddWideTable(int rows) {
        for (int r = 0; r < rows; ++r) {
            for (int y = 0; y < 22; ++y) {
                uint32_t* row = NewRow();
                for (int x = 2; x < kDocWidth - 2; ++x) {
                    const bool border = y == 21 || x == 2 || x == kDocWidth - 3 || x % 56 == 2;
                    const bool text = y >= 7 && y < 15 && x % 56 > 8 && x % 56 < 50 &&
                                      MixBits(static_cast<uint32_t>(r * 64 + y), static_cast<uint32_t>(x)) % 3 == 0;
                    row[x] = border ? Rgb(170, 175, 185) : text ? Rgb(50, 50, 60) : r % 2 ? Rgb(244, 246, 250) : kPaper;
                }
            }
        }
    }
    // Items 56 rows high with the same text, each on paper one level less blue than the last, up
    // to column `paperRight`.
    void AddDriftingItems(int items, int paperRight) {
        for (int i = 0; i < items; ++i) {
            const uint32_t paper = Rgb(248, 248, 250 - i);
            for (int y = 0; y < 56; ++y) {
                uint32_t* row = NewRow();
                for (int x = 0; x < paperRight; ++x) {
                    const bool line = y == 55 && x < kTextRight;
                    const bool text = y >= 20 && y < 34 && x > 30 && x < 250 && MixBits(static_cast<uint32_t>(y), static_cast<uint32_t>(x)) % 3 == 0;
                    row[x] = line ? Rgb(200, 200, 205) : text ? Rgb(40, 40, 50) : paper;
                }
            }
        }
    }
    // Lines 14 rows high of one text, but for four digits of a counter in the middle.
    void AddLogLines(int lines) {
        for (int line = 0; line < lines; ++line) {
            for (int y = 0; y < 14; ++y) {
                uint32_t* row = NewRow();
                if (y < 3 || y >= 12) {
                    continue;
                }
                for (int x = 4; x < kTextRight; ++x) {
                    const int glyph = x / 7;
                    uint32_t code = static_cast<uint32_t>(glyph);
                    if (glyph >= 20 && glyph < 24) {  // the counter's digits
                        int value = line;
                        for (int d = 23; d > glyph; --d) value /= 10;
                        code = 1000u + static_cast<uint32_t>(value % 10);
                    }
                    if (glyph % 9 != 8 && x % 7 < 6 && MixBits(code, static_cast<uint32_t>((x % 7) * 16 + y)) % 3 == 0) {
                        row[x] = Rgb(20, 20, 20);
                    }
                }
            }
        }
    }
    // Lines 20 rows high (a wheel notch moves whole lines) whose first 14 glyphs, the date and the
    // level, are the same on every line; a counter and a message of the line's own follow.
    void AddPrefixedLogLines(int lines) {
        for (int line = 0; line < lines; ++line) {
            for (int y = 0; y < 20; ++y) {
                uint32_t* row = NewRow();
                if (y < 4 || y >= 16) {
                    continue;
                }
                for (int x = 4; x < kTextRight; ++x) {
                    const int glyph = x / 7;
                    uint32_t code = static_cast<uint32_t>(glyph);
                    if (glyph >= 14 && glyph < 18) {  // the counter's digits
                        int value = line;
                        for (int d = 17; d > glyph; --d) value /= 10;
                        code = 1000u + static_cast<uint32_t>(value % 10);
                    } else if (glyph >= 18) {
                        code = MixBits(5000u + static_cast<uint32_t>(line), static_cast<uint32_t>(glyph));
                    }
                    if (glyph % 9 != 8 && x % 7 < 6 && MixBits(code, static_cast<uint32_t>((x % 7) * 16 + y)) % 3 == 0) {
                        row[x] = Rgb(20, 20, 20);
                    }
                }
            }
        }
    }
    // One line 20 rows high of text from the text's left edge to column `right` - 1.
    void AddLongLine(int right) {
        for (int y = 0; y < 20; ++y) {
            uint32_t* row = NewRow();
            for (int x = kTextLeft; x < right && y >= 4 && y < 16; ++x) {
                if (x % 9 < 7 && MixBits(77u + static_cast<uint32_t>(y), static_cast<uint32_t>(x)) % 3 == 0) {
                    row[x] = Rgb(30, 30, 40);
                }
            }
        }
    }
    void AddPicture(int rows) {
        const int top = Height();
        for (int y = 0; y < rows; ++y) {
            uint32_t* row = NewRow();
            for (int x = kTextLeft; x < kTextRight; ++x) {
                const int noise = static_cast<int>(MixBits(static_cast<uint32_t>(top + y), static_cast<uint32_t>(x)) % 24);
                row[x] = Rgb(40 + y / 2 + noise, 90 + x / 4, 160 - y / 3 + noise);
            }
        }
    }

    std::vector<uint32_t> m_pixels;
};

// The screen around the page: fixed bars, a scrollbar whose thumb follows the page, and a round
// button floating over the page's right margin.
struct Screen {
    const GroundTruthDocument* doc = nullptr;
    int height = 360;
    int header = 0;
    int footer = 0;
    // A button floating over the content itself would be taken in with the rows under it: only
    // pages with a blank right margin get one.
    bool button = true;
    // Rows of blank paper between the content and the footer, as a text control leaves below its
    // last whole line.
    int band = 0;
    static constexpr int kScrollbar = 12;
    static constexpr int kWidth = kDocWidth + kScrollbar;
    static constexpr int kButtonLeft = 300;
    static constexpr int kButtonTop = 140;
    static constexpr int kButtonSize = 30;

    int View() const { return height - header - footer - band; }
    int MaxScroll() const { return doc->Height() - View(); }

    static uint32_t HeaderPixel(int x, int y) {
        const bool button = x % 40 > 6 && x % 40 < 34 && y > 8 && y < 30;
        return y == 39 ? Rgb(150, 150, 160) : button ? Rgb(70 + x / 40 * 13, 110, 190) : Rgb(236, 238, 242);
    }
    static uint32_t FooterPixel(int x, int y) { return (x / 5 + y) % 4 == 0 && x < 200 ? Rgb(40, 40, 40) : Rgb(210, 220, 235); }
    static bool InButton(int x, int y) {
        const int dx = 2 * (x - kButtonLeft) - kButtonSize;
        const int dy = 2 * (y - kButtonTop) - kButtonSize;
        return dx * dx + dy * dy <= kButtonSize * kButtonSize;
    }

    std::vector<uint32_t> Frame(int scroll) const {
        std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * static_cast<size_t>(height));
        const int thumb = std::max(20, View() * View() / doc->Height());
        const int thumbTop = header + (View() - thumb) * scroll / std::max(1, MaxScroll());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint32_t p = 0;
                if (y < header) {
                    p = HeaderPixel(x, y);
                } else if (y >= height - footer) {
                    p = FooterPixel(x, y - (height - footer));
                } else if (x >= kDocWidth) {
                    p = y >= thumbTop && y < thumbTop + thumb && x > kDocWidth ? Rgb(120, 120, 120) : Rgb(212, 212, 212);
                } else if (button && InButton(x, y)) {
                    p = Rgb(30, 110, 220);
                } else if (y >= height - footer - band) {
                    p = kPaper;
                } else {
                    p = doc->Row(scroll + y - header)[x];
                }
                frame[static_cast<size_t>(y) * kWidth + x] = p;
            }
        }
        return frame;
    }

    // Header, document rows first..last, footer, with the button where the first frame showed
    // it (at the image's top for a downward capture, at its bottom for an upward one).
    std::vector<uint32_t> Expected(int first, int last, bool down) const { return Expected({{first, last}}, down); }
    // The same with the document rows of each stretch (first, last), top to bottom: the image of
    // a capture that told of the rows between them missing.
    std::vector<uint32_t> Expected(const std::vector<std::pair<int, int>>& stretches, bool down) const {
        std::vector<uint32_t> image;
        for (int y = 0; y < header; ++y) {
            for (int x = 0; x < kDocWidth; ++x) image.push_back(HeaderPixel(x, y));
        }
        for (const auto& [first, last] : stretches) {
            for (int r = first; r <= last; ++r) {
                image.insert(image.end(), doc->Row(r), doc->Row(r) + kDocWidth);
            }
        }
        image.insert(image.end(), static_cast<size_t>(band) * kDocWidth, kPaper);
        for (int y = 0; y < footer; ++y) {
            for (int x = 0; x < kDocWidth; ++x) image.push_back(FooterPixel(x, y));
        }
        const int total = static_cast<int>(image.size() / kDocWidth);
        const int firstFrameRow = down ? 0 : total - height;
        for (int y = kButtonTop; y < kButtonTop + kButtonSize + 1; ++y) {
            for (int x = kButtonLeft; x < kButtonLeft + kButtonSize + 1; ++x) {
                if (button && InButton(x, y) && y >= header && y < height - footer - band) {
                    image[static_cast<size_t>(firstFrameRow + y) * kDocWidth + x] = Rgb(30, 110, 220);
                }
            }
        }
        for (uint32_t& p : image) {
            p |= 0xFF000000u;
        }
        return image;
    }
};

enum class Moves { Wheel, Tiny, Pages, Mixed, TinyMixed, Smooth };

// Rows of identical table rows give no clue to a move that stays within them: a move that
// leaves less overlap than the table's length minus its period of two rows cannot be told from
// a smaller one by any comparison of the two frames. Page jumps therefore scroll past tables of
// three rows (72 px); the other moves past tables of twelve.
constexpr int kLongTable = 12;
constexpr int kShortTable = 3;

enum class Hints { Wheel, None };

// How the window shows the page, besides the page itself.
enum class Window {
    Plain,
    BlankBand,  // a blank strip of kBandRows between the content and the footer
};
constexpr int kBandRows = 11;

struct GroundTruthCase {
    std::string name;
    int header;
    int footer;
    bool down;
    Moves moves;
    int tableRows = kLongTable;
    Page page = Page::Blocks;
    Hints hints = Hints::Wheel;
    Window window = Window::Plain;
};

void PrintTo(const GroundTruthCase& c, std::ostream* os) { *os << c.name; }

// Step sizes in rows, repeated until the page ends: wheel notches of three lines, moves of a few
// rows, page jumps of 80 to 90 % of the view, and the endings of smooth scrolling.
std::vector<int> StepSizes(Moves moves, int view) {
    switch (moves) {
        case Moves::Wheel:
            return {60, 100, 120, 100, 40, 100};
        case Moves::Tiny:
            return {2, 2, 3, 1, 6, 3, 9, 2, 5};
        case Moves::TinyMixed:
            return {1, 60, 2, 100, 3, 1, 120, 2, 3};
        case Moves::Smooth:
            return {37, 71, 9, 2, 1, 58, 37, 71, 9, 2, 1};
        case Moves::Pages:
            return {view * 80 / 100, view * 90 / 100, view * 85 / 100, view * 88 / 100};
        case Moves::Mixed:
            return {100, 3, view * 87 / 100, 20, 240, 4, 120, view * 90 / 100};
    }
    return {};
}

class ScrollGroundTruth : public ::testing::TestWithParam<GroundTruthCase> {};

TEST_P(ScrollGroundTruth, TheImageIsTheDocumentRowForRow) {
    const GroundTruthCase& c = GetParam();
    const GroundTruthDocument doc(c.page, c.tableRows);
    Screen screen;
    screen.doc = &doc;
    screen.header = c.header;
    screen.footer = c.footer;
    screen.button = c.page != Page::WideTable && c.page != Page::DriftingPaper;
    screen.band = c.window == Window::BlankBand ? kBandRows : 0;
    int scroll = c.down ? 0 : screen.MaxScroll();
    ScrollingCaptureEngine engine;
    engine.SetTargetActivation([](HWND) {});
    engine.SetFrameSource([&](const RECT& region, std::vector<uint32_t>& pixels) {
        const std::vector<uint32_t> full = screen.Frame(scroll);
        pixels.clear();
        for (int y = region.top; y < region.bottom; ++y) {
            const uint32_t* row = full.data() + static_cast<size_t>(y) * Screen::kWidth;
            pixels.insert(pixels.end(), row + region.left, row + region.right);
        }
        return true;
    });
    ASSERT_TRUE(engine.Start(RECT{0, 0, Screen::kWidth, screen.height}, nullptr));
    const int first = scroll;
    int stitchedAt = scroll;
    int waited = 0;
    // Where a frame was taken whole after the pixels could not follow the page: the image's
    // stretches end and begin there, and the gap between them must be told.
    std::vector<std::pair<int, int>> gaps;  // (last row of the stretch before, first of the next) in scroll order
    int previousScroll = scroll;
    const std::vector<int> steps = StepSizes(c.moves, screen.View());
    const int hint = c.hints == Hints::None ? 0 : c.down ? -120 : 120;
    for (size_t i = 0; scroll != (c.down ? screen.MaxScroll() : 0); ++i) {
        const int step = steps[i % steps.size()];
        scroll = c.down ? std::min(screen.MaxScroll(), scroll + step) : std::max(0, scroll - step);
        const StitchResult result = engine.CaptureAndStitchAuto(i % 3 == 2 ? 0 : hint);
        const int moved = c.down ? scroll - stitchedAt : stitchedAt - scroll;
        const int grabbedBefore = std::exchange(previousScroll, scroll);
        if (result.jumped) {
            // The frame taken whole is this one, or (when a later frame continued from it) the one
            // before.
            const int taken = result.offset > screen.View() ? grabbedBefore : scroll;
            ASSERT_GT(c.down ? taken - stitchedAt : stitchedAt - taken, screen.View()) << "a jump that repeats rows";
            gaps.emplace_back(stitchedAt, taken);
            stitchedAt = scroll;
            continue;
        }
        if (moved == 0) {
            ASSERT_TRUE(result.noMovement) << "step " << i;
            continue;
        }
        if (!result.stitched) {
            // Look-alike rows (a zebra table) fit another shift as well, and nothing else tells the
            // two apart: the step is not joined, and a later frame that shows more of the page
            // joins the same reference.
            ++waited;
            continue;
        }
        ASSERT_EQ(result.offset, moved) << "step " << i << ": " << stitchedAt << " -> " << scroll;
        stitchedAt = scroll;
    }
    // The window's last grab, as the capture's final step takes one.
    if (engine.CaptureAndStitchAuto(0).stitched) {
        stitchedAt = scroll;
    }
    // The last move may be one the pixels cannot place (a row within look-alike rows): its rows
    // are then missing, and told.
    const size_t lastViewMissing = stitchedAt != scroll ? 1 : 0;
    EXPECT_EQ(engine.GetHeaderHeight(), c.header);
    // A blank strip above the footer may be told from the page or not, wholly or in part: the
    // image is the same.
    EXPECT_TRUE(engine.GetFooterHeight() >= c.footer && engine.GetFooterHeight() <= c.footer + screen.band)
        << engine.GetFooterHeight();
    // The stretches of the document the image shows, top to bottom.
    std::vector<std::pair<int, int>> stretches;
    int from = first;
    for (const auto& [before, after] : gaps) {
        stretches.emplace_back(std::min(from, before), std::max(from, before) + screen.View() - 1);
        from = after;
    }
    stretches.emplace_back(std::min(from, stitchedAt), std::max(from, stitchedAt) + screen.View() - 1);
    if (!c.down) {
        std::reverse(stretches.begin(), stretches.end());
    }
    const std::vector<uint32_t> expected = screen.Expected(stretches, c.down);
    // The image as the capture hands it over.
    const core::UniqueBitmap bitmap(engine.Finish());
    ASSERT_TRUE(bitmap);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(bitmap.get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
    ASSERT_EQ(section.dsBm.bmWidth, kDocWidth);
    ASSERT_EQ(section.dsBm.bmHeight, static_cast<int>(expected.size() / kDocWidth));
    const uint32_t* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    const std::vector<uint32_t> actual(bits, bits + expected.size());
    EXPECT_EQ(FirstDifferentRow(actual, expected, kDocWidth), -1);
    EXPECT_GE(engine.GetMissingStretches().size(), gaps.size() + lastViewMissing)
        << "every gap is told (" << waited << " steps waited)";
}

// Every page and way of scrolling, once with the wheel's direction reported for most steps and
// once with nothing but the frames to go by.
std::vector<GroundTruthCase> AllCases() {
    const std::vector<GroundTruthCase> base = {
        {"WheelDown", 0, 0, true, Moves::Wheel},
        {"WheelUp", 0, 0, false, Moves::Wheel},
        {"WheelDownBars", 40, 24, true, Moves::Wheel},
        {"WheelUpBars", 40, 24, false, Moves::Wheel},
        {"TinyDown", 0, 0, true, Moves::Tiny},
        {"TinyUpBars", 40, 24, false, Moves::Tiny},
        {"PagesDown", 0, 0, true, Moves::Pages, kShortTable},
        {"PagesDownBars", 40, 24, true, Moves::Pages, kShortTable},
        {"PagesUpBars", 40, 24, false, Moves::Pages, kShortTable},
        {"PagesUp", 0, 0, false, Moves::Pages, kShortTable},
        {"MixedDownHeader", 40, 0, true, Moves::Mixed, kShortTable},
        {"MixedUpFooter", 0, 24, false, Moves::Mixed, kShortTable},
        {"TinyMixedDown", 0, 0, true, Moves::TinyMixed},
        {"TinyMixedDownBars", 40, 24, true, Moves::TinyMixed},
        {"TinyMixedUpBars", 40, 24, false, Moves::TinyMixed},
        {"SmoothDown", 40, 24, true, Moves::Smooth},
        {"SmoothUp", 0, 0, false, Moves::Smooth},
        {"DriftingListDown", 40, 24, true, Moves::Wheel, kLongTable, Page::DriftingList},
        {"DriftingListUp", 0, 0, false, Moves::Smooth, kLongTable, Page::DriftingList},
        {"DriftingListTinyDown", 0, 0, true, Moves::TinyMixed, kLongTable, Page::DriftingList},
        {"DriftingPaperDown", 40, 24, true, Moves::Wheel, kLongTable, Page::DriftingPaper},
        {"DriftingPaperUp", 0, 0, false, Moves::Smooth, kLongTable, Page::DriftingPaper},
        {"LogLinesDown", 40, 24, true, Moves::Wheel, kLongTable, Page::LogLines},
        {"LogLinesUp", 0, 0, false, Moves::TinyMixed, kLongTable, Page::LogLines},
        {"LogLinesSmoothDown", 0, 24, true, Moves::Smooth, kLongTable, Page::LogLines},
        {"WideTableDown", 40, 24, true, Moves::Wheel, kLongTable, Page::WideTable},
        {"WideTableUp", 0, 0, false, Moves::Smooth, kLongTable, Page::WideTable},
        {"WideTableTinyDown", 0, 0, true, Moves::TinyMixed, kLongTable, Page::WideTable},
        {"WideTablePagesUpBars", 40, 24, false, Moves::Pages, kLongTable, Page::WideTable},
        {"PrefixedLogDown", 40, 24, true, Moves::Wheel, kLongTable, Page::PrefixedLog},
        {"PrefixedLogUp", 0, 0, false, Moves::Wheel, kLongTable, Page::PrefixedLog},
        {"PrefixedLogPagesDown", 0, 24, true, Moves::Pages, kLongTable, Page::PrefixedLog},
        {"LongLastLineDown", 40, 24, true, Moves::Wheel, kLongTable, Page::LongLastLine},
        {"LongLastLinePagesDown", 0, 0, true, Moves::Pages, kLongTable, Page::LongLastLine},
        {"BlankBandLogLinesDown", 40, 24, true, Moves::Wheel, kLongTable, Page::LogLines, Hints::Wheel, Window::BlankBand},
        {"BlankBandTinyDown", 0, 24, true, Moves::TinyMixed, kLongTable, Page::Blocks, Hints::Wheel, Window::BlankBand},
    };
    std::vector<GroundTruthCase> cases;
    for (const GroundTruthCase& c : base) {
        cases.push_back(c);
        GroundTruthCase blind = c;
        blind.name += "NoHints";
        blind.hints = Hints::None;
        cases.push_back(blind);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Documents, ScrollGroundTruth, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<GroundTruthCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tesselora::capture
