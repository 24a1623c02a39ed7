/*
 * Implements the witness: pure functions that learn how many pixel rows one of the control's units
 * moves and judge the pixels' moves against it, and a Win32 reader of the control's position.
 * Attach binds a window and clears what was learned; the first Read picks how to ask (scroll bar,
 * edit rows or lines, list top, tree items) and keeps that choice until the next Attach. Every
 * question goes through the replaceable sender, scroll-info and class-name calls. The public scale
 * and reference are left for the caller's steps to update with the free functions.
 */
#include "capture/scroll_position_witness.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <utility>

namespace tesselora::capture {

namespace {

// A control that does not answer within this long is taken to have nothing to say: a step waits
// for no other program.
constexpr UINT kAnswerTimeoutMs = 40;
// A tree is counted item by item: a longer walk than this is given up.
constexpr int kMaxTreeWalk = 20000;

// A frame grabbed while the control went through more units than this is judged by nothing.
constexpr int64_t kMaxUnitsSpanned = 100000;

// Allows one row of slack: 31 rows against an expected 30.5 agree, and 32 against 30.5 do not.
bool SameWithinARow(double rows, double expected) { return std::fabs(rows - expected) <= 1.0; }

// One step alone may have been a partial one: the rows of a unit count once two agree.
bool RowsPerUnitKnown(const WitnessScale& scale) {
    // RowScale starts with agreeing at 2, so a control that tells rows is usable from its first
    // step.
    return scale.state == WitnessScale::State::Linear && scale.agreeing >= 2 && scale.rowsPerUnit != 0;
}

}  // namespace

WitnessScale LearnRowsPerUnit(WitnessScale scale, int32_t rows, int32_t units) {
    // A step with no movement, or one where pixels and control disagree on direction, teaches
    // nothing. Irregular is never left here.
    if (units == 0 || rows == 0 || scale.state == WitnessScale::State::Irregular || (rows > 0) != (units > 0)) {
        return scale;
    }
    // The first clean step sets the rate, and later steps only confirm it: 48 rows over 3 units
    // gives 16.
    const double perUnit = static_cast<double>(rows) / units;
    if (scale.state == WitnessScale::State::Unknown) {
        scale.state = WitnessScale::State::Linear;
        scale.rowsPerUnit = perUnit;
        scale.agreeing = 1;
        return scale;
    }
    // With 16 rows per unit, 33 rows over 2 units is within a row of 32 and counts as agreeing; 40
    // rows over 2 units makes the scale Irregular.
    if (SameWithinARow(rows, scale.rowsPerUnit * units)) {
        ++scale.agreeing;
        return scale;
    }
    scale.state = WitnessScale::State::Irregular;
    return scale;
}

bool WitnessContradicts(const WitnessScale& scale, int32_t rows, int32_t units) {
    // A direction mismatch contradicts even with no scale learned; a zero on either side is not a
    // mismatch here.
    if ((rows > 0 && units < 0) || (rows < 0 && units > 0)) {
        return true;
    }
    if (!RowsPerUnitKnown(scale)) {
        return false;
    }
    // Once the scale is known, pixels that moved while the control reported no change are ruled
    // out.
    if (units == 0) {
        return rows != 0;
    }
    // With 16 rows per unit and 2 units, 40 rows is 8 rows off and contradicts; 32 or 33 does not.
    return !SameWithinARow(rows, scale.rowsPerUnit * units);
}

bool WitnessContradictsAll(const WitnessScale& scale, int32_t rows, int32_t unitsFrom, int32_t unitsTo) {
    const int32_t least = std::min(unitsFrom, unitsTo);
    const int32_t most = std::max(unitsFrom, unitsTo);
    // The subtraction is done in 64 bits so extreme positions cannot overflow. A span too wide to
    // walk is left unjudged rather than looped over.
    if (static_cast<int64_t>(most) - least > kMaxUnitsSpanned) {
        return false;
    }
    // A single position in the span that allows the move is enough to clear it.
    for (int32_t units = least; units <= most; ++units) {
        if (!WitnessContradicts(scale, rows, units)) {
            return false;
        }
    }
    return true;
}

bool WitnessSpanOutreachesPixels(const WitnessScale& scale, int32_t rows, int32_t unitsFrom, int32_t unitsTo,
                                 int32_t viewRows) {
    if (unitsFrom == unitsTo || rows == 0 || !RowsPerUnitKnown(scale)) {
        return false;
    }
    // Every place is measured the move's way: the furthest one the control went through.
    const double way = rows > 0 ? 1.0 : -1.0;
    // Going down at 16 rows per unit through units 3 to 6 gives furthest 96. For a 48-row move and
    // a 400-row view, weighed is max(48, 176) = 176, and 96 − 48 = 48 is not past 177. Through
    // units 3 to 20, 320 − 48 = 272 is past it.
    const double furthest = std::max(way * unitsFrom, way * unitsTo) * scale.rowsPerUnit;
    const double moved = std::abs(rows);
    const double weighed = std::max(moved, (viewRows - moved) / 2.0);
    return furthest - moved > weighed + 1.0;
}

bool MoveLeavesFirstReading(const WitnessScale& scale, int32_t rows, int32_t unitsBefore) {
    // With 16 rows per unit and unitsBefore 3, a 48-row move lands on the first reading; 64 rows
    // does not.
    return rows != 0 && RowsPerUnitKnown(scale) && !SameWithinARow(rows, unitsBefore * scale.rowsPerUnit);
}

WitnessScale AfterJudgedMove(WitnessScale scale, bool sizeContradicted) {
    // A scale the control told itself never counts contradictions.
    if (scale.told) {
        return scale;
    }
    // Any move whose size was not ruled out ends the streak. The third ruled-out move in a row
    // drops the learned rate entirely.
    scale.contradicted = sizeContradicted ? scale.contradicted + 1 : 0;
    if (scale.contradicted >= kMaxSizeContradictions) {
        return IrregularScale();
    }
    return scale;
}

int32_t WitnessJumpRows(const WitnessScale& scale, int32_t units) {
    if (!RowsPerUnitKnown(scale)) {
        return 0;
    }
    // Rounded to the nearest row: at 2.5 rows per unit, 3 units give 8 rows; negative units give
    // an upward jump.
    return static_cast<int32_t>(std::lround(scale.rowsPerUnit * units));
}

WitnessReading ReadingAfterMove(const WitnessReading& from, const WitnessScale& scale, int32_t rows) {
    if (!from.known || !RowsPerUnitKnown(scale)) {
        return {};
    }
    // With 16 rows per unit, 49 rows rounds to 3 units and is within a row of 48, so the position
    // advances by 3. 50 rows also rounds to 3 but is 2 rows off, so the reading stays unknown.
    const auto units = static_cast<int32_t>(std::lround(rows / scale.rowsPerUnit));
    if (!SameWithinARow(rows, scale.rowsPerUnit * units)) {
        return {};
    }
    return {true, from.position + units};
}

bool EditRowsAtTop(int32_t line, int32_t lineTop, int32_t nextTop, int32_t& rows) {
    const int32_t lineHeight = nextTop - lineTop;
    if (line < 0 || lineHeight <= 0) {
        return false;
    }
    rows = line * lineHeight - lineTop;
    return true;
}

bool OverlapAgrees(const uint32_t* reference, const uint32_t* frame, int32_t width, int32_t top, int32_t bottom,
                   int32_t rows, bool down, int32_t left, int32_t right) {
    // At least one row must overlap, and the columns run from left to right inclusive inside the
    // frame.
    if (rows <= 0 || rows >= bottom - top || left < 0 || right >= width || left > right) {
        return false;
    }
    // Down: the frame's row y shows the reference's row y + rows; up, y - rows.
    for (int32_t y = top; y < bottom - rows; ++y) {
        const uint32_t* was = reference + static_cast<size_t>(down ? y + rows : y) * width;
        const uint32_t* now = frame + static_cast<size_t>(down ? y : y + rows) * width;
        for (int32_t x = left; x <= right; ++x) {
            if (((was[x] ^ now[x]) & 0xFFFFFFu) != 0) {
                return false;
            }
        }
    }
    return true;
}

bool SendAndAwaitAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT& result) {
    DWORD_PTR answer = 0;
    // A hung window fails at once instead of waiting out the timeout. On failure or timeout,
    // result is left untouched.
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &answer)) {
        return false;
    }
    result = static_cast<LRESULT>(answer);
    return true;
}

