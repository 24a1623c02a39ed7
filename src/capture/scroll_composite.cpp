#include "capture/scroll_composite.h"

#include <algorithm>
#include <cstring>

#include "capture/scroll_frame_analysis.h"
#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

size_t Pixels(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// A slice's rows are written once and not read again during the step, and a page jump on a 4K
// screen writes 30 MB of them: stores that bypass the cache save reading every target line in
// first. The caller ends the slice with FinishSliceRows.
void CopySliceRowPixels(uint32_t* target, const uint32_t* source, size_t count) {
#ifdef TESSELORA_SCROLL_SSE2
    size_t i = 0;
    for (; i < count && (reinterpret_cast<uintptr_t>(target + i) & 15) != 0; ++i) {
        target[i] = source[i];
    }
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 4));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 8));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 12));
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + i + 4), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + i + 8), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + i + 12), d);
    }
    for (; i < count; ++i) {
        target[i] = source[i];
    }
#else
    std::memcpy(target, source, count * sizeof(uint32_t));
#endif
}

// Orders the slice's streamed stores before anything that follows them.
void FinishSliceRows() {
#ifdef TESSELORA_SCROLL_SSE2
    _mm_sfence();
#endif
}

bool FrameHolds(const std::vector<uint32_t>& frame, int width, int height) {
    return width > 0 && height > 0 && frame.size() >= Pixels(width, height);
}

}  // namespace

bool CropFrameColumns(std::vector<uint32_t>& frame, int width, int x0, int x1, int height) {
    const int first = std::max(0, x0);
    const int last = std::min(x1, width - 1);
    if (last < first || height <= 0 || !FrameHolds(frame, width, height)) {
        return false;
    }
    const int kept = last - first + 1;
    // Rows shrink in place from the top, so no row is overwritten before it has been read.
    for (int y = 0; y < height; ++y) {
        std::memmove(frame.data() + Pixels(kept, y), frame.data() + Pixels(width, y) + first,
                     static_cast<size_t>(kept) * sizeof(uint32_t));
    }
    frame.resize(Pixels(kept, height));
    return true;
}

void RowChunks::Reset(int width) {
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_width = std::max(width, 0);
    m_rows = 0;
}

RowChunks::RowChunks(const RowChunks& other) { *this = other; }

RowChunks& RowChunks::operator=(const RowChunks& other) {
    if (this == &other) {
        return *this;
    }
    Reset(other.m_width);
    if (Grow(other.m_rows)) {
        for (int y = 0; y < m_rows; ++y) {
            std::memcpy(Row(y), other.Row(y), static_cast<size_t>(m_width) * sizeof(uint32_t));
        }
    }
    return *this;
}

bool RowChunks::Grow(int rows, ChunkPool* pool) {
    if (rows <= 0) {
        return true;
    }
    const size_t chunksBefore = m_chunks.size();
    const size_t needed = static_cast<size_t>((m_rows + rows + kChunkRows - 1) / kChunkRows);
    const size_t chunkPixels = Pixels(m_width, kChunkRows);
    try {
        while (m_chunks.size() < needed) {
            if (pool && pool->pixelsPerChunk == chunkPixels && !pool->spare.empty()) {
                m_chunks.push_back(std::move(pool->spare.back()));
                pool->spare.pop_back();
            } else {
                m_chunks.emplace_back(new uint32_t[chunkPixels]);
            }
        }
    } catch (...) {
        m_chunks.resize(chunksBefore);
        return false;
    }
    m_rows += rows;
    return true;
}

void RowChunks::CropColumns(int first, int last) {
    const int kept = last - first + 1;
    // Rows shrink in place from the top of each block, so no row is overwritten before it is read.
    for (std::unique_ptr<uint32_t[]>& chunk : m_chunks) {
        for (int y = 0; y < kChunkRows; ++y) {
            std::memmove(chunk.get() + Pixels(kept, y), chunk.get() + Pixels(m_width, y) + first,
                         static_cast<size_t>(kept) * sizeof(uint32_t));
        }
    }
    m_width = kept;
}

bool ScrollComposite::Reset(const uint32_t* frame, int width, int height) {
    Clear();
    if (!frame || width <= 0 || height <= 0) {
        return false;
    }
    m_main.Reset(width);
    if (!m_main.Grow(height)) {
        Clear();
        return false;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(m_main.Row(y), frame + Pixels(width, y), static_cast<size_t>(width) * sizeof(uint32_t));
    }
    m_width = width;
    m_height = height;
    return true;
}

