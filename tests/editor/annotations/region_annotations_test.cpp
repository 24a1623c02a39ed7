#include "editor/annotations/region_annotations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "app/system_libraries.h"
#include "editor/annotations/layer_json.h"
#include "test_support/offscreen_target.h"
#include "editor/annotations/render_fixture.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;

struct ExpectedCell {
    float left, top, right, bottom;
    bool dark;
};

void ExpectCells(const std::vector<BlurCell>& cells, const std::vector<ExpectedCell>& expected) {
    ASSERT_EQ(cells.size(), expected.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].rect.left, expected[i].left);
        EXPECT_EQ(cells[i].rect.top, expected[i].top);
        EXPECT_EQ(cells[i].rect.right, expected[i].right);
        EXPECT_EQ(cells[i].rect.bottom, expected[i].bottom);
        EXPECT_EQ(cells[i].dark, expected[i].dark);
    }
}

TEST(BlurRegionCells, CheckerboardPhaseAndCutCells) {
    ExpectCells(EnumerateBlurCells(Rect2F(0, 0, 20, 14), 10),
                {{0, 0, 10, 10, false}, {10, 0, 20, 10, true}, {0, 10, 10, 14, true}, {10, 10, 20, 14, false}});
    // One tile further the shades swap.
    ExpectCells(EnumerateBlurCells(Rect2F(10, 0, 30, 14), 10),
                {{10, 0, 20, 10, true}, {20, 0, 30, 10, false}, {10, 10, 20, 14, false}, {20, 10, 30, 14, true}});
    // Crossed edges are normalised.
    ExpectCells(EnumerateBlurCells(Rect2F(20, 14, 0, 0), 10),
                {{0, 0, 10, 10, false}, {10, 0, 20, 10, true}, {0, 10, 10, 14, true}, {10, 10, 20, 14, false}});
}

TEST(BlurRegionCells, TruncationTowardZeroAroundTheOrigin) {
    // Columns at -7, -1, 5 and 11: trunc gives -1, 0, 0, 1, so the middle two share a shade.
    const std::vector<BlurCell> cells = EnumerateBlurCells(Rect2F(-7, 0, 17, 6), 6);
    ExpectCells(cells, {{-7, 0, -1, 6, true}, {-1, 0, 5, 6, false}, {5, 0, 11, 6, false}, {11, 0, 17, 6, true}});
}

TEST(BlurRegionCells, TileSizeHasAFloorOfSix) {
    for (int block : {3, 0, -5, 6, INT_MIN}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(BlurTileSize(block), 6);
        EXPECT_EQ(EnumerateBlurCells(Rect2F(0, 0, 12, 6), block).size(), 2u);
    }
    EXPECT_EQ(BlurTileSize(10), 10);
    EXPECT_TRUE(EnumerateBlurCells(Rect2F(0, 0, 0, 10), 10).empty());
}

TEST(BlurRegionCells, OnlyVisibleCellsAreEnumerated) {
    // Zoom 1, a 100 x 100 view at (1000, 1000) of a region from the origin with tile 10.
    const BlurGrid grid = ComputeBlurGrid(Rect2F(0, 0, 1920, 1080), 10, Rect2F(1000, 500, 1100, 600), 1.0f);
    EXPECT_FALSE(grid.evenFill);
    EXPECT_EQ(grid.firstColumn, 99);  // the cell ending at 1000 reaches into the 1-px margin
    EXPECT_EQ(grid.endColumn, 111);
    EXPECT_EQ(grid.firstRow, 49);
    EXPECT_EQ(grid.endRow, 61);
    std::vector<BlurCell> cells;
    ForEachBlurCell(grid, [&](const BlurCell& cell) { cells.push_back(cell); });
    ASSERT_EQ(cells.size(), 12u * 12u);
    EXPECT_EQ(cells.front().rect.left, 990);
    EXPECT_EQ(cells.front().rect.top, 490);
    // The same cell as the whole enumeration gives, shade included.
    const std::vector<BlurCell> all = EnumerateBlurCells(Rect2F(0, 0, 1920, 1080), 10);
    const BlurCell& same = all[49 * 192 + 99];
    EXPECT_EQ(same.rect.left, cells.front().rect.left);
    EXPECT_EQ(same.dark, cells.front().dark);
}

