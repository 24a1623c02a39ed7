#include "export_pipeline/image_encoder.h"

#include <d2d1.h>
#include <d2d1_1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/file_io.h"
#include "app/log.h"
#include "app/system_libraries.h"
#include "capture/gdi_capture.h"
#include "editor/annotations/annotation.h"
#include "export_pipeline/project_file.h"

namespace tesselora::export_pipeline {

using Microsoft::WRL::ComPtr;

namespace {

// Everything an encoder wrote into a memory stream.
bool ReadStream(IStream* stream, std::string& bytes) {
    STATSTG status{};
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) || status.cbSize.QuadPart > 0xFFFFFFFFu) {
        return false;
    }
    const ULONG size = static_cast<ULONG>(status.cbSize.QuadPart);
    try {
        bytes.assign(size, '\0');
    } catch (...) {
        return false;
    }
    const LARGE_INTEGER start{};
    ULONG read = 0;
    return SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
           SUCCEEDED(stream->Read(bytes.data(), size, &read)) && read == size;
}

// Encodes `source` into `bytes`, whole or not at all. The file is written from memory by the
// program's one atomic writer, so a failed encode never touches the disk.
bool EncodeToBytes(IWICImagingFactory* factory, IWICBitmapSource* source, UINT width, UINT height,
                   profiles::ImageFormat format, int quality, std::string& bytes) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return false;
    }
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(ImageEncoder::GetContainerFormat(format), nullptr, &encoder))) {
        // Systems without a WebP encoder get PNG data under the WebP name rather than no file.
        if (format != profiles::ImageFormat::WebP ||
            FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder))) {
            return false;
        }
    }
    if (FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) {
        return false;
    }
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(encoder->CreateNewFrame(&frame, &options))) {
        return false;
    }
    if ((format == profiles::ImageFormat::JPEG || format == profiles::ImageFormat::WebP) && options) {
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = ImageEncoder::QualityToOption(quality);
        // A PNG encoder standing in for WebP has no such option; that is not a failure. A JPEG
        // encoder that refuses it encodes at its own quality, which the log tells.
        if (FAILED(options->Write(1, &option, &value)) && format == profiles::ImageFormat::JPEG) {
            core::Log(L"Image encoder: the JPEG encoder did not take the quality " + std::to_wstring(quality));
        }
    }
    if (FAILED(frame->Initialize(options.Get()))) {
        return false;
    }
    frame->SetSize(width, height);
    WICPixelFormatGUID pixelFormat = GUID_WICPixelFormat32bppBGRA;
    frame->SetPixelFormat(&pixelFormat);
    WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    if (FAILED(frame->WriteSource(source, &whole))) {
        return false;
    }
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
        return false;
    }
    return ReadStream(stream.Get(), bytes);
}

constexpr UINT kFallbackTileSide = 4096;

D2D1_RENDER_TARGET_PROPERTIES WicTargetProperties() {
    // 96 DPI: one drawing unit is one capture pixel.
    return D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                        0.0f, 0.0f, D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT);
}

// The Direct2D and DirectWrite factories of every save, made once and kept for the life of the
// process: a Direct2D factory makes its rendering device with its first target, which costs more
// than drawing a whole 4K picture, and keeps it for the next. Multi-threaded, as saves may come
// from any thread. Null when they cannot be made (then the next save tries again).
struct DrawingFactories {
    ID2D1Factory* d2d = nullptr;
    IDWriteFactory* dwrite = nullptr;
};

DrawingFactories SharedDrawingFactories() {
    static std::mutex lock;
    static DrawingFactories shared;
    std::lock_guard<std::mutex> guard(lock);
    if (!shared.d2d || !shared.dwrite) {
        ComPtr<ID2D1Factory> d2d;
        ComPtr<IDWriteFactory> dwrite;
        if (FAILED(core::CreateD2DFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, d2d)) ||
            FAILED(core::CreateDWriteFactory(dwrite))) {
            return {};
        }
        // Never released: the factories outlive every save, up to the process's end.
        shared.d2d = d2d.Detach();
        shared.dwrite = dwrite.Detach();
    }
    return shared;
}

// The last picture's drawing surface, kept for the next picture of the same size: Wine's
// Direct2D keeps about a picture's worth of memory of every imaging target it made (8 MB for
// each copy or save of a 1080p capture), while drawing into one target again costs nothing.
// One size only, so at most one picture's memory is held between saves.
struct ReusedCanvas {
    UINT width = 0;
    UINT height = 0;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
};

std::mutex& CanvasLock() {
    static std::mutex lock;
    return lock;
}

// Never destroyed: its target must not be released after the shared factories' module at exit.
ReusedCanvas& Canvas() {
    static ReusedCanvas* canvas = new ReusedCanvas();
    return *canvas;
}

