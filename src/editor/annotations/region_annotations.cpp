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

namespace {

// The shades of one paint of a masked region.
struct MaskBrushes {
    ComPtr<ID2D1SolidColorBrush> base;
    ComPtr<ID2D1SolidColorBrush> light;
    ComPtr<ID2D1SolidColorBrush> dark;
    ComPtr<ID2D1SolidColorBrush> outline;

    MaskBrushes(ID2D1RenderTarget* target, float opacity)
        : base(CreateBrush(target, Faded(kBlurBase, opacity))),
          light(CreateBrush(target, Faded(kBlurLight, opacity))),
          dark(CreateBrush(target, Faded(kBlurDark, opacity))),
          outline(CreateBrush(target, Faded(kBlurCellOutline, opacity))) {}
    bool Complete() const { return base && light && dark && outline; }
};

// One cell as the masked region has always drawn it: its shade, then its outline.
void DrawMaskCell(ID2D1RenderTarget* target, const MaskBrushes& brushes, const D2D1_RECT_F& cell, bool dark) {
    target->FillRectangle(cell, dark ? brushes.dark.Get() : brushes.light.Get());
    target->DrawRectangle(cell, brushes.outline.Get(), 0.5f);
}

// The cell grid of a region split where a shade column or row repeats: the shade comes from
// truncated absolute coordinates, so the two cells on either side of zero share a shade. Within
// each part the shades alternate strictly.
std::vector<double> MaskSplits(double start, double end, double phase, double tile) {
    std::vector<double> splits{start};
    if (start < 0.0 && end > 0.0) {
        const double firstNonNegative = phase + std::ceil((0.0 - phase) / tile) * tile;
        if (firstNonNegative > start && firstNonNegative < end) {
            splits.push_back(firstNonNegative);
        }
    }
    splits.push_back(end);
    return splits;
}

// The checkerboard of one part of a region as a bitmap brush: one period (two tiles each way)
// drawn in device pixels with the region's own calls, from the cells of three periods each way
// so that every cell carries its neighbours' outlines as on a full drawing. The brush's pixel
// (0, 0) sits on the device pixel that holds the part's corner.
ComPtr<ID2D1BitmapBrush> MakeMaskBrush(ID2D1RenderTarget* target, const MaskBrushes& brushes, float tile,
                                       bool firstDark, const D2D1_POINT_2F& corner, const D2D1_MATRIX_3X2_F& toDevice) {
    const double period = 2.0 * tile;
    const UINT32 periodX = static_cast<UINT32>(std::max(1.0, std::round(period * toDevice._11)));
    const UINT32 periodY = static_cast<UINT32>(std::max(1.0, std::round(period * toDevice._22)));
    if (periodX > 2048 || periodY > 2048) {
        return nullptr;  // a zoom no one paints at; the caller draws cell by cell
    }
    const double deviceX = toDevice._11 * corner.x + toDevice._31;
    const double deviceY = toDevice._22 * corner.y + toDevice._32;
    const float fractionX = static_cast<float>(deviceX - std::floor(deviceX));
    const float fractionY = static_cast<float>(deviceY - std::floor(deviceY));

    ComPtr<ID2D1BitmapRenderTarget> patch;
    if (FAILED(target->CreateCompatibleRenderTarget(
            D2D1::SizeF(static_cast<float>(periodX), static_cast<float>(periodY)), D2D1::SizeU(periodX, periodY),
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
            D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &patch))) {
        return nullptr;
    }
    const float unitX = static_cast<float>(periodX / period);
    const float unitY = static_cast<float>(periodY / period);
    patch->BeginDraw();
    patch->Clear(D2D1::ColorF(0, 0, 0, 0));
    patch->FillRectangle(D2D1::RectF(0, 0, static_cast<float>(periodX), static_cast<float>(periodY)),
                         brushes.base.Get());
    // Pattern units, the part's corner at (period, period) and so on the patch's first pixel.
    patch->SetTransform(D2D1::Matrix3x2F::Scale(unitX, unitY) *
                        D2D1::Matrix3x2F::Translation(fractionX - static_cast<float>(periodX),
                                                      fractionY - static_cast<float>(periodY)));
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            const float x = static_cast<float>(column) * tile;
            const float y = static_cast<float>(row) * tile;
            DrawMaskCell(patch.Get(), brushes, D2D1::RectF(x, y, x + tile, y + tile),
                         firstDark != (((row + column) & 1) != 0));
        }
    }
    ComPtr<ID2D1Bitmap> periodBitmap;
    if (FAILED(patch->EndDraw()) || FAILED(patch->GetBitmap(&periodBitmap))) {
        return nullptr;
    }
    ComPtr<ID2D1BitmapBrush> brush;
    if (FAILED(target->CreateBitmapBrush(periodBitmap.Get(),
                                         D2D1::BitmapBrushProperties(D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
                                                                     D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR),
                                         &brush))) {
        return nullptr;
    }
    // Brush pixels back to drawing units: pixel c lies at corner + (c - fraction) / unit.
    brush->SetTransform(D2D1::Matrix3x2F::Scale(1.0f / unitX, 1.0f / unitY) *
                        D2D1::Matrix3x2F::Translation(corner.x - fractionX / unitX, corner.y - fractionY / unitY));
    return brush;
}

}  // namespace

void BlurRegionAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    const Rect2F box = NormalizeRect(m_rect);
    if (!(box.Width() >= 2.0f) || !(box.Height() >= 2.0f)) {
        return;
    }
    const float o = m_opacity;
    const MaskBrushes brushes(target, o);
    if (!brushes.Complete()) {
        return;
    }
    D2D1_MATRIX_3X2_F transform{};
    target->GetTransform(&transform);
    float dpiX = 96.0f;
    float dpiY = 96.0f;
    target->GetDpi(&dpiX, &dpiY);
    D2D1_MATRIX_3X2_F toDevice = transform * D2D1::Matrix3x2F::Scale(dpiX / 96.0f, dpiY / 96.0f);
    const BlurGrid grid = ComputeBlurGrid(box, m_blockSize, GetVisibleArea(target), 1.0f);

    // A constant number of calls whatever the region's size and the zoom: one bitmap-brush fill
    // per part of the region (one part unless it straddles zero).
    bool drawn = false;
    if (transform._12 == 0.0f && transform._21 == 0.0f && transform._11 > 0.0f && transform._22 > 0.0f &&
        grid.CellCount() > 0.0) {
        const std::vector<double> columns = MaskSplits(grid.region.left, grid.region.right, grid.phaseX, grid.tile);
        const std::vector<double> rows = MaskSplits(grid.region.top, grid.region.bottom, grid.phaseY, grid.tile);
        const Rect2F visible = InflateRect(NormalizeRect(GetVisibleArea(target)), 2.0f);
        const double period = 2.0 * grid.tile;
        // A part's corner is moved by whole periods to just before the view: the shades stay,
        // and the brush never works with coordinates far beyond the screen.
        const auto nearView = [period](double corner, double viewStart) {
            return corner < viewStart ? corner + std::floor((viewStart - corner) / period) * period : corner;
        };
        drawn = true;
        for (size_t r = 0; drawn && r + 1 < rows.size(); ++r) {
            for (size_t c = 0; drawn && c + 1 < columns.size(); ++c) {
                const bool firstDark =
                    BlurCellIsDark(static_cast<float>(columns[c]), static_cast<float>(rows[r]), grid.tile);
                const double left = nearView(columns[c], visible.left);
                const double top = nearView(rows[r], visible.top);
                const double right = std::min<double>(columns[c + 1], visible.right);
                const double bottom = std::min<double>(rows[r + 1], visible.bottom);
                if (!(left < right) || !(top < bottom)) {
                    continue;
                }
                const D2D1_POINT_2F corner = D2D1::Point2F(static_cast<float>(left), static_cast<float>(top));
                ComPtr<ID2D1BitmapBrush> pattern =
                    MakeMaskBrush(target, brushes, grid.tile, firstDark, corner, toDevice);
                drawn = pattern != nullptr;
                if (pattern) {
                    target->FillRectangle(D2D1::RectF(corner.x, corner.y, static_cast<float>(right),
                                                      static_cast<float>(bottom)),
                                          pattern.Get());
                }
            }
        }
        if (drawn) {
            // The cut cells along the far edges end in an outline of their own.
            target->DrawRectangle(box.ToD2D1(), brushes.outline.Get(), 0.5f);
        }
    }
    if (!drawn) {
        // A rotated or skewed view, or no room for the pattern: the region's cells one by one
        // (only those in view), or one even shade when they are finer than the screen can show.
        target->FillRectangle(box.ToD2D1(), brushes.base.Get());
        const float scale = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(toDevice._11) * toDevice._22 -
                                                                   static_cast<double>(toDevice._12) * toDevice._21)));
        const BlurGrid view = ComputeBlurGrid(box, m_blockSize, GetVisibleArea(target), scale);
        if (view.evenFill) {
            if (ComPtr<ID2D1SolidColorBrush> mean = CreateBrush(target, Faded(kBlurMean, o))) {
                target->FillRectangle(box.ToD2D1(), mean.Get());
            }
        } else {
            ForEachBlurCell(view, [&](const BlurCell& cell) { DrawMaskCell(target, brushes, cell.rect.ToD2D1(), cell.dark); });
        }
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