void ScrollComposite::Reserve(int rows, int maxNewChunks) {
    if (Empty()) {
        return;
    }
    const size_t chunkPixels = Pixels(m_width, RowChunks::kChunkRows);
    if (m_pool.pixelsPerChunk != chunkPixels) {
        m_pool.spare.clear();
        m_pool.pixelsPerChunk = chunkPixels;
    }
    const size_t wanted = static_cast<size_t>((rows + RowChunks::kChunkRows - 1) / RowChunks::kChunkRows);
    for (int added = 0; m_pool.spare.size() < wanted && added < maxNewChunks; ++added) {
        try {
            std::unique_ptr<uint32_t[]> chunk(new uint32_t[chunkPixels]);
            // One write per page makes the system supply the page now rather than during a step.
            constexpr size_t kPixelsPerPage = 4096 / sizeof(uint32_t);
            for (size_t i = 0; i < chunkPixels; i += kPixelsPerPage) {
                chunk[i] = 0;
            }
            m_pool.spare.push_back(std::move(chunk));
        } catch (...) {
            return;
        }
    }
}

void ScrollComposite::Clear() {
    m_pool.spare.clear();
    m_pool.pixelsPerChunk = 0;
    m_main.Reset(0);
    m_inserted.Reset(0);
    m_insertedRows = 0;
    m_split = 0;
    m_firstFrameTop = 0;
    m_lastSlice = LastSlice{};
    m_width = 0;
    m_height = 0;
}

const uint32_t* ScrollComposite::Row(int y) const {
    if (y >= m_split && y < m_split + m_insertedRows) {
        return m_inserted.Row(m_insertedRows - 1 - (y - m_split));
    }
    return m_main.Row(y >= m_split ? y - m_insertedRows : y);
}

uint32_t* ScrollComposite::MutableRow(int y) { return const_cast<uint32_t*>(Row(y)); }

bool ScrollComposite::Flatten() {
    if (m_insertedRows == 0) {
        return true;
    }
    RowChunks joined;
    joined.Reset(m_width);
    if (!joined.Grow(m_height)) {
        return false;
    }
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(joined.Row(y), Row(y), static_cast<size_t>(m_width) * sizeof(uint32_t));
    }
    m_main = std::move(joined);
    m_inserted.Reset(m_width);
    m_insertedRows = 0;
    m_split = 0;
    return true;
}

bool ScrollComposite::CheckSlice(const std::vector<uint32_t>& frame, const SliceLayout& layout, int rows, int& wanted,
                                 int& kept) const {
    const int frameHeight = layout.frameHeight;
    if (rows <= 0 || rows > frameHeight || (rows == frameHeight && !m_takingWholeContent) || !FrameHolds(frame, layout.frameWidth, frameHeight) || Empty()) {
        return false;
    }
    const int header = std::max(0, layout.headerHeight);
    const int end = frameHeight - std::max(0, layout.footerHeight);
    if (header >= end) {
        return false;
    }
    // More new rows than the frame shows between header and footer would mean reading header
    // rows (or rows above the frame); only the content rows are taken.
    wanted = std::min(rows, end - header);
    kept = std::min(wanted, kMaxRows - m_height);
    return kept >= 1;
}

bool ScrollComposite::ChooseMarginFill(const SliceLayout& layout, int& left, int& right,
                                       std::vector<uint32_t>& fill) const {
    const int width = std::min(m_width, layout.frameWidth);
    left = layout.contentLeft < 1 ? 0 : std::min(layout.contentLeft, width - 1);
    right = (layout.contentRight < 1 || layout.contentRight >= width) ? width - 1 : layout.contentRight;
    if (left >= right) {
        left = 0;
        right = width - 1;
    }
    if (left < 1 && right >= width - 1) {
        return false;
    }
    const int header = std::max(0, layout.headerHeight);
    const int end = layout.frameHeight - std::max(0, layout.footerHeight);
    // The first frame's rows just above its footer, away from the rows about to be added. Rows
    // inserted at the top push the first frame down, and the rows now at its old place may show
    // anything (a floating button that would then be copied into every new row's margin).
    const int base = m_firstFrameTop;
    const int reference = base + end - 1;
    if (base + end > m_height) {
        return false;
    }
    int firstRow = std::max(header, end - 10);
    if (firstRow >= end - 1) {
        firstRow = header;
    }
    // The margin's dominant colour, over the composite rows header to end - 1.
    auto dominant = [&](int x0, int x1) {
        std::vector<uint32_t> block;
        block.reserve(Pixels(x1 - x0, end - header));
        for (int y = header; y < end; ++y) {
            const uint32_t* row = Row(base + y);
            block.insert(block.end(), row + x0, row + x1);
        }
        return FindDominantColor(block.data(), x1 - x0, 0, x1 - x0, 0, end - header);
    };
    fill.assign(static_cast<size_t>(width), 0);
    bool leftDominantKnown = false;
    bool rightDominantKnown = false;
    uint32_t leftDominant = 0;
    uint32_t rightDominant = 0;
    const uint32_t* referenceRow = Row(reference);
    for (int x = 0; x < width; ++x) {
        if (x >= left && x <= right) {
            continue;
        }
        int largest = 0;
        for (int y = firstRow; y <= end - 2; ++y) {
            largest = std::max(largest, PixelDistance(Row(base + y)[x], referenceRow[x]));
        }
        if (largest <= 14) {
            fill[static_cast<size_t>(x)] = referenceRow[x];
        } else if (x < left) {
            if (!leftDominantKnown) {
                leftDominant = dominant(0, left);
                leftDominantKnown = true;
            }
            fill[static_cast<size_t>(x)] = leftDominant;
        } else {
            if (!rightDominantKnown) {
                rightDominant = dominant(right + 1, width);
                rightDominantKnown = true;
            }
            fill[static_cast<size_t>(x)] = rightDominant;
        }
    }
    return true;
}