// The largest side of a bitmap that Direct2D draws into, asked of a throw-away target.
UINT LargestTileSide(IWICImagingFactory* factory, ID2D1Factory* d2d) {
    ComPtr<IWICBitmap> probe;
    ComPtr<ID2D1RenderTarget> target;
    if (FAILED(factory->CreateBitmap(1, 1, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &probe)) ||
        FAILED(d2d->CreateWicBitmapRenderTarget(probe.Get(), WicTargetProperties(), &target))) {
        return kFallbackTileSide;
    }
    const UINT largest = target->GetMaximumBitmapSize();
    return largest > 0 ? largest : kFallbackTileSide;
}

// The bitmap's pixels as top-down rows with every alpha byte 255: opaque, so the premultiplied
// and straight forms are the same bytes (a grab's alpha bytes are 0).
bool ReadOpaquePixels(HBITMAP bitmap, std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!capture::GdiCapture::ReadPixels(bitmap, pixels, width, height)) {
        return false;
    }
    for (uint32_t& pixel : pixels) {
        pixel |= 0xFF000000u;
    }
    return true;
}

// Puts the opaque capture pixels under `tile` into the target as its starting picture. They are
// copied straight into the target's bitmap where Direct2D allows it (one upload; drawing a 4K
// bitmap costs several times a PNG encode on software rendering); otherwise they are drawn 1:1,
// which gives the same pixels. Must be called inside BeginDraw.
bool PutCapture(ID2D1RenderTarget* target, const BYTE* pixels, UINT stride, const WICRect& tile) {
    const BYTE* origin = pixels + static_cast<size_t>(tile.Y) * stride + static_cast<size_t>(tile.X) * 4;
    const D2D1_SIZE_U size = D2D1::SizeU(static_cast<UINT32>(tile.Width), static_cast<UINT32>(tile.Height));
    ComPtr<ID2D1DeviceContext> context;
    ComPtr<ID2D1Image> image;
    ComPtr<ID2D1Bitmap> targetBitmap;
    if (SUCCEEDED(target->QueryInterface(IID_PPV_ARGS(&context)))) {
        context->GetTarget(&image);
        if (image && SUCCEEDED(image.As(&targetBitmap))) {
            const D2D1_SIZE_U targetSize = targetBitmap->GetPixelSize();
            if (targetSize.width == size.width && targetSize.height == size.height &&
                SUCCEEDED(targetBitmap->CopyFromMemory(nullptr, origin, stride))) {
                return true;
            }
        }
    }
    const D2D1_BITMAP_PROPERTIES properties = D2D1::BitmapProperties(
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
    ComPtr<ID2D1Bitmap> captureBitmap;
    if (FAILED(target->CreateBitmap(size, origin, stride, properties, &captureBitmap))) {
        return false;
    }
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    target->DrawBitmap(captureBitmap.Get(),
                       D2D1::RectF(0.0f, 0.0f, static_cast<float>(tile.Width), static_cast<float>(tile.Height)), 1.0f,
                       D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    return true;
}

// Draws one tile of the picture through `target`: the capture's pixels under the tile (from
// the top-down opaque rows `pixels`), then every visible annotation shifted so that the tile's
// corner is the origin.
bool DrawTile(ID2D1RenderTarget* target, IDWriteFactory* dwrite, const BYTE* pixels, UINT stride,
              const WICRect& tile, const std::vector<std::unique_ptr<editor::Annotation>>& annotations) {
    target->BeginDraw();
    if (!PutCapture(target, pixels, stride, tile)) {
        target->EndDraw();
        return false;
    }
    target->SetTransform(D2D1::Matrix3x2F::Translation(-static_cast<float>(tile.X), -static_cast<float>(tile.Y)));
    for (const auto& annotation : annotations) {
        if (annotation && annotation->IsVisible()) {
            annotation->Render(target, dwrite);
        }
    }
    return SUCCEEDED(target->EndDraw());
}

// Copies a drawn tile into its place in the whole picture.
bool PlaceTile(IWICBitmap* whole, IWICBitmap* tileBitmap, const WICRect& tile) {
    ComPtr<IWICBitmapLock> lock;
    UINT size = 0;
    UINT stride = 0;
    BYTE* data = nullptr;
    return SUCCEEDED(whole->Lock(&tile, WICBitmapLockWrite, &lock)) && SUCCEEDED(lock->GetStride(&stride)) &&
           SUCCEEDED(lock->GetDataPointer(&size, &data)) &&
           SUCCEEDED(tileBitmap->CopyPixels(nullptr, stride, size, data));
}

}  // namespace

float ImageEncoder::QualityToOption(int quality) {
    return std::clamp(static_cast<float>(quality) / 100.0f, 0.05f, 1.0f);
}

const GUID& ImageEncoder::GetContainerFormat(profiles::ImageFormat format) {
    switch (format) {
        case profiles::ImageFormat::JPEG:
            return GUID_ContainerFormatJpeg;
        case profiles::ImageFormat::WebP:
            return GUID_ContainerFormatWebp;
        case profiles::ImageFormat::BMP:
            return GUID_ContainerFormatBmp;
        default:
            return GUID_ContainerFormatPng;
    }
}

HRESULT ImageEncoder::CreateOpaqueSource(IWICImagingFactory* factory, HBITMAP bitmap, IWICBitmapSource** source) {
    *source = nullptr;
    if (!factory || !bitmap) {
        return E_INVALIDARG;
    }
    ComPtr<IWICBitmap> wicBitmap;
    if (SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &wicBitmap))) {
        *source = wicBitmap.Detach();
        return S_OK;
    }
    // The imaging component could not take the handle: read the pixels ourselves. Alpha is
    // forced to 255, so premultiplied and straight forms are the same bytes, and Direct2D takes
    // the premultiplied one.
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!ReadOpaquePixels(bitmap, pixels, width, height)) {
        return E_FAIL;
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t size = stride * static_cast<size_t>(height);
    if (size > 0xFFFFFFFFu) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = factory->CreateBitmapFromMemory(
        static_cast<UINT>(width), static_cast<UINT>(height), GUID_WICPixelFormat32bppPBGRA, static_cast<UINT>(stride),
        static_cast<UINT>(size), reinterpret_cast<BYTE*>(pixels.data()), &wicBitmap);
    if (FAILED(hr)) {
        return hr;
    }
    *source = wicBitmap.Detach();
    return S_OK;
}