TEST(BlurRegionCells, WorkIsBoundedForHugeRegionsAndTinyZoom) {
    // A full-screen region at zoom 0.1: tiles of one device pixel are painted as one even fill.
    const BlurGrid tiny = ComputeBlurGrid(Rect2F(0, 0, 1920, 1080), 10, Rect2F(-500, -500, 19200, 10800), 0.1f);
    EXPECT_TRUE(tiny.evenFill);
    // At zoom 1 it is drawn cell by cell.
    const BlurGrid whole = ComputeBlurGrid(Rect2F(0, 0, 1920, 1080), 10, Rect2F(0, 0, 1920, 1080), 1.0f);
    EXPECT_FALSE(whole.evenFill);
    EXPECT_EQ(whole.CellCount(), 192.0 * 108.0);

    // Coordinates far beyond where float addition stops advancing: the visible cells are few and
    // keep their phase at the region's corner.
    const BlurGrid huge = ComputeBlurGrid(Rect2F(-1e9f, -1e9f, 3e38f, 3e38f), 6, Rect2F(0, 0, 60, 30), 1.0f);
    EXPECT_FALSE(huge.evenFill);
    EXPECT_LE(huge.CellCount(), 13.0 * 8.0);
    size_t visited = 0;
    ForEachBlurCell(huge, [&](const BlurCell& cell) {
        ++visited;
        EXPECT_EQ(cell.rect.right - cell.rect.left, 6);
        // -1e9 is not a multiple of 6: the grid lines sit at -1e9 + 6k.
        EXPECT_EQ(static_cast<long long>(cell.rect.left + 1e9) % 6, 0);
    });
    EXPECT_EQ(static_cast<double>(visited), huge.CellCount());

    const BlurGrid everything = ComputeBlurGrid(Rect2F(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX), 6,
                                                Rect2F(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX), 1.0f);
    EXPECT_TRUE(everything.evenFill);
}

TEST(HighlightAnnotation, HitBoundsMoveCloneJson) {
    HighlightAnnotation highlight(Rect2F(50, 40, 10, 20));
    EXPECT_TRUE(highlight.HitTest(Point2F(30, 30)));
    EXPECT_TRUE(highlight.HitTest(Point2F(10, 20)));
    EXPECT_FALSE(highlight.HitTest(Point2F(9.9f, 30)));
    const Rect2F b = highlight.GetBounds();
    EXPECT_EQ(b.left, 8);
    EXPECT_EQ(b.top, 18);
    EXPECT_EQ(b.right, 52);
    EXPECT_EQ(b.bottom, 42);
    EXPECT_EQ(highlight.GetRect().left, 50);
    EXPECT_FLOAT_EQ(highlight.GetOpacity(), 0.38f);
    EXPECT_FLOAT_EQ(highlight.GetColor().g, 0.8f);

    highlight.SetColor(Color4F(1, 0, 0, 0.2f));
    highlight.SetOpacity(0.6f);
    auto copy = highlight.Clone();
    copy->MoveBy(1, 2);
    EXPECT_EQ(copy->GetRect().left, 51);
    EXPECT_EQ(highlight.GetRect().left, 50);
    EXPECT_FLOAT_EQ(copy->GetOpacity(), 0.6f);

    const json layer = highlight.ToJson();
    EXPECT_EQ(layer.size(), 8u);
    auto loaded = HighlightAnnotation::FromJson(json::parse(layer.dump()));
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));
    EXPECT_FLOAT_EQ(HighlightAnnotation::FromJson(json::object())->GetOpacity(), 0.38f);
    EXPECT_FLOAT_EQ(HighlightAnnotation::FromJson(json{{"opacity", "x"}})->GetOpacity(), 0.38f);
}

