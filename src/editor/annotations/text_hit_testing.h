#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/geometry.h"

// Text hit-testing shared by the two text kinds (text block and callout). Every answer comes
// from DirectWrite's own hit-testing first; where a DirectWrite lacks it (Wine 8 answers
// E_NOTIMPL to all three calls) the same answers are computed from the layout's line and cluster
// metrics, which every DirectWrite provides. Layouts are left-aligned and left-to-right, so a
// line starts at x = 0 and its clusters follow one another.
namespace tesselora::editor {

// Which road an answer took.
enum class TextHitTestPath { DirectWrite, LayoutMetrics };
// Which roads a question may take: DirectWrite first (the program's choice), or the layout's
// metrics alone (so that the metrics road can be checked where DirectWrite would answer).
enum class TextHitTestRoads { DirectWriteFirst, LayoutMetricsOnly };

// One line of a layout, as GetLineMetrics reports it.
struct TextLineGeometry {
    uint32_t length = 0;         // code units, newline and trailing blanks included
    uint32_t newlineLength = 0;  // code units of the line break that ends it (0 for none)
    float height = 0.0f;
};

// One cluster of a layout, as GetClusterMetrics reports it.
struct TextClusterGeometry {
    uint32_t length = 0;  // code units
    float width = 0.0f;
    bool isNewline = false;
};

// The edge of a text position: a point in layout coordinates and the height of its line.
struct TextEdge {
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
    uint32_t clusterPosition = 0;  // first code unit of the cluster the position lies in
    uint32_t clusterLength = 0;
};

// What lies under a point: the cluster, which half of it was hit and whether the point was
// inside the text at all.
struct TextPointHit {
    uint32_t position = 0;  // first code unit of the hit cluster
    uint32_t length = 0;    // its code units
    bool isTrailing = false;
    bool isInside = false;
};

// A layout's lines and clusters with the three hit-tests worked out on them. Plain data, so it
// can be built from any metrics.
class TextLayoutGeometry {
public:
    TextLayoutGeometry() = default;
    TextLayoutGeometry(std::vector<TextLineGeometry> lines, std::vector<TextClusterGeometry> clusters);

    // Reads the line and cluster metrics of a layout; nullopt when either call fails.
    static std::optional<TextLayoutGeometry> FromLayout(IDWriteTextLayout* layout);

    uint32_t TextLength() const { return m_textLength; }
    const std::vector<TextLineGeometry>& Lines() const { return m_lines; }

    // The leading or trailing edge of the cluster holding `position` (a position past the end
    // takes the last cluster's trailing edge), as HitTestTextPosition answers.
    TextEdge EdgeOfPosition(uint32_t position, bool trailing) const;
    // The cluster under (x, y), as HitTestPoint answers: the line by height (held to the first
    // and the last line), then the cluster by x; a point beyond a line's end takes its last
    // character's trailing half, an empty line its start.
    TextPointHit HitPoint(float x, float y) const;
    // One rectangle per line that [start, start + length) touches, spanning the part of the
    // range on that line over the full line height, as HitTestTextRange answers.
    std::vector<Rect2F> RangeRectangles(uint32_t start, uint32_t length) const;
    // The line holding `position`: a position at a line's start belongs to that line, the end of
    // the text to the last line.
    size_t LineOfPosition(uint32_t position) const;
    uint32_t LineStart(size_t line) const;
    float LineTop(size_t line) const;

private:
    // x of the leading edge of the cluster with index `cluster`, measured from its line start.
    float ClusterLeft(size_t cluster) const;
    size_t ClusterOfPosition(uint32_t position) const;