bool ImageEncoder::EncodeSource(IWICImagingFactory* factory, IWICBitmapSource* source, UINT width, UINT height,
                                profiles::ImageFormat format, int quality, std::string& bytes) {
    return factory && source && width > 0 && height > 0 &&
           EncodeToBytes(factory, source, width, height, format, quality, bytes);
}

bool ImageEncoder::EncodeSource(IWICBitmapSource* source, UINT width, UINT height, profiles::ImageFormat format,
                                int quality, std::string& bytes) {
    ComPtr<IWICImagingFactory> factory;
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
           EncodeSource(factory.Get(), source, width, height, format, quality, bytes);
}

bool ImageEncoder::SaveAnnotatedImage(HBITMAP bitmap,
                                      const std::vector<std::unique_ptr<editor::Annotation>>& annotations,
                                      const std::wstring& path, profiles::ImageFormat format, int quality,
                                      UINT tileLimit) {
    // An empty path names no file; refused before any drawing.
    std::string bytes;
    return !path.empty() && EncodeAnnotatedImage(bitmap, annotations, format, quality, bytes, tileLimit) &&
           core::WriteFileAtomically(path, bytes);
}

bool ImageEncoder::EncodeAnnotatedImage(HBITMAP bitmap,
                                        const std::vector<std::unique_ptr<editor::Annotation>>& annotations,
                                        profiles::ImageFormat format, int quality, std::string& bytes,
                                        UINT tileLimit) {
    if (!bitmap) {
        return false;
    }
    BITMAP description{};
    if (!GetObjectW(bitmap, sizeof(description), &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0) {
        return false;
    }
    const UINT width = static_cast<UINT>(description.bmWidth);
    const UINT height = static_cast<UINT>(description.bmHeight);

    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        return false;
    }
    // Nothing to draw over the capture: drawing it 1:1 would give the same pixels.
    const bool anyVisible = std::any_of(annotations.begin(), annotations.end(),
                                        [](const auto& annotation) { return annotation && annotation->IsVisible(); });
    if (!anyVisible) {
        ComPtr<IWICBitmapSource> capture;
        return SUCCEEDED(CreateOpaqueSource(factory.Get(), bitmap, &capture)) &&
               EncodeToBytes(factory.Get(), capture.Get(), width, height, format, quality, bytes);
    }
    const ComPtr<IWICBitmap> whole = DrawAnnotatedPicture(factory.Get(), bitmap, annotations, tileLimit);
    return whole && EncodeToBytes(factory.Get(), whole.Get(), width, height, format, quality, bytes);
}

