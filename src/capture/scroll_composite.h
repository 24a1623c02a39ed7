#pragma once

// The growing image of a scrolling capture. Rows added at the bottom go into one store; rows
// inserted at the top (under a fixed header) go into a second one, so that an upward step costs
// only its own rows instead of moving everything below the header. Both keep their rows in
// blocks of a fixed number of rows, so growing never copies the rows already stitched: a step
// costs its own rows whatever the height of the image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesselora::capture::scroll {

// What the engine has learned about one frame: its size and the rows and columns that move.
struct SliceLayout {
    int frameWidth = 0;
    int frameHeight = 0;
    int headerHeight = 0;
    int footerHeight = 0;
    int contentLeft = 0;
    int contentRight = 0;
    // Per frame column (frameWidth of them), or null: 1 where a margin column moved with the page
    // in the step that brought this frame, so its pixels are the page's and are kept rather than
    // filled with the margin's colour.
    const std::vector<uint8_t>* marginsMovingWithPage = nullptr;
    // The frame stitched before this one (same size), or null: a margin pixel that differs from it
    // at the same screen place is the page's.
    const std::vector<uint32_t>* previousFrame = nullptr;
};

// Keeps columns max(0, x0) to min(x1, width - 1) of every row of a width x height frame; false
// (frame untouched) when that range is empty, height <= 0 or the frame is too small.
bool CropFrameColumns(std::vector<uint32_t>& frame, int width, int x0, int x1, int height);

// Blocks of rows allocated, and their pages touched, ahead of the steps that fill them: a page
// the system hands out for the first time costs about as much as copying it, and a page jump
// would otherwise pay for a whole frame's worth at once.
// A copy of an image starts without spare blocks.
struct ChunkPool {
    ChunkPool() = default;
    ChunkPool(const ChunkPool&) {}
    ChunkPool& operator=(const ChunkPool&) {
        spare.clear();
        pixelsPerChunk = 0;
        return *this;
    }
    ChunkPool(ChunkPool&&) noexcept = default;
    ChunkPool& operator=(ChunkPool&&) noexcept = default;

    size_t pixelsPerChunk = 0;
    std::vector<std::unique_ptr<uint32_t[]>> spare;
};

// Rows of one width in blocks of kChunkRows rows; adding rows takes a new block (from the pool
// when it holds one of the right size) when the last one is full, and never moves a row.
class RowChunks {
public:
    static constexpr int kChunkRows = 128;

    RowChunks() = default;
    RowChunks(const RowChunks& other);
    RowChunks& operator=(const RowChunks& other);
    RowChunks(RowChunks&&) noexcept = default;
    RowChunks& operator=(RowChunks&&) noexcept = default;

    void Reset(int width);
    int Rows() const { return m_rows; }
    int Width() const { return m_width; }
    // Adds `rows` rows at the end (their pixels unset); false, and nothing added, without memory.
    bool Grow(int rows, ChunkPool* pool = nullptr);
    uint32_t* Row(int y) {
        return m_chunks[static_cast<size_t>(y / kChunkRows)].get() +
               static_cast<size_t>(y % kChunkRows) * static_cast<size_t>(m_width);
    }
    const uint32_t* Row(int y) const { return const_cast<RowChunks*>(this)->Row(y); }
    // Keeps columns first..last of every row.
    void CropColumns(int first, int last);

private:
    // Allocated without being cleared: every row is written before it is read.
    std::vector<std::unique_ptr<uint32_t[]>> m_chunks;
    int m_width = 0;
    int m_rows = 0;
};

class ScrollComposite {
public:
    static constexpr int kMaxRows = 16000;
    static constexpr int kMaxColumns = 32000;

    // Becomes a copy of the frame; false (and empty) when it cannot.
    bool Reset(const uint32_t* frame, int width, int height);
    void Clear();
    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    const uint32_t* Row(int y) const;

