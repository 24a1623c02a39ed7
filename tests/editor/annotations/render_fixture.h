#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/annotations/annotation.h"

namespace tesselora::editor::testing {

// One premultiplied BGRA pixel read back from the bitmap.
struct Pixel {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
};

// A WIC bitmap (32bpp premultiplied BGRA, 96 DPI: one capture pixel per bitmap pixel) with a
// Direct2D target, the way the saved image is drawn. Wine draws without antialiasing, so pixel
// checks keep a few levels of tolerance and sample away from edges.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_comInitialized = SUCCEEDED(com);
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(&m_wic))));
        ASSERT_TRUE(SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2d.GetAddressOf())));
        ASSERT_TRUE(SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                  reinterpret_cast<IUnknown**>(m_dwrite.GetAddressOf()))));
    }
    void TearDown() override {
        m_target.Reset();
        m_bitmap.Reset();
        m_dwrite.Reset();
        m_d2d.Reset();
        m_wic.Reset();
        if (m_comInitialized) {
            CoUninitialize();
        }
    }

    // Draws `draw` on a transparent bitmap of the given size, then reads the pixels back.
    void Draw(UINT width, UINT height, const std::function<void(ID2D1RenderTarget*)>& draw,
              const D2D1_MATRIX_3X2_F& transform = D2D1::Matrix3x2F::Identity()) {
        m_width = width;
        m_height = height;
        m_bitmap.Reset();
        m_target.Reset();
        ASSERT_TRUE(SUCCEEDED(m_wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                                  &m_bitmap)));
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
            96.0f, 96.0f);
        ASSERT_TRUE(SUCCEEDED(m_d2d->CreateWicBitmapRenderTarget(m_bitmap.Get(), properties, &m_target)));
        m_target->BeginDraw();
        m_target->Clear(D2D1::ColorF(0, 0, 0, 0));
        m_target->SetTransform(transform);
        draw(m_target.Get());
        ASSERT_TRUE(SUCCEEDED(m_target->EndDraw()));
        ReadBack();
    }
    void DrawAnnotation(UINT width, UINT height, Annotation& annotation, bool withText = true) {
        Draw(width, height, [&](ID2D1RenderTarget* target) { annotation.Render(target, withText ? m_dwrite.Get() : nullptr); });
    }

    Pixel At(int x, int y) const {
        if (x < 0 || y < 0 || x >= static_cast<int>(m_width) || y >= static_cast<int>(m_height)) {
            return {};
        }
        return m_pixels[static_cast<size_t>(y) * m_width + static_cast<size_t>(x)];
    }
    int Alpha(int x, int y) const { return At(x, y).a; }
    bool Blank() const {
        for (const Pixel& p : m_pixels) {
            if (p.a != 0) {
                return false;
            }
        }
        return true;
    }
    // True when every pixel with ink lies inside `box` grown by `slack`.
    bool InkInside(const Rect2F& box, float slack = 1.0f) const {
        for (UINT y = 0; y < m_height; ++y) {
            for (UINT x = 0; x < m_width; ++x) {
                if (m_pixels[static_cast<size_t>(y) * m_width + x].a == 0) {
                    continue;
                }
                const float cx = static_cast<float>(x) + 0.5f;
                const float cy = static_cast<float>(y) + 0.5f;
                if (cx < box.left - slack || cx > box.right + slack || cy < box.top - slack || cy > box.bottom + slack) {
                    return false;
                }
            }
        }
        return true;
    }
    // Pixels that carry the selection accent (premultiplied, so compare the hue by ratio).
    int CountAccentPixels() const {
        int count = 0;
        for (const Pixel& p : m_pixels) {
            if (p.a > 150 && p.b > 150 && p.b > p.r * 3 && p.g > p.r * 2 && p.b > p.g) {
                ++count;
            }
        }
        return count;
    }
    static int Level(float fraction) { return static_cast<int>(std::lround(fraction * 255.0f)); }

    IDWriteFactory* DWrite() const { return m_dwrite.Get(); }
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }

    // Writes the last drawing as a PNG (for a person to look at).
    bool SavePng(const std::wstring& path) const {
        Microsoft::WRL::ComPtr<IWICStream> stream;
        Microsoft::WRL::ComPtr<IWICBitmapEncoder> encoder;
        Microsoft::WRL::ComPtr<IWICBitmapFrameEncode> frame;
        if (FAILED(m_wic->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
            FAILED(m_wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
            FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
            FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr))) {
            return false;
        }
        return SUCCEEDED(frame->WriteSource(m_bitmap.Get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
               SUCCEEDED(encoder->Commit());
    }

private:
    void ReadBack() {
        m_pixels.assign(static_cast<size_t>(m_width) * m_height, Pixel{});
        const WICRect all{0, 0, static_cast<INT>(m_width), static_cast<INT>(m_height)};
        ASSERT_TRUE(SUCCEEDED(m_bitmap->CopyPixels(&all, m_width * 4, m_width * m_height * 4,
                                                   reinterpret_cast<BYTE*>(m_pixels.data()))));
    }

    bool m_comInitialized = false;
    Microsoft::WRL::ComPtr<IWICImagingFactory> m_wic;
    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2d;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwrite;
    Microsoft::WRL::ComPtr<IWICBitmap> m_bitmap;
    Microsoft::WRL::ComPtr<ID2D1RenderTarget> m_target;
    UINT m_width = 0;
    UINT m_height = 0;
    std::vector<Pixel> m_pixels;
};

}  // namespace tesselora::editor::testing