TEST(BlurRegionAnnotation, HitBoundsCloneJson) {
    BlurRegionAnnotation blur(Rect2F(50, 40, 10, 20), 12);
    EXPECT_TRUE(blur.HitTest(Point2F(30, 30)));
    const Rect2F b = blur.GetBounds();
    EXPECT_EQ(b.left, 6);
    EXPECT_EQ(b.top, 16);
    EXPECT_EQ(b.right, 54);
    EXPECT_EQ(b.bottom, 44);

    blur.SetOpacity(0.7f);
    auto copy = blur.Clone();
    auto& clone = static_cast<BlurRegionAnnotation&>(*copy);
    EXPECT_EQ(clone.GetBlockSize(), 12);
    EXPECT_FLOAT_EQ(clone.GetOpacity(), 0.7f);
    EXPECT_NE(clone.GetId(), blur.GetId());

    const json layer = blur.ToJson();
    EXPECT_EQ(layer.size(), 8u);
    EXPECT_EQ(layer["block_size"].dump(), "12");
    auto loaded = BlurRegionAnnotation::FromJson(json::parse(layer.dump()));
    EXPECT_EQ(testing::WithoutId(loaded->ToJson()), testing::WithoutId(layer));

    EXPECT_EQ(BlurRegionAnnotation::FromJson(json::object())->GetBlockSize(), 10);
    EXPECT_EQ(BlurRegionAnnotation::FromJson(json::object())->GetOpacity(), 1);
    EXPECT_EQ(BlurRegionAnnotation::FromJson(json{{"block_size", 7.9}})->GetBlockSize(), 7);
    EXPECT_EQ(BlurRegionAnnotation::FromJson(json{{"block_size", "7"}})->GetBlockSize(), 10);
    EXPECT_EQ(BlurRegionAnnotation::FromJson(json{{"block_size", 1e30}})->GetBlockSize(), INT_MAX);
    EXPECT_THROW(BlurRegionAnnotation::FromJson(json(5)), json::type_error);
}

using RegionRender = testing::RenderFixture;

TEST_F(RegionRender, HighlightReplacesTheColourAlphaWithTheOpacity) {
    HighlightAnnotation highlight(Rect2F(10, 10, 70, 50));
    highlight.SetColor(Color4F(1, 0, 0, 0.2f));
    DrawAnnotation(80, 60, highlight);
    EXPECT_EQ(Alpha(40, 30), 97);
    EXPECT_EQ(At(40, 30).r, 97);
    EXPECT_TRUE(InkInside(highlight.GetBounds()));
    highlight.SetOpacity(1);
    highlight.SetSelected(true);
    DrawAnnotation(80, 60, highlight);
    EXPECT_EQ(Alpha(40, 30), 255);
    EXPECT_GT(CountAccentPixels(), 100);
}

TEST_F(RegionRender, BlurCellShadesFollowTheAlphaChain) {
    BlurRegionAnnotation blur(Rect2F(0, 0, 40, 40), 10);
    DrawAnnotation(40, 40, blur);
    // An opaque base, then a tile at 0.85 over it.
    const float alpha = 1.0f;
    const float lightRed = 0.24f * 0.85f + 0.18f * 0.15f;
    const float darkRed = 0.14f * 0.85f + 0.18f * 0.15f;
    for (const auto& cell : EnumerateBlurCells(Rect2F(0, 0, 40, 40), 10)) {
        const int x = static_cast<int>(cell.rect.left) + 5;
        const int y = static_cast<int>(cell.rect.top) + 5;
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_NEAR(Alpha(x, y), Level(alpha), 3);
        EXPECT_NEAR(At(x, y).r, Level(cell.dark ? darkRed : lightRed), 3);
    }
    blur.SetOpacity(0.5f);
    DrawAnnotation(40, 40, blur);
    EXPECT_NEAR(Alpha(5, 5), Level(0.425f + 0.5f * 0.575f), 3);
}

