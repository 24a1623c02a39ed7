// Settled frames: a view a control is still repainting after a move is never joined, the first
// view is taken once two grabs agree, and a cursor blinking in the last view is no missing stretch.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "capture/scroll_image_compare.h"
#include "capture/scroll_settle_rules.h"
#include "capture/scrolling_capture_engine.h"
#include "test_support/scroll_synthetic_document.h"

namespace tesselora::capture {
namespace {

using testing_support::CutRows;
using testing_support::DocumentKind;
using testing_support::FirstDifferentRow;
using testing_support::Grey;
using testing_support::MakeDocument;
using testing_support::MixBits;
using testing_support::SyntheticDocument;

constexpr int kWidth = 320;
constexpr int kHeight = 300;

// A tree's items: 18 rows each, a dotted line down the left on every row (so no row between two
// labels is blank), and labels alike but for a three-digit counter.
SyntheticDocument TreeItems(int height) {
    SyntheticDocument doc;
    doc.width = kWidth;
    doc.height = height;
    doc.pixels.assign(static_cast<size_t>(kWidth) * static_cast<size_t>(height), Grey(255));
    for (int y = 0; y < height; ++y) {
        uint32_t* row = doc.pixels.data() + static_cast<size_t>(y) * kWidth;
        row[6] = y % 2 == 0 ? Grey(128) : Grey(255);
        const int item = y / 18;
        const int inItem = y % 18;
        if (inItem < 5 || inItem >= 14) {
            continue;
        }
        for (int x = 30; x < 200; ++x) {
            uint32_t code = static_cast<uint32_t>(x / 7);
            if (x >= 160) {
                int value = item;
                for (int d = 199 / 7; d > x / 7; --d) value /= 10;
                code = 1000u + static_cast<uint32_t>(value % 10);
            }
            if (x % 7 < 6 && MixBits(code, static_cast<uint32_t>((x % 7) * 16 + inItem)) % 3 == 0) {
                row[x] = 0x141414u;
            }
        }
    }
    return doc;
}

// The view at `scroll` whose rows `from`..`to`-1 still show the view at `before`.
std::vector<uint32_t> Unpainted(const SyntheticDocument& doc, int scroll, int before, int from, int to) {
    std::vector<uint32_t> frame = CutRows(doc, scroll, kHeight);
    const std::vector<uint32_t> old = CutRows(doc, before, kHeight);
    std::copy(old.begin() + static_cast<std::ptrdiff_t>(from) * kWidth,
              old.begin() + static_cast<std::ptrdiff_t>(to) * kWidth,
              frame.begin() + static_cast<std::ptrdiff_t>(from) * kWidth);
    return frame;
}

// The view at `scroll` of a control that painted last at `painted` and then moved `notches` more
// times by `notch` rows before it painted again: each move carried the strip not painted yet
// along, so the painted view's last (first, moving up) notch of rows shows again and again
// where the later moves' rows belong. `strip` blank rows at the far edge, below the control's
// last whole line, are never moved.
std::vector<uint32_t> Carried(const SyntheticDocument& doc, int painted, int notch, int notches, bool down,
                              int strip = 0) {
    const int scroll = painted + (down ? 1 : -1) * notch * notches;
    std::vector<uint32_t> frame = CutRows(doc, scroll, kHeight);
    const std::vector<uint32_t> shown = CutRows(doc, painted, kHeight);
    const int carried = notches * notch;
    const int edge = down ? kHeight - strip : strip;
    for (int k = 0; k < carried; ++k) {
        const int y = down ? edge - carried + k : edge + k;
        const int from = down ? edge - notch + k % notch : edge + k % notch;
        std::copy(shown.begin() + static_cast<std::ptrdiff_t>(from) * kWidth,
                  shown.begin() + static_cast<std::ptrdiff_t>(from + 1) * kWidth,
                  frame.begin() + static_cast<std::ptrdiff_t>(y) * kWidth);
    }
    return frame;
}

// --- the rule on plain frames ---------------------------------------------------------------

struct RevealedCase {
    const char* name;
    bool tree;       // the tree's items, else text with blank stretches
    int before;
    int scroll;
    int staleFrom;   // rows of the new view still showing the old one
    int staleTo;
    int footer;      // rows at the bottom that stay put (a status bar not learned yet)
    bool stale;
};

void PrintTo(const RevealedCase& c, std::ostream* os) { *os << c.name; }

class RevealedRows : public ::testing::TestWithParam<RevealedCase> {};

TEST_P(RevealedRows, AreStaleOnlyWhileTheyStillShowTheViewBefore) {
    const RevealedCase& c = GetParam();
    SyntheticDocument doc = c.tree ? TreeItems(1200) : MakeDocument(DocumentKind::Text, kWidth, 1200, 11);
    if (!c.tree) {
        // A blank stretch longer than the move, where the view before and after look alike, and
        // a window's border down the left of every row.
        std::fill(doc.pixels.begin() + 500 * kWidth, doc.pixels.begin() + 640 * kWidth, Grey(255));
        for (int y = 0; y < doc.height; ++y) {
            doc.pixels[static_cast<size_t>(y) * kWidth] = Grey(90);
        }
    }
    std::vector<uint32_t> before = CutRows(doc, c.before, kHeight);
    std::vector<uint32_t> after = Unpainted(doc, c.scroll, c.before, c.staleFrom, c.staleTo);
    for (int y = kHeight - c.footer; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t bar = MixBits(static_cast<uint32_t>(x / 5), static_cast<uint32_t>(y)) % 4 == 0 ? Grey(20)
                                                                                                          : Grey(200);
            before[static_cast<size_t>(y) * kWidth + x] = bar;
            after[static_cast<size_t>(y) * kWidth + x] = bar;
        }
    }
    const bool down = c.scroll > c.before;
    const int rows = down ? c.scroll - c.before : c.before - c.scroll;
    EXPECT_EQ(scroll::RevealedRowsAreStale(before.data(), after.data(), kWidth, 0, kHeight, rows, down, 0, kWidth),
              c.stale);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RevealedRows,
    ::testing::Values(RevealedCase{"TreePaintedWhole", true, 180, 234, 0, 0, 0, false},
                      RevealedCase{"TreeMovedByItemsPainted", true, 180, 360, 0, 0, 0, false},
                      RevealedCase{"TreeNothingRevealedPainted", true, 180, 234, 246, 300, 0, true},
                      RevealedCase{"TreeLastItemsNotPainted", true, 180, 234, 270, 300, 0, true},
                      RevealedCase{"TreeUpTopNotPainted", true, 360, 306, 0, 54, 0, true},
                      RevealedCase{"TreeOneItemDownPainted", true, 180, 198, 0, 0, 0, false},
                      RevealedCase{"TextPainted", false, 100, 160, 0, 0, 0, false},
                      RevealedCase{"TextNotPainted", false, 100, 160, 240, 300, 0, true},
                      RevealedCase{"BlankRowsAlikeBeforeAndAfter", false, 300, 340, 260, 300, 0, false},
                      RevealedCase{"StatusBarThatStaysPut", false, 100, 160, 0, 0, 30, false}),
    [](const ::testing::TestParamInfo<RevealedCase>& info) { return std::string(info.param.name); });

// The page went on past a view the capture grabbed but did not join: a control that paints late
// shows that view's rows where the move revealed new ones.
TEST(RevealedRowsOfTheViewGrabbedLast, AreStaleToo) {
    const SyntheticDocument doc = TreeItems(1200);
    const std::vector<uint32_t> joined = CutRows(doc, 180, kHeight);
    const std::vector<uint32_t> grabbed = CutRows(doc, 234, kHeight);
    const std::vector<uint32_t> now = Unpainted(doc, 288, 234, 246, 300);
    // The rows it still shows are those just above them, one move further in: stale by
    // themselves too.
    EXPECT_TRUE(scroll::RevealedRowsAreStale(joined.data(), now.data(), kWidth, 0, kHeight, 108, true, 0, kWidth));
    EXPECT_TRUE(scroll::RevealedRowsAreStale(joined.data(), now.data(), kWidth, 0, kHeight, 108, true, 0, kWidth,
                                             grabbed.data()));
    const std::vector<uint32_t> painted = CutRows(doc, 288, kHeight);
    EXPECT_FALSE(scroll::RevealedRowsAreStale(joined.data(), painted.data(), kWidth, 0, kHeight, 108, true, 0,
                                              kWidth, grabbed.data()));
}

// A control that moved again before it painted: each later move carried the strip it had not
// painted yet along by its own rows, so the view's far edge repeats the rows one move further in.
struct CarriedCase {
    const char* name;
    int painted;  // rows the page moved before the control's last paint
    int notch;    // rows of each later move
    int notches;  // later moves not painted
    bool down;
    int strip = 0;  // blank rows at the far edge, below the control's last whole line
};

void PrintTo(const CarriedCase& c, std::ostream* os) { *os << c.name; }

class RevealedRowsLeftBehindByALaterMove : public ::testing::TestWithParam<CarriedCase> {
protected:
    static constexpr int kBase = 300;
    // The view after the moves, painted as far as the control's last paint reached.
    static std::vector<uint32_t> Torn(const SyntheticDocument& doc, const CarriedCase& c) {
        const int painted = kBase + (c.down ? c.painted : -c.painted);
        return Stripped(Carried(doc, painted, c.notch, c.notches, c.down, c.strip), c);
    }
    // A control shows blank rows at its far edge in every view, which no move carries.
    static std::vector<uint32_t> Stripped(std::vector<uint32_t> frame, const CarriedCase& c) {
        const int from = c.down ? kHeight - c.strip : 0;
        std::fill(frame.begin() + static_cast<std::ptrdiff_t>(from) * kWidth,
                  frame.begin() + static_cast<std::ptrdiff_t>(from + c.strip) * kWidth, Grey(255));
        return frame;
    }
    static int Rows(const CarriedCase& c) { return c.painted + c.notches * c.notch; }
};

TEST_P(RevealedRowsLeftBehindByALaterMove, AreStaleWhereverTheLaterMoveTookThem) {
    const CarriedCase& c = GetParam();
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 1200, 17);
    const std::vector<uint32_t> before = Stripped(CutRows(doc, kBase, kHeight), c);
    const std::vector<uint32_t> torn = Torn(doc, c);
    EXPECT_TRUE(scroll::RevealedRowsAreStale(before.data(), torn.data(), kWidth, 0, kHeight, Rows(c), c.down, 0,
                                             kWidth));
    // Once painted, the same move is the page's.
    const std::vector<uint32_t> painted = Stripped(CutRows(doc, kBase + (c.down ? Rows(c) : -Rows(c)), kHeight), c);
    EXPECT_FALSE(scroll::RevealedRowsAreStale(before.data(), painted.data(), kWidth, 0, kHeight, Rows(c), c.down, 0,
                                              kWidth));
}

