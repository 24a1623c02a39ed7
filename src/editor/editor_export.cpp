#include "editor/editor_export.h"

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>

#include "app/system_libraries.h"
#include "capture/gdi_capture.h"
#include "export_pipeline/image_encoder.h"

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;

AnnotatedDib RenderAnnotatedDib(HBITMAP capture, const AnnotationList& annotations) {
    AnnotatedDib result;
    BITMAP description{};
    if (!capture || !GetObjectW(capture, sizeof(description), &description) || description.bmWidth < 1 ||
        description.bmHeight < 1) {
        return result;
    }
    const UINT width = static_cast<UINT>(description.bmWidth);
    const UINT height = static_cast<UINT>(description.bmHeight);

    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmap> picture;
    ComPtr<ID2D1Factory> d2d;
    ComPtr<ID2D1RenderTarget> target;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &picture)) ||
        FAILED(core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2d)) ||
        FAILED(d2d->CreateWicBitmapRenderTarget(
            picture.Get(),
            D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                         D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                         96.0f, 96.0f),
            &target)) ||
        width > target->GetMaximumBitmapSize() || height > target->GetMaximumBitmapSize()) {
        return result;
    }
    result.renderSetUp = true;

    target->BeginDraw();
    target->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f));
    ComPtr<IWICBitmapSource> source;
    ComPtr<ID2D1Bitmap> captureBitmap;
    if (SUCCEEDED(export_pipeline::ImageEncoder::CreateOpaqueSource(factory.Get(), capture, &source)) &&
        SUCCEEDED(target->CreateBitmapFromWicBitmap(source.Get(), nullptr, &captureBitmap))) {
        target->DrawBitmap(captureBitmap.Get(),
                           D2D1::RectF(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), 1.0f,
                           D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    }
    {
        const ScopedSelectionSuppressor noSelectionMarks(annotations);
        ComPtr<IDWriteFactory> dwrite;
        core::CreateDWriteFactory(dwrite);
        for (const auto& annotation : annotations) {
            if (annotation && annotation->IsVisible()) {
                annotation->Render(target.Get(), dwrite.Get());
            }
        }
        target->EndDraw();
    }
    target.Reset();

    const WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    ComPtr<IWICBitmapLock> lock;
    UINT lockedSize = 0;
    BYTE* lockedData = nullptr;
    if (FAILED(picture->Lock(&all, WICBitmapLockRead, &lock)) ||
        FAILED(lock->GetDataPointer(&lockedSize, &lockedData)) || !lockedData) {
        return result;
    }
    UINT stride = 0;
    lock->GetStride(&stride);
    BITMAPINFO info = capture::GdiCapture::TopDownBitmapInfo(static_cast<int>(width), static_cast<int>(height));
    void* bits = nullptr;
    core::UniqueBitmap dib;
    {
        const core::WindowDC screen(nullptr);
        dib.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (!dib || !bits) {
        return result;
    }
    const size_t row = static_cast<size_t>(width) * 4;
    auto* out = static_cast<BYTE*>(bits);
    for (UINT y = 0; y < height; ++y) {
        const size_t offset = static_cast<size_t>(y) * stride;
        if (offset + row > lockedSize) {
            break;
        }
        std::memcpy(out + y * row, lockedData + offset, row);
    }
    for (size_t i = 3; i < row * height; i += 4) {
        out[i] = 255;
    }
    GdiFlush();
    result.dib = std::move(dib);
    return result;
}

}  // namespace tesselora::editor
