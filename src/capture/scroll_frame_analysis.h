#pragma once

// Frame analysis for the scrolling capture: how far the content moved between two grabs of
// the same screen rectangle, which rows and columns stay put, and what colour fills a margin.
// Frames are w x h pixels, rows top-down with stride w, blue in bits 0-7, green 8-15, red
// 16-23; bits 24-31 are never read. Nothing here touches the platform, so the functions can be
// exercised (and benchmarked) on plain buffers.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselora::capture::scroll {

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
// of byte-wise absolute differences. Rows are packed when first asked for: a search that stops
// early touches only the rows it compared. A frame is prepared once and serves both search
// directions and, as the next step's reference, the following step too. The frame's pixels must
// stay alive and unchanged while its packing is in use.
class PackedFrame {
public:
    // Starts packing `frame` (no row is packed yet); keeps the buffers' capacity.
    void Reset(const uint32_t* frame, int width, int height, const SampledColumns& columns);
    // Reset, then every row at once.
    void Pack(const uint32_t* frame, int width, int height, const SampledColumns& columns);
    void Clear();
    bool IsPackedFor(const uint32_t* frame, int width, int height, const SampledColumns& columns) const {
        return m_frame != nullptr && m_frame == frame && m_width == width && m_height == height &&
               m_columns == columns;
    }
    int Height() const { return m_height; }
    int Width() const { return m_width; }
    int RowBytes() const { return m_rowBytes; }
    const SampledColumns& Columns() const { return m_columns; }
    // Packs rows first..last (clamped to the frame) that are not packed yet.
    void EnsureRows(int first, int last);
    // The row, which must have been packed.
    const uint8_t* Row(int y) const { return m_bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(m_rowBytes); }

private:
    void PackRow(int y);

    const uint32_t* m_frame = nullptr;
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_packed;  // per row: packed yet
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    SampledColumns m_columns;
};

// The vertical search on frames prepared for VerticalSearchColumns(width, contentLeft,
// contentRight); it packs the rows it needs. `down` selects DetectVerticalOffsetDown, otherwise
// Up. Packings of another size or column set give 0.
int SearchVerticalOffset(PackedFrame& prev, PackedFrame& cur, int width, int height, int minOffset,
                         int maxOffset, int headerHeight, int footerHeight, bool down);

// Rows k by which the content moved up (row y of cur shows row y + k of prev), or 0.
int DetectVerticalOffsetDown(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                             int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight);
// Rows k by which the content moved down (row y + k of cur shows row y of prev), or 0.
int DetectVerticalOffsetUp(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                           int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight);
int DetectVerticalOffset(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                         int maxOffset);

// Columns k by which the content moved left (column x of cur shows column x + k of prev), or 0.
int DetectHorizontalOffsetRight(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                int maxOffset);
// Columns k by which the content moved right, or 0.
int DetectHorizontalOffsetLeft(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                               int maxOffset);

// The box of the pixels that changed between the frames.
ScrollBounds DetectScrollBounds(const uint32_t* prev, const uint32_t* cur, int width, int height);

// Rows at the top and bottom that did not change; both 0 when none are found.
void DetectHeaderFooter(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset, bool isDown,
                        int& headerHeight, int& footerHeight);

// Width (4-32) of a scrollbar at the right edge of one frame, or 0.
int DetectStaticScrollbarWidth(const uint32_t* frame, int width, int height);

// Width (4-34) of a scrollbar at the right edge judged from two frames, or 0.
int DetectRightScrollbarWidth(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                              bool isDown, int headerHeight, int footerHeight);

// The commonest colour of columns x0..x1-1, rows y0..y1-1, as 0xFFRRGGBB; 0xFFFFFFFF when the
// block is empty.
uint32_t FindDominantColor(const uint32_t* pixels, int stride, int x0, int x1, int y0, int y1);

}  // namespace tesselora::capture::scroll
