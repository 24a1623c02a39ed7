#include "editor/annotations/region_annotations.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;
using nlohmann::json;

namespace {

const Color4F kHighlightYellow{0.98f, 0.8f, 0.082f, 1.0f};
constexpr float kHighlightOpacity = 0.38f;
const Color4F kBlurNominalColor{0.4f, 0.4f, 0.4f, 1.0f};
// Opaque at full opacity: the tiles' own alphas then blend with the base alone, and nothing of
// what the region hides is left in its pixels.
const Color4F kBlurBase{0.18f, 0.18f, 0.2f, 1.0f};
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

// One stretch of device pixels along an axis of a masked region's picture. Around each edge of
// the region, and around the grid line where a shade repeats (the two cells beside zero share
// one, as the shade comes from truncated coordinates), lies a band whose pixels are drawn once;
// between bands the picture repeats every two tiles.
struct MaskZone {
    double start = 0.0;  // whole device pixels
    double end = 0.0;
    bool periodic = false;
};

// `lines` are the edges and shade-repeat lines in device pixels, in order; `reach` is how far
// (in whole pixels) an outline or the border can colour pixels beside its line.
std::vector<MaskZone> MaskZones(const std::vector<double>& lines, double reach) {
    std::vector<MaskZone> zones;
    double bandStart = std::floor(lines.front()) - reach;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const double bandEnd = std::ceil(lines[i]) + reach;
        const double nextBand = std::floor(lines[i + 1]) - reach;
        if (nextBand - bandEnd >= 1.0) {
            zones.push_back({bandStart, bandEnd, false});
            zones.push_back({bandEnd, nextBand, true});
            bandStart = nextBand;
        }
    }
    zones.push_back({bandStart, std::ceil(lines.back()) + reach, false});
    return zones;
}

// The lines along one axis: the region's edges and, where it spans zero, the first grid line at
// or past zero (the shade before it repeats after it).
std::vector<double> MaskLines(double start, double end, double phase, double tile) {
    std::vector<double> lines{start};
    if (start < 0.0 && end > 0.0) {
        const double firstNonNegative = phase + std::ceil((0.0 - phase) / tile) * tile;
        if (firstNonNegative > start && firstNonNegative < end) {
            lines.push_back(firstNonNegative);
        }
    }
    lines.push_back(end);
    return lines;
}

// The region exactly as it has always been drawn (base, each cell's shade and outline in rows,
// border), but only the cells that can colour the device pixels of `window`.
void DrawMaskTileByTile(ID2D1RenderTarget* target, const MaskBrushes& brushes, ID2D1SolidColorBrush* border,
                        const Rect2F& box, int blockSize, const Rect2F& window) {
    // Edges far beyond the window are brought nearer (still out of its reach): the pixels in the
    // window stay the same, and no coordinate of a huge region reaches the rasterizer.
    const float margin = 4.0f * BlurTileSize(blockSize);
    const Rect2F nearBox(std::clamp(box.left, window.left - margin, window.right + margin),
                      std::clamp(box.top, window.top - margin, window.bottom + margin),
                      std::clamp(box.right, window.left - margin, window.right + margin),
                      std::clamp(box.bottom, window.top - margin, window.bottom + margin));
    target->FillRectangle(nearBox.ToD2D1(), brushes.base.Get());
    const BlurGrid grid = ComputeBlurGrid(box, blockSize, window, 1.0f);
    ForEachBlurCell(grid, [&](const BlurCell& cell) { DrawMaskCell(target, brushes, cell.rect.ToD2D1(), cell.dark); });
    target->DrawRectangle(nearBox.ToD2D1(), border, 1.0f);
}

