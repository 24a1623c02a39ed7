/*
 * Answers caret, click and selection questions about DirectWrite text layouts. Each of the three
 * hit tests first asks the layout itself when roads is DirectWriteFirst. Otherwise, or when that
 * fails, it rebuilds a TextLayoutGeometry from the layout's line and cluster metrics and answers
 * from that, reporting the route taken through path. CaretPlacement, CaretIndexFromPoint and
 * SelectionRectangles add line-break and cluster corrections on top. CreateAnnotationTextLayout,
 * CachedTextLayout and MeasureTextContent build and measure the one layout that the text
 * annotations share. All positions are UTF-16 indices, and all coordinates are relative to the
 * layout's origin.
 */
#include "editor/annotations/text_hit_testing.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;

namespace {

// Clamps to the largest uint32_t instead of letting the cast wrap, since DirectWrite takes 32-bit
// lengths and positions.
uint32_t ToUint32(size_t value) {
    return static_cast<uint32_t>(std::min<size_t>(value, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// ---- TextLayoutGeometry -----------------------------------------------------------------------

TextLayoutGeometry::TextLayoutGeometry(std::vector<TextLineGeometry> lines, std::vector<TextClusterGeometry> clusters)
    : m_lines(std::move(lines)), m_clusters(std::move(clusters)) {
    m_clusterStarts.reserve(m_clusters.size());
    m_clusterLines.reserve(m_clusters.size());
    uint32_t position = 0;
    size_t line = 0;
    uint32_t lineEnd = m_lines.empty() ? 0 : m_lines[0].length;
    for (const TextClusterGeometry& cluster : m_clusters) {
        // A cluster starting exactly at a line's end belongs to the next line. The line + 1 bound
        // keeps any clusters beyond the summed line lengths on the last line.
        while (line + 1 < m_lines.size() && position >= lineEnd) {
            ++line;
            lineEnd += m_lines[line].length;
        }
        m_clusterStarts.push_back(position);
        m_clusterLines.push_back(line);
        position += cluster.length;
    }
    // The text length is the sum of the cluster lengths, not of the line lengths.
    m_textLength = position;
}

std::optional<TextLayoutGeometry> TextLayoutGeometry::FromLayout(IDWriteTextLayout* layout) {
    if (!layout) {
        return std::nullopt;
    }
    UINT32 lineCount = 0;
    // This is the two-call pattern: a zero-sized query returns the count and normally fails with
    // E_NOT_SUFFICIENT_BUFFER, which is expected. Any other failure abandons the fallback.
    HRESULT hr = layout->GetLineMetrics(nullptr, 0, &lineCount);
    if (FAILED(hr) && hr != E_NOT_SUFFICIENT_BUFFER) {
        return std::nullopt;
    }
    std::vector<DWRITE_LINE_METRICS> lineMetrics(lineCount);
    // With no lines the second call is skipped; the same holds for clusters below.
    if (lineCount > 0 && FAILED(layout->GetLineMetrics(lineMetrics.data(), lineCount, &lineCount))) {
        return std::nullopt;
    }
    UINT32 clusterCount = 0;
    hr = layout->GetClusterMetrics(nullptr, 0, &clusterCount);
    if (FAILED(hr) && hr != E_NOT_SUFFICIENT_BUFFER) {
        return std::nullopt;
    }
    std::vector<DWRITE_CLUSTER_METRICS> clusterMetrics(clusterCount);
    if (clusterCount > 0 && FAILED(layout->GetClusterMetrics(clusterMetrics.data(), clusterCount, &clusterCount))) {
        return std::nullopt;
    }
    std::vector<TextLineGeometry> lines;
    lines.reserve(lineCount);
    // The loop is bounded by both the count and the vector size, in case the second call reported
    // a different count.
    for (UINT32 i = 0; i < lineCount && i < lineMetrics.size(); ++i) {
        lines.push_back({lineMetrics[i].length, lineMetrics[i].newlineLength, lineMetrics[i].height});
    }
    std::vector<TextClusterGeometry> clusters;
    clusters.reserve(clusterCount);
    for (UINT32 i = 0; i < clusterCount && i < clusterMetrics.size(); ++i) {
        clusters.push_back({clusterMetrics[i].length, clusterMetrics[i].width, clusterMetrics[i].isNewline != 0});
    }
    return TextLayoutGeometry(std::move(lines), std::move(clusters));
}

// Sums the lengths of earlier lines; a line index past the end yields the total.
uint32_t TextLayoutGeometry::LineStart(size_t line) const {
    uint32_t start = 0;
    for (size_t i = 0; i < line && i < m_lines.size(); ++i) {
        start += m_lines[i].length;
    }
    return start;
}

float TextLayoutGeometry::LineTop(size_t line) const {
    float top = 0.0f;
    for (size_t i = 0; i < line && i < m_lines.size(); ++i) {
        top += m_lines[i].height;
    }
    return top;
}

// A position equal to a line's end belongs to the next line; positions beyond all lines map to the
// last one.
size_t TextLayoutGeometry::LineOfPosition(uint32_t position) const {
    if (m_lines.empty()) {
        return 0;
    }
    uint32_t start = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (position < start + m_lines[i].length) {
            return i;
        }
        start += m_lines[i].length;
    }
    return m_lines.size() - 1;
}

size_t TextLayoutGeometry::ClusterOfPosition(uint32_t position) const {
    // upper_bound finds the first cluster starting after position, and the one before it contains
    // position. Example: starts {0, 2, 5} and position 4 give cluster 1.
    const auto after = std::upper_bound(m_clusterStarts.begin(), m_clusterStarts.end(), position);
    return after == m_clusterStarts.begin() ? 0 : static_cast<size_t>(after - m_clusterStarts.begin()) - 1;
}

// Adds the widths of the earlier clusters on the same line, laid left to right from x 0. The
// cluster index must be valid.
float TextLayoutGeometry::ClusterLeft(size_t cluster) const {
    float left = 0.0f;
    const size_t line = m_clusterLines[cluster];
    for (size_t i = cluster; i > 0 && m_clusterLines[i - 1] == line; --i) {
        left += m_clusters[i - 1].width;
    }
    return left;
}

TextEdge TextLayoutGeometry::EdgeOfPosition(uint32_t position, bool trailing) const {
    TextEdge edge;
    // A layout without clusters puts the edge at the origin with the first line's height.
    if (m_clusters.empty()) {
        edge.height = m_lines.empty() ? 0.0f : m_lines[0].height;
        return edge;
    }
    size_t cluster;
    // Positions at or past the end snap to the trailing edge of the last cluster.
    if (position >= m_textLength) {
        cluster = m_clusters.size() - 1;
        trailing = true;
    } else {
        cluster = ClusterOfPosition(position);
    }
    const size_t line = m_clusterLines[cluster];
    // Example: clusters of widths 7 and 8 on one line; the trailing edge of cluster 1 is at x 15.
    edge.x = ClusterLeft(cluster) + (trailing ? m_clusters[cluster].width : 0.0f);
    edge.y = LineTop(line);
    edge.height = line < m_lines.size() ? m_lines[line].height : 0.0f;
    edge.clusterPosition = m_clusterStarts[cluster];
    edge.clusterLength = m_clusters[cluster].length;
    return edge;
}

TextPointHit TextLayoutGeometry::HitPoint(float x, float y) const {
    TextPointHit hit;
    if (m_lines.empty()) {
        return hit;
    }
    // A y below every line keeps the last line and a negative y takes the first; isInside can
    // become true only when y falls within a line.
    size_t line = m_lines.size() - 1;
    bool insideVertically = false;
    if (y < 0.0f) {
        line = 0;
    } else {
        float top = 0.0f;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (y < top + m_lines[i].height) {
                line = i;
                insideVertically = true;
                break;
            }
            top += m_lines[i].height;
        }
    }
    // The line's clusters other than its line break, left to right.
    size_t first = m_clusters.size();
    size_t last = m_clusters.size();
    for (size_t i = 0; i < m_clusters.size(); ++i) {
        if (m_clusterLines[i] != line || m_clusters[i].isNewline) {
            continue;
        }
        if (first == m_clusters.size()) {
            first = i;
        }
        last = i;
    }
    // A line holding only a break, or nothing at all, answers its start position with no length.
    if (first == m_clusters.size()) {
        hit.position = LineStart(line);
        return hit;
    }
    // Left of the line: the leading edge of its first cluster.
    if (x < 0.0f) {
        hit.position = m_clusterStarts[first];
        hit.length = m_clusters[first].length;
        return hit;
    }
    float left = 0.0f;
    for (size_t i = first; i <= last; ++i) {
        if (m_clusterLines[i] != line || m_clusters[i].isNewline) {
            continue;
        }
        const float width = m_clusters[i].width;
        if (x < left + width) {
            hit.position = m_clusterStarts[i];
            hit.length = m_clusters[i].length;
            // The right half of a cluster counts as trailing. Example: a cluster at left 6 with
            // width 8 is trailing from x 10.
            hit.isTrailing = x >= left + width * 0.5f;
            hit.isInside = insideVertically;
            return hit;
        }
        left += width;
    }
    // Right of the content: the trailing edge of the last cluster, with isInside left false.
    hit.position = m_clusterStarts[last];
    hit.length = m_clusters[last].length;
    hit.isTrailing = true;
    return hit;
}

std::vector<Rect2F> TextLayoutGeometry::RangeRectangles(uint32_t start, uint32_t length) const {
    std::vector<Rect2F> rectangles;
    // start + length is summed in 64 bits and clamped to the text length, so a huge length cannot
    // wrap.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(start) + length, m_textLength));
    if (start >= end) {
        return rectangles;
    }
    // x of a position within its line: the widths of the clusters wholly before it.
    auto xOf = [this](size_t line, uint32_t position) {
        float x = 0.0f;
        for (size_t i = 0; i < m_clusters.size(); ++i) {
            if (m_clusterLines[i] == line && !m_clusters[i].isNewline &&
                m_clusterStarts[i] + m_clusters[i].length <= position) {
                x += m_clusters[i].width;
            }
        }
        return x;
    };
    uint32_t lineStart = 0;
    float top = 0.0f;
    for (size_t line = 0; line < m_lines.size(); ++line) {
        const uint32_t lineEnd = lineStart + m_lines[line].length;
        // One rectangle per line that the range touches. Because contentEnd excludes the line
        // break, a selected break alone gives a zero-width rectangle at the line's end.
        if (start < lineEnd && end > lineStart) {
            // The min keeps contentEnd from passing lineStart if a break were reported longer than
            // its line.
            const uint32_t contentEnd = lineEnd - std::min(m_lines[line].newlineLength, m_lines[line].length);
            const uint32_t from = std::max(start, lineStart);
            const uint32_t to = std::min(end, contentEnd);
            const float left = xOf(line, std::min(from, contentEnd));
            const float right = to > from ? xOf(line, to) : left;
            rectangles.emplace_back(left, top, right, top + m_lines[line].height);
        }
        lineStart = lineEnd;
        top += m_lines[line].height;
    }
    return rectangles;
}

// ---- the three answers --------------------------------------------------------------------------

bool HitTestTextPosition(IDWriteTextLayout* layout, uint32_t position, bool trailing, TextEdge* edge,
                         TextHitTestPath* path, TextHitTestRoads roads) {
    // Fails only for a missing layout or edge, or when the fallback cannot read the metrics.
    if (!layout || !edge) {
        return false;
    }
    FLOAT x = 0.0f;
    FLOAT y = 0.0f;
    DWRITE_HIT_TEST_METRICS metrics{};
    // With the other road the DirectWrite call is skipped entirely.
    if (roads == TextHitTestRoads::DirectWriteFirst &&
        SUCCEEDED(layout->HitTestTextPosition(position, trailing ? TRUE : FALSE, &x, &y, &metrics))) {
        *edge = TextEdge{x, y, metrics.height, metrics.textPosition, metrics.length};
        if (path) *path = TextHitTestPath::DirectWrite;
        return true;
    }
    const std::optional<TextLayoutGeometry> geometry = TextLayoutGeometry::FromLayout(layout);
    if (!geometry) {
        return false;
    }
    *edge = geometry->EdgeOfPosition(position, trailing);
    if (path) *path = TextHitTestPath::LayoutMetrics;
    return true;
}

bool HitTestPoint(IDWriteTextLayout* layout, float x, float y, TextPointHit* hit, TextHitTestPath* path,
                  TextHitTestRoads roads) {
    if (!layout || !hit) {
        return false;
    }
    BOOL isTrailing = FALSE;
    BOOL isInside = FALSE;
    DWRITE_HIT_TEST_METRICS metrics{};
    if (roads == TextHitTestRoads::DirectWriteFirst &&
        SUCCEEDED(layout->HitTestPoint(x, y, &isTrailing, &isInside, &metrics))) {
        *hit = TextPointHit{metrics.textPosition, metrics.length, isTrailing != FALSE, isInside != FALSE};
        if (path) *path = TextHitTestPath::DirectWrite;
        return true;
    }
    const std::optional<TextLayoutGeometry> geometry = TextLayoutGeometry::FromLayout(layout);
    if (!geometry) {
        return false;
    }
    *hit = geometry->HitPoint(x, y);
    if (path) *path = TextHitTestPath::LayoutMetrics;
    return true;
}

std::vector<Rect2F> HitTestTextRange(IDWriteTextLayout* layout, uint32_t start, uint32_t length,
                                     TextHitTestPath* path, TextHitTestRoads roads) {
    std::vector<Rect2F> rectangles;
    if (!layout || length == 0) {
        return rectangles;
    }
    UINT32 count = 0;
    // For the other road hr is set to a failure, so the DirectWrite branch is skipped.
    const HRESULT hr = roads == TextHitTestRoads::DirectWriteFirst
                           ? layout->HitTestTextRange(start, length, 0.0f, 0.0f, nullptr, 0, &count)
                           : E_NOTIMPL;
    // A zero count from the query returns an empty list through the DirectWrite route, without the
    // fallback.
    if (SUCCEEDED(hr) || hr == E_NOT_SUFFICIENT_BUFFER) {
        std::vector<DWRITE_HIT_TEST_METRICS> metrics(count);
        if (count == 0 || SUCCEEDED(layout->HitTestTextRange(start, length, 0.0f, 0.0f, metrics.data(), count,
                                                             &count))) {
            for (UINT32 i = 0; i < count && i < metrics.size(); ++i) {
                const DWRITE_HIT_TEST_METRICS& m = metrics[i];
                rectangles.emplace_back(m.left, m.top, m.left + m.width, m.top + m.height);
            }
            if (path) *path = TextHitTestPath::DirectWrite;
            return rectangles;
        }
    }
    // This is reached when the sized call fails. If the metrics fail too, the result is empty and
    // path is left untouched.
    if (const std::optional<TextLayoutGeometry> geometry = TextLayoutGeometry::FromLayout(layout)) {
        rectangles = geometry->RangeRectangles(start, length);
        if (path) *path = TextHitTestPath::LayoutMetrics;
    }
    return rectangles;
}

// ---- what the text kinds ask ------------------------------------------------------------------------

TextEdge CaretPlacement(IDWriteTextLayout* layout, const std::wstring& text, size_t caret, float fallbackHeight,
                        TextHitTestRoads roads) {
    TextEdge placement;
    placement.height = fallbackHeight;
    // Empty text puts the caret at the origin with the fallback height.
    if (!layout || text.empty()) {
        return placement;
    }
    const uint32_t length = ToUint32(text.size());
    // A caret past the end is clamped to the text length.
    const uint32_t index = ToUint32(std::min(caret, text.size()));
    // Right after a line break the caret belongs at the start of the next line, not after the
    // break at the end of the line that the break closes.
    if (index > 0) {
        if (const std::optional<TextLayoutGeometry> geometry = TextLayoutGeometry::FromLayout(layout)) {
            const std::vector<TextLineGeometry>& lines = geometry->Lines();
            const size_t line = geometry->LineOfPosition(index);
            if (line > 0 && line < lines.size() && geometry->LineStart(line) == index &&
                lines[line - 1].newlineLength > 0) {
                placement.x = 0.0f;
                placement.y = geometry->LineTop(line);
                placement.height = lines[line].height;
                return placement;
            }
            // A layout that reports no empty line after a final line break: the caret opens one.
            if (index == length && !lines.empty() && geometry->LineStart(lines.size() - 1) < index &&
                lines.back().newlineLength > 0) {
                // Example: for "ab\n" with the caret at 3, the only line holds the break, so the
                // caret goes to x 0 one line below, using that line's height.
                placement.x = 0.0f;
                placement.y = geometry->LineTop(lines.size());
                placement.height = lines.back().height;
                return placement;
            }
        }
    }
    TextEdge edge;
    // Otherwise the caret takes the trailing edge of the character before it, which keeps it on
    // that character's line at a soft wrap. A caret of 0 takes the leading edge of position 0.
    const bool found = caret == 0
                           ? HitTestTextPosition(layout, 0, false, &edge, nullptr, roads)
                           : HitTestTextPosition(layout, std::min(index - 1, length - 1), true, &edge, nullptr, roads);
    // If no route finds the edge, x and y stay 0 with the fallback height.
    if (found) {
        placement.x = edge.x;
        placement.y = edge.y;
        placement.height = edge.height;
    }
    return placement;
}

size_t CaretIndexFromPoint(IDWriteTextLayout* layout, const std::wstring& text, float x, float y,
                           TextHitTestRoads roads) {
    TextPointHit hit;
    if (!HitTestPoint(layout, x, y, &hit, nullptr, roads)) {
        return 0;
    }
    size_t position = std::min<size_t>(hit.position, text.size());
    // The trailing half of a cluster puts the caret after the whole cluster, never between the
    // two halves of a surrogate pair or a base and its combining mark; the trailing half of a
    // line break still means the end of its own line.
    const bool lineBreak = position < text.size() && (text[position] == L'\n' || text[position] == L'\r' ||
                                                      text[position] == L'\u2028' || text[position] == L'\u2029');
    if (hit.isTrailing && !lineBreak) {
        // Moves past the whole cluster; the minimum of 1 still moves the caret when the reported
        // length is 0.
        position += std::max<uint32_t>(hit.length, 1);
    }
    // The cluster step can pass the end, so the result is clamped again.
    return std::min(position, text.size());
}

std::vector<Rect2F> SelectionRectangles(IDWriteTextLayout* layout, size_t caret, size_t anchor,
                                        TextHitTestRoads roads) {
    // The order of caret and anchor does not matter: caret 7 with anchor 3 gives start 3 and
    // length 4.
    const uint32_t start = ToUint32(std::min(caret, anchor));
    const uint32_t length = ToUint32(std::max(caret, anchor)) - start;
    if (length == 0) {
        return {};
    }
    return HitTestTextRange(layout, start, length, nullptr, roads);
}

// ---- shared layout ---------------------------------------------------------------------------------

ComPtr<IDWriteTextLayout> CreateAnnotationTextLayout(IDWriteFactory* factory, float fontSize, const std::wstring& text) {
    if (!factory) {
        return nullptr;
    }
    ComPtr<IDWriteTextFormat> format;
    // Semi-bold at the given size; width and height are capped by kTextLayoutMaxWidth and
    // kTextLayoutMaxHeight.
    if (FAILED(factory->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_SEMI_BOLD, DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, fontSize, L"en-us", &format))) {
        return nullptr;
    }
    // Each attempt sets its own wrapping mode on the shared format before creating a layout,
    // because the format is changed in place.
    const auto layOut = [&](DWRITE_WORD_WRAPPING wrapping) -> ComPtr<IDWriteTextLayout> {
        ComPtr<IDWriteTextLayout> layout;
        if (FAILED(format->SetWordWrapping(wrapping)) ||
            FAILED(factory->CreateTextLayout(text.c_str(), ToUint32(text.size()), format.Get(), kTextLayoutMaxWidth,
                                             kTextLayoutMaxHeight, &layout))) {
            return nullptr;
        }
        return layout;
    };
    const auto overflows = [](IDWriteTextLayout* layout) {
        DWRITE_TEXT_METRICS metrics{};
        // A width more than half a unit past the maximum counts as overflowing.
        return layout && SUCCEEDED(layout->GetMetrics(&metrics)) && metrics.width > kTextLayoutMaxWidth + 0.5f;
    };
    // Lines break between words. A word wider than the box is broken at the box's edge too, so
    // no line is ever wider than the box: Wine's Direct2D draws nothing at all of a line more
    // than about 16000 pixels long. Where the system ignores emergency breaks (Wine), such a text
    // breaks at any character instead.
    ComPtr<IDWriteTextLayout> layout = layOut(DWRITE_WORD_WRAPPING_WRAP);
    // Emergency break is tried first, then character wrapping, stopping at the first layout that
    // fits. A failed re-layout keeps the previous layout.
    for (const DWRITE_WORD_WRAPPING fallback : {DWRITE_WORD_WRAPPING_EMERGENCY_BREAK, DWRITE_WORD_WRAPPING_CHARACTER}) {
        if (!overflows(layout.Get())) {
            break;
        }
        if (ComPtr<IDWriteTextLayout> broken = layOut(fallback)) {
            layout = broken;
        }
    }
    return layout;
}

size_t TextIndexAtPoint(IDWriteFactory* factory, float fontSize, const std::wstring& text, Point2F origin,
                        Point2F point) {
    // Empty text returns 0 without building a layout.
    if (!factory || text.empty()) {
        return 0;
    }
    const ComPtr<IDWriteTextLayout> layout = CreateAnnotationTextLayout(factory, fontSize, text);
    if (!layout) {
        return 0;
    }
    // The point is made relative to the text origin before the hit test.
    return CaretIndexFromPoint(layout.Get(), text, point.x - origin.x, point.y - origin.y);
}

IDWriteTextLayout* CachedTextLayout::Get(IDWriteFactory* factory, float fontSize, const std::wstring& text) {
    // The layout is rebuilt when there is none or when the factory, the font size or the text has
    // changed.
    if (!m_layout || factory != m_factory || fontSize != m_fontSize || text != m_text) {
        // Empty text is laid out as a single space so it still has a line height. m_text keeps the
        // real empty string, so the next comparison still matches, and the measurement is told
        // that the text is empty.
        m_layout = CreateAnnotationTextLayout(factory, fontSize, text.empty() ? std::wstring(L" ") : text);
        m_factory = factory;
        m_fontSize = fontSize;
        m_text = text;
        // The content is measured once per rebuild, and Content() returns it until the next one.
        m_content = MeasureTextContent(m_layout.Get(), text.empty());
    }
    return m_layout.Get();
}

TextContentSize MeasureTextContent(IDWriteTextLayout* layout, bool textIsEmpty) {
    DWRITE_TEXT_METRICS metrics{};
    if (layout) {
        // A failure leaves the metrics zero: the box shrinks to its insets rather than using
        // whatever the call left behind.
        if (FAILED(layout->GetMetrics(&metrics))) {
            metrics = DWRITE_TEXT_METRICS{};
        }
    }
    // Empty text takes the fixed width kEmptyTextContentWidth so the box has room for a caret, and
    // the height of the space's line.
    return TextContentSize{textIsEmpty ? kEmptyTextContentWidth : metrics.width, metrics.height};
}

void FillTextSelection(ID2D1RenderTarget* target, IDWriteTextLayout* layout, Point2F origin, size_t caret,
                       size_t anchor) {
    // An empty selection, or one that cannot be measured, paints nothing.
    const std::vector<Rect2F> rectangles = SelectionRectangles(layout, caret, anchor);
    if (rectangles.empty()) {
        return;
    }
    // The highlight is the accent at 55%, independent of the annotation's opacity.
    const ComPtr<ID2D1SolidColorBrush> brush = CreateBrush(target, WithAlpha(kSelectionAccentColor, 0.55f));
    if (!brush) {
        return;
    }
    for (const Rect2F& r : rectangles) {
        // The rectangles are relative to the layout, so they are shifted by origin and drawn with
        // corners of radius 2.
        const D2D1_RECT_F box =
            D2D1::RectF(origin.x + r.left, origin.y + r.top, origin.x + r.right, origin.y + r.bottom);
        target->FillRoundedRectangle(D2D1::RoundedRect(box, 2.0f, 2.0f), brush.Get());
    }
}

}  // namespace tesselora::editor