TEST_F(RegionRender, BlurPixelsAreTheSameWhenOnlyPartIsVisible) {
    BlurRegionAnnotation blur(Rect2F(3, 7, 190, 110), 10);
    DrawAnnotation(200, 120, blur);
    std::vector<testing::Pixel> whole;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            whole.push_back(At(x, y));
        }
    }
    // A 60 x 40 view panned to (120, 50): only its cells are drawn.
    Draw(60, 40, [&](ID2D1RenderTarget* target) { blur.Render(target, nullptr); },
         D2D1::Matrix3x2F::Translation(-120, -50));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            const testing::Pixel expected = whole[static_cast<size_t>(y + 50) * 200 + (x + 120)];
            ASSERT_EQ(At(x, y).a, expected.a) << x << "," << y;
            ASSERT_EQ(At(x, y).r, expected.r) << x << "," << y;
        }
    }
}

TEST_F(RegionRender, HugeBlurRegionsPaintInBoundedTime) {
    // From a file: coordinates where repeated float addition would never reach the far edge.
    BlurRegionAnnotation huge(Rect2F(-3e38f, -3e38f, 3e38f, 3e38f), 6);
    DrawAnnotation(64, 48, huge);
    EXPECT_EQ(Alpha(30, 20), 255);

    // A full-screen region at the editor's smallest zoom still shows its tiles: with tiles of
    // 10 at zoom 0.1 every device pixel is a tile, light and dark in turn.
    BlurRegionAnnotation screen(Rect2F(0, 0, 1920, 1080), 10);
    Draw(192, 108, [&](ID2D1RenderTarget* target) { screen.Render(target, nullptr); },
         D2D1::Matrix3x2F::Scale(0.1f, 0.1f));
    EXPECT_NE(At(50, 50).r, At(51, 50).r);
    EXPECT_EQ(At(50, 50).r, At(51, 51).r);
    EXPECT_EQ(At(50, 50).r, At(52, 50).r);
}

// The masked region as it was drawn tile by tile: the base, then each cell's shade and outline
// in rows, then the border. The pattern brush and the kept picture must give the same picture.
void DrawMaskTileByTile(ID2D1RenderTarget* target, const Rect2F& region, int blockSize, float opacity = 1.0f) {
    auto brush = [&](float r, float g, float b, float a) {
        return CreateBrush(target, D2D1::ColorF(r, g, b, a * opacity));
    };
    const auto base = brush(0.18f, 0.18f, 0.2f, 1.0f);
    const auto light = brush(0.24f, 0.24f, 0.26f, 0.85f);
    const auto dark = brush(0.14f, 0.14f, 0.15f, 0.85f);
    const auto outline = brush(0.1f, 0.1f, 0.12f, 0.5f);
    const auto border = brush(0.35f, 0.35f, 0.38f, 0.8f);
    const Rect2F box = NormalizeRect(region);
    target->FillRectangle(box.ToD2D1(), base.Get());
    ForEachBlurCell(ComputeBlurGrid(box, blockSize, box, 1.0f), [&](const BlurCell& cell) {
        target->FillRectangle(cell.rect.ToD2D1(), cell.dark ? dark.Get() : light.Get());
        target->DrawRectangle(cell.rect.ToD2D1(), outline.Get(), 0.5f);
    });
    target->DrawRectangle(box.ToD2D1(), border.Get(), 1.0f);
}

// A device pixel that a line of the region's grid (its edges and the lines between cells) may
// colour differently when a kept picture drawn at one capture pixel per pixel is stretched: the
// picture pixels holding a line's outline or border and their antialiasing lie within two capture
// pixels of it, and the line itself reaches a device pixel beyond.
bool NearAGridLine(float device, float zoom, float pan, float start, float end, float phase, float tile) {
    const float world = (device + 0.5f - pan) / zoom;
    const float reach = 2.0f + 1.0f / zoom;
    if (std::fabs(world - start) < reach || std::fabs(world - end) < reach) return true;
    const float offset = std::fmod(world - phase, tile);
    const float toLine = std::min(std::fabs(offset), tile - std::fabs(offset));
    return world > start - reach && world < end + reach && toLine < reach;
}

