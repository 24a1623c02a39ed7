#pragma once

// Frame analysis for the scrolling capture: how far the content moved between two grabs of
// the same screen rectangle, which rows and columns stay put, and what colour fills a margin.
// Frames are w x h pixels, rows top-down with stride w, blue in bits 0-7, green 8-15, red
// 16-23; bits 24-31 are never read. Nothing here touches the platform, so the functions can be
// exercised (and benchmarked) on plain buffers.
//
// One file a concern: scroll_move_search.cpp (the sampled search both ways, the horizontal and
// the narrow-overlap searches), scroll_every_pixel_search.cpp, scroll_fixed_bars.cpp (header and
// footer), scroll_columns.cpp (content columns, margins, the box of change) and
// scroll_scrollbar.cpp, over the shared primitives of scroll_pixel_rows.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tesselora::capture::scroll {

class RowsAgainstReference;

struct ScrollBounds {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool narrowerThanFrame = false;
    bool valid = false;
};

// |blue1 - blue2| + |green1 - green2| + |red1 - red2|, 0 to 765.
inline int PixelDistance(uint32_t a, uint32_t b) {
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    return (db < 0 ? -db : db) + (dg < 0 ? -dg : dg) + (dr < 0 ? -dr : dr);
}

// The columns the vertical search samples: start, start + step, ... (count of them).
struct SampledColumns {
    int start = 0;
    int step = 1;
    int count = 0;
    bool operator==(const SampledColumns& other) const {
        return start == other.start && step == other.step && count == other.count;
    }
};

SampledColumns VerticalSearchColumns(int width, int contentLeft, int contentRight);

// The sampled columns of one frame's rows, blue, green and red bytes packed together (no alpha)
// and each row padded with zeros to a multiple of 16 bytes, so that a row against a row is a run
// of byte-wise absolute differences. Each row also has a 16-byte profile, the mean byte of each of
// up to 16 stretches of the packed row, which lets every shift be scored over the whole overlap
// for the price of one 16-byte difference per row, and a hash, which lets rows that occur only
// a few times vote for the shift that brings them together. A frame is packed once per grab and serves
// both search directions and, as the next step's reference, the following step too. The frame's
// pixels must stay alive and unchanged while its packing is in use.
class PackedFrame {
public:
    static constexpr int kProfileBytes = 16;

    void Pack(const uint32_t* frame, int width, int height, const SampledColumns& columns);
    // The same packing row by row, while another pass reads the frame (its rows are then in the
    // cache): Begin (false, and cleared, when the frame cannot be packed), PackRow for every row
    // in any order, Finish. Until Finish the packing is not in use.
    bool Begin(const uint32_t* frame, int width, int height, const SampledColumns& columns);
    void PackRow(int y);
    void Finish();
    void Clear();
    bool IsPackedFor(const uint32_t* frame, int width, int height, const SampledColumns& columns) const {
        return m_frame != nullptr && m_frame == frame && m_width == width && m_height == height &&
               m_columns == columns;
    }
    bool Empty() const { return m_frame == nullptr; }
    int Height() const { return m_height; }
    int Width() const { return m_width; }
    int RowBytes() const { return m_rowBytes; }
    const SampledColumns& Columns() const { return m_columns; }
    // The frame it was packed from.
    const uint32_t* Pixels() const { return m_frame; }
    const uint8_t* Row(int y) const { return m_bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(m_rowBytes); }
    const uint8_t* Profile(int y) const {
        return m_profiles.data() + static_cast<size_t>(y) * static_cast<size_t>(kProfileBytes);
    }
    // A hash of the packed row: equal rows have equal hashes.
    uint64_t Hash(int y) const { return m_hashes[static_cast<size_t>(y)]; }

private:
    const uint32_t* m_frame = nullptr;
    const uint32_t* m_packing = nullptr;  // the frame between Begin and Finish
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_profiles;
    std::vector<uint64_t> m_hashes;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    SampledColumns m_columns;
};

// What two frames say about a vertical move in one direction.
enum class VerticalMove {
    Unchanged,  // nothing between the header and footer changed (beyond a caret's worth per row)
    Tiny,       // the content moved by fewer rows than the smallest offset asked for
    Moved,      // the content moved by `offset` rows
    NoMatch,    // something changed, but no shift within reach explains it
};