ComPtr<IWICBitmap> ImageEncoder::DrawAnnotatedPicture(
    IWICImagingFactory* factory, HBITMAP bitmap, const std::vector<std::unique_ptr<editor::Annotation>>& annotations,
    UINT tileLimit) {
    BITMAP description{};
    if (!factory || !bitmap || !GetObjectW(bitmap, sizeof(description), &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0) {
        return nullptr;
    }
    const UINT width = static_cast<UINT>(description.bmWidth);
    const UINT height = static_cast<UINT>(description.bmHeight);
    // The imaging component addresses a bitmap's bytes with 32-bit sizes.
    if (static_cast<unsigned long long>(width) * 4u * height > 0xFFFFFFFFull) {
        return nullptr;
    }
    const DrawingFactories drawing = SharedDrawingFactories();
    if (!drawing.d2d) {
        return nullptr;
    }

    // The capture's pixels, read once. Without them the picture would be black with annotations:
    // that is a failed save.
    std::vector<uint32_t> captured;
    int readWidth = 0;
    int readHeight = 0;
    if (!ReadOpaquePixels(bitmap, captured, readWidth, readHeight) || readWidth != static_cast<int>(width) ||
        readHeight != static_cast<int>(height)) {
        return nullptr;
    }
    const auto* pixels = reinterpret_cast<const BYTE*>(captured.data());
    const UINT stride = width * 4;

    const editor::ScopedSelectionSuppressor noSelectionMarks(annotations);

    // One target over the whole picture when Direct2D takes its size; tiles otherwise.
    UINT tileSide = 0;
    if (tileLimit == 0 || (width <= tileLimit && height <= tileLimit)) {
        std::lock_guard<std::mutex> guard(CanvasLock());
        ReusedCanvas& canvas = Canvas();
        if (!canvas.target || canvas.width != width || canvas.height != height) {
            canvas = ReusedCanvas{};
            if (SUCCEEDED(factory->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                                &canvas.bitmap)) &&
                SUCCEEDED(drawing.d2d->CreateWicBitmapRenderTarget(canvas.bitmap.Get(), WicTargetProperties(),
                                                                   &canvas.target))) {
                canvas.width = width;
                canvas.height = height;
            } else {
                canvas = ReusedCanvas{};
            }
        }
        if (canvas.target) {
            const UINT largest = canvas.target->GetMaximumBitmapSize();
            if (width <= largest && height <= largest) {
                const WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
                // The caller gets a copy: the canvas is drawn again by the next picture.
                ComPtr<IWICBitmap> picture;
                if (!DrawTile(canvas.target.Get(), drawing.dwrite, pixels, stride, all, annotations) ||
                    FAILED(factory->CreateBitmapFromSource(canvas.bitmap.Get(), WICBitmapCacheOnLoad, &picture))) {
                    return nullptr;
                }
                return picture;
            }
            tileSide = largest;
            canvas = ReusedCanvas{};
        }
    }
    ComPtr<IWICBitmap> whole;
    if (FAILED(factory->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &whole))) {
        return nullptr;
    }
    if (tileSide == 0) {
        tileSide = LargestTileSide(factory, drawing.d2d);
    }
    if (tileLimit > 0) {
        tileSide = std::min(tileSide, tileLimit);
    }
    for (UINT top = 0; top < height; top += tileSide) {
        for (UINT left = 0; left < width; left += tileSide) {
            const WICRect tile{static_cast<INT>(left), static_cast<INT>(top),
                               static_cast<INT>(std::min(tileSide, width - left)),
                               static_cast<INT>(std::min(tileSide, height - top))};
            ComPtr<IWICBitmap> tileBitmap;
            ComPtr<ID2D1RenderTarget> target;
            if (FAILED(factory->CreateBitmap(static_cast<UINT>(tile.Width), static_cast<UINT>(tile.Height),
                                             GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &tileBitmap)) ||
                FAILED(drawing.d2d->CreateWicBitmapRenderTarget(tileBitmap.Get(), WicTargetProperties(), &target)) ||
                !DrawTile(target.Get(), drawing.dwrite, pixels, stride, tile, annotations)) {
                return nullptr;
            }
            target.Reset();
            if (!PlaceTile(whole.Get(), tileBitmap.Get(), tile)) {
                return nullptr;
            }
        }
    }
    return whole;
}


bool ImageEncoder::SaveBitmapToFile(HBITMAP bitmap, const std::wstring& path, profiles::ImageFormat format,
                                    int quality) {
    std::string bytes;
    return !path.empty() && EncodeBitmap(bitmap, format, quality, bytes) && core::WriteFileAtomically(path, bytes);
}

bool ImageEncoder::EncodeBitmap(HBITMAP bitmap, profiles::ImageFormat format, int quality, std::string& bytes) {
    if (!bitmap) {
        return false;
    }
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        return false;
    }
    ComPtr<IWICBitmapSource> source;
    if (FAILED(CreateOpaqueSource(factory.Get(), bitmap, &source))) {
        return false;
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(source->GetSize(&width, &height))) {
        return false;
    }
    return EncodeToBytes(factory.Get(), source.Get(), width, height, format, quality, bytes);
}

bool ImageEncoder::SaveSidecarProject(const std::wstring& path, int width, int height, const std::wstring& imageName,
                                      const std::vector<std::unique_ptr<editor::Annotation>>& annotations) {
    return ProjectLoader::SaveToFile(path, width, height, imageName, annotations);
}

}  // namespace tesselora::export_pipeline