// A page that repeats itself at the notch's distance shows the repeat in the view before too: its
// revealed rows are the page's.
TEST_P(RevealedRowsLeftBehindByALaterMove, AreThePagesWhereThePageRepeatsItself) {
    const CarriedCase& c = GetParam();
    const SyntheticDocument doc = MakeDocument(DocumentKind::Repetitive, kWidth, 1200, 17, 24, 32, c.notch);
    const std::vector<uint32_t> before = CutRows(doc, kBase, kHeight);
    const std::vector<uint32_t> moved = CutRows(doc, kBase + (c.down ? Rows(c) : -Rows(c)), kHeight);
    EXPECT_FALSE(scroll::RevealedRowsAreStale(before.data(), moved.data(), kWidth, 0, kHeight, Rows(c), c.down, 0,
                                              kWidth));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RevealedRowsLeftBehindByALaterMove,
    ::testing::Values(CarriedCase{"OneNotchOfTwoLinesDown", 36, 24, 1, true},
                      CarriedCase{"TwoNotchesOfThreeLinesDown", 50, 42, 2, true},
                      CarriedCase{"TwoNotchesAfterFourPaintedDown", 204, 51, 2, true},
                      CarriedCase{"OneNotchOfTwoLinesUp", 36, 24, 1, false},
                      CarriedCase{"TwoNotchesOfThreeLinesUp", 60, 42, 2, false},
                      CarriedCase{"OneNotchAboveABlankStripDown", 200, 51, 1, true, 10},
                      CarriedCase{"TwoNotchesBelowABlankStripUp", 60, 42, 2, false, 6}),
    [](const ::testing::TestParamInfo<CarriedCase>& info) { return std::string(info.param.name); });

