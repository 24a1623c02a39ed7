#include "editor/editor_export.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>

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

    // The same picture the annotated save encodes, drawn in tiles when the capture is larger than
    // Direct2D's largest bitmap (a long scrolling capture).
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        return result;
    }
    const ComPtr<IWICBitmap> picture =
        export_pipeline::ImageEncoder::DrawAnnotatedPicture(factory.Get(), capture, annotations);
    if (!picture) {
        return result;
    }
    result.renderSetUp = true;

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
