#include "editor/editor_scene.h"

#include <algorithm>
#include <optional>

namespace tesselora::editor {

namespace {

using Microsoft::WRL::ComPtr;

constexpr D2D1_COLOR_F kShadowColor{0.0f, 0.0f, 0.0f, 0.45f};
constexpr D2D1_COLOR_F kMarqueeFill{0.145f, 0.388f, 0.922f, 0.12f};
constexpr D2D1_COLOR_F kMarqueeOutline{0.145f, 0.388f, 0.922f, 0.85f};

void DrawAnnotations(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const AnnotationList& list,
                     size_t begin, size_t end) {
    for (size_t i = begin; i < end && i < list.size(); ++i) {
        if (list[i] && list[i]->IsVisible()) {
            list[i]->Render(target, writeFactory);
        }
    }
}

void DrawMarquee(ID2D1RenderTarget* target, const SceneFrame& frame) {
    const Rect2F r = NormalizeRect(Rect2F(frame.marqueeStart.x, frame.marqueeStart.y, frame.marqueeEnd.x,
                                          frame.marqueeEnd.y));
    if (r.Width() <= 1.0f && r.Height() <= 1.0f) {
        return;
    }
    if (auto fill = CreateBrush(target, kMarqueeFill)) {
        target->FillRectangle(r.ToD2D1(), fill.Get());
    }
    ComPtr<ID2D1StrokeStyle> dashed;
    if (auto factory = GetTargetFactory(target)) {
        const float dashes[] = {4.0f, 4.0f};
        const D2D1_STROKE_STYLE_PROPERTIES properties = D2D1::StrokeStyleProperties(
            D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_MITER, 10.0f,
            D2D1_DASH_STYLE_CUSTOM, 0.0f);
        factory->CreateStrokeStyle(properties, dashes, 2, &dashed);
    }
    if (auto outline = CreateBrush(target, kMarqueeOutline)) {
        target->DrawRectangle(r.ToD2D1(), outline.Get(), 1.0f / frame.view.zoom, dashed.Get());
    }
}

}  // namespace

D2D1_MATRIX_3X2_F ImageTransform(const ViewTransform& view) {
    const Point2F origin = view.Origin();
    return D2D1::Matrix3x2F::Scale(view.zoom, view.zoom) * D2D1::Matrix3x2F::Translation(origin.x, origin.y);
}

CaptureTiles MakeCaptureTiles(ID2D1RenderTarget* target, const uint32_t* pixels, int width, int height) {
    CaptureTiles tiles;
    if (!target || !pixels || width < 1 || height < 1) {
        return tiles;
    }
    const int side = static_cast<int>(std::min<UINT32>(target->GetMaximumBitmapSize(), 1u << 30));
    if (side < 1) {
        return tiles;
    }
    const D2D1_BITMAP_PROPERTIES properties =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), 96.0f, 96.0f);
    for (int top = 0; top < height; top += side) {
        for (int left = 0; left < width; left += side) {
            const int tileWidth = std::min(side, width - left);
            const int tileHeight = std::min(side, height - top);
            CaptureTile tile;
            tile.place = Rect2F(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + tileWidth),
                                static_cast<float>(top + tileHeight));
            const uint32_t* first = pixels + static_cast<size_t>(top) * static_cast<size_t>(width) + left;
            if (FAILED(target->CreateBitmap(D2D1::SizeU(static_cast<UINT32>(tileWidth), static_cast<UINT32>(tileHeight)),
                                            first, static_cast<UINT32>(width) * 4, properties, &tile.bitmap))) {
                return {};
            }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

void DrawCanvasBase(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame, size_t end) {
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    target->Clear(kCanvasColor);
    const Rect2F area = frame.view.ImageArea();
    if (auto shadow = CreateBrush(target, kShadowColor)) {
        target->FillRectangle(D2D1::RectF(area.left - 4.0f, area.top - 2.0f, area.right + 4.0f, area.bottom + 6.0f),
                              shadow.Get());
    }
    if (frame.capture) {
        target->SetTransform(ImageTransform(frame.view));
        for (const CaptureTile& tile : *frame.capture) {
            target->DrawBitmap(tile.bitmap.Get(), tile.place.ToD2D1(), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
        }
        target->SetTransform(D2D1::Matrix3x2F::Identity());
    }
    if (frame.annotations) {
        target->SetTransform(ImageTransform(frame.view));
        DrawAnnotations(target, writeFactory, *frame.annotations, 0, end);
        target->SetTransform(D2D1::Matrix3x2F::Identity());
    }
}

void SceneRenderer::Reset() {
    m_cache.Reset();
    m_cacheValid = false;
}

void SceneRenderer::Draw(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame) {
    m_lastUsedCache = false;
    const size_t count = frame.annotations ? frame.annotations->size() : 0;
    const size_t liveFrom = std::min(frame.liveFrom, count);

    // Selection marks show only with the Select tool; the flags come back at the frame's end.
    std::optional<ScopedSelectionSuppressor> suppressor;
    if (frame.hideSelection && frame.annotations) {
        suppressor.emplace(*frame.annotations);
    }

    const CacheKey key{target,          frame.capture,   frame.annotations, frame.view.viewWidth,
                       frame.view.viewHeight, frame.view.zoom, frame.view.pan.x, frame.view.pan.y,
                       liveFrom,        frame.hideSelection, frame.sceneVersion};
    bool haveCache = false;
    if (m_cacheEnabled) {
        if (m_cacheValid && m_cache && m_key == key) {
            haveCache = true;
            m_lastUsedCache = true;
        } else {
            m_cacheValid = false;
            // A bitmap of the target's own size and DPI, so copying it back is one pixel per pixel.
            m_cache.Reset();
            if (SUCCEEDED(target->CreateCompatibleRenderTarget(&m_cache)) && m_cache) {
                m_cache->BeginDraw();
                DrawCanvasBase(m_cache.Get(), writeFactory, frame, liveFrom);
                if (SUCCEEDED(m_cache->EndDraw())) {
                    m_key = key;
                    m_cacheValid = true;
                    haveCache = true;
                } else {
                    m_cache.Reset();
                }
            }
        }
    }

    target->SetTransform(D2D1::Matrix3x2F::Identity());
    ComPtr<ID2D1Bitmap> cached;
    if (haveCache && SUCCEEDED(m_cache->GetBitmap(&cached)) && cached) {
        const D2D1_SIZE_F size = cached->GetSize();
        target->DrawBitmap(cached.Get(), D2D1::RectF(0.0f, 0.0f, size.width, size.height), 1.0f,
                           D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    } else {
        m_lastUsedCache = false;
        DrawCanvasBase(target, writeFactory, frame, liveFrom);
    }

    target->SetTransform(ImageTransform(frame.view));
    if (frame.annotations) {
        DrawAnnotations(target, writeFactory, *frame.annotations, liveFrom, count);
    }
    if (frame.pending) {
        frame.pending->Render(target, writeFactory);
    }
    if (frame.marqueeActive) {
        DrawMarquee(target, frame);
    }
    target->SetTransform(D2D1::Matrix3x2F::Identity());
}

}  // namespace tesselora::editor
