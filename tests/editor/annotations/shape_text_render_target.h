/*
 * Provides an off-screen Direct2D target for tests that render annotations and then inspect the
 * pixels. The constructor builds COM, the WIC factory and bitmap, the Direct2D factory and target,
 * and the DirectWrite factory, in that order. It stops at the first failure, so Ready reports
 * false. DrawWith clears the bitmap to opaque white, runs a drawing callback, ends the draw and
 * copies the bitmap into m_pixels, which At and Count then read. Rgb, Near and Blend supply
 * expected colours and tolerant comparisons for those pixels.
 */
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
#include <vector>

#include "editor/annotations/annotation.h"

// An off-screen Direct2D target over a WIC bitmap (32bppPBGRA: the straight-alpha form is not
// accepted as a target everywhere), with a DirectWrite factory, for drawing annotations and
// reading the pixels back. The background is opaque, so premultiplied pixels read as straight.
namespace tesselora::editor::testing {

// 8-bit channels; the default black is also what At returns for a pixel it cannot read.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Each channel's absolute difference must be within the tolerance, inclusive, and 0 demands an
// exact match. For example, {255,0,0} is near {252,3,0} with 3 but not with 2.
inline bool Near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// `top` with straight alpha over an opaque `below`, as 8-bit values.
inline Rgb Blend(float r, float g, float b, float alpha, Rgb below = {255, 255, 255}) {
    // Mixes in the 0..1 range and then scales and rounds. For example, top 0.86 at alpha 0.5 over
    // white gives (0.43 + 0.5) * 255 = 237.15, so 237.
    auto channel = [alpha](float top, int under) {
        return static_cast<int>(std::lround((top * alpha + (under / 255.0f) * (1.0f - alpha)) * 255.0f));
    };
    return {channel(r, below.r), channel(g, below.g), channel(b, below.b)};
}

// Equals the colour DrawWith clears to, so comparing with it finds any pixel a drawing touched.
inline const Rgb WHITE_PIXEL{255, 255, 255};

// Not copyable, because the destructor balances the constructor's CoInitializeEx and releases the
// COM objects once.
class OffscreenTarget {
public:
    OffscreenTarget(UINT width, UINT height) : m_width(width), m_height(height) {
        // The result is kept so the destructor calls CoUninitialize only when initialisation
        // succeeded. S_FALSE, meaning COM was already initialised, also counts as success and
        // needs the matching call.
        m_com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The || chain short-circuits, so the first failing step returns with m_target still null.
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&m_wic))) ||
            FAILED(m_wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                       &m_bitmap)) ||
            FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2d.GetAddressOf()))) {
            return;
        }
        // The pixel format matches the bitmap's premultiplied BGRA. At 96 DPI one DIP is one
        // pixel, so annotation coordinates are canvas pixels.
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
        if (FAILED(m_d2d->CreateWicBitmapRenderTarget(m_bitmap.Get(), properties, &m_target))) {
            return;
        }
        // The result is not checked; if this fails, m_dwrite stays null and Ready is false.
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                            reinterpret_cast<IUnknown**>(m_dwrite.GetAddressOf()));
    }
    ~OffscreenTarget() {
        // All objects are released before CoUninitialize, because COM objects must not outlive the
        // apartment. The target goes before the bitmap it draws into.
        m_target.Reset();
        m_bitmap.Reset();
        m_d2d.Reset();
        m_wic.Reset();
        m_dwrite.Reset();
        if (SUCCEEDED(m_com)) {
            CoUninitialize();
        }
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool Ready() const { return m_target && m_dwrite; }
    IDWriteFactory* DWrite() const { return m_dwrite.Get(); }
    ID2D1RenderTarget* Target() const { return m_target.Get(); }

    // Clears to opaque white, draws, and reads the pixels back. `withText` false passes no
    // DirectWrite factory.
    bool Draw(Annotation& annotation, bool withText = true) {
        // With withText false the annotation receives a null factory instead of m_dwrite.
        return DrawWith([&](ID2D1RenderTarget* target) { annotation.Render(target, withText ? m_dwrite.Get() : nullptr); });
    }

    // Returns false if the target is not ready or EndDraw fails; in both cases the previous pixel
    // copy is left as it was.
    bool DrawWith(const std::function<void(ID2D1RenderTarget*)>& draw) {
        if (!Ready()) {
            return false;
        }
        m_target->BeginDraw();
        m_target->Clear(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f));
        draw(m_target.Get());
        if (FAILED(m_target->EndDraw())) {
            return false;
        }
        // One uint32 per pixel. The stride is width * 4 bytes and the buffer holds size * 4 bytes.
        // The vector is zeroed first, so a failed copy reads as black.
        m_pixels.assign(static_cast<size_t>(m_width) * m_height, 0);
        return SUCCEEDED(m_bitmap->CopyPixels(nullptr, m_width * 4, static_cast<UINT>(m_pixels.size() * 4),
                                              reinterpret_cast<BYTE*>(m_pixels.data())));
    }

    Rgb At(int x, int y) const {
        // Coordinates outside the canvas, and any read before the first successful draw, give
        // black.
        if (x < 0 || y < 0 || x >= static_cast<int>(m_width) || y >= static_cast<int>(m_height) || m_pixels.empty()) {
            return {};
        }
        const uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
        // BGRA bytes read as a little-endian uint32 put blue in the low byte and red in bits 16 to
        // 23. For example, 0xFFDB2626 gives r 219, g 38, b 38.
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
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
        // Uses tolerance 0, so even one faint anti-aliased pixel counts.
        return Count(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                     [](Rgb p) { return !Near(p, WHITE_PIXEL, 0); });
    }

private:
    HRESULT m_com = E_FAIL;
    UINT m_width;
    UINT m_height;
    Microsoft::WRL::ComPtr<IWICImagingFactory> m_wic;
    Microsoft::WRL::ComPtr<IWICBitmap> m_bitmap;
    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2d;
    Microsoft::WRL::ComPtr<ID2D1RenderTarget> m_target;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwrite;
    // Empty until the first successful DrawWith.
    std::vector<uint32_t> m_pixels;
};

}  // namespace tesselora::editor::testing
