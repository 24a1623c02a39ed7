#include "editor/annotations/region_annotations.h"

#include <algorithm>
#include <cmath>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

namespace {

const Color4F kHighlightYellow{0.98f, 0.8f, 0.082f, 1.0f};
constexpr float kHighlightOpacity = 0.38f;
const Color4F kBlurNominalColor{0.4f, 0.4f, 0.4f, 1.0f};
const Color4F kBlurBase{0.18f, 0.18f, 0.2f, 0.94f};
const Color4F kBlurLight{0.24f, 0.24f, 0.26f, 0.85f};
const Color4F kBlurDark{0.14f, 0.14f, 0.15f, 0.85f};
const Color4F kBlurMean{0.19f, 0.19f, 0.205f, 0.85f};
const Color4F kBlurCellOutline{0.1f, 0.1f, 0.12f, 0.5f};
const Color4F kBlurBorder{0.35f, 0.35f, 0.38f, 0.8f};

D2D1_COLOR_F Faded(const Color4F& color, float opacity) { return WithAlpha(color, color.a * opacity); }

}  // namespace

// ---- highlight -------------------------------------------------------------------------------

HighlightAnnotation::HighlightAnnotation(const Rect2F& rect) : m_rect(rect) {
    m_color = kHighlightYellow;
    m_opacity = kHighlightOpacity;
}

HighlightAnnotation::~HighlightAnnotation() = default;

void HighlightAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    const Rect2F box = NormalizeRect(m_rect);
    if (!(box.Width() >= 1.0f) || !(box.Height() >= 1.0f)) {
        return;
    }
    // The colour's own alpha is replaced by the opacity, not multiplied.
    if (ComPtr<ID2D1SolidColorBrush> fill = CreateBrush(target, WithAlpha(m_color, m_opacity))) {
        target->FillRoundedRectangle(D2D1::RoundedRect(box.ToD2D1(), 4.0f, 4.0f), fill.Get());
    }
    if (m_selected) {
        if (ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            target->DrawRectangle(InflateRect(box, 2.0f).ToD2D1(), accent.Get(), kSelectionStrokeWidth);
        }
    }
}

bool HighlightAnnotation::HitTest(Point2F point) const { return NormalizeRect(m_rect).Contains(point); }

Rect2F HighlightAnnotation::GetBounds() const { return InflateRect(NormalizeRect(m_rect), 2.0f); }

void HighlightAnnotation::MoveBy(float dx, float dy) { m_rect = m_rect.Offset(dx, dy); }

std::unique_ptr<Annotation> HighlightAnnotation::Clone() const {
    auto copy = std::make_unique<HighlightAnnotation>(m_rect);
    copy->m_color = m_color;
    copy->m_opacity = m_opacity;
    copy->m_visible = m_visible;
    return copy;
}

json HighlightAnnotation::ToJson() const {
    json layer = BeginLayerJson("highlight");
    WriteJsonEdges(layer, m_rect);
    layer["opacity"] = m_opacity;
    layer["color"] = ColorToJson(m_color);
    return layer;
}

std::unique_ptr<HighlightAnnotation> HighlightAnnotation::FromJson(const json& layer) {
    auto highlight = std::make_unique<HighlightAnnotation>(ReadJsonEdges(layer));
    highlight->SetOpacity(ReadJsonFloat(layer, "opacity", kHighlightOpacity));
    ApplyJsonColor(layer, *highlight);
    return highlight;
}

// ---- blur region ------------------------------------------------------------------------------

float BlurTileSize(int blockSize) { return static_cast<float>(std::max(6, blockSize)); }

bool BlurCellIsDark(float x, float y, float tile) {
    // fmod keeps the sign of the dividend like C++ %, and stays exact where an int would overflow.
    const double column = std::fmod(std::trunc(x / tile), 2.0);
    const double row = std::fmod(std::trunc(y / tile), 2.0);
    return (column != 0.0) != (row != 0.0);
}

BlurGrid ComputeBlurGrid(const Rect2F& region, int blockSize, const Rect2F& visibleArea, float devicePixelsPerUnit) {
    BlurGrid grid;
    grid.region = NormalizeRect(region);
    grid.tile = BlurTileSize(blockSize);
    const double s = grid.tile;
    // The grid lines sit at the region's corner plus whole tiles. fmod is exact, so the phase is
    // right even where the corner is too far out for its multiples of s to be added up.
    grid.phaseX = std::fmod(static_cast<double>(grid.region.left), s);
    grid.phaseY = std::fmod(static_cast<double>(grid.region.top), s);
    // A pixel of margin keeps the cells whose outline just reaches into view.
    const Rect2F visible = InflateRect(NormalizeRect(visibleArea), 1.0f);
    const double left = std::max<double>(grid.region.left, visible.left);
    const double right = std::min<double>(grid.region.right, visible.right);
    const double top = std::max<double>(grid.region.top, visible.top);
    const double bottom = std::min<double>(grid.region.bottom, visible.bottom);
    if (!(left < right) || !(top < bottom) || !std::isfinite(grid.phaseX) || !std::isfinite(grid.phaseY)) {
        return grid;
    }
    grid.firstColumn = std::floor((left - grid.phaseX) / s);
    grid.endColumn = std::ceil((right - grid.phaseX) / s);
    grid.firstRow = std::floor((top - grid.phaseY) / s);
    grid.endRow = std::ceil((bottom - grid.phaseY) / s);
    grid.evenFill = !(grid.tile * devicePixelsPerUnit >= kBlurMinDeviceTile) || !(grid.CellCount() <= kBlurMaxCells);
    return grid;
}