// A control that moved a single line more before it painted: that line's strip repeating the line
// above is too few rows for the rule above, but at the distance the control said it moved, or at
// a line's rows that divide the move, it is the strip carried along unpainted. A page whose lines
// repeat at that distance shows it in the view before, and its revealed rows are the page's.
TEST(RevealedRowsCarriedAlongByOneLine, AreStaleWhereThePageDoesNotRepeat) {
    constexpr int kLine = 14;
    constexpr int kRows = 4 * kLine;  // three lines painted, then one more moved
    struct Case {
        const char* name;
        bool down;
        int strip;  // blank rows at the bottom, below the control's last whole line
    };
    for (const Case c : {Case{"down", true, 0}, Case{"down above a blank strip", true, 7}, Case{"up", false, 0}}) {
        SCOPED_TRACE(c.name);
        const auto stripped = [&](std::vector<uint32_t> frame) {
            std::fill(frame.end() - static_cast<std::ptrdiff_t>(c.strip) * kWidth, frame.end(), Grey(255));
            return frame;
        };
        const auto carried = [&](int rows, int later) {
            return [&, rows, later](const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
                return scroll::RevealedRowsCarriedBy(before.data(), after.data(), kWidth, 0, kHeight, rows, c.down, 0,
                                                     kWidth, later);
            };
        };
        const int sign = c.down ? 1 : -1;
        const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 1200, 37);
        const std::vector<uint32_t> view = stripped(CutRows(doc, 400, kHeight));
        const std::vector<uint32_t> torn = stripped(Carried(doc, 400 + sign * 3 * kLine, kLine, 1, c.down, c.strip));
        EXPECT_FALSE(scroll::RevealedRowsRepeatWithin(view.data(), torn.data(), kWidth, 0, kHeight, kRows, c.down, 0,
                                                      kWidth));
        // Where the control said it moved a line, and where nothing said so.
        EXPECT_TRUE(carried(kRows, kLine)(view, torn));
        EXPECT_TRUE(carried(kRows, 0)(view, torn));
        // Not where the control moved otherwise, nor where no whole line makes the move, nor once
        // painted.
        EXPECT_FALSE(carried(kRows, 2 * kLine)(view, torn));
        EXPECT_FALSE(carried(kRows + 1, 0)(view, torn));
        const std::vector<uint32_t> painted = stripped(CutRows(doc, 400 + sign * kRows, kHeight));
        EXPECT_FALSE(carried(kRows, kLine)(view, painted));
        EXPECT_FALSE(carried(kRows, 0)(view, painted));
        // A page whose lines repeat at that distance.
        const SyntheticDocument repeating = MakeDocument(DocumentKind::Repetitive, kWidth, 1200, 37, 24, 32, kLine);
        for (const int later : {kLine, 0}) {
            EXPECT_FALSE(carried(kRows, later)(stripped(CutRows(repeating, 400, kHeight)),
                                               stripped(CutRows(repeating, 400 + sign * kRows, kHeight))));
        }
    }
}