void ScrollComposite::CopySliceRow(const std::vector<uint32_t>& frame, int source, const SliceLayout& layout, int left,
                                   int right, const std::vector<uint32_t>& fill, uint32_t* target) const {
    const uint32_t* frameRow = frame.data() + Pixels(layout.frameWidth, source);
    const int width = std::min(m_width, layout.frameWidth);
    if (fill.empty()) {
        CopySliceRowPixels(target, frameRow, static_cast<size_t>(width));
        return;
    }
    // The frame's own margin pixels never enter new rows, so side decorations are not repeated
    // down the image; the page's own pixels in the margins do (KeepPageMargins).
    std::memcpy(target, fill.data(), static_cast<size_t>(left) * sizeof(uint32_t));
    CopySliceRowPixels(target + left, frameRow + left, static_cast<size_t>(right - left + 1));
    std::memcpy(target + right + 1, fill.data() + right + 1, static_cast<size_t>(width - right - 1) * sizeof(uint32_t));
    KeepPageMargins(frame, source, layout, left, right, target);
}

bool ScrollComposite::AppendContent(const std::vector<uint32_t>& frame, const SliceLayout& layout) {
    m_takingWholeContent = true;
    const bool added = AppendRows(frame, layout, ContentRows(layout));
    m_takingWholeContent = false;
    return added;
}

bool ScrollComposite::PrependContent(const std::vector<uint32_t>& frame, const SliceLayout& layout) {
    m_takingWholeContent = true;
    const bool added = PrependRows(frame, layout, ContentRows(layout));
    m_takingWholeContent = false;
    return added;
}

int ScrollComposite::ContentRows(const SliceLayout& layout) {
    return layout.frameHeight - std::max(0, layout.headerHeight) - std::max(0, layout.footerHeight);
}

bool ScrollComposite::AppendRows(const std::vector<uint32_t>& frame, const SliceLayout& layout, int rows) {
    int wanted = 0;
    int kept = 0;
    if (!CheckSlice(frame, layout, rows, wanted, kept)) {
        return false;
    }
    const int header = std::max(0, layout.headerHeight);
    const int footer = std::max(0, layout.footerHeight);
    const int end = layout.frameHeight - footer;
    if (m_height - footer < header) {
        return false;
    }
    // The footer must lie wholly in the main buffer to move down with it.
    if (m_insertedRows > 0 && m_height - footer < m_split + m_insertedRows && !Flatten()) {
        return false;
    }
    int left = 0;
    int right = 0;
    std::vector<uint32_t> fill;
    const bool margins = ChooseMarginFill(layout, left, right, fill);
    if (!margins) {
        fill.clear();
        left = 0;
        right = std::min(m_width, layout.frameWidth) - 1;
    }
    // The rows right above the insertion point are those right above the frame's new ones.
    RetakeRecentRows(frame, layout, m_height - footer - kRetakeRows, end - wanted - kRetakeRows, left, right);
    if (!m_main.Grow(kept, &m_pool)) {
        return false;
    }
    // The footer sits at the bottom of the main store; it moves down by the new rows, bottom row
    // first, so no row is overwritten before it has moved.
    const int mainRows = m_height - m_insertedRows;
    const int insertAt = m_height - footer;  // composite row of the first new row
    const int insertMain = mainRows - footer;
    for (int i = footer - 1; i >= 0; --i) {
        std::memcpy(m_main.Row(insertMain + kept + i), m_main.Row(insertMain + i),
                    static_cast<size_t>(m_width) * sizeof(uint32_t));
    }
    // The new content starts right under what the composite already shows: frame row end - wanted
    // is the first row the previous frame did not have.
    const int firstSource = end - wanted;
    for (int i = 0; i < kept; ++i) {
        CopySliceRow(frame, firstSource + i, layout, left, right, fill,
                     m_main.Row(insertMain + i));
    }
    FinishSliceRows();
    // Seam refresh: the rows just above the insertion point are taken again from this frame, so
    // the join shows one moment in time (a hover or caret that changed is not cut in half).
    const int refresh = std::min(80, std::max(0, (end - header - wanted) / 2));
    for (int d = 1; d <= refresh; ++d) {
        const int target = insertAt - d;
        const int source = firstSource - d;
        if (target < header || source < header || source >= end - refresh) {
            continue;
        }
        const uint32_t* sourceRow = frame.data() + Pixels(layout.frameWidth, source);
        std::memcpy(MutableRow(target) + left, sourceRow + left, static_cast<size_t>(right - left + 1) * sizeof(uint32_t));
    }
    m_height += kept;
    m_lastSlice = LastSlice{insertAt, firstSource, kept};
    return true;
}