    std::vector<TextLineGeometry> m_lines;
    std::vector<TextClusterGeometry> m_clusters;
    std::vector<uint32_t> m_clusterStarts;  // first code unit of every cluster
    std::vector<size_t> m_clusterLines;     // line of every cluster
    uint32_t m_textLength = 0;
};

// ---- the three answers, through DirectWrite first ---------------------------------------------

// The leading or trailing edge of a text position (HitTestTextPosition); false when neither
// road can answer.
bool HitTestTextPosition(IDWriteTextLayout* layout, uint32_t position, bool trailing, TextEdge* edge,
                         TextHitTestPath* path = nullptr, TextHitTestRoads roads = TextHitTestRoads::DirectWriteFirst);
// The cluster under a point in layout coordinates (HitTestPoint); false when neither road can
// answer.
bool HitTestPoint(IDWriteTextLayout* layout, float x, float y, TextPointHit* hit, TextHitTestPath* path = nullptr,
                  TextHitTestRoads roads = TextHitTestRoads::DirectWriteFirst);
// The rectangles of a range in layout coordinates (HitTestTextRange); empty for an empty range
// or when neither road can answer.
std::vector<Rect2F> HitTestTextRange(IDWriteTextLayout* layout, uint32_t start, uint32_t length,
                                     TextHitTestPath* path = nullptr,
                                     TextHitTestRoads roads = TextHitTestRoads::DirectWriteFirst);

// ---- what the text kinds ask of them -----------------------------------------------------------

// Where the caret with index `caret` stands in a layout of `text`, in layout coordinates: after
// the character before it (the leading edge of the first character for 0; after the last one
// for an index past the end), except right after a line break, where it stands at the start of
// the next line. `fallbackHeight` is the height used when the text is empty or nothing answers.
TextEdge CaretPlacement(IDWriteTextLayout* layout, const std::wstring& text, size_t caret, float fallbackHeight,
                        TextHitTestRoads roads = TextHitTestRoads::DirectWriteFirst);
// The caret index for a click at (x, y) in a layout of `text`, in layout coordinates: the hit
// cluster's start, or its end for its trailing half, never beyond the text, never inside a
// cluster and never past the line break that ends the clicked line. 0 when nothing answers.
size_t CaretIndexFromPoint(IDWriteTextLayout* layout, const std::wstring& text, float x, float y,
                           TextHitTestRoads roads = TextHitTestRoads::DirectWriteFirst);
// The highlight rectangles of the selection between caret and anchor, in layout coordinates;
// empty when they are equal.
std::vector<Rect2F> SelectionRectangles(IDWriteTextLayout* layout, size_t caret, size_t anchor,
                                        TextHitTestRoads roads = TextHitTestRoads::DirectWriteFirst);

// ---- the text kinds' shared layout -------------------------------------------------------------

// The box DirectWrite lays a text kind's text out in: lines wrap at 2000 px, a longer word too.
inline constexpr float kTextLayoutMaxWidth = 2000.0f;
inline constexpr float kTextLayoutMaxHeight = 1000.0f;
// The content width of an empty text, so that its box keeps room for the caret.
inline constexpr float kEmptyTextContentWidth = 4.0f;

// A layout of `text` in semi-bold "Segoe UI" of the given size (en-us); null when the format or
// the layout cannot be made.
Microsoft::WRL::ComPtr<IDWriteTextLayout> CreateAnnotationTextLayout(IDWriteFactory* factory, float fontSize,
                                                                     const std::wstring& text);

// The caret index for a click at `point` on a text kind whose text starts at `origin` (both in
// capture pixels), laid out afresh in semi-bold "Segoe UI" of `fontSize`; 0 for an empty text,
// without a factory or when the layout cannot be made.
size_t TextIndexAtPoint(IDWriteFactory* factory, float fontSize, const std::wstring& text, Point2F origin,
                        Point2F point);

// Size of the content a text kind puts in its box: kEmptyTextContentWidth wide for an empty
// text, otherwise the metrics' width (trailing blanks left out), and the metrics' height; zero
// metrics when the layout cannot measure itself.
struct TextContentSize {
    float width = 0.0f;
    float height = 0.0f;
};
TextContentSize MeasureTextContent(IDWriteTextLayout* layout, bool textIsEmpty);

// A text kind's layout with its measured content, made again only when the text, the font size
// or the factory changes: a caret blink, a move or a recolour reuses it, so a long text is laid
// out once per edit rather than once per frame.
class CachedTextLayout {
public:
    // The layout of `text` (of " " when it is empty, for the height of one line); null when it
    // cannot be made.
    IDWriteTextLayout* Get(IDWriteFactory* factory, float fontSize, const std::wstring& text);
    // The content size of the layout Get returned last.
    TextContentSize Content() const { return m_content; }

private:
    Microsoft::WRL::ComPtr<IDWriteTextLayout> m_layout;
    IDWriteFactory* m_factory = nullptr;
    float m_fontSize = 0.0f;
    std::wstring m_text;
    TextContentSize m_content;
};


// Fills the highlight of the selection [min(caret, anchor), max(caret, anchor)) of a layout drawn
// at `origin` with the accent at alpha 0.55, each line's part a rounded rectangle of radius 2.
void FillTextSelection(ID2D1RenderTarget* target, IDWriteTextLayout* layout, Point2F origin, size_t caret,
                       size_t anchor);

}  // namespace tesselora::editor