struct VerticalMatch {
    VerticalMove move = VerticalMove::Unchanged;
    int offset = 0;
    // NoMatch only: some shift explains at least half of the change, though not enough to be
    // taken, and under half of the content rows changed (an animation or a popup over the
    // page, rather than a jump past everything, which changes nearly every row).
    bool partial = false;
    // Moved only: the share of the overlap's changed samples that are not exactly equal under the
    // shift (0 for an exact match), to tell the better of two directions.
    double inexactShare = 0.0;
};

// A pair of frames' answers for both directions.
struct VerticalMatches {
    VerticalMatch down;
    VerticalMatch up;
};

// Two packed frames of one size, compared once and then asked about either direction. The move
// is decided over the whole overlap of the content rows: a shift wins by explaining the changed
// samples of every overlapping row and sampled column, so one stretch that happens to look alike
// at a wrong shift (a repeated table, rows of one parity) cannot outvote the rest, and a patch
// that stays put over the content (a floating button, the cursor) costs every shift alike.
class FramePair {
public:
    // False (and nothing to match) when the packings differ in size or columns. Rows above
    // `headerHeight` and below `footerHeight` are left out, unless that leaves fewer than 40.
    bool Compare(const PackedFrame& prev, const PackedFrame& cur, int headerHeight, int footerHeight);
    // `down`: the content moved up (row y of cur shows row y + k of prev); otherwise down (row
    // y + k of cur shows row y of prev). Shifts reach up to 90 % of the content height, or
    // `maxOffset` rows when that is positive and smaller.
    // `exactOnly`: only shifts under which every changed sample of the overlap is exactly equal
    // are counted to the end; NoMatch when there is none.
    VerticalMatch Match(bool down, int minOffset, int maxOffset, bool exactOnly = false);
    // The same question, both ways, over every pixel, for when the samples saw too little change
    // to tell (lines alike but for a few digits, which fall between the sampled columns): rows
    // that changed vote with hashes of all their pixels, and the candidates are counted pixel by
    // pixel. Moved (or Tiny) when a shift explains the change as Match requires; Unchanged when no
    // pixel changed; NoMatch otherwise.
    // Rows `known` has noted equal in place for these frames are not read again.
    VerticalMatches MatchEveryPixel(int minOffset, int maxOffset, const RowsAgainstReference* known = nullptr) const;
    // Whether the samples of the content rows changed so little that a move could hide between
    // them.
    bool SawLittleChange() const;

private:
    // The share of the content rows that changed by more than a caret's worth.
    double ChangedRowShare() const {
        return m_contentRows > 0 ? static_cast<double>(m_changedRows.size()) / m_contentRows : 0.0;
    }

    struct ShiftCount {
        int64_t changed = 0;      // changed samples in the overlap
        int64_t unexplained = 0;  // of those, samples the shift does not explain
        int64_t contradicted = 0;  // rows whose change the shift mostly does not explain
        int64_t score = 0;
        bool complete = true;     // false: given up, it could no longer come first
        int64_t inexact = 0;         // samples that changed at all and are not exactly equal under the shift
        int64_t overlapSamples = 0;  // samples of the overlap that changed at all
    };
    // Which of two counts explains its overlap more exactly: an exactly equal overlap first, then
    // the smaller share of changed samples left unequal. Below 0 when `a` does, 0 on a tie.
    static int CompareExactness(const ShiftCount& a, const ShiftCount& b);
    // The exact count of one shift, given up once it can no longer beat `best` (when given).
    ShiftCount Count(bool down, int shift, const ShiftCount* best) const;
    // The columns x0..x1-1 the counts over every pixel read: the sampled columns' span.
    std::pair<int, int> PixelSpan() const;
    // The exact count of one shift over every pixel of `changedRows` (ascending) in the columns
    // `span` (first, one past the last): `changed` and `unexplained` count pixels that changed at
    // all, and `overlapSamples` is `changed`.
    ShiftCount CountEveryPixel(bool down, int shift, const std::vector<int>& changedRows,
                               std::pair<int, int> span) const;
    // Of shifts that leave every changed sample exactly equal (the samples' choice first), the
    // one that leaves the fewest changed pixels unequal: text in a grid of cells as wide as the
    // samples' step shows the samples the same column of every character, so lines alike but for
    // a digit fit several shifts there.
    int SettleExactTie(bool down, const std::vector<int>& exactShifts) const;
    int64_t ChangedInOverlap(int shift) const;
    // The largest shift that leaves enough overlap, or `maxOffset` when that is positive and
    // smaller.
    int Reach(int maxOffset) const;
    // The shifts worth an exact count one way: the best by profile score, those most rare rows
    // vote for, and the smallest. Kept for the pair, as both the exact-only and the full match
    // ask for them.
    const std::vector<int>& Candidates(bool down, int minOffset, int reach);