bool ScrollComposite::PrependRows(const std::vector<uint32_t>& frame, const SliceLayout& layout, int rows) {
    int wanted = 0;
    int kept = 0;
    if (!CheckSlice(frame, layout, rows, wanted, kept)) {
        return false;
    }
    const int header = std::max(0, layout.headerHeight);
    if (header > m_height) {
        return false;
    }
    int left = 0;
    int right = 0;
    std::vector<uint32_t> fill;
    if (!ChooseMarginFill(layout, left, right, fill)) {
        fill.clear();
        left = 0;
        right = std::min(m_width, layout.frameWidth) - 1;
    }
    // The rows right under the header are those right under the frame's new ones.
    RetakeRecentRows(frame, layout, header, header + wanted, left, right);
    if (m_insertedRows > 0 && m_split != header && !Flatten()) {
        return false;
    }
    if (m_inserted.Width() != m_width) {
        m_inserted.Reset(m_width);
    }
    if (!m_inserted.Grow(kept, &m_pool)) {
        return false;
    }
    m_split = header;
    // Frame rows header .. header + wanted - 1 are new; when the cap cuts them, the rows kept are
    // the lowest ones, which join the content already stitched. The buffer holds inserted rows
    // bottom first, so this slice goes in from its last row up.
    const int firstSource = header + wanted - kept;
    for (int i = 0; i < kept; ++i) {
        const int source = firstSource + kept - 1 - i;
        CopySliceRow(frame, source, layout, left, right, fill,
                     m_inserted.Row(m_insertedRows + i));
    }
    FinishSliceRows();
    m_insertedRows += kept;
    m_firstFrameTop += kept;
    m_height += kept;
    m_lastSlice = LastSlice{header, firstSource, kept};
    return true;
}

void ScrollComposite::RetakeRecentRows(const std::vector<uint32_t>& frame, const SliceLayout& layout,
                                       int firstImageRow, int firstFrameRow, int left, int right) {
    if (m_takingWholeContent || left > right || right >= std::min(m_width, layout.frameWidth)) {
        return;
    }
    const int header = std::max(0, layout.headerHeight);
    const int end = layout.frameHeight - std::max(0, layout.footerHeight);
    const int imageEnd = m_height - std::max(0, layout.footerHeight);
    for (int i = 0; i < kRetakeRows; ++i) {
        const int source = firstFrameRow + i;
        const int target = firstImageRow + i;
        if (source < header || source >= end || target < header || target >= imageEnd) {
            continue;
        }
        const uint32_t* sourceRow = frame.data() + Pixels(layout.frameWidth, source);
        uint32_t* targetRow = MutableRow(target);
        std::memcpy(targetRow + left, sourceRow + left, static_cast<size_t>(right - left + 1) * sizeof(uint32_t));
        KeepPageMargins(frame, source, layout, left, right, targetRow);
    }
}