ScrollPositionWitness::ScrollPositionWitness() {
    SetSystemCalls(nullptr, nullptr, nullptr);
}

void ScrollPositionWitness::SetSystemCalls(ScrollInfoReader scrollInfo, MessageSender sender,
                                           ClassNameReader className) {
    // Each null argument falls back to the real system call. The class name is read into 64
    // characters.
    m_className = className ? std::move(className) : [](HWND window) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        return std::wstring(name);
    };
    m_scrollInfo = scrollInfo ? std::move(scrollInfo) : [](HWND window, SCROLLINFO& info) {
        // Windows answers this for a window of another process; Wine 8 answers FALSE.
        return GetScrollInfo(window, SB_VERT, &info) != FALSE;
    };
    m_sender = sender ? std::move(sender) : [](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return SendAndAwaitAnswer(window, message, wParam, lParam, kAnswerTimeoutMs, result);
    };
}

void ScrollPositionWitness::Attach(HWND window) {
    // Resetting the kind makes the next Read detect it again. The cached tree item belonged to the
    // old window, so it is cleared too.
    m_window = window;
    m_kind = Kind::None;
    m_kindKnown = false;
    m_treeItem = 0;
    m_treeIndex = 0;
    scale = WitnessScale{};
    reference = WitnessReading{};
}

