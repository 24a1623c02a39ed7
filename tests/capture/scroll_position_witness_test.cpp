// The second witness of a scrolling capture: the rows a unit of the control moves, the moves it
// rules out, the size of a jump, and the reading of the control's position as Windows and Wine
// answer it.
#include "capture/scroll_position_witness.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace tesselora::capture {
namespace {

using State = WitnessScale::State;

struct Step {
    int32_t rows;
    int32_t units;
};

WitnessScale LearnAll(const std::vector<Step>& steps) {
    WitnessScale scale;
    for (const Step& step : steps) {
        scale = LearnRowsPerUnit(scale, step.rows, step.units);
    }
    return scale;
}

TEST(ScrollPositionWitness, LearnsTheRowsOfAUnitFromCleanSteps) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        State state;
        double rowsPerUnit;
        int32_t agreeing;
    };
    const Case cases[] = {
        {"nothing yet", {}, State::Unknown, 0, 0},
        {"steps of no unit tell nothing", {{16, 0}, {0, 3}}, State::Unknown, 0, 0},
        {"a move against the witness teaches nothing", {{48, -3}}, State::Unknown, 0, 0},
        {"lines of 16 rows", {{48, 3}, {32, 2}, {-16, -1}}, State::Linear, 16, 3},
        {"scroll units of a pixel", {{120, 120}, {37, 37}}, State::Linear, 1, 2},
        {"a row of rounding is the same scale", {{50, 3}, {33, 2}}, State::Linear, 50.0 / 3, 2},
        {"lines of many heights", {{48, 3}, {90, 3}}, State::Irregular, 16, 1},
        {"irregular stays irregular", {{48, 3}, {90, 3}, {48, 3}}, State::Irregular, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WitnessScale scale = LearnAll(c.steps);
        EXPECT_EQ(scale.state, c.state);
        EXPECT_DOUBLE_EQ(scale.rowsPerUnit, c.rowsPerUnit);
        EXPECT_EQ(scale.agreeing, c.agreeing);
    }
}

TEST(ScrollPositionWitness, RulesOutMovesTheControlDidNotMake) {
    const WitnessScale unknown;
    const WitnessScale once = LearnAll({{48, 3}});
    const WitnessScale lines = LearnAll({{48, 3}, {32, 2}});
    const WitnessScale irregular = LearnAll({{48, 3}, {90, 3}});
    struct Case {
        const char* name;
        WitnessScale scale;
        int32_t rows;
        int32_t units;
        bool contradicts;
    };
    const Case cases[] = {
        {"down while it went up", unknown, 48, -3, true},
        {"up while it went down", irregular, -20, 1, true},
        {"a size before anything is learned", unknown, 400, 3, false},
        {"one step is not yet a scale", once, 400, 3, false},
        {"the size it made", lines, 48, 3, false},
        {"within a row", lines, 49, 3, false},
        {"a look-alike place a line off", lines, 64, 3, true},
        {"a move while it stayed", lines, 16, 0, true},
        {"no move while it stayed", lines, 0, 0, false},
        {"lines of many heights: any size the same way", irregular, 400, 3, false},
        {"lines of many heights: a move while it stayed", irregular, 12, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WitnessContradicts(c.scale, c.rows, c.units), c.contradicts);
    }
}

TEST(ScrollPositionWitness, KnowsAJumpBySize) {
    const WitnessScale lines = LearnAll({{48, 3}, {32, 2}});
    struct Case {
        const char* name;
        WitnessScale scale;
        int32_t units;
        int32_t rows;
    };
    const Case cases[] = {
        {"a page of 41 lines", lines, 41, 656},
        {"back to the top", lines, -399, -6384},
        {"nothing learned", WitnessScale{}, 41, 0},
        {"one step only", LearnAll({{48, 3}}), 41, 0},
        {"lines of many heights", LearnAll({{48, 3}, {90, 3}}), 41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WitnessJumpRows(c.scale, c.units), c.rows);
    }
}