// Paints the region in a constant number of calls whatever its size and the zoom: the picture is
// cut into zones (bands around the edges, repeating stretches between them); each zone's pixels
// are drawn once, tile by tile, into a small bitmap at their real place, and the zone is filled
// from it, the repeating ones through a wrapping brush of one period. False when the view is
// rotated or a bitmap cannot be had; nothing is drawn then.
bool DrawMaskByZones(ID2D1RenderTarget* target, const MaskBrushes& brushes, ID2D1SolidColorBrush* border,
                     const Rect2F& box, int blockSize, const D2D1_MATRIX_3X2_F& toDevice, const Rect2F& visible) {
    if (toDevice._12 != 0.0f || toDevice._21 != 0.0f || !(toDevice._11 > 0.0f) || !(toDevice._22 > 0.0f)) {
        return false;
    }
    const double tile = BlurTileSize(blockSize);
    const double scaleX = toDevice._11;
    const double scaleY = toDevice._22;
    const auto deviceX = [&](double x) { return scaleX * x + toDevice._31; };
    const auto deviceY = [&](double y) { return scaleY * y + toDevice._32; };
    const auto worldX = [&](double x) { return (x - toDevice._31) / scaleX; };
    const auto worldY = [&](double y) { return (y - toDevice._32) / scaleY; };
    const double periodX = 2.0 * tile * scaleX;
    const double periodY = 2.0 * tile * scaleY;
    const double pixelsX = std::max(1.0, std::round(periodX));
    const double pixelsY = std::max(1.0, std::round(periodY));
    if (pixelsX > 4096.0 || pixelsY > 4096.0) {
        return false;
    }
    // Half the border's width, half a pixel of antialiasing, and a pixel of slack.
    const double reachX = std::ceil(0.5 * scaleX + 0.5) + 1.0;
    const double reachY = std::ceil(0.5 * scaleY + 0.5) + 1.0;

    const BlurGrid grid = ComputeBlurGrid(box, blockSize, box, 1.0f);
    std::vector<double> linesX = MaskLines(box.left, box.right, grid.phaseX, tile);
    std::vector<double> linesY = MaskLines(box.top, box.bottom, grid.phaseY, tile);
    for (double& x : linesX) x = deviceX(x);
    for (double& y : linesY) y = deviceY(y);
    const std::vector<MaskZone> columns = MaskZones(linesX, reachX);
    const std::vector<MaskZone> rows = MaskZones(linesY, reachY);
    const double viewLeft = std::floor(deviceX(visible.left));
    const double viewTop = std::floor(deviceY(visible.top));
    const double viewRight = std::ceil(deviceX(visible.right));
    const double viewBottom = std::ceil(deviceY(visible.bottom));

    for (const MaskZone& row : rows) {
        const double top = std::max(row.start, viewTop);
        const double bottom = std::min(row.end, viewBottom);
        if (!(top < bottom)) continue;
        for (const MaskZone& column : columns) {
            const double left = std::max(column.start, viewLeft);
            const double right = std::min(column.end, viewRight);
            if (!(left < right)) continue;
            // The bitmap covers the zone's visible part, or for a repeating zone wider than a
            // period, the period at its visible start (the same pixels as anywhere in it).
            const bool wrapX = column.periodic && right - left > pixelsX;
            const bool wrapY = row.periodic && bottom - top > pixelsY;
            const double snappedX = left;
            const double snappedY = top;
            const UINT32 width = static_cast<UINT32>(wrapX ? pixelsX : right - left);
            const UINT32 height = static_cast<UINT32>(wrapY ? pixelsY : bottom - top);
            ComPtr<ID2D1BitmapRenderTarget> patch;
            if (width == 0 || height == 0 || width > 8192 || height > 8192 ||
                FAILED(target->CreateCompatibleRenderTarget(
                    D2D1::SizeF(static_cast<float>(width), static_cast<float>(height)), D2D1::SizeU(width, height),
                    D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                    D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &patch))) {
                return false;
            }
            const Rect2F window(static_cast<float>(worldX(snappedX)), static_cast<float>(worldY(snappedY)),
                                static_cast<float>(worldX(snappedX + width)),
                                static_cast<float>(worldY(snappedY + height)));
            patch->BeginDraw();
            patch->Clear(D2D1::ColorF(0, 0, 0, 0));
            patch->SetTransform(toDevice * D2D1::Matrix3x2F::Translation(static_cast<float>(-snappedX),
                                                                          static_cast<float>(-snappedY)));
            DrawMaskTileByTile(patch.Get(), brushes, border, box, blockSize,
                               InflateRect(window, static_cast<float>(tile)));
            ComPtr<ID2D1Bitmap> pixels;
            ComPtr<ID2D1BitmapBrush> fill;
            if (FAILED(patch->EndDraw()) || FAILED(patch->GetBitmap(&pixels)) ||
                FAILED(target->CreateBitmapBrush(
                    pixels.Get(),
                    D2D1::BitmapBrushProperties(wrapX ? D2D1_EXTEND_MODE_WRAP : D2D1_EXTEND_MODE_CLAMP,
                                                wrapY ? D2D1_EXTEND_MODE_WRAP : D2D1_EXTEND_MODE_CLAMP,
                                                D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR),
                    &fill))) {
                return false;
            }
            // Bitmap pixels to drawing units; a period that is no whole number of pixels is
            // stretched to its true length.
            const double stretchX = wrapX ? periodX / pixelsX : 1.0;
            const double stretchY = wrapY ? periodY / pixelsY : 1.0;
            fill->SetTransform(D2D1::Matrix3x2F::Scale(static_cast<float>(stretchX / scaleX),
                                                       static_cast<float>(stretchY / scaleY)) *
                               D2D1::Matrix3x2F::Translation(static_cast<float>(worldX(snappedX)),
                                                             static_cast<float>(worldY(snappedY))));
            target->FillRectangle(D2D1::RectF(static_cast<float>(worldX(left)), static_cast<float>(worldY(top)),
                                              static_cast<float>(worldX(right)), static_cast<float>(worldY(bottom))),
                                  fill.Get());
        }
    }
    return true;
}