// The control moved its caret's line up with the page and drew the caret there (a column of
// inverted pixels) before it painted the line the move revealed: that line repeats the one above
// but for the caret. Left out where the control tells the caret stands, and only there.
TEST(RevealedRowsCarriedAlongByOneLine, AreStaleWithTheCaretDrawnOnTheLineAboveThem) {
    constexpr int kLine = 14;
    constexpr int kRows = 3 * kLine;
    constexpr int kCaret = 24;  // where the lines start
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 1200, 43);
    const auto withCaret = [&](std::vector<uint32_t> frame, int line) {
        for (int y = kHeight - (line + 1) * kLine; y < kHeight - line * kLine; ++y) {
            frame[static_cast<size_t>(y) * kWidth + kCaret] ^= 0xFFFFFFu;
        }
        return frame;
    };
    // The caret on the last line of the view before; after the move on the line above the copy.
    const std::vector<uint32_t> view = withCaret(CutRows(doc, 400, kHeight), 0);
    const std::vector<uint32_t> torn = withCaret(Carried(doc, 400 + kRows - kLine, kLine, 1, true), 1);
    const std::vector<uint32_t> painted = withCaret(CutRows(doc, 400 + kRows, kHeight), 0);
    struct Case {
        const char* name;
        const std::vector<uint32_t>* after;
        scroll::CaretColumns caret;
        bool carried;
    };
    for (const Case& c : {Case{"caret told", &torn, {kCaret, kCaret + 1}, true},
                          Case{"caret told, a pixel wider", &torn, {kCaret - 1, kCaret + 2}, true},
                          Case{"no caret told", &torn, {}, false},
                          Case{"caret told elsewhere", &torn, {kCaret + 40, kCaret + 41}, false},
                          Case{"painted", &painted, {kCaret, kCaret + 1}, false}}) {
        SCOPED_TRACE(c.name);
        for (const int later : {kLine, 0}) {
            EXPECT_EQ(scroll::RevealedRowsCarriedBy(view.data(), c.after->data(), kWidth, 0, kHeight, kRows, true, 0,
                                                    kWidth, later, c.caret),
                      c.carried)
                << later;
        }
    }
}

