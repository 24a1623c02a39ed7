#pragma once

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "capture/gdi_capture.h"

// Bitmaps with known pixels and a decoder for what the program writes, for tests of grabbing,
// encoding and the clipboard.
namespace tesselora::testing_support {

// 0xAARRGGBB as the bytes blue, green, red, alpha of one 32-bit pixel.
using PixelFunction = std::function<uint32_t(int x, int y)>;

// A device-dependent bitmap compatible with the screen, as a screen grab makes, filled with
// `pixel(x, y)` (alpha bytes as given; a grab carries 0).
inline std::vector<uint32_t> MakePixels(int width, int height, const PixelFunction& pixel) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<size_t>(y) * width + x] = pixel(x, y);
        }
    }
    return pixels;
}

inline HBITMAP MakeScreenCompatibleBitmap(int width, int height, const PixelFunction& pixel) {
    const std::vector<uint32_t> pixels = MakePixels(width, height, pixel);
    const BITMAPINFO info = capture::GdiCapture::TopDownBitmapInfo(width, height);
    const core::WindowDC screen(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen.get(), width, height);
    if (bitmap) {
        SetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    }
    return bitmap;
}

// Paints top-down rows of `width` x `height` at (0, 0) of a device context.
inline void PaintPixelRows(HDC dc, int width, int height, const uint32_t* pixels) {
    const BITMAPINFO info = capture::GdiCapture::TopDownBitmapInfo(width, height);
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

// Paints `pixel(x, y)` at (0, 0) of a device context: a test window's known picture.
inline void PaintPixels(HDC dc, int width, int height, const PixelFunction& pixel) {
    PaintPixelRows(dc, width, height, MakePixels(width, height, pixel).data());
}

// The bitmap's pixels as top-down 32-bit values (empty when it cannot be read).
inline std::vector<uint32_t> ReadBitmapPixels(HBITMAP bitmap, int* width = nullptr, int* height = nullptr) {
    std::vector<uint32_t> pixels;
    int readWidth = 0;
    int readHeight = 0;
    capture::GdiCapture::ReadPixels(bitmap, pixels, readWidth, readHeight);
    if (width) *width = readWidth;
    if (height) *height = readHeight;
    return pixels;
}

// A decoded image file: straight (not premultiplied) 32-bit BGRA pixels, top-down.
struct DecodedImage {
    bool ok = false;
    GUID container{};
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline DecodedImage DecodeWith(IWICImagingFactory* factory, IWICBitmapDecoder* decoder) {
    using Microsoft::WRL::ComPtr;
    DecodedImage image;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(decoder->GetContainerFormat(&image.container)) || FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&image.width, &image.height))) {
        return image;
    }
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    image.ok = SUCCEEDED(converter->CopyPixels(nullptr, image.width * 4,
                                               static_cast<UINT>(image.pixels.size() * 4),
                                               reinterpret_cast<BYTE*>(image.pixels.data())));
    return image;
}

inline DecodedImage DecodeImageFile(const std::filesystem::path& file) {
    using Microsoft::WRL::ComPtr;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateDecoderFromFilename(file.wstring().c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnLoad, &decoder))) {
        return {};
    }
    return DecodeWith(factory.Get(), decoder.Get());
}

inline DecodedImage DecodeImageBytes(const std::string& bytes) {
    using Microsoft::WRL::ComPtr;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    if (bytes.empty() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                            static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder))) {
        return {};
    }
    return DecodeWith(factory.Get(), decoder.Get());
}

inline bool StartsWithPngSignature(const std::string& bytes) {
    return bytes.size() >= 8 && bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0;
}

// A pattern with distinct colours in every row and column, so offsets and flips show.
// The screen's colour at a point, as 0xRRGGBB.
inline uint32_t ScreenPixel(int x, int y) {
    core::WindowDC screen(nullptr);
    const COLORREF c = GetPixel(screen.get(), x, y);
    return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

// The screen's pixels (0x00RRGGBB) over a rectangle, top-down rows.
inline std::vector<uint32_t> ScreenPixels(const RECT& r) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    core::WindowDC screen(nullptr);
    const core::UniqueBitmap copy(CreateCompatibleBitmap(screen.get(), width, height));
    {
        core::UniqueMemoryDC memory(screen.get());
        core::ScopedSelectObject selected(memory.get(), copy.get());
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), r.left, r.top, SRCCOPY);
    }
    std::vector<uint32_t> pixels = ReadBitmapPixels(copy.get());
    for (uint32_t& pixel : pixels) {
        pixel &= 0xFFFFFFu;
    }
    return pixels;
}

inline uint32_t TestPattern(int x, int y) {
    return (static_cast<uint32_t>((x * 7 + y * 3) & 0xFF) << 16) | (static_cast<uint32_t>((x * 13) & 0xFF) << 8) |
           static_cast<uint32_t>((y * 11 + 5) & 0xFF);
}

}  // namespace tesselora::testing_support
