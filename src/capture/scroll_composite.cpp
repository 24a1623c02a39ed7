#include "capture/scroll_composite.h"

#include <algorithm>
#include <cstring>

#include "capture/scroll_frame_analysis.h"

namespace tesselora::capture::scroll {

namespace {

size_t Pixels(int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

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

bool ScrollComposite::Reset(const uint32_t* frame, int width, int height) {
    Clear();
    if (!frame || width <= 0 || height <= 0) {
        return false;
    }
    try {
        m_main.assign(frame, frame + Pixels(width, height));
    } catch (...) {
        Clear();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void ScrollComposite::Clear() {
    m_main.clear();
    m_main.shrink_to_fit();
    m_inserted.clear();
    m_inserted.shrink_to_fit();
    m_insertedRows = 0;
    m_split = 0;
    m_width = 0;
    m_height = 0;
}

const uint32_t* ScrollComposite::Row(int y) const {
    if (y >= m_split && y < m_split + m_insertedRows) {
        return m_inserted.data() + Pixels(m_width, m_insertedRows - 1 - (y - m_split));
    }
    return m_main.data() + Pixels(m_width, y >= m_split ? y - m_insertedRows : y);
}

uint32_t* ScrollComposite::MutableRow(int y) { return const_cast<uint32_t*>(Row(y)); }

bool ScrollComposite::Flatten() {
    if (m_insertedRows == 0) {
        return true;
    }
    std::vector<uint32_t> joined;
    try {
        joined.resize(Pixels(m_width, m_height));
    } catch (...) {
        return false;
    }
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(joined.data() + Pixels(m_width, y), Row(y), static_cast<size_t>(m_width) * sizeof(uint32_t));
    }
    m_main.swap(joined);
    m_inserted.clear();
    m_inserted.shrink_to_fit();
    m_insertedRows = 0;
    m_split = 0;
    return true;
}

bool ScrollComposite::CheckSlice(const std::vector<uint32_t>& frame, const SliceLayout& layout, int rows, int& wanted,
                                 int& kept) const {
    const int frameHeight = layout.frameHeight;
    if (rows <= 0 || rows >= frameHeight || !FrameHolds(frame, layout.frameWidth, frameHeight) || Empty()) {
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
    kept = std::min(wanted, MAX_ROWS - m_height);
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
    // The composite rows at the frame's own row numbers just above the footer: still the first
    // frame's rows, away from the rows about to be added.
    const int reference = end - 1;
    if (end > m_height) {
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
            const uint32_t* row = Row(y);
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
            largest = std::max(largest, PixelDistance(Row(y)[x], referenceRow[x]));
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

void ScrollComposite::CopySliceRow(const uint32_t* frameRow, int frameWidth, int left, int right,
                                   const std::vector<uint32_t>& fill, uint32_t* target) const {
    const int width = std::min(m_width, frameWidth);
    if (fill.empty()) {
        std::memcpy(target, frameRow, static_cast<size_t>(width) * sizeof(uint32_t));
        return;
    }
    // The frame's own margin pixels never enter new rows, so side decorations are not repeated
    // down the image.
    std::memcpy(target, fill.data(), static_cast<size_t>(width) * sizeof(uint32_t));
    std::memcpy(target + left, frameRow + left, static_cast<size_t>(right - left + 1) * sizeof(uint32_t));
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
    try {
        m_main.resize(m_main.size() + Pixels(m_width, kept));
    } catch (...) {
        return false;
    }
    // The footer sits at the bottom of the main buffer; it moves down by the new rows.
    const int mainRows = m_height - m_insertedRows;
    const int insertAt = m_height - footer;  // composite row of the first new row
    const int insertMain = mainRows - footer;
    std::memmove(m_main.data() + Pixels(m_width, insertMain + kept), m_main.data() + Pixels(m_width, insertMain),
                 Pixels(m_width, footer) * sizeof(uint32_t));
    std::fill(m_main.begin() + static_cast<std::ptrdiff_t>(Pixels(m_width, insertMain)),
              m_main.begin() + static_cast<std::ptrdiff_t>(Pixels(m_width, insertMain + kept)), 0u);
    // The new content starts right under what the composite already shows: frame row end - wanted
    // is the first row the previous frame did not have.
    const int firstSource = end - wanted;
    for (int i = 0; i < kept; ++i) {
        CopySliceRow(frame.data() + Pixels(layout.frameWidth, firstSource + i), layout.frameWidth, left, right, fill,
                     m_main.data() + Pixels(m_width, insertMain + i));
    }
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
    }
    if (m_insertedRows > 0 && m_split != header && !Flatten()) {
        return false;
    }
    try {
        m_inserted.resize(m_inserted.size() + Pixels(m_width, kept));
    } catch (...) {
        return false;
    }
    m_split = header;
    // Frame rows header .. header + wanted - 1 are new; when the cap cuts them, the rows kept are
    // the lowest ones, which join the content already stitched. The buffer holds inserted rows
    // bottom first, so this slice goes in from its last row up.
    const int firstSource = header + wanted - kept;
    for (int i = 0; i < kept; ++i) {
        const int source = firstSource + kept - 1 - i;
        CopySliceRow(frame.data() + Pixels(layout.frameWidth, source), layout.frameWidth, left, right, fill,
                     m_inserted.data() + Pixels(m_width, m_insertedRows + i));
    }
    m_insertedRows += kept;
    m_height += kept;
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
    if (columns <= 0 || columns >= frameWidth || m_width + columns > MAX_COLUMNS || Empty() ||
        !FrameHolds(frame, frameWidth, frameHeight) || !Flatten()) {
        return false;
    }
    const int width = m_width + columns;
    std::vector<uint32_t> grown;
    try {
        grown.resize(Pixels(width, m_height));
    } catch (...) {
        return false;
    }
    const size_t oldBytes = static_cast<size_t>(m_width) * sizeof(uint32_t);
    const size_t newBytes = static_cast<size_t>(columns) * sizeof(uint32_t);
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* frameRow = frame.data() + Pixels(frameWidth, std::min(y, frameHeight - 1));
        const uint32_t* oldRow = m_main.data() + Pixels(m_width, y);
        uint32_t* target = grown.data() + Pixels(width, y);
        if (atRight) {
            std::memcpy(target, oldRow, oldBytes);
            std::memcpy(target + m_width, frameRow + frameWidth - columns, newBytes);
        } else {
            std::memcpy(target, frameRow, newBytes);
            std::memcpy(target + columns, oldRow, oldBytes);
        }
    }
    m_main.swap(grown);
    m_width = width;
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
    const int mainRows = m_height - m_insertedRows;
    if (!CropFrameColumns(m_main, m_width, first, last, mainRows)) {
        return false;
    }
    if (m_insertedRows > 0) {
        CropFrameColumns(m_inserted, m_width, first, last, m_insertedRows);
    }
    m_width = last - first + 1;
    return true;
}

std::vector<uint32_t> ScrollComposite::OpaquePixels() const {
    std::vector<uint32_t> pixels;
    if (Empty()) {
        return pixels;
    }
    pixels.resize(Pixels(m_width, m_height));
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = Row(y);
        uint32_t* target = pixels.data() + Pixels(m_width, y);
        for (int x = 0; x < m_width; ++x) {
            target[x] = row[x] | 0xFF000000u;
        }
    }
    return pixels;
}

}  // namespace tesselora::capture::scroll