    const PackedFrame* m_prev = nullptr;
    const PackedFrame* m_cur = nullptr;
    int m_contentTop = 0;  // the first content row (below the header) and the count of them
    int m_contentRows = 0;
    int64_t m_samplesChanged = 0;  // samples of the content rows that changed at all
    int m_top = 0;  // the first and last + 1 rows that changed, between header and footer
    int m_bottom = 0;
    std::vector<uint8_t> m_changed;       // per packed byte of rows m_top..m_bottom-1: 0xFF when changed
    std::vector<int64_t> m_changedBefore;  // changed bytes in rows m_top..y-1, for y up to m_bottom
    // The same for any change at all: a still screen is grabbed exactly, so this mask leaves out
    // what stays put (a floating button, a blank margin) without the tolerance.
    std::vector<uint8_t> m_changedExactly;
    std::vector<int64_t> m_changedExactlyBefore;
    std::vector<int> m_changedRows;        // the rows with more than a caret's worth of change
    std::vector<int64_t> m_scores;
    std::vector<int> m_votes;
    std::vector<std::pair<uint64_t, int>> m_movingHashes;
    struct Shortlist {
        bool known = false;
        int minOffset = 0;
        int reach = 0;
        std::vector<int> shifts;
    };
    Shortlist m_shortlists[2];  // down, up; forgotten by Compare
};

// The pair's answers for both directions, as a step asks them: over the samples, and when they
// show no move either way after little change, over every pixel.
VerticalMatches MatchBothWays(FramePair& pair, int minOffset, int maxOffset,
                              const RowsAgainstReference* known = nullptr);

// Which way the page went, from the answers of both directions: +1 down, -1 up, 0 when neither
// moved. When both fit, `preferred` (+1 down, -1 up, 0 none: the locked or the wheel's way) wins
// unless the other fits clearly better, exactly where it does not or with a several times smaller
// share of unequal samples (a page of look-alike lines fits a wrong shift one way nearly as well
// as the true one the other way; something that stays put over the page spoils the true one a
// little). Without a preference the better fit wins, a tie going to `fallback`.
int ChooseVerticalMove(const VerticalMatch& down, const VerticalMatch& up, int preferred, int fallback);

// The content's move as a number: the offset of a Moved answer, otherwise 0.
int DetectVerticalOffsetDown(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                             int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight);
int DetectVerticalOffsetUp(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                           int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight);

// Fixed bars as one pair of frames shows them after a move of `offset` rows (`down` as in
// FramePair::Match): a bar is a run of unchanged rows at the top (bottom) of the frame, and it
// reaches down (up) to its last row that the move cannot explain, because that row's content
// did not travel with the page. -1 when the pair cannot tell (unchanged rows that the move
// explains as well, such as a blank margin or a table row that moved by its own pitch).
struct FixedBarEstimate {
    int header = -1;
    int footer = -1;
};
// Rows are judged over the columns contentLeft..contentRight (the whole width when not
// contentLeft < contentRight): where the page scrolls in a narrow pane of a wide window, a row
// of look-alike items that changed in a few pixels would look still beside the rest.
FixedBarEstimate EstimateFixedBars(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                   bool down, int contentLeft = 0, int contentRight = 0);

// Columns k by which the content moved left (column x of cur shows column x + k of prev), or 0.
int DetectHorizontalOffsetRight(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                int maxOffset);
// Columns k by which the content moved right, or 0.
int DetectHorizontalOffsetLeft(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                               int maxOffset);

// The box of the pixels that changed between the frames.
ScrollBounds DetectScrollBounds(const uint32_t* prev, const uint32_t* cur, int width, int height);

// For each column outside the content columns [left, right]: 1 when, over every row both frames
// show between the bars (rows `header` to height - footer - 1), `cur` shows there what `prev`
// showed `offset` rows further on (`down`; further back for an upward move), and is not one colour
// there, so the column shows it moves with the page; 0 otherwise. A column that also stays put is
// ambiguous (a date
// prefix every log line starts with, a column of equal table cells, a blank margin): only one
// that disagrees with the move can be a fixed decoration. Columns inside [left, right] are 0.
// Empty when the frames share no rows.
std::vector<uint8_t> MarginColumnsMovingWithPage(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                                 int offset, bool down, int header, int footer, int left, int right);