void ScrollComposite::KeepPageMargins(const std::vector<uint32_t>& frame, int source, const SliceLayout& layout,
                                      int left, int right, uint32_t* target) const {
    const uint32_t* frameRow = frame.data() + Pixels(layout.frameWidth, source);
    const std::vector<uint8_t>* moving = layout.marginsMovingWithPage;
    const bool movingKnown = moving && static_cast<int>(moving->size()) == layout.frameWidth;
    const std::vector<uint32_t>* previous = layout.previousFrame;
    const uint32_t* previousRow = previous && previous->size() == frame.size()
                                      ? previous->data() + Pixels(layout.frameWidth, source)
                                      : nullptr;
    const int width = std::min(m_width, layout.frameWidth);
    for (int x = 0; x < width; ++x) {
        if (x >= left && x <= right) {
            continue;
        }
        // A column that moved with the page is the page's. So is a pixel that is not what the
        // frame before showed at the same place on the screen: a fixed decoration sits there in
        // both frames, while page content new to this frame (a long line first shown now) does not.
        if ((movingKnown && (*moving)[static_cast<size_t>(x)]) ||
            (previousRow && ((frameRow[x] ^ previousRow[x]) & 0xFFFFFFu) != 0)) {
            target[x] = frameRow[x];
        }
    }
}

bool ScrollComposite::RecopyLastSliceColumns(const std::vector<uint32_t>& frame, const SliceLayout& layout, int x0,
                                             int x1) {
    const int first = std::max(0, x0);
    const int last = std::min({x1, m_width - 1, layout.frameWidth - 1});
    const LastSlice& slice = m_lastSlice;
    if (Empty() || last < first || slice.rows <= 0 || !FrameHolds(frame, layout.frameWidth, layout.frameHeight) ||
        slice.frameTop < 0 || slice.frameTop + slice.rows > layout.frameHeight || slice.imageTop < 0 ||
        slice.imageTop + slice.rows > m_height) {
        return false;
    }
    for (int i = 0; i < slice.rows; ++i) {
        const uint32_t* source = frame.data() + Pixels(layout.frameWidth, slice.frameTop + i) + first;
        std::memcpy(MutableRow(slice.imageTop + i) + first, source, static_cast<size_t>(last - first + 1) * sizeof(uint32_t));
    }
    return true;
}

bool ScrollComposite::AppendColumns(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight,
                                    int columns) {
    return AddColumns(frame, frameWidth, frameHeight, columns, true);
}

bool ScrollComposite::PrependColumns(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight,
                                     int columns) {
    return AddColumns(frame, frameWidth, frameHeight, columns, false);
}

// New columns come from the frame's right edge when appended, from its left edge when
// prepended; rows below the frame repeat its last row.
bool ScrollComposite::AddColumns(const std::vector<uint32_t>& frame, int frameWidth, int frameHeight, int columns,
                                 bool atRight) {
    if (columns <= 0 || columns >= frameWidth || m_width + columns > kMaxColumns || Empty() ||
        !FrameHolds(frame, frameWidth, frameHeight) || !Flatten()) {
        return false;
    }
    const int width = m_width + columns;
    RowChunks grown;
    grown.Reset(width);
    if (!grown.Grow(m_height)) {
        return false;
    }
    const size_t oldBytes = static_cast<size_t>(m_width) * sizeof(uint32_t);
    const size_t newBytes = static_cast<size_t>(columns) * sizeof(uint32_t);
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* frameRow = frame.data() + Pixels(frameWidth, std::min(y, frameHeight - 1));
        const uint32_t* oldRow = m_main.Row(y);
        uint32_t* target = grown.Row(y);
        if (atRight) {
            std::memcpy(target, oldRow, oldBytes);
            std::memcpy(target + m_width, frameRow + frameWidth - columns, newBytes);
        } else {
            std::memcpy(target, frameRow, newBytes);
            std::memcpy(target + columns, oldRow, oldBytes);
        }
    }
    m_main = std::move(grown);
    m_inserted.Reset(width);
    m_width = width;
    m_lastSlice = LastSlice{};
    return true;
}

bool ScrollComposite::CropColumns(int x0, int x1) {
    if (Empty()) {
        return false;
    }
    const int first = std::max(0, x0);
    const int last = std::min(x1, m_width - 1);
    if (last < first) {
        return false;
    }
    m_main.CropColumns(first, last);
    m_inserted.CropColumns(first, last);
    m_width = last - first + 1;
    if (first != 0) {
        m_lastSlice = LastSlice{};
    }
    return true;
}

std::vector<uint32_t> ScrollComposite::OpaquePixels() const {
    std::vector<uint32_t> pixels;
    if (Empty()) {
        return pixels;
    }
    pixels.resize(Pixels(m_width, m_height));
    CopyOpaque(pixels.data());
    return pixels;
}

void ScrollComposite::CopyOpaque(uint32_t* target) const {
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = Row(y);
        uint32_t* out = target + Pixels(m_width, y);
        for (int x = 0; x < m_width; ++x) {
            out[x] = row[x] | 0xFF000000u;
        }
    }
}

}  // namespace tesselora::capture::scroll
