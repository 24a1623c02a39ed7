#pragma once

// A second witness of a scrolling capture's moves: the scrolled control's own scroll position,
// read without pointers across processes (its scroll bar, or the plain numbers the standard
// controls answer), where the pixels alone could take a look-alike place for the true one. The
// pure part learns how many rows one of the control's units moves, tells whether a move the
// pixels found is the one the control made, and how far a jump went; the Win32 part reads the
// position, through a seam a test can make answer as any system would.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tesselora::capture {

// The control's position in its own units (lines, items, scroll units), when it told one.
struct WitnessReading {
    bool known = false;
    int32_t position = 0;
};

// What the clean steps so far said of the rows one unit moves.
struct WitnessScale {
    enum class State { Unknown, Linear, Irregular };
    State state = State::Unknown;
    double rowsPerUnit = 0;  // while Linear
    int32_t agreeing = 0;    // clean steps that said so
    int32_t contradicted = 0;  // moves in a row whose size it ruled out
    // Told by the control itself (its rows), not learned: no run of look-alike moves the pixels
    // propose makes it give up.
    bool told = false;
};

// A scale the control's own units are known to break (a rich edit control's lines of many
// heights): only the way of a move is witnessed.
inline WitnessScale IrregularScale() {
    WitnessScale scale;
    scale.state = WitnessScale::State::Irregular;
    return scale;
}

// A clean step (one the pixels matched uniquely, with the witness known at both frames):
// `rows` moved by the pixels, `units` by the witness, both positive down. Steps of no unit tell
// nothing; a step whose rows are not a whole number of the rows per unit learned (within a
// row) shows a control whose units vary (a rich edit's lines of many heights): Irregular, for
// good.
WitnessScale LearnRowsPerUnit(WitnessScale scale, int32_t rows, int32_t units);

// Whether the witness contradicts a move of `rows` (positive down) when it moved `units`: a move
// the other way, a move while it stayed (once the rows of a unit are known), or, once they are
// known, a size that is not `units` units (within a row).
bool WitnessContradicts(const WitnessScale& scale, int32_t rows, int32_t units);

// Whether the witness contradicts a move of `rows` (positive down) for a frame grabbed while the
// control went from `unitsFrom` to `unitsTo` units past the reference frame's position: the
// frame shows one of the positions between, and every one of them rules the move out.
bool WitnessContradictsAll(const WitnessScale& scale, int32_t rows, int32_t unitsFrom, int32_t unitsTo);

// Whether a frame grabbed while the control went from `unitsFrom` to `unitsTo` units past the
// reference may show a place the two views cannot weigh against the move of `rows` (positive
// down) the pixels found, `viewRows` rows of the page in view. A page whose rows repeat with a
// period fits a move a period off as well as the true one; the pixels rule that out only for a
// period the views show (the overlap recurring within a view: up to the move itself) or a place
// whose overlap they compare (one that keeps at least half the rows the move does). A place
// further on, once the rows of a unit are known, leaves the move a guess.
bool WitnessSpanOutreachesPixels(const WitnessScale& scale, int32_t rows, int32_t unitsFrom, int32_t unitsTo,
                                 int32_t viewRows);

// Whether a move of `rows` (positive down) lands elsewhere than where the control was read before
// a step's grabs, `unitsBefore` units from the reference, once the rows of a unit are known
// (within a row). A frame grabbed while the control moved on shows that place once the paint the
// grabs waited for is done: short of it, the pixels found a look-alike place; past it, a move
// made after that paint, whose own paint may not have reached every row yet.
bool MoveLeavesFirstReading(const WitnessScale& scale, int32_t rows, int32_t unitsBefore);

// The scale after a move the pixels found was judged: a control that rules out the size of
// kMaxSizeContradictions moves in a row is taken to count in units of varying size, and
// witnesses only the way of a move from then on, so a scale learned by chance cannot hold the
// capture up.
inline constexpr int32_t kMaxSizeContradictions = 3;
WitnessScale AfterJudgedMove(WitnessScale scale, bool sizeContradicted);

// The rows a jump of `units` moved, positive down, once the rows of a unit are known; 0 when the
// witness cannot tell.
int32_t WitnessJumpRows(const WitnessScale& scale, int32_t units);