TEST_F(RegionRender, ThePatternBrushDiffersFromTileByTileByAtMostOneLevel) {
    struct Case {
        Rect2F region;
        int blockSize;
        float zoom;
        float panX;
        float panY;
    } cases[] = {
        {Rect2F(0, 0, 120, 90), 10, 1.0f, 0, 0},
        {Rect2F(13, 7, 131, 95), 10, 1.0f, 5, 3},
        {Rect2F(3, 4, 101, 77), 6, 1.0f, 0, 0},
        {Rect2F(10, 10, 70, 50), 10, 2.0f, -4, 6},
        {Rect2F(6, 2, 40, 33), 6, 4.0f, 0, 0},
        {Rect2F(20, 40, 500, 380), 10, 0.5f, 10, 0},
        {Rect2F(-37, -21, 80, 70), 10, 1.0f, 50, 30},  // across zero, where a shade repeats
        {Rect2F(-50, -50, 300, 300), 10, 0.1f, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockSize) + " at " + std::to_string(c.zoom));
        const D2D1_MATRIX_3X2_F view =
            D2D1::Matrix3x2F::Scale(c.zoom, c.zoom) * D2D1::Matrix3x2F::Translation(c.panX, c.panY);
        constexpr UINT kSide = 200;
        Draw(kSide, kSide, [&](ID2D1RenderTarget* target) { DrawMaskTileByTile(target, c.region, c.blockSize); }, view);
        std::vector<testing::Pixel> reference;
        for (UINT y = 0; y < kSide; ++y) {
            for (UINT x = 0; x < kSide; ++x) {
                reference.push_back(At(x, y));
            }
        }
        BlurRegionAnnotation blur(c.region, c.blockSize);
        Draw(kSide, kSide, [&](ID2D1RenderTarget* target) { blur.Render(target, nullptr); }, view);
        // A region of few cells is drawn cell by cell where one capture pixel is one device pixel,
        // and copied from its kept picture at other zooms, where it may differ beside its grid
        // lines only.
        const BlurGrid grid = ComputeBlurGrid(c.region, c.blockSize, c.region, 1.0f);
        const bool kept = grid.CellCount() <= kBlurCellByCellLimit;
        const float phaseX = static_cast<float>(grid.phaseX);
        const float phaseY = static_cast<float>(grid.phaseY);
        int worst = 0;
        int worstX = 0;
        int worstY = 0;
        for (UINT y = 0; y < kSide; ++y) {
            for (UINT x = 0; x < kSide; ++x) {
                const testing::Pixel a = At(x, y);
                const testing::Pixel b = reference[static_cast<size_t>(y) * kSide + x];
                const int difference = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                                                 std::abs(a.a - b.a)});
                if (kept && c.zoom != 1.0f &&
                    (NearAGridLine(static_cast<float>(x), c.zoom, c.panX, c.region.left, c.region.right, phaseX,
                                   grid.tile) ||
                     NearAGridLine(static_cast<float>(y), c.zoom, c.panY, c.region.top, c.region.bottom, phaseY,
                                   grid.tile))) {
                    continue;
                }
                if (difference > worst) {
                    worst = difference;
                    worstX = static_cast<int>(x);
                    worstY = static_cast<int>(y);
                }
            }
        }
        EXPECT_LE(worst, kept && c.zoom == 1.0f ? 0 : 1) << "at " << worstX << "," << worstY;
    }
}

