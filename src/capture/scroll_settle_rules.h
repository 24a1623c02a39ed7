#pragma once

// Whether a grabbed view is settled enough to join: a control repaints after a move item by item,
// and a frame caught before its paint reached the screen shows the rows the move revealed as
// they were before it. Plain data, so the rules are tested without windows.

#include <cstdint>

namespace tesselora::capture::scroll {

class RowsAgainstReference;

// Rows in a row that must equal the view before, at the same place, to count as unpainted: a
// whole line or list item. A moved list's revealed rows agree with the old ones at the same
// place only where the items' labels leave them blank or alike (the space between two labels,
// a tree's dotted lines), which is fewer rows than an item has.
inline constexpr int kStaleRunRows = 12;
// ... of which this many differ from the row above them: blank rows are alike after any move,
// whatever the borders beside them show.
inline constexpr int kStaleShownRows = 4;

// Rows in a row, from the view's far edge in, that repeat the rows one move further in to count as
// carried along unpainted: more than a line, so that two look-alike lines do not.
inline constexpr int kCarriedRunRows = 24;
// ... of which this many differ from their neighbour.
inline constexpr int kCarriedShownRows = 8;

// After a move of `rows` rows the way `down` says, between rows `top` and `bottom` over columns
// x0..x1-1: whether the revealed rows, from the view's far edge in (kCarriedRunRows of them,
// kCarriedShownRows showing something), repeat the rows `shift` rows further in, for a shift
// under the move, where the view before (`before`) shows no such repeat. A control that moved
// again before it painted carries the strip it had not painted yet along by the later move's
// rows: the frame shows the rows of the first move again where later ones belong.
bool RevealedRowsRepeatWithin(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                              bool down, int x0, int x1);

// The fewest rows a line of text has, for a strip to count as one line carried along.
inline constexpr int kCarriedMinLineRows = 2 * kStaleShownRows;

// Columns from..to-1 where the scrolled control's caret stands, as the control told it (none when
// from >= to). A move carries the caret along with its line, and the control draws it there again
// before it paints the rows the move revealed: the line left unpainted repeats the one above it
// but for the caret.
struct CaretColumns {
    int from = 0;
    int to = 0;
};

// RevealedRowsRepeatWithin for a strip as short as one line: the strip a later move revealed, from
// the view's far edge in (past a blank strip), repeats the rows that move's distance further in
// over all its rows, kStaleShownRows of them showing something, where the view before shows no
// such repeat. The distance is `later` rows where the scrolled control says it moved so while the
// frame was grabbed; else (0) any line's rows, from kCarriedMinLineRows up to kCarriedRunRows,
// that divide the move: a text control moves whole lines. Rows are compared but for the `caret`
// columns. A page with two like lines there is refused too, until they are no longer the newest
// rows: the pixels cannot tell it from a line not painted yet.
bool RevealedRowsCarriedBy(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                           bool down, int x0, int x1, int later, CaretColumns caret = {});

// After a move of `rows` rows (`down`: the page went down, so the move revealed the view's
// bottom rows; otherwise its top rows), between rows `top` and `bottom` (the fixed bars aside)
// over columns x0..x1-1: whether kStaleRunRows revealed rows in a row, kStaleShownRows of them
// showing something, still show what a view before showed at the same place. Either the view
// joined last (`before`), whose rows the move also shows `rows` rows further in; or the view
// grabbed last (`lastSeen`, where the page moved since), where `before` showed otherwise and
// the same rows show again further in by less than the move; or rows a later move carried along
// unpainted (RevealedRowsRepeatWithin). Such a frame has not been painted yet, however many grabs
// agree on it, and joining it would repeat old rows as new ones. A bar that stays put is no such
// rows: the move does not take it anywhere, and it is the same in every view.
bool RevealedRowsAreStale(const uint32_t* before, const uint32_t* after, int width, int top, int bottom, int rows,
                          bool down, int x0, int x1, const uint32_t* lastSeen = nullptr);

// The most rows a blinking text cursor (a console's block) or a caret changes in place.
inline constexpr int kBlinkRows = 24;

// Whether two views of one place (rows `top` to `bottom`, columns x0..x1-1) differ only within a
// stretch of at most `maxRows` rows, where nothing moved: a cursor that blinked, not a view the
// page moved to. Views equal in every row do too. Rows `known` has noted for `a` as the
// reference and `b` as the new frame are not read again.
bool DifferOnlyInPlace(const uint32_t* a, const uint32_t* b, int width, int top, int bottom, int x0, int x1,
                       int maxRows = kBlinkRows, const RowsAgainstReference* known = nullptr);

}  // namespace tesselora::capture::scroll