// Copies a kept picture onto `target`, each device pixel taking its nearest picture pixel.
bool DrawKeptMaskPicture(ID2D1RenderTarget* target, const BlurMaskPicture& picture) {
    ComPtr<ID2D1Bitmap> bitmap;
    if (FAILED(target->CreateBitmap(
            D2D1::SizeU(picture.width, picture.height), picture.pixels.data(), picture.width * 4,
            D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
            &bitmap))) {
        return false;
    }
    const auto left = static_cast<float>(picture.left);
    const auto top = static_cast<float>(picture.top);
    target->DrawBitmap(bitmap.Get(),
                       D2D1::RectF(left, top, left + static_cast<float>(picture.width),
                                   top + static_cast<float>(picture.height)),
                       1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    return true;
}

}  // namespace

std::shared_ptr<const BlurMaskPicture> DrawBlurMaskPicture(ID2D1RenderTarget* target, const Rect2F& box,
                                                           int blockSize, float opacity) {
    // Two pixels around the region hold its border's outer half and its antialiasing.
    const double left = std::floor(static_cast<double>(box.left)) - 2.0;
    const double top = std::floor(static_cast<double>(box.top)) - 2.0;
    const double width = std::ceil(static_cast<double>(box.right)) + 2.0 - left;
    const double height = std::ceil(static_cast<double>(box.bottom)) + 2.0 - top;
    // Far from the origin a float no longer holds every whole pixel, and the copy would not land
    // where the cells did.
    constexpr double kExactFloat = 8388608.0;
    if (!target || !(std::fabs(left) < kExactFloat) || !(std::fabs(top) < kExactFloat) ||
        !(std::fabs(left + width) < kExactFloat) || !(std::fabs(top + height) < kExactFloat) ||
        !(width * height <= kBlurKeptPictureMaxPixels)) {
        return nullptr;
    }
    auto picture = std::make_shared<BlurMaskPicture>();
    picture->box = box;
    picture->blockSize = blockSize;
    picture->opacity = opacity;
    picture->left = left;
    picture->top = top;
    picture->width = static_cast<UINT32>(width);
    picture->height = static_cast<UINT32>(height);
    picture->pixels.resize(static_cast<size_t>(picture->width) * picture->height * 4);

    ComPtr<ID2D1Factory> d2d;
    target->GetFactory(&d2d);
    ComPtr<IWICImagingFactory> wic;
    ComPtr<IWICBitmap> pixels;
    ComPtr<ID2D1RenderTarget> drawing;
    // The same kind of target a save draws through, at one drawing unit per pixel.
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
        96.0f, 96.0f);
    if (!d2d ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))) ||
        FAILED(wic->CreateBitmap(picture->width, picture->height, GUID_WICPixelFormat32bppPBGRA,
                                 WICBitmapCacheOnLoad, &pixels)) ||
        FAILED(d2d->CreateWicBitmapRenderTarget(pixels.Get(), properties, &drawing))) {
        return nullptr;
    }
    const MaskBrushes brushes(drawing.Get(), opacity);
    const ComPtr<ID2D1SolidColorBrush> border = CreateBrush(drawing.Get(), Faded(kBlurBorder, opacity));
    if (!brushes.Complete() || !border) {
        return nullptr;
    }
    drawing->BeginDraw();
    drawing->Clear(D2D1::ColorF(0, 0, 0, 0));
    drawing->SetTransform(D2D1::Matrix3x2F::Translation(static_cast<float>(-left), static_cast<float>(-top)));
    DrawMaskTileByTile(drawing.Get(), brushes, border.Get(), box, blockSize,
                       Rect2F(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
                              static_cast<float>(top + height)));
    if (FAILED(drawing->EndDraw()) ||
        FAILED(pixels->CopyPixels(nullptr, picture->width * 4, static_cast<UINT>(picture->pixels.size()),
                                  picture->pixels.data()))) {
        return nullptr;
    }
    return picture;
}