bool ScrollPositionWitness::Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
    return m_sender(m_window, message, wParam, lParam, result);
}

ScrollPositionWitness::Kind ScrollPositionWitness::KindOf(HWND window) {
    // An edit control tells the rows it scrolled exactly, where its scroll bar (on Windows) tells
    // only lines, whose height a capture would have to learn from clean steps first.
    int32_t rows = 0;
    // An edit control is read in rows only if its row messages answer. Otherwise a readable scroll
    // bar comes before the class-based kinds.
    if (_wcsicmp(m_className(window).c_str(), L"Edit") == 0 && EditTopRow(rows)) {
        return Kind::EditRows;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS | SIF_RANGE | SIF_PAGE;
    if (m_scrollInfo(window, info)) {
        return Kind::ScrollBar;
    }
    const std::wstring name = m_className(window);
    if (_wcsicmp(name.c_str(), L"Edit") == 0 || _wcsnicmp(name.c_str(), L"RichEdit", 8) == 0) {
        return Kind::EditLines;
    }
    if (_wcsicmp(name.c_str(), WC_LISTVIEWW) == 0) {
        return Kind::ListTop;
    }
    if (_wcsicmp(name.c_str(), WC_TREEVIEWW) == 0) {
        return Kind::TreeItems;
    }
    return Kind::None;
}

WitnessReading ScrollPositionWitness::Read() {
    if (!m_window) {
        return {};
    }
    // Detection and the scale it implies happen only on the first Read after Attach, replacing
    // whatever scale was there.
    if (!m_kindKnown) {
        m_kind = KindOf(m_window);
        m_kindKnown = true;
        if (m_kind == Kind::EditLines && _wcsnicmp(m_className(m_window).c_str(), L"RichEdit", 8) == 0) {
            scale = IrregularScale();  // its lines differ in height with their fonts
        }
        if (m_kind == Kind::EditRows) {
            scale = RowScale();
        }
    }
    WitnessReading reading;
    LRESULT answer = 0;
    switch (m_kind) {
    case Kind::ScrollBar: {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_POS;
        if (m_scrollInfo(m_window, info)) {
            reading = WitnessReading{true, info.nPos};
        }
        break;
    }
    case Kind::EditRows: {
        int32_t rows = 0;
        if (EditTopRow(rows)) {
            reading = WitnessReading{true, rows};
        }
        break;
    }
    case Kind::EditLines:
        // Each message answers a plain index, narrowed to 32 bits.
        if (Send(EM_GETFIRSTVISIBLELINE, 0, 0, answer)) {
            reading = WitnessReading{true, static_cast<int32_t>(answer)};
        }
        break;
    case Kind::ListTop:
        if (Send(LVM_GETTOPINDEX, 0, 0, answer)) {
            reading = WitnessReading{true, static_cast<int32_t>(answer)};
        }
        break;
    case Kind::TreeItems: {
        int32_t index = 0;
        if (TreeFirstVisibleIndex(index)) {
            reading = WitnessReading{true, index};
        }
        break;
    }
    case Kind::None: break;
    }
    return reading;
}

bool ScrollPositionWitness::EditTopRow(int32_t& rows) {
    LRESULT first = 0;
    // A failed or negative first line leaves the position unknown.
    if (!Send(EM_GETFIRSTVISIBLELINE, 0, 0, first) || first < 0) {
        return false;
    }
    // The client row of a line's first character; the last line is measured from the one above.
    const auto lineTop = [&](LRESULT line, int32_t& top) {
        LRESULT index = 0;
        LRESULT at = 0;
        if (!Send(EM_LINEINDEX, static_cast<WPARAM>(line), 0, index) || index < 0 ||
            !Send(EM_POSFROMCHAR, static_cast<WPARAM>(index), 0, at) || at == -1) {
            return false;
        }
        // The vertical position is sign-extended so that a line above the client area reads as
        // negative.
        top = static_cast<int16_t>(HIWORD(static_cast<DWORD>(at)));
        return true;
    };
    int32_t top = 0;
    int32_t next = 0;
    // On the last line, first + 1 has no position. The height is then taken from the line above,
    // and rows are counted from that line.
    if (lineTop(first, top) && lineTop(first + 1, next)) {
        return EditRowsAtTop(static_cast<int32_t>(first), top, next, rows);
    }
    return first > 0 && lineTop(first - 1, top) && lineTop(first, next) &&
           EditRowsAtTop(static_cast<int32_t>(first - 1), top, next, rows);
}

bool ScrollPositionWitness::TreeFirstVisibleIndex(int32_t& index) {
    LRESULT first = 0;
    // An empty tree, or one showing no item, gives no reading.
    if (!Send(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0, first) || !first) {
        return false;
    }
    // The count goes on from the item found last time, forwards and then backwards; from the
    // root when that item is gone.
    for (int pass = 0; pass < 3; ++pass) {
        // Pass 0 walks forward from the cached item and pass 1 walks backward from it. Pass 2
        // counts from the root at index 0. While nothing is cached, passes 0 and 1 start at item 0
        // and skip their loop.
        LRESULT item = pass == 2 ? 0 : m_treeItem;
        int32_t at = pass == 2 ? 0 : m_treeIndex;
        if (pass == 2 && !Send(TVM_GETNEXTITEM, TVGN_ROOT, 0, item)) {
            return false;
        }
        const WPARAM way = pass == 1 ? TVGN_PREVIOUSVISIBLE : TVGN_NEXTVISIBLE;
        for (int walked = 0; item && walked < kMaxTreeWalk; ++walked) {
            if (item == first) {
                m_treeItem = first;
                m_treeIndex = at;
                index = at;
                return true;
            }
            // The answer overwrites item, and a 0 answer ends the pass. A failed send gives up the
            // whole search.
            if (!Send(TVM_GETNEXTITEM, way, item, item)) {
                return false;
            }
            at += pass == 1 ? -1 : 1;
        }
    }
    return false;
}

WitnessReading ScrollPositionWitness::Settled(const WitnessReading& before, const WitnessReading& after) {
    // A frame grabbed between two reads is placed only if the control did not move between them.
    if (!before.known || !after.known || before.position != after.position) {
        return {};
    }
    return after;
}

bool ScrollPositionWitness::UnitsMoved(const WitnessReading& from, const WitnessReading& to, int32_t& units) {
    if (!from.known || !to.known) {
        return false;
    }
    // The sign follows the control's own positions, so a larger position means further down.
    units = to.position - from.position;
    return true;
}

bool ScrollPositionWitness::UnitsSpanned(const WitnessReading& from, const WitnessReading& before,
                                         const WitnessReading& after, int32_t& least, int32_t& most) {
    if (!from.known || !before.known || !after.known) {
        return false;
    }
    // With from 10, before 12 and after 15, least is 2 and most is 5. Reads taken in the opposite
    // order give the same pair.
    least = std::min(before.position, after.position) - from.position;
    most = std::max(before.position, after.position) - from.position;
    return true;
}

}  // namespace tesselora::capture