TEST(ViewsDifferOnlyInPlace, ACursorIsButAChangedLineOrAMoveIsNot) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 900, 13);
    const std::vector<uint32_t> view = CutRows(doc, 200, kHeight);
    const auto changed = [&](int from, int to) {
        std::vector<uint32_t> frame = view;
        for (int y = from; y < to; ++y) {
            for (int x = 40; x < 50; ++x) {
                frame[static_cast<size_t>(y) * kWidth + x] ^= 0xFFFFFFu;
            }
        }
        return frame;
    };
    EXPECT_TRUE(scroll::DifferOnlyInPlace(view.data(), view.data(), kWidth, 0, kHeight, 0, kWidth));
    EXPECT_TRUE(scroll::DifferOnlyInPlace(view.data(), changed(250, 266).data(), kWidth, 0, kHeight, 0, kWidth));
    EXPECT_TRUE(scroll::DifferOnlyInPlace(view.data(), changed(250, 274).data(), kWidth, 0, kHeight, 0, kWidth));
    EXPECT_FALSE(scroll::DifferOnlyInPlace(view.data(), changed(250, 275).data(), kWidth, 0, kHeight, 0, kWidth));
    // Two cursors far apart are more than one blinking.
    std::vector<uint32_t> two = changed(20, 24);
    const std::vector<uint32_t> other = changed(250, 254);
    std::copy(other.begin() + 250 * kWidth, other.begin() + 254 * kWidth, two.begin() + 250 * kWidth);
    EXPECT_FALSE(scroll::DifferOnlyInPlace(view.data(), two.data(), kWidth, 0, kHeight, 0, kWidth));
    const std::vector<uint32_t> moved = CutRows(doc, 202, kHeight);
    EXPECT_FALSE(scroll::DifferOnlyInPlace(view.data(), moved.data(), kWidth, 0, kHeight, 0, kWidth));
}

// --- the engine, fed the frames of a control that paints late ---------------------------------

// A control that paints the rows a move reveals only some grabs after the move, or once the
// engine has waited for its paint.
class SettleEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.SetTargetActivation([](HWND) {});
        m_engine.SetFrameSource([this](const RECT&, std::vector<uint32_t>& pixels) {
            ++m_grabs;
            if (m_tornGrabs > 0) {
                --m_tornGrabs;
                pixels = m_torn;
                return true;
            }
            if (m_unpaintedGrabs > 0) {
                --m_unpaintedGrabs;
            } else {
                m_screen = CutRows(m_doc, m_scroll, kHeight);
            }
            pixels = m_screen;
            for (int y = 120; y < 120 + m_cursorRows; ++y) {
                for (int x = 150; x < 158; ++x) {
                    pixels[static_cast<size_t>(y) * kWidth + x] ^= 0xFFFFFFu;
                }
            }
            return true;
        });
    }

    // The next step's view: the page moved to `scroll`, and the first `unpaintedGrabs` grabs show
    // the last `staleRows` rows it revealed as the screen showed them.
    StitchResult Step(int scroll, int unpaintedGrabs, int staleRows = 0) {
        const bool down = scroll > m_scroll;
        const int revealed = down ? scroll - m_scroll : m_scroll - scroll;
        m_scroll = scroll;
        std::vector<uint32_t> moved = CutRows(m_doc, scroll, kHeight);
        // Items are painted top to bottom: the last ones of the revealed rows wait.
        const int from = down ? kHeight - staleRows : revealed - staleRows;
        std::copy(m_screen.begin() + static_cast<std::ptrdiff_t>(from) * kWidth,
                  m_screen.begin() + static_cast<std::ptrdiff_t>(from + staleRows) * kWidth,
                  moved.begin() + static_cast<std::ptrdiff_t>(from) * kWidth);
        m_screen = std::move(moved);
        m_unpaintedGrabs = unpaintedGrabs;
        return m_engine.CaptureAndStitchAuto(down ? -120 : 120);
    }

    int FirstWrongRow(int top, int bottom) const {
        return FirstDifferentRow(m_engine.GetCompositePixels(), Opaque(CutRows(m_doc, top, bottom - top)), kWidth);
    }
    static std::vector<uint32_t> Opaque(std::vector<uint32_t> pixels) {
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        return pixels;
    }

    SyntheticDocument m_doc = TreeItems(3000);
    ScrollingCaptureEngine m_engine;
    int m_scroll = 0;
    std::vector<uint32_t> m_screen = CutRows(m_doc, 0, kHeight);  // what the screen shows
    int m_unpaintedGrabs = 0;
    // The first grabs show this view instead (see Carried).
    std::vector<uint32_t> m_torn;
    int m_tornGrabs = 0;
    int m_cursorRows = 0;
    int m_grabs = 0;
};