// The content columns [left, right] widened to every column outside them whose changes between
// the frames travel with the page's move of `offset` rows (`down` as in FramePair::Match), rows
// `header` to height - footer - 1 moving: content wider than what the bounds were learned from,
// such as a table under narrower paragraphs. Columns that stay put or change where they are (a
// floating button, a cursor, a scrollbar's thumb) leave the bounds as they are.
std::pair<int, int> WidenContentColumns(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                        bool down, int header, int footer, int left, int right);

// Rows at the top and bottom that did not change; both 0 when none are found.
void DetectHeaderFooter(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset, bool isDown,
                        int& headerHeight, int& footerHeight);

// A move that left only a few rows of the last view on the screen (a Page Down that keeps one
// line): too narrow an overlap for FramePair::Match, which wants a twelfth of the changed rows.
// It is looked for exactly, over the band of rows that changed between the header and footer
// and the content columns (contentRight -1: the frame's width): an overlap of at least
// kNarrowOverlapRows rows must be equal pixel for pixel (but for a caret's few pixels a row) and
// show something besides one colour.
// Overlaps that differ only by plain rows at their edge fit alike; the widest is taken. `down`
// as in FramePair::Match. The rows the content moved, or 0.
inline constexpr int kNarrowOverlapRows = 8;
int FindNarrowOverlapMove(const uint32_t* prev, const uint32_t* cur, int width, int height, int headerHeight,
                          int footerHeight, int contentLeft, int contentRight, bool down);

// Whether two grabs of the same place show the same rows between `header` and height - footer
// (but for a caret's few pixels a row): a view that is still being painted (a list repainting
// item by item after a move) shows rows of two positions, and such a frame is never joined.
bool FramesAgree(const uint32_t* a, const uint32_t* b, int width, int height, int header, int footer);

// The rows that changed between the frames, between `header` and height - footer, over columns
// x0..x1-1, as first and one past the last: rows that stayed put above and below them are fixed
// bars not learned yet, or blank, and a move says nothing about them.
std::pair<int, int> ChangedBand(const uint32_t* prev, const uint32_t* cur, int width, int height, int header,
                                int footer, int x0, int x1);

// A new frame's rows compared with the reference's in place once, while a pass reads them anyway
// (the settle rule's comparison of two grabs), so that the checks that ask it again take the
// answers instead of reading both frames once more: a 4K frame read from memory costs as much as
// most checks together. Per row, over columns x0..x1-1, 24-bit colour: whether the frame's row
// equals the reference's at the same place.
class RowsAgainstReference {
public:
    // Starts noting `cur` against `prev` (frames `width` x `height`). False, and nothing noted,
    // when the frames cannot be compared.
    bool Begin(const uint32_t* prev, const uint32_t* cur, int width, int height, int x0, int x1);
    // Notes frame row y (rows in any order).
    void Note(int y);
    void Clear();

    // The answer for row y, when it was noted for these frames and columns; otherwise false, and
    // the caller reads the pixels.
    bool SameInPlace(const uint32_t* prev, const uint32_t* cur, int width, int x0, int x1, int y, bool& same) const;
    // Whether row y was noted equal over columns that hold x0..x1-1 (so it is equal there too).
    bool KnownSameInPlaceWithin(const uint32_t* prev, const uint32_t* cur, int width, int x0, int x1, int y) const;

private:
    enum : uint8_t { kUnknown, kSame, kDifferent };

    const uint32_t* m_prev = nullptr;
    const uint32_t* m_cur = nullptr;
    int m_width = 0;
    int m_x0 = 0;
    int m_x1 = 0;
    std::vector<uint8_t> m_rows;
};

// Which rows of one frame are of one colour over columns x0..x1-1 (24-bit colour), and which
// colour: each row is read once, when first asked, however many shifts ask about it. Blank rows
// (the space between lines) are read whole, and every shift a join tries meets them again; two
// such rows are equal exactly when their colours are, and unequal to any row that is not one
// colour.
class OneColourRows {
public:
    // Starts over for `frame` (`width` x `height`) and columns x0..x1-1 (clamped to the frame).
    void Reset(const uint32_t* frame, int width, int height, int x0, int x1);
    // Whether the answers are for these frame and columns.
    bool IsFor(const uint32_t* frame, int width, int x0, int x1) const;
    // Whether row y is one colour (true for fewer than two columns); its colour into `colour`.
    bool OneColour(int y, uint32_t& colour);
    bool OneColour(int y) {
        uint32_t colour = 0;
        return OneColour(y, colour);
    }

private:
    enum : uint8_t { kUnknown, kOneColour, kMixed };