    // The `rows` rows just above the frame's footer go in above the composite's footer, which
    // moves down. When the row cap cuts the slice, the rows kept are those next to the content
    // already stitched. False when nothing was added.
    bool AppendRows(const std::vector<uint32_t>& frame, const SliceLayout& layout, int rows);
    // The `rows` rows just under the frame's header go in under the composite's header.
    bool PrependRows(const std::vector<uint32_t>& frame, const SliceLayout& layout, int rows);
    // After a jump past everything the previous frame showed: the frame's whole content (every
    // row between its header and footer) goes in, as the rows of a step would.
    bool AppendContent(const std::vector<uint32_t>& frame, const SliceLayout& layout);
    bool PrependContent(const std::vector<uint32_t>& frame, const SliceLayout& layout);
    static int ContentRows(const SliceLayout& layout);
    // Every composite row gains `columns` pixels of the frame row at the same height (the frame's
    // last row below the frame): its last columns after the row, or its first ones before it.
    bool AppendColumns(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight, int columns);
    bool PrependColumns(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight, int columns);
    // Keeps columns max(0, x0) to min(x1, width - 1).
    bool CropColumns(int x0, int x1);
    // Columns x0..x1 of the rows the last AppendRows or PrependRows added are taken again from
    // `frame`, the frame they came from: content found to reach past the margins only once that
    // frame was compared with the next is not left out of the rows that first showed it. False
    // when no rows have been added since the last change of width.
    bool RecopyLastSliceColumns(const std::vector<uint32_t>& frame, const SliceLayout& layout, int x0, int x1);

    // Makes sure blocks for `rows` more rows are ready, allocating at most `maxNewChunks` now.
    void Reserve(int rows, int maxNewChunks);

    // The whole image, top-down, with every alpha byte 0xFF: grabbed pixels carry whatever the
    // screen read-back left there, and the hand-over must not depend on it.
    std::vector<uint32_t> OpaquePixels() const;
    // The same into `target`, which holds Width() x Height() pixels.
    void CopyOpaque(uint32_t* target) const;

private:
    bool AddColumns(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight, int columns, bool atRight);
    uint32_t* MutableRow(int y);
    // Joins the inserted rows into the main buffer.
    bool Flatten();
    bool ChooseMarginFill(const SliceLayout& layout, int& left, int& right, std::vector<uint32_t>& fill) const;
    // Row `source` of `frame` into `target`: content columns left..right, the margins filled
    // from `fill` except the page's own pixels (KeepPageMargins); the whole row when `fill` is
    // empty.
    void CopySliceRow(const std::vector<uint32_t>& frame, int source, const SliceLayout& layout, int left, int right,
                      const std::vector<uint32_t>& fill, uint32_t* target) const;
    // The pixels of row `source` outside left..right that belong to the page, into `target`.
    void KeepPageMargins(const std::vector<uint32_t>& frame, int source, const SliceLayout& layout, int left, int right,
                         uint32_t* target) const;
    bool CheckSlice(const std::vector<uint32_t>& frame, const SliceLayout& layout, int rows, int& wanted,
                    int& kept) const;

    // Rows 0..m_split-1 and m_split + m_insertedRows.. live in m_main; the rows in between live in
    // m_inserted, bottom row first, so each new insertion is added at its end.
    RowChunks m_main;
    RowChunks m_inserted;
    ChunkPool m_pool;
    int m_insertedRows = 0;
    int m_split = 0;
    // The composite row where the first frame's top row now is.
    int m_firstFrameTop = 0;
    // Where the rows the last append or prepend added are, in the image and in their frame.
    struct LastSlice {
        int imageTop = 0;
        int frameTop = 0;
        int rows = 0;
    };
    // The rows stitched last lie right next to where the next ones go in, and the frame bringing
    // these shows them too: kRetakeRows of them are taken again from it, columns left..right.
    // Rows a text control hides under the blank strip it leaves below its last whole line were
    // stitched blank; they are right once a frame shows them above the strip.
    static constexpr int kRetakeRows = 48;
    void RetakeRecentRows(const std::vector<uint32_t>& frame, const SliceLayout& layout, int firstImageRow,
                          int firstFrameRow, int left, int right);
    LastSlice m_lastSlice;
    // A whole frame's worth of rows is accepted only as a jump's content.
    bool m_takingWholeContent = false;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace tesselora::capture::scroll