// A save draws each region at one capture pixel per pixel over the capture: there a region must
// give exactly the pixels its cells give, whatever lies beneath, at any opacity, cell size,
// fractional corner and whole-pixel pan, also once it keeps a picture for zoomed paints (a
// picture laid over the capture rounds its translucent pixels differently).
TEST(BlurRegionKeptPicture, AtOneCapturePixelPerPixelItIsTheCellByCellDrawingOverAnyPicture) {
    struct Case {
        Rect2F region;
        int blockSize;
        float opacity;
        float panX;
        float panY;
    } cases[] = {
        {Rect2F(10, 10, 100, 70), 10, 1.0f, 0, 0},
        {Rect2F(13.5f, 7.25f, 131.75f, 95.5f), 10, 1.0f, 5, -3},
        {Rect2F(3.3f, 4.6f, 101.1f, 77.9f), 6, 0.6f, 0, 0},
        {Rect2F(-37, -21, 80, 70), 10, 0.85f, 50, 30},  // across zero, where a shade repeats
        {Rect2F(20, 30, 160, 150), 23, 0.3f, -12, 7},
        {Rect2F(150, 120, 40, 20), 8, 1.0f, 0, 0},  // drawn from its far corner
    };
    constexpr UINT kSide = 180;
    // An opaque picture of changing colours, as a capture lies beneath a region.
    std::vector<BYTE> noise(static_cast<size_t>(kSide) * kSide * 4);
    unsigned state = 12345u;
    for (size_t i = 0; i < noise.size(); ++i) {
        state = state * 1103515245u + 12345u;
        noise[i] = (i % 4 == 3) ? 255 : static_cast<BYTE>(state >> 16);
    }
    const auto drawNoise = [&](ID2D1RenderTarget* target) {
        D2D1_MATRIX_3X2_F view{};
        target->GetTransform(&view);
        target->SetTransform(D2D1::Matrix3x2F::Identity());
        Microsoft::WRL::ComPtr<ID2D1Bitmap> bitmap;
        ASSERT_TRUE(SUCCEEDED(target->CreateBitmap(
            D2D1::SizeU(kSide, kSide), noise.data(), kSide * 4,
            D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
            &bitmap)));
        target->DrawBitmap(bitmap.Get(), D2D1::RectF(0, 0, kSide, kSide), 1.0f,
                           D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
        target->SetTransform(view);
    };
    testing::OffscreenTarget cells(kSide, kSide);
    testing::OffscreenTarget kept(kSide, kSide);
    ASSERT_TRUE(cells.Ready() && kept.Ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockSize) + " at opacity " + std::to_string(c.opacity));
        const D2D1_MATRIX_3X2_F view = D2D1::Matrix3x2F::Translation(c.panX, c.panY);
        ASSERT_TRUE(cells.DrawWith(
            [&](ID2D1RenderTarget* target) {
                drawNoise(target);
                DrawMaskTileByTile(target, c.region, c.blockSize, c.opacity);
            },
            view));
        BlurRegionAnnotation blur(c.region, c.blockSize);
        blur.SetOpacity(c.opacity);
        // Before and after a zoomed paint that keeps its picture.
        for (int paint = 0; paint < 2; ++paint) {
            if (paint == 1) {
                ASSERT_TRUE(kept.DrawWith([&](ID2D1RenderTarget* target) { blur.Render(target, nullptr); },
                                          D2D1::Matrix3x2F::Scale(1.5f, 1.5f)));
            }
            ASSERT_TRUE(kept.DrawWith(
                [&](ID2D1RenderTarget* target) {
                    drawNoise(target);
                    blur.Render(target, nullptr);
                },
                view));
            int differing = 0;
            for (int y = 0; y < static_cast<int>(kSide); ++y) {
                for (int x = 0; x < static_cast<int>(kSide); ++x) {
                    const testing::Pixel a = cells.PixelAt(x, y);
                    const testing::Pixel b = kept.PixelAt(x, y);
                    if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) {
                        if (differing++ == 0) ADD_FAILURE() << "paint " << paint << " differs at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// The drawing-unit point that `view` takes to the device point `device`.
Point2F ToWorld(const D2D1_MATRIX_3X2_F& view, D2D1_POINT_2F device) {
    const float det = view._11 * view._22 - view._12 * view._21;
    const float x = device.x - view._31;
    const float y = device.y - view._32;
    return Point2F((x * view._22 - y * view._21) / det, (y * view._11 - x * view._12) / det);
}

// Whatever lies beneath, a masked region at full opacity shows the same pixels: nothing of the
// hidden picture survives in them (black text under it once came back from two green levels).
TEST(BlurRegionCover, TheSameRegionOverDifferentPicturesGivesIdenticalPixels) {
    struct Case {
        Rect2F region;
        D2D1_MATRIX_3X2_F view;
    } cases[] = {
        {Rect2F(10, 10, 150, 110), D2D1::Matrix3x2F::Identity()},
        {Rect2F(13.5f, 7.25f, 141, 96), D2D1::Matrix3x2F::Scale(1.3f, 1.3f) * D2D1::Matrix3x2F::Translation(-3, 2)},
        {Rect2F(0, 0, 600, 400), D2D1::Matrix3x2F::Scale(0.25f, 0.25f)},
        {Rect2F(20, 20, 60, 50), D2D1::Matrix3x2F::Scale(3.0f, 3.0f)},
        {Rect2F(40, 30, 130, 120), core::RotationMatrix(20.0f, D2D1::Point2F(80, 70))},  // the cell-by-cell road
    };
    constexpr UINT kSide = 180;
    testing::OffscreenTarget overBlack(kSide, kSide, D2D1::ColorF(0, 0, 0, 1));
    testing::OffscreenTarget overWhite(kSide, kSide, D2D1::ColorF(1, 1, 1, 1));
    ASSERT_TRUE(overBlack.Ready() && overWhite.Ready());
    for (const Case& c : cases) {
        BlurRegionAnnotation blur(c.region, 10);
        ASSERT_TRUE(overBlack.DrawWith([&](ID2D1RenderTarget* target) { blur.Render(target, nullptr); }, c.view));
        ASSERT_TRUE(overWhite.DrawWith([&](ID2D1RenderTarget* target) { blur.Render(target, nullptr); }, c.view));
        int inside = 0;
        int differing = 0;
        for (int y = 0; y < static_cast<int>(kSide); ++y) {
            for (int x = 0; x < static_cast<int>(kSide); ++x) {
                // The pixels wholly inside the region: its edge pixels are only partly covered.
                bool whollyInside = true;
                for (const auto& corner : {D2D1::Point2F(x - 0.5f, y - 0.5f), D2D1::Point2F(x + 1.5f, y - 0.5f),
                                           D2D1::Point2F(x - 0.5f, y + 1.5f), D2D1::Point2F(x + 1.5f, y + 1.5f)}) {
                    whollyInside = whollyInside && NormalizeRect(c.region).Contains(ToWorld(c.view, corner));
                }
                if (!whollyInside) continue;
                ++inside;
                const testing::Rgb a = overBlack.At(x, y);
                const testing::Rgb b = overWhite.At(x, y);
                if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
            }
        }
        EXPECT_GT(inside, 100);
        EXPECT_EQ(differing, 0) << "of " << inside << " pixels inside, at zoom " << c.view._11;
    }
}

TEST_F(RegionRender, RegionsTooSmallDrawNothingEvenSelected) {
    BlurRegionAnnotation narrow(Rect2F(10, 10, 11.5f, 50), 10);
    narrow.SetSelected(true);
    DrawAnnotation(60, 60, narrow);
    EXPECT_TRUE(Blank());
    EXPECT_TRUE(narrow.HitTest(Point2F(11, 20)));

    HighlightAnnotation flat(Rect2F(10, 10, 50, 10.8f));
    flat.SetSelected(true);
    DrawAnnotation(60, 60, flat);
    EXPECT_TRUE(Blank());
    EXPECT_TRUE(flat.HitTest(Point2F(20, 10.5f)));
}

}  // namespace
}  // namespace tesselora::editor
