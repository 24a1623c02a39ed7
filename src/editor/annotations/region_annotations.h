#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

// A translucent rounded marker box. Resizable.
class HighlightAnnotation : public Annotation {
public:
    explicit HighlightAnnotation(const Rect2F& rect);
    ~HighlightAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::Highlight; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    Rect2F GetRect() const override { return m_rect; }
    void SetRect(const Rect2F& rect) override { m_rect = rect; }
    bool CanResize() const override { return true; }
    static std::unique_ptr<HighlightAnnotation> FromJson(const nlohmann::json& layer);

private:
    Rect2F m_rect;
};

// ---- the masked region's checkerboard ------------------------------------------------------

// Below this many device pixels per tile the checkerboard is painted as one even fill in the
// tiles' mean shade: finer tiles cannot be told apart on screen, and the cell count (and so the
// paint time) stays bounded whatever the zoom and the region's size.
inline constexpr float kBlurMinDeviceTile = 4.0f;
// A further bound on the cells of one paint, for targets of any size.
inline constexpr double kBlurMaxCells = 400000.0;

// Up to this many cells a region is drawn cell by cell; a larger one through repeating bitmaps.
inline constexpr double kBlurCellByCellLimit = 400.0;
// A region of at most this many capture pixels (with its border) that is drawn cell by cell
// keeps that drawing as a picture of its own, and paints at any other zoom than one capture
// pixel per device pixel copy it.
inline constexpr double kBlurKeptPictureMaxPixels = 1024.0 * 1024.0;

// A masked region drawn once cell by cell at one capture pixel per pixel: premultiplied BGRA
// rows of `width` x `height` whose top-left pixel is the capture pixel (left, top).
struct BlurMaskPicture {
    Rect2F box;  // what it was drawn from
    int blockSize = 0;
    float opacity = 1.0f;
    double left = 0.0;
    double top = 0.0;
    UINT32 width = 0;
    UINT32 height = 0;
    std::vector<BYTE> pixels;
};

// The region `box` (normalised) drawn cell by cell into a picture, through `target`'s factory;
// null when it is too large to keep or a bitmap cannot be had.
std::shared_ptr<const BlurMaskPicture> DrawBlurMaskPicture(ID2D1RenderTarget* target, const Rect2F& box,
                                                           int blockSize, float opacity);

struct BlurCell {
    Rect2F rect;
    bool dark = false;
};

// The cells of a region that one paint draws: columns [firstColumn, endColumn) and rows
// [firstRow, endRow) of the grid whose lines lie at the region's top-left corner plus whole
// tiles (cell left = phaseX + column * tile), limited to the visible part of the region. Indices
// are doubles holding whole numbers, so huge regions cannot overflow them.
struct BlurGrid {
    Rect2F region;  // normalised
    float tile = 6.0f;
    double phaseX = 0.0;
    double phaseY = 0.0;
    double firstColumn = 0.0;
    double endColumn = 0.0;
    double firstRow = 0.0;
    double endRow = 0.0;
    bool evenFill = false;  // too fine to draw cell by cell: one fill in the mean shade

    double CellCount() const { return (endColumn - firstColumn) * (endRow - firstRow); }
};

float BlurTileSize(int blockSize);
// The shade from absolute coordinates: (trunc(x / s) + trunc(y / s)) odd means dark, so two
// neighbouring columns straddling zero share a shade.
bool BlurCellIsDark(float x, float y, float tile);
// `devicePixelsPerUnit` is how large one capture pixel is on the target.
BlurGrid ComputeBlurGrid(const Rect2F& region, int blockSize, const Rect2F& visibleArea, float devicePixelsPerUnit);
void ForEachBlurCell(const BlurGrid& grid, const std::function<void(const BlurCell&)>& visit);
// Every cell of the region, as a paint at zoom 1 that shows all of it would draw them.
std::vector<BlurCell> EnumerateBlurCells(const Rect2F& region, int blockSize);

// An opaque dark checkerboard hiding what lies beneath (it does not read the pixels).
class BlurRegionAnnotation : public Annotation {
public:
    BlurRegionAnnotation(const Rect2F& rect, int blockSize);
    ~BlurRegionAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::BlurRegion; }
    // Draws only the cells that the target shows.
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    Rect2F GetRect() const override { return m_rect; }
    void SetRect(const Rect2F& rect) override { m_rect = rect; }
    bool CanResize() const override { return true; }
    static std::unique_ptr<BlurRegionAnnotation> FromJson(const nlohmann::json& layer);

    int GetBlockSize() const { return m_blockSize; }

private:
    void DrawSelection(ID2D1RenderTarget* target, const Rect2F& box) const;

    Rect2F m_rect;
    int m_blockSize;
    // The region drawn cell by cell once, while its rectangle, tiles and opacity stay; a zoomed
    // paint is one copy of it instead of two calls per cell.
    std::shared_ptr<const BlurMaskPicture> m_picture;
};

}  // namespace tesselora::editor