struct LatePaintCase {
    const char* name;
    int start;
    int move;        // rows a step, negative up
    int staleRows;   // of the revealed rows, at the far end
    int unpaintedGrabs;
};

void PrintTo(const LatePaintCase& c, std::ostream* os) { *os << c.name; }

class LatePaint : public SettleEngineTest, public ::testing::WithParamInterface<LatePaintCase> {};

// Two grabs of a view not painted yet agree; joining it would put the rows of the view before
// in again as the page's next ones. Whatever the steps join, the image is the page's rows.
TEST_P(LatePaint, RevealedRowsAreTakenOncePainted) {
    const LatePaintCase& c = GetParam();
    m_scroll = c.start;
    m_screen = CutRows(m_doc, c.start, kHeight);
    ASSERT_TRUE(m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr));
    int scroll = c.start;
    for (int step = 0; step < 8; ++step) {
        scroll += c.move;
        Step(scroll, c.unpaintedGrabs, c.staleRows);
    }
    m_engine.CaptureAndStitchAuto(0);  // the page stays, painted
    const int top = c.move > 0 ? c.start : scroll;
    const int bottom = (c.move > 0 ? scroll : c.start) + kHeight;
    EXPECT_EQ(m_engine.GetHeight(), bottom - top);
    EXPECT_EQ(FirstWrongRow(top, bottom), -1);
    EXPECT_TRUE(m_engine.GetMissingStretches().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, LatePaint,
    ::testing::Values(LatePaintCase{"ThreeItemsDownNothingPainted", 0, 54, 54, 3},
                      LatePaintCase{"ThreeItemsDownLastTwoNotPainted", 0, 54, 36, 3},
                      LatePaintCase{"FourItemsDownLastNotPainted", 0, 72, 18, 3},
                      LatePaintCase{"ThreeItemsUpLastTwoNotPainted", 2000, -54, 36, 3},
                      LatePaintCase{"PaintedOnlyAfterThreeRegrabs", 0, 72, 36, 6}),
    [](const ::testing::TestParamInfo<LatePaintCase>& info) { return std::string(info.param.name); });

// Notepad at a fast wheel: the control moves twice more before it paints the first move's rows,
// and a step's first grabs agree on that view. Joined, it would repeat the rows above where the
// next ones belong; the step grabs again until the view is painted.
TEST_F(SettleEngineTest, AViewCarriedAlongByMovesBeforeItsPaintIsTakenOncePainted) {
    constexpr int kNotch = 48;
    constexpr int kSteps = 8;
    m_doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 23);
    m_screen = CutRows(m_doc, 0, kHeight);
    ASSERT_TRUE(m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr));
    for (int step = 1; step <= kSteps; ++step) {
        m_scroll = step * 4 * kNotch;
        m_torn = Carried(m_doc, m_scroll - 2 * kNotch, kNotch, 2, true);
        m_tornGrabs = 3;
        EXPECT_TRUE(m_engine.CaptureAndStitchAuto(-4 * WHEEL_DELTA).stitched) << "step " << step;
    }
    const int bottom = kSteps * 4 * kNotch + kHeight;
    EXPECT_EQ(m_engine.GetHeight(), bottom);
    EXPECT_EQ(FirstWrongRow(0, bottom), -1);
    EXPECT_TRUE(m_engine.GetMissingStretches().empty());
}