    const uint32_t* m_frame = nullptr;
    int m_width = 0;
    int m_x0 = 0;
    int m_x1 = 0;
    std::vector<uint8_t> m_state;
    std::vector<uint32_t> m_colour;
};

// How a move of `offset` rows (`down` as in FramePair::Match) explains the overlap it leaves in
// the changed `band`, pixel for pixel over columns x0..x1-1: the count of pixels that changed
// where they are and differ from the moved row, or -1 when a row has more than a caret's few of
// them, or when fewer than `minShownRows` rows of the overlap changed and show something (their
// count into `shownRows` when given). Blank moved rows that end the overlap are not held against
// the move: a text control's blank strip below its last whole line hides what comes into view. A still screen is grabbed exactly, so a move that needs any
// allowance joins a look-alike place or a torn frame. A wrong shift fails at its first rows,
// so trying every shift costs little.
// Columns marked in `skip` (one byte a column) are left out. The overlap may end early at a row
// that does not fit among the band's last `barRows` moved rows: a bar below the page not learned
// yet (a horizontal scrollbar, a status bar) that changed a little in place; only the rows above
// it are evidence.
// `prevRows` and `curRows`, when given for the frames and columns, answer which rows are one colour
// without reading them again: the answer is the same, and every shift of a join shares them.
int OverlapMisfit(const uint32_t* prev, const uint32_t* cur, int width, std::pair<int, int> band, int offset,
                  bool down, int x0, int x1, int minShownRows, int* shownRows = nullptr,
                  const std::vector<uint8_t>* skip = nullptr, int barRows = 0, OneColourRows* prevRows = nullptr,
                  OneColourRows* curRows = nullptr);

// One byte a column, 1 for a column of x0..x1-1 that changed between the frames within `band` yet
// shows only a few edges where it changed, in a run no wider than a scrollbar: a pane's scrollbar
// in the middle of a window, whose thumb moves by its own measure under arrows that stay put.
std::vector<uint8_t> ColumnsMovingOnTheirOwn(const uint32_t* prev, const uint32_t* cur, int width,
                                             std::pair<int, int> band, int x0, int x1);

// Whether rows from..to-1 of a frame (a couple of them showing something) occur again, equal to
// the pixel over columns x0..x1-1, at another place within rows top..bottom-1 of it: an overlap
// made of such rows (a table's look-alike rows) may as well be the other place's.
// `rows`, when given for the frame and columns, answers which rows are one colour (as in
// OverlapMisfit).
bool StretchRecurs(const uint32_t* frame, int width, int from, int to, int top, int bottom, int x0, int x1,
                   OneColourRows* rows = nullptr);

// Whether the image (rows 0..imageRows-1 by `imageRow`, `width` wide like the frame) already holds
// `runRows` or more consecutive rows of frame rows first..last-1, through a row that shows
// something, over columns x0..x1-1: a frame that shows such rows is no jump past everything the
// image holds. A longer run tells a view the image holds from one whose lines look alike.
bool ImageHoldsFrameRows(const std::function<const uint32_t*(int)>& imageRow, int imageRows, const uint32_t* frame,
                         int width, int first, int last, int x0, int x1, int runRows = kNarrowOverlapRows);

// The columns to look for frame rows first..last-1 in the image over, within the content
// columns x0..x1-1, as first and one past the last: their middle half (rows stitched before the
// content was found to reach wider have their margins filled), or, where no row shows anything
// there (short lines at the left of a wide window), the span of the columns where rows show
// something. Empty when no row shows anything.
std::pair<int, int> ColumnsToFindFrameRows(const uint32_t* frame, int width, int first, int last, int x0, int x1);

// Width (4-32) of a scrollbar at the right edge of one frame, or 0.
int DetectStaticScrollbarWidth(const uint32_t* frame, int width, int height);

// Width (4-34) of a scrollbar at the right edge judged from two frames, or 0.
int DetectRightScrollbarWidth(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                              bool isDown, int headerHeight, int footerHeight);

// The commonest colour of columns x0..x1-1, rows y0..y1-1, as 0xFFRRGGBB; 0xFFFFFFFF when the
// block is empty.
uint32_t FindDominantColor(const uint32_t* pixels, int stride, int x0, int x1, int y0, int y1);

}  // namespace tesselora::capture::scroll