// A frame grabbed while the control moved on has no reading of its own; once the pixels joined
// it, its position is the reference's moved by the rows joined, where the rows make whole units.
TEST(ScrollPositionWitness, AJoinedFrameWithoutAReadingStandsWhereItsRowsTookIt) {
    const WitnessScale lines = LearnAll({{51, 3}, {34, 2}});
    const WitnessReading at71{true, 71};
    struct Case {
        const char* name;
        WitnessReading from;
        WitnessScale scale;
        int32_t rows;
        WitnessReading expected;
    };
    const Case cases[] = {
        {"three lines down", at71, lines, 51, {true, 74}},
        {"a line up", at71, lines, -17, {true, 70}},
        {"a row of rounding", at71, lines, 52, {true, 74}},
        {"half a line: no whole units", at71, lines, 25, {}},
        {"the reference had no reading", WitnessReading{}, lines, 51, {}},
        {"one step only", at71, LearnAll({{51, 3}}), 51, {}},
        {"lines of many heights", at71, LearnAll({{51, 3}, {90, 3}}), 51, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WitnessReading reading = ReadingAfterMove(c.from, c.scale, c.rows);
        EXPECT_EQ(reading.known, c.expected.known);
        EXPECT_EQ(reading.position, c.expected.position);
    }
}

// A frame grabbed while the control moved shows one of the positions it went through: a move
// is ruled out only when every one of them rules it out. One the pixels found among them is still
// a guess when a place the control went through lies further on than the views can weigh: on a
// page whose rows repeat with a period longer than the view, a place a period further fits the
// pixels as well, and they have weighed only the places whose overlap they compared or whose
// period the views show (360 rows in view here). And once painted, the frame shows where the
// control was read first (within a row): a move elsewhere is a look-alike place short of it or a
// move past it whose paint the grabs did not wait for.
TEST(ScrollPositionWitness, AFrameGrabbedWhileTheControlMovedIsJudgedByEveryPositionBetween) {
    const WitnessScale lines = LearnAll({{48, 3}, {32, 2}});
    struct Case {
        const char* name;
        WitnessScale scale;
        int32_t rows;
        int32_t unitsFrom;
        int32_t unitsTo;
        bool contradicted;
        bool guess;
        bool leavesFirst;  // elsewhere than the first reading, unitsFrom
    };
    const Case cases[] = {
        {"one of the positions fits", lines, 48, 2, 4, false, false, true},
        {"the first position fits", lines, 32, 2, 4, false, false, false},
        {"a period off, past them all", lines, 48 + 480, 2, 4, true, false, true},
        {"short of them all", lines, 16, 2, 4, true, false, true},
        {"the other way", lines, -48, 2, 4, true, false, true},
        {"read after before read before", lines, 48, 4, 2, false, false, true},
        {"one position", lines, 48, 3, 3, false, false, false},
        {"sizes unknown: only the way", WitnessScale{}, 48 + 480, 2, 4, false, false, false},
        {"sizes unknown, the other way", WitnessScale{}, -48, 2, 4, true, false, false},
        {"sizes unknown, across a standstill", WitnessScale{}, -48, 0, 4, false, false, false},
        {"a period of 480 on from the first", lines, 48, 3, 33, false, true, false},
        {"a period of 480 on, read after before read before", lines, 48, 33, 3, false, true, true},
        {"a period of 480 on, scrolling up", lines, -48, -3, -33, false, true, false},
        {"a long move, a notch on: within the move's own length", lines, 224, 14, 21, false, false, false},
        {"a long move, more than its length on", lines, 224, 14, 29, false, true, false},
        {"a short move, on to where the overlap is still compared", lines, 16, 1, 11, false, false, false},
        {"a short move, on past the view", lines, 16, 1, 23, false, true, false},
        {"sizes unknown: nothing to weigh a period by", WitnessScale{}, 48, 3, 33, false, false, false},
        {"within a row of the first reading", lines, 81, 5, 7, false, false, false},
        {"past the first reading: its paint was not awaited", lines, 96, 5, 7, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WitnessContradictsAll(c.scale, c.rows, c.unitsFrom, c.unitsTo), c.contradicted);
        EXPECT_EQ(WitnessSpanOutreachesPixels(c.scale, c.rows, c.unitsFrom, c.unitsTo, 360), c.guess);
        EXPECT_EQ(MoveLeavesFirstReading(c.scale, c.rows, c.unitsFrom), c.leavesFirst);
    }
}

// A scale learned by chance (two steps of lines alike in a document of many line heights) must
// not hold the capture up: after moves in a row whose size it ruled out, only the way counts.
TEST(ScrollPositionWitness, GivesUpSizesAfterMovesInARowItRuledOut) {
    WitnessScale scale = LearnAll({{48, 3}, {32, 2}});
    for (int k = 1; k < kMaxSizeContradictions; ++k) {
        scale = AfterJudgedMove(scale, true);
        EXPECT_EQ(scale.state, State::Linear) << k;
    }
    WitnessScale spared = AfterJudgedMove(AfterJudgedMove(scale, false), true);  // one allowed between
    EXPECT_EQ(spared.state, State::Linear);
    scale = AfterJudgedMove(scale, true);
    EXPECT_EQ(scale.state, State::Irregular);
    EXPECT_FALSE(WitnessContradicts(scale, 400, 3));
    EXPECT_TRUE(WitnessContradicts(scale, 400, -3));
    EXPECT_EQ(WitnessJumpRows(scale, 41), 0);
}

TEST(ScrollPositionWitness, ASizedMoveJoinsOnlyRowsThatAgree) {
    // A page of 4 columns whose rows are their own numbers, seen 10 rows at a time, a fixed bar
    // of one row on top.
    const auto view = [](int scroll, int changed) {
        std::vector<uint32_t> frame(4 * 10, 0x00FF00u);
        for (int y = 1; y < 10; ++y) {
            for (int x = 0; x < 4; ++x) frame[static_cast<size_t>(y) * 4 + x] = static_cast<uint32_t>(scroll + y);
        }
        if (changed >= 0) frame[static_cast<size_t>(changed) * 4 + 2] = 0xABCDEFu;
        return frame;
    };
    struct Case {
        const char* name;
        int to;
        int rows;
        bool down;
        int changed;  // a frame row painted otherwise, -1 for none
        bool agrees;
    };
    const Case cases[] = {
        {"down by 6", 106, 6, true, -1, true},
        {"down by 6, sized as 5", 106, 5, true, -1, false},
        {"up by 3", 97, 3, false, -1, true},
        {"a half-painted row in the overlap", 106, 6, true, 2, false},
        {"a changed row past the overlap is new", 106, 6, true, 8, true},
        {"a move of the whole view overlaps nothing", 109, 9, true, -1, false},
    };
    const std::vector<uint32_t> reference = view(100, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> frame = view(c.to, c.changed);
        EXPECT_EQ(OverlapAgrees(reference.data(), frame.data(), 4, 1, 10, c.rows, c.down, 0, 3), c.agrees);
    }
}

TEST(ScrollPositionWitness, AFrameHasAReadingOnlyWhenTheControlStayedWhileItWasGrabbed) {
    EXPECT_TRUE(ScrollPositionWitness::Settled({true, 4}, {true, 4}).known);
    EXPECT_FALSE(ScrollPositionWitness::Settled({true, 4}, {true, 5}).known);
    EXPECT_FALSE(ScrollPositionWitness::Settled({false, 0}, {true, 5}).known);
    int32_t units = 0;
    EXPECT_TRUE(ScrollPositionWitness::UnitsMoved({true, 4}, {true, 45}, units));
    EXPECT_EQ(units, 41);
    EXPECT_FALSE(ScrollPositionWitness::UnitsMoved({false, 0}, {true, 45}, units));
}

// A stand-in for the control of another process: what GetScrollInfo says of it (Windows: its
// position; Wine 8: FALSE), its class, and its answers to the standard controls' messages.
struct FakeControl {
    bool scrollInfoAnswers = false;
    int scrollPos = 0;
    std::wstring className;
    int firstVisibleLine = 0;
    int topIndex = 0;
    int treeItems = 0;  // items 1..treeItems, all visible when scrolled to
    int treeFirstVisible = 1;
    int messages = 0;
    // An edit control of 200 lines this many rows tall, each 60 characters, that tells where it
    // shows a character (0: it does not).
    int lineRows = 0;

    void Serve(ScrollPositionWitness& witness) {
        witness.SetSystemCalls(
            [this](HWND, SCROLLINFO& info) {
                if (!scrollInfoAnswers) return false;
                info.nPos = scrollPos;
                return true;
            },
            [this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                ++messages;
                switch (message) {
                case EM_GETFIRSTVISIBLELINE: result = firstVisibleLine; return true;
                case EM_LINEINDEX:
                    result = static_cast<int>(wParam) < 200 ? static_cast<LRESULT>(wParam) * 60 : -1;
                    return lineRows > 0;
                case EM_POSFROMCHAR:
                    result = MAKELONG(0, static_cast<WORD>((static_cast<int>(wParam) / 60 - firstVisibleLine) * lineRows));
                    return lineRows > 0;
                case LVM_GETTOPINDEX: result = topIndex; return true;
                case TVM_GETNEXTITEM:
                    switch (wParam) {
                    case TVGN_ROOT: result = treeItems > 0 ? 1 : 0; return true;
                    case TVGN_FIRSTVISIBLE: result = treeFirstVisible; return true;
                    case TVGN_NEXTVISIBLE: result = lParam < treeItems ? lParam + 1 : 0; return true;
                    case TVGN_PREVIOUSVISIBLE: result = lParam - 1; return true;
                    }
                    return false;
                }
                return false;
            },
            [this](HWND) { return className; });
    }
};

HWND SomeWindow() { return reinterpret_cast<HWND>(static_cast<intptr_t>(0x5150)); }

TEST(ScrollPositionWitness, ReadsTheScrollBarWhereTheSystemAnswersAcrossProcesses) {
    // As Windows answers for a window of another process: the scroll bar's position serves, for
    // any control (here a rich edit control, whose bar counts pixels).
    FakeControl control{true, 1200, L"RichEdit20W", 37};
    ScrollPositionWitness witness;
    control.Serve(witness);
    witness.Attach(SomeWindow());
    const WitnessReading reading = witness.Read();
    ASSERT_TRUE(reading.known);
    EXPECT_EQ(reading.position, 1200);
    EXPECT_EQ(control.messages, 0);
}

TEST(ScrollPositionWitness, ReadsTheStandardControlsWhereTheScrollBarSaysNothing) {
    // As Wine 8 answers: GetScrollInfo is FALSE across processes, the controls' messages work.
    struct Case {
        const char* name;
        FakeControl control;
        bool known;
        int position;
    };
    FakeControl tree{false, 0, L"SysTreeView32"};
    tree.treeItems = 500;
    tree.treeFirstVisible = 186;
    const Case cases[] = {
        {"Notepad's edit control", FakeControl{false, 0, L"Edit", 41}, true, 41},
        {"WordPad's rich edit control", FakeControl{false, 0, L"RichEdit20W", 12}, true, 12},
        {"a list view", FakeControl{false, 0, L"SysListView32", 0, 73}, true, 73},
        {"a tree view, its first visible item counted", tree, true, 185},
        {"a console or a browser", FakeControl{false, 0, L"ConsoleWindowClass"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeControl control = c.control;
        ScrollPositionWitness witness;
        control.Serve(witness);
        witness.Attach(SomeWindow());
        const WitnessReading reading = witness.Read();
        EXPECT_EQ(reading.known, c.known);
        EXPECT_EQ(reading.position, c.position);
        // A rich edit control's lines differ in height: its line count witnesses the way only.
        EXPECT_EQ(witness.scale.state == State::Irregular, c.control.className == L"RichEdit20W");
    }
}

// An edit control tells the rows it scrolled from its first line: where it shows that line's first
// character and the next one's. Its moves are then known to the row from the first step, a jump
// of a whole view (Page Down) as much as a notch.
TEST(ScrollPositionWitness, ReadsAnEditControlsPositionInRows) {
    struct Case {
        const char* name;
        int lineRows;
        int firstVisibleLine;
        int position;
        bool inRows;
    };
    const Case cases[] = {
        {"lines of 14 rows, line 44 first", 14, 44, 616, true},
        {"the top", 17, 0, 0, true},
        {"the last line, measured from the one above", 14, 199, 199 * 14, true},
        {"a control that does not say where it shows a character", 0, 44, 44, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeControl control{false, 0, L"Edit", c.firstVisibleLine};
        control.lineRows = c.lineRows;
        ScrollPositionWitness witness;
        control.Serve(witness);
        witness.Attach(SomeWindow());
        const WitnessReading reading = witness.Read();
        ASSERT_TRUE(reading.known);
        EXPECT_EQ(reading.position, c.position);
        EXPECT_EQ(WitnessJumpRows(witness.scale, 602), c.inRows ? 602 : 0);
    }
}

TEST(ScrollPositionWitness, CountsATreeOnFromWhereItWasLast) {
    FakeControl tree{false, 0, L"SysTreeView32"};
    tree.treeItems = 500;
    ScrollPositionWitness witness;
    tree.Serve(witness);
    witness.Attach(SomeWindow());
    for (const int first : {1, 40, 43, 20, 480}) {
        SCOPED_TRACE(first);
        tree.treeFirstVisible = first;
        tree.messages = 0;
        const WitnessReading reading = witness.Read();
        ASSERT_TRUE(reading.known);
        EXPECT_EQ(reading.position, first - 1);
    }
    // A step of three items asks about as many items, not the whole tree again.
    tree.treeFirstVisible = 483;
    tree.messages = 0;
    EXPECT_EQ(witness.Read().position, 482);
    EXPECT_LE(tree.messages, 6);
}

}  // namespace
}  // namespace tesselora::capture
