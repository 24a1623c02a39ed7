#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/annotations/annotation.h"
#include "test_support/image_support.h"

// An off-screen Direct2D target over a WIC bitmap, the way the saved image is drawn: 32bppPBGRA
// (the straight-alpha form is not accepted as a target everywhere), 96 DPI so one capture pixel
// is one bitmap pixel, with a DirectWrite factory for the text, and the pixels read back after
// every drawing.
namespace tesselora::editor::testing {

// One premultiplied BGRA pixel as read back from the bitmap.
struct Pixel {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline bool Near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// `top` with straight alpha over an opaque `below`, as 8-bit values.
inline Rgb Blend(float r, float g, float b, float alpha, Rgb below = {255, 255, 255}) {
    auto channel = [alpha](float top, int under) {
        return static_cast<int>(std::lround((top * alpha + (under / 255.0f) * (1.0f - alpha)) * 255.0f));
    };
    return {channel(r, below.r), channel(g, below.g), channel(b, below.b)};
}

inline const Rgb kWhitePixel{255, 255, 255};

// The selection accent (frames, the text highlight) over the white background.
inline bool Bluish(Rgb p) { return p.b > p.r + 60 && p.b > 120; }

inline const D2D1_COLOR_F kOpaqueWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline const D2D1_COLOR_F kTransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};

class OffscreenTarget {
public:
    // The factories only: Resize gives it a bitmap.
    explicit OffscreenTarget(D2D1_COLOR_F background = kOpaqueWhite) : m_background(background) {
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_wic))) ||
            FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2d.GetAddressOf()))) {
            m_wic.Reset();
            m_d2d.Reset();
            return;
        }
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                            reinterpret_cast<IUnknown**>(m_dwrite.GetAddressOf()));
    }
    OffscreenTarget(UINT width, UINT height, D2D1_COLOR_F background = kOpaqueWhite) : OffscreenTarget(background) {
        Resize(width, height);
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // A fresh bitmap and target of this size; the last pixels are dropped.
    bool Resize(UINT width, UINT height) {
        m_target.Reset();
        m_bitmap.Reset();
        m_pixels.clear();
        m_width = width;
        m_height = height;
        if (!m_wic || !m_d2d ||
            FAILED(m_wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &m_bitmap))) {
            return false;
        }
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
        return SUCCEEDED(m_d2d->CreateWicBitmapRenderTarget(m_bitmap.Get(), properties, &m_target));
    }

    bool Ready() const { return m_target && m_dwrite; }
    IDWriteFactory* DWrite() const { return m_dwrite.Get(); }
    ID2D1RenderTarget* Target() const { return m_target.Get(); }
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }

    // Clears to the background, draws as the editor shows it (with the caret of a text being
    // edited), and reads the pixels back. `withText` false passes no DirectWrite factory.
    bool Draw(Annotation& annotation, bool withText = true) {
        return DrawWith([&](ID2D1RenderTarget* target) {
            annotation.Render(target, withText ? m_dwrite.Get() : nullptr);
            annotation.RenderCaret(target);
        });
    }

    bool DrawWith(const std::function<void(ID2D1RenderTarget*)>& draw,
                  const D2D1_MATRIX_3X2_F& transform = D2D1::Matrix3x2F::Identity()) {
        m_pixels.clear();
        if (!m_target) {
            return false;
        }
        m_target->BeginDraw();
        m_target->Clear(m_background);
        m_target->SetTransform(transform);
        draw(m_target.Get());
        if (FAILED(m_target->EndDraw())) {
            return false;
        }
        m_pixels.assign(static_cast<size_t>(m_width) * m_height, Pixel{});
        return SUCCEEDED(m_bitmap->CopyPixels(nullptr, m_width * 4, static_cast<UINT>(m_pixels.size() * 4),
                                              reinterpret_cast<BYTE*>(m_pixels.data())));
    }

    // The last drawing's pixels, row by row (empty when it failed).
    const std::vector<Pixel>& Pixels() const { return m_pixels; }

    // Premultiplied, as stored; outside the bitmap, transparent black.
    Pixel PixelAt(int x, int y) const {
        if (x < 0 || y < 0 || x >= static_cast<int>(m_width) || y >= static_cast<int>(m_height) || m_pixels.empty()) {
            return {};
        }
        return m_pixels[static_cast<size_t>(y) * m_width + static_cast<size_t>(x)];
    }

    // The colour channels alone: over an opaque background premultiplied reads as straight.
    Rgb At(int x, int y) const {
        const Pixel p = PixelAt(x, y);
        return {p.r, p.g, p.b};
    }

    // Pixels of the box [left, right) x [top, bottom) for which `match` is true.
    int Count(int left, int top, int right, int bottom, const std::function<bool(Rgb)>& match) const {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (match(At(x, y))) {
                    ++count;
                }
            }
        }
        return count;
    }

    int CountNotWhite() const {
        return Count(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                     [](Rgb p) { return !Near(p, kWhitePixel, 0); });
    }

    // Writes the last drawing as a PNG (for a person to look at).
    bool SavePng(const std::wstring& path) const {
        Microsoft::WRL::ComPtr<IWICStream> stream;
        Microsoft::WRL::ComPtr<IWICBitmapEncoder> encoder;
        Microsoft::WRL::ComPtr<IWICBitmapFrameEncode> frame;
        if (!m_bitmap || FAILED(m_wic->CreateStream(&stream)) ||
            FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
            FAILED(m_wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
            FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
            FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr))) {
            return false;
        }
        return SUCCEEDED(frame->WriteSource(m_bitmap.Get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
               SUCCEEDED(encoder->Commit());
    }

private:
    // Declared first, so the apartment outlives every interface below it.
    core::ScopedComInit m_com;
    D2D1_COLOR_F m_background;
    UINT m_width = 0;
    UINT m_height = 0;
    Microsoft::WRL::ComPtr<IWICImagingFactory> m_wic;
    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2d;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwrite;
    Microsoft::WRL::ComPtr<IWICBitmap> m_bitmap;
    Microsoft::WRL::ComPtr<ID2D1RenderTarget> m_target;
    std::vector<Pixel> m_pixels;
};

}  // namespace tesselora::editor::testing
