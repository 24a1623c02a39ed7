// Medians of the screen grab and of the PNG encoding of a 4K capture, bare and with 50
// annotations. Build and run with scripts/benchmark-capture.sh.
#include <windows.h>
#include <d2d1.h>
#include <objbase.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "benchmark_timing.h"
#include "capture/gdi_capture.h"
#include "editor/annotations/annotation.h"
#include "export_pipeline/image_encoder.h"

using namespace tesselora;

namespace {

using tesselora::benchmarks::MedianMilliseconds;

// Something like a desktop: flat panels, a few gradients and rows of small "text" marks, so that
// PNG compression meets what it meets on a real screen.
HBITMAP MakeDesktopLikeBitmap(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t colour = ((x / 480 + y / 270) % 2) ? 0xF3F3F3u : 0xFFFFFFu;
            if (y < 60) {
                colour = 0x202020u + static_cast<uint32_t>((x * 255) / width);
            } else if ((y % 24) < 12 && (x % 9) < 5 && ((x / 9 * 7 + y / 24 * 13) % 11) < 8) {
                colour = 0x303030u;
            }
            pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    const BITMAPINFO info = capture::GdiCapture::TopDownBitmapInfo(width, height);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    SetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// A typical mark-up: an outlined rounded box, a line to it and a translucent ellipse.
class Markup : public editor::Annotation {
public:
    explicit Markup(Rect2F box) : m_box(box) {}
    editor::AnnotationType GetType() const override { return editor::AnnotationType::Rectangle; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory*) override {
        Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> red;
        Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> blue;
        target->CreateSolidColorBrush(D2D1::ColorF(0.86f, 0.15f, 0.15f, 1.0f), &red);
        target->CreateSolidColorBrush(D2D1::ColorF(0.15f, 0.39f, 0.92f, 0.35f), &blue);
        const D2D1_RECT_F rect = D2D1::RectF(m_box.left, m_box.top, m_box.right, m_box.bottom);
        target->DrawRoundedRectangle(D2D1::RoundedRect(rect, 6.0f, 6.0f), red.Get(), 3.0f);
        target->DrawLine(D2D1::Point2F(m_box.left - 80, m_box.top - 60), D2D1::Point2F(m_box.left, m_box.top), red.Get(),
                         3.0f);
        target->FillEllipse(D2D1::Ellipse(D2D1::Point2F(m_box.right, m_box.bottom), 40.0f, 25.0f), blue.Get());
    }
    bool HitTest(Point2F) const override { return false; }
    Rect2F GetBounds() const override { return m_box; }
    void MoveBy(float, float) override {}
    std::unique_ptr<Annotation> Clone() const override { return std::make_unique<Markup>(m_box); }
    nlohmann::json ToJson() const override { return {}; }

private:
    Rect2F m_box;
};

}  // namespace

int wmain() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"tesselora-benchmark";
    std::filesystem::create_directories(folder);

    const double grab = MedianMilliseconds(21, [] {
        HBITMAP bitmap = capture::GdiCapture::CaptureFullVirtualScreen();
        DeleteObject(bitmap);
    });
    std::printf("virtual screen grab %dx%d: median %.1f ms\n", GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_CYVIRTUALSCREEN), grab);

    HBITMAP capture4k = MakeDesktopLikeBitmap(3840, 2160);
    const std::wstring target = (folder / L"bench.png").wstring();
    const double plain = MedianMilliseconds(7, [&] {
        export_pipeline::ImageEncoder::SaveBitmapToFile(capture4k, target, profiles::ImageFormat::PNG, 92);
    });
    std::printf("3840x2160 PNG, no annotations (plain encode): median %.1f ms\n", plain);

    std::vector<std::unique_ptr<editor::Annotation>> none;
    const double annotatedEmpty = MedianMilliseconds(7, [&] {
        export_pipeline::ImageEncoder::SaveAnnotatedImage(capture4k, none, target, profiles::ImageFormat::PNG, 92);
    });
    std::printf("3840x2160 PNG, no annotations (annotated road): median %.1f ms\n", annotatedEmpty);

    std::vector<std::unique_ptr<editor::Annotation>> fifty;
    for (int i = 0; i < 50; ++i) {
        const float x = 200.0f + static_cast<float>((i % 10) * 340);
        const float y = 200.0f + static_cast<float>((i / 10) * 380);
        fifty.push_back(std::make_unique<Markup>(Rect2F{x, y, x + 220.0f, y + 140.0f}));
    }
    const double annotated = MedianMilliseconds(7, [&] {
        export_pipeline::ImageEncoder::SaveAnnotatedImage(capture4k, fifty, target, profiles::ImageFormat::PNG, 92);
    });
    std::printf("3840x2160 PNG, 50 annotations: median %.1f ms\n", annotated);

    DeleteObject(capture4k);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    CoUninitialize();
    return 0;
}