void ForEachBlurCell(const BlurGrid& grid, const std::function<void(const BlurCell&)>& visit) {
    const double s = grid.tile;
    // Cells are cut at all four edges of the region: the first ones start at its corner, the
    // last ones stop at its far edges.
    for (double row = grid.firstRow; row < grid.endRow; row += 1.0) {
        const float y = std::max(static_cast<float>(grid.phaseY + row * s), grid.region.top);
        const float yEnd = std::min(static_cast<float>(grid.phaseY + (row + 1.0) * s), grid.region.bottom);
        for (double column = grid.firstColumn; column < grid.endColumn; column += 1.0) {
            const float x = std::max(static_cast<float>(grid.phaseX + column * s), grid.region.left);
            const float xEnd = std::min(static_cast<float>(grid.phaseX + (column + 1.0) * s), grid.region.right);
            visit(BlurCell{Rect2F(x, y, xEnd, yEnd), BlurCellIsDark(x, y, grid.tile)});
        }
    }
}

std::vector<BlurCell> EnumerateBlurCells(const Rect2F& region, int blockSize) {
    const BlurGrid grid = ComputeBlurGrid(region, blockSize, region, 1.0f);
    std::vector<BlurCell> cells;
    if (grid.CellCount() <= kBlurMaxCells) {
        ForEachBlurCell(grid, [&](const BlurCell& cell) { cells.push_back(cell); });
    }
    return cells;
}

BlurRegionAnnotation::BlurRegionAnnotation(const Rect2F& rect, int blockSize) : m_rect(rect), m_blockSize(blockSize) {
    m_color = kBlurNominalColor;
}

BlurRegionAnnotation::~BlurRegionAnnotation() = default;

void BlurRegionAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    const Rect2F box = NormalizeRect(m_rect);
    if (!(box.Width() >= 2.0f) || !(box.Height() >= 2.0f)) {
        return;
    }
    const float o = m_opacity;
    if (ComPtr<ID2D1SolidColorBrush> base = CreateBrush(target, Faded(kBlurBase, o))) {
        target->FillRectangle(box.ToD2D1(), base.Get());
    }
    D2D1_MATRIX_3X2_F transform{};
    target->GetTransform(&transform);
    const float scale = static_cast<float>(
        std::sqrt(std::fabs(static_cast<double>(transform._11) * transform._22 -
                            static_cast<double>(transform._12) * transform._21)));
    const BlurGrid grid = ComputeBlurGrid(box, m_blockSize, GetVisibleArea(target), scale);
    if (grid.evenFill) {
        if (ComPtr<ID2D1SolidColorBrush> mean = CreateBrush(target, Faded(kBlurMean, o))) {
            target->FillRectangle(box.ToD2D1(), mean.Get());
        }
    } else {
        ComPtr<ID2D1SolidColorBrush> light = CreateBrush(target, Faded(kBlurLight, o));
        ComPtr<ID2D1SolidColorBrush> dark = CreateBrush(target, Faded(kBlurDark, o));
        ComPtr<ID2D1SolidColorBrush> outline = CreateBrush(target, Faded(kBlurCellOutline, o));
        ForEachBlurCell(grid, [&](const BlurCell& cell) {
            if (ID2D1SolidColorBrush* shade = cell.dark ? dark.Get() : light.Get()) {
                target->FillRectangle(cell.rect.ToD2D1(), shade);
            }
            if (outline) {
                target->DrawRectangle(cell.rect.ToD2D1(), outline.Get(), 0.5f);
            }
        });
    }
    if (ComPtr<ID2D1SolidColorBrush> border = CreateBrush(target, Faded(kBlurBorder, o))) {
        target->DrawRectangle(box.ToD2D1(), border.Get(), 1.0f);
    }
    if (m_selected) {
        if (ComPtr<ID2D1SolidColorBrush> accent = CreateBrush(target, ToD2DColor(kSelectionAccentColor))) {
            target->DrawRectangle(InflateRect(box, 2.0f).ToD2D1(), accent.Get(), kSelectionStrokeWidth);
        }
    }
}

bool BlurRegionAnnotation::HitTest(Point2F point) const { return NormalizeRect(m_rect).Contains(point); }

Rect2F BlurRegionAnnotation::GetBounds() const { return InflateRect(NormalizeRect(m_rect), 4.0f); }

void BlurRegionAnnotation::MoveBy(float dx, float dy) { m_rect = m_rect.Offset(dx, dy); }

std::unique_ptr<Annotation> BlurRegionAnnotation::Clone() const {
    auto copy = std::make_unique<BlurRegionAnnotation>(m_rect, m_blockSize);
    copy->m_opacity = m_opacity;
    copy->m_visible = m_visible;
    return copy;
}

json BlurRegionAnnotation::ToJson() const {
    json layer = BeginLayerJson("blur_region");
    WriteJsonEdges(layer, m_rect);
    layer["block_size"] = m_blockSize;
    layer["opacity"] = m_opacity;
    return layer;
}

std::unique_ptr<BlurRegionAnnotation> BlurRegionAnnotation::FromJson(const json& layer) {
    auto region = std::make_unique<BlurRegionAnnotation>(ReadJsonEdges(layer), ReadJsonInt(layer, "block_size", 10));
    region->SetOpacity(ReadJsonFloat(layer, "opacity", 1.0f));
    return region;
}

}  // namespace tesselora::editor