// A step whose wheel count lagged the page (a notch's message came in after the move) shows more
// rows per notch than the wheel moves. Learned, it would make a frame that matches nothing (a
// window over the page) look like a jump past the view after a few notches.
TEST_F(SettleEngineTest, RowsPerNotchThatOnlyALaggingStepShowedAreNotLearned) {
    m_doc = MakeDocument(DocumentKind::Text, kWidth, 3000, 29);
    m_screen = CutRows(m_doc, 0, kHeight);
    ASSERT_TRUE(m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr));
    for (const int scroll : {40, 80, 160}) {  // a notch each, the last counted late
        m_scroll = scroll;
        ASSERT_TRUE(m_engine.CaptureAndStitchAuto(-WHEEL_DELTA).stitched);
    }
    m_screen = CutRows(MakeDocument(DocumentKind::Noise, kWidth, kHeight, 31), 0, kHeight);
    m_unpaintedGrabs = 100;
    EXPECT_FALSE(m_engine.CaptureAndStitchAuto(-4 * WHEEL_DELTA).stitched);
    EXPECT_EQ(m_engine.GetHeight(), 160 + kHeight);
    EXPECT_EQ(FirstWrongRow(0, 160 + kHeight), -1);
}

// The engine waits for the window's paint before a step's grabs, so a view it grabs right after
// the wait is painted.
TEST_F(SettleEngineTest, AStepsGrabsWaitForTheWindowsPaintFirst) {
    int waits = 0;
    m_engine.SetPaintWait([&](HWND) {
        ++waits;
        m_unpaintedGrabs = 0;  // the window handled its paint
    });
    ASSERT_TRUE(m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr));
    EXPECT_EQ(waits, 1);
    for (int step = 1; step <= 5; ++step) {
        const StitchResult result = Step(step * 54, 100, 54);
        EXPECT_TRUE(result.stitched);
        EXPECT_EQ(m_engine.GetGrabsLastStep(), 2);
        EXPECT_EQ(waits, 1 + step);
    }
    EXPECT_EQ(FirstWrongRow(0, 5 * 54 + kHeight), -1);
}

// The target came forward and repaints: the first view is the one two grabs agree on.
TEST_F(SettleEngineTest, TheFirstViewIsTakenOnceTwoGrabsAgree) {
    m_screen = Unpainted(m_doc, 0, 900, kHeight / 2, kHeight);
    m_unpaintedGrabs = 1;
    ASSERT_TRUE(m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr));
    for (int step = 1; step <= 3; ++step) {
        Step(step * 54, 0);
    }
    EXPECT_EQ(FirstWrongRow(0, 3 * 54 + kHeight), -1);
}

struct LastViewCase {
    const char* name;
    int changedRows;  // a block of the last view that changed in place
    size_t missing;
};

void PrintTo(const LastViewCase& c, std::ostream* os) { *os << c.name; }

class LastView : public SettleEngineTest, public ::testing::WithParamInterface<LastViewCase> {};

// A console's cursor blinks in the last view after the last move: the image holds that view,
// and nothing is missing. A stretch that changed beyond a cursor's rows is still told.
TEST_P(LastView, ACursorBlinkingInItIsNoMissingStretch) {
    const LastViewCase& c = GetParam();
    m_doc = MakeDocument(DocumentKind::Text, kWidth, 2000, 5);
    ASSERT_TRUE(m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr));
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(Step(step * 48, 0).stitched);
    }
    m_cursorRows = c.changedRows;
    m_engine.CaptureAndStitchAuto(0);
    const core::UniqueBitmap finished(m_engine.Finish());
    ASSERT_TRUE(finished);
    EXPECT_EQ(m_engine.GetMissingStretches().size(), c.missing);
}

INSTANTIATE_TEST_SUITE_P(Views, LastView,
                         ::testing::Values(LastViewCase{"BlockCursor", 16, 0}, LastViewCase{"TallestCursor", 24, 0},
                                           LastViewCase{"ChangedStretch", 40, 1}),
                         [](const ::testing::TestParamInfo<LastViewCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesselora::capture