void BlurRegionAnnotation::Render(ID2D1RenderTarget* target, IDWriteFactory*) {
    if (!m_visible || !target) {
        return;
    }
    const Rect2F box = NormalizeRect(m_rect);
    if (!(box.Width() >= 2.0f) || !(box.Height() >= 2.0f)) {
        return;
    }
    const float o = m_opacity;
    D2D1_MATRIX_3X2_F transform{};
    target->GetTransform(&transform);
    float dpiX = 96.0f;
    float dpiY = 96.0f;
    target->GetDpi(&dpiX, &dpiY);
    const D2D1_MATRIX_3X2_F toDevice = transform * D2D1::Matrix3x2F::Scale(dpiX / 96.0f, dpiY / 96.0f);
    const bool fewCells = ComputeBlurGrid(box, m_blockSize, box, 1.0f).CellCount() <= kBlurCellByCellLimit;
    // One capture pixel per device pixel, as every save draws: the cells themselves, since a
    // picture drawn apart and laid over the capture rounds its translucent pixels differently.
    // A rotated view draws them too.
    const bool onePixelPerPixel = toDevice._11 == 1.0f && toDevice._22 == 1.0f &&
                                  std::floor(toDevice._31) == toDevice._31 && std::floor(toDevice._32) == toDevice._32;
    if (fewCells && !onePixelPerPixel && toDevice._12 == 0.0f && toDevice._21 == 0.0f) {
        if (!m_picture || !(m_picture->box == box) || m_picture->blockSize != m_blockSize || m_picture->opacity != o) {
            m_picture = DrawBlurMaskPicture(target, box, m_blockSize, o);
        }
        if (m_picture && DrawKeptMaskPicture(target, *m_picture)) {
            DrawSelection(target, box);
            return;
        }
    }
    const MaskBrushes brushes(target, o);
    const ComPtr<ID2D1SolidColorBrush> border = CreateBrush(target, Faded(kBlurBorder, o));
    if (!brushes.Complete() || !border) {
        return;
    }
    const Rect2F visible = GetVisibleArea(target);
    // A region of few cells costs fewer calls drawn cell by cell than through the zones' bitmaps,
    // each of which is a render target of its own. The choice depends on the region alone, so
    // its pixels never change with the view.
    if (fewCells) {
        DrawMaskTileByTile(target, brushes, border.Get(), box, m_blockSize, visible);
    } else if (!DrawMaskByZones(target, brushes, border.Get(), box, m_blockSize, toDevice, visible)) {
        // A rotated view: the cells in view one by one, or one even shade when they are finer
        // than the screen can show.
        const float scale = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(toDevice._11) * toDevice._22 -
                                                                   static_cast<double>(toDevice._12) * toDevice._21)));
        const BlurGrid view = ComputeBlurGrid(box, m_blockSize, visible, scale);
        target->FillRectangle(box.ToD2D1(), brushes.base.Get());
        if (view.evenFill) {
            if (ComPtr<ID2D1SolidColorBrush> mean = CreateBrush(target, Faded(kBlurMean, o))) {
                target->FillRectangle(box.ToD2D1(), mean.Get());
            }
        } else {
            ForEachBlurCell(view, [&](const BlurCell& cell) {
                DrawMaskCell(target, brushes, cell.rect.ToD2D1(), cell.dark);
            });
        }
        target->DrawRectangle(box.ToD2D1(), border.Get(), 1.0f);
    }
    DrawSelection(target, box);
}

void BlurRegionAnnotation::DrawSelection(ID2D1RenderTarget* target, const Rect2F& box) const {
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
    // The picture never changes once drawn, so a copy (an undo step) shares it.
    copy->m_picture = m_picture;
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