// The position a frame shows that the pixels joined `rows` (positive down) on from a frame read
// at `from`, when its own reading is unknown (the control moved on while it was grabbed): known
// once the rows of a unit are and the move is a whole number of them, so that a step the
// control's reading missed does not leave every later step without the witness.
WitnessReading ReadingAfterMove(const WitnessReading& from, const WitnessScale& scale, int32_t rows);

// Whether a move of `rows` the way `down` says, as the witness sized it, fits the pixels: every
// row both frames show of the page (between `top` and `bottom`, the fixed bars aside, over
// columns `left` to `right`) the same, 24-bit colour. A move the witness sized still joins only
// rows that agree.
bool OverlapAgrees(const uint32_t* reference, const uint32_t* frame, int32_t width, int32_t top, int32_t bottom,
                   int32_t rows, bool down, int32_t left, int32_t right);

// Sends `message` to `window`, which may belong to another process, and waits at most
// `timeoutMs` for its answer (none from a window that hangs). Nothing sent to this thread
// meanwhile is handled: the panel's mouse hook runs on it, and a wheel notch it let through
// while a step reads the control or waits for its paint would move the page under the step.
bool SendAndAwaitAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT& result);

// The scale of a control that tells its position in rows itself (an edit control, read from
// where it shows its first visible line): a unit is a row, known from the first step.
inline WitnessScale RowScale() {
    WitnessScale scale;
    scale.state = WitnessScale::State::Linear;
    scale.rowsPerUnit = 1;
    scale.agreeing = 2;
    scale.told = true;
    return scale;
}

// An edit control's position in rows, from plain numbers it answers across processes: its first
// visible line `line`, the client row `lineTop` it shows that line's first character at, and the
// client row `nextTop` of the next line's (all its lines are as tall). False when they tell no
// line height.
bool EditRowsAtTop(int32_t line, int32_t lineTop, int32_t nextTop, int32_t& rows);

// The witness of one window: the control under the captured region's centre.
class ScrollPositionWitness {
public:
    // The system calls it makes: GetScrollInfo on the window's vertical bar, and a message sent to
    // the window that answers a plain number. Tests replace them.
    using ScrollInfoReader = std::function<bool(HWND window, SCROLLINFO& info)>;
    using MessageSender = std::function<bool(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;
    using ClassNameReader = std::function<std::wstring(HWND window)>;

    ScrollPositionWitness();
    // Null keeps the system's own.
    void SetSystemCalls(ScrollInfoReader scrollInfo, MessageSender sender, ClassNameReader className);

    // Follows `window` (or none); forgets all learned.
    void Attach(HWND window);
    HWND Window() const { return m_window; }
    // The position now; unknown when the window answers neither way.
    WitnessReading Read();
    // The reading that serves for a frame grabbed between two reads: known only when both agree.
    static WitnessReading Settled(const WitnessReading& before, const WitnessReading& after);

    // The step from the reference frame's reading to a new frame's, both known, in units.
    static bool UnitsMoved(const WitnessReading& from, const WitnessReading& to, int32_t& units);
    // The steps from the reference frame's reading to the positions a frame may show, grabbed
    // between the reads `before` and `after`: one step when the control stayed, else the steps to
    // every position between. False when a reading is unknown.
    static bool UnitsSpanned(const WitnessReading& from, const WitnessReading& before, const WitnessReading& after,
                             int32_t& least, int32_t& most);

    // The learned scale and the reference frame's reading, kept by the engine's steps.
    WitnessScale scale;
    WitnessReading reference;

private:
    enum class Kind { None, ScrollBar, EditRows, EditLines, ListTop, TreeItems };
    Kind KindOf(HWND window);
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const;
    bool TreeFirstVisibleIndex(int32_t& index);
    // An edit control's position in rows (EditRowsAtTop), from the messages that answer it.
    bool EditTopRow(int32_t& rows);

    HWND m_window = nullptr;
    Kind m_kind = Kind::None;
    bool m_kindKnown = false;
    // A tree's first visible item and its index, where the count starts from next time.
    LRESULT m_treeItem = 0;
    int32_t m_treeIndex = 0;
    ScrollInfoReader m_scrollInfo;
    MessageSender m_sender;
    ClassNameReader m_className;
};

}  // namespace tesselora::capture
