#include "export_pipeline/image_encoder.h"

#include <wrl/client.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tesselora::export_pipeline {

using Microsoft::WRL::ComPtr;

namespace {

// Creates the folder that will hold `path`, with its parents. A path without a folder part
// writes into the current folder and needs nothing.
bool EnsureParentFolder(const std::wstring& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) {
        return true;
    }
    std::error_code error;
    if (std::filesystem::is_directory(parent, error)) {
        return true;
    }
    std::filesystem::create_directories(parent, error);
    return !error && std::filesystem::is_directory(parent, error);
}

// Encodes `source` into `tempPath`. Every object is released before it returns, so the file is
// closed whatever the outcome.
bool EncodeToStream(IWICImagingFactory* factory, IWICBitmapSource* source, UINT width, UINT height,
                    const std::wstring& tempPath, profiles::ImageFormat format, int quality) {
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(tempPath.c_str(), GENERIC_WRITE))) {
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
        // A PNG encoder standing in for WebP has no such option; that is not a failure.
        options->Write(1, &option, &value);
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
    return true;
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
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
        return E_FAIL;
    }
    const UINT width = static_cast<UINT>(info.bmWidth);
    const UINT height = static_cast<UINT>(info.bmHeight);
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t size = stride * height;
    if (size / stride != height || size > 0xFFFFFFFFu) {
        return E_OUTOFMEMORY;
    }
    std::vector<BYTE> pixels(size, 0);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int lines = screen ? GetDIBits(screen, bitmap, 0, height, pixels.data(), &header, DIB_RGB_COLORS) : 0;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    if (lines <= 0) {
        return E_FAIL;
    }
    for (size_t i = 3; i < size; i += 4) {
        pixels[i] = 255;
    }
    const HRESULT hr = factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppPBGRA,
                                                       static_cast<UINT>(stride), static_cast<UINT>(size),
                                                       pixels.data(), &wicBitmap);
    if (FAILED(hr)) {
        return hr;
    }
    *source = wicBitmap.Detach();
    return S_OK;
}

bool ImageEncoder::EncodeSourceToFile(IWICImagingFactory* factory, IWICBitmapSource* source, UINT width,
                                      UINT height, const std::wstring& path, profiles::ImageFormat format,
                                      int quality) {
    if (!factory || !source || path.empty() || width == 0 || height == 0) {
        return false;
    }
    if (!EnsureParentFolder(path)) {
        return false;
    }
    const std::wstring tempPath = path + L".tmp";
    if (!EncodeToStream(factory, source, width, height, tempPath, format, quality)) {
        // Only a file is removed: a folder that happens to sit at the temporary name is not ours.
        DeleteFileW(tempPath.c_str());
        return false;
    }
    if (!MoveFileExW(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(tempPath.c_str());
        return false;
    }
    return true;
}

bool ImageEncoder::SaveBitmapToFile(HBITMAP bitmap, const std::wstring& path, profiles::ImageFormat format,
                                    int quality) {
    if (!bitmap || path.empty()) {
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
    return EncodeSourceToFile(factory.Get(), source.Get(), width, height, path, format, quality);
}

}  // namespace tesselora::export_pipeline
