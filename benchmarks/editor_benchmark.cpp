// The editor's frame costs on a 3840x2160 capture: a full paint with 0 and 300 annotations of
// every kind, one frame while a new annotation is dragged out (and while one under others is
// moved) with the committed scene cached, one zoom step, each editing action among 1,000
// annotations, and a save. Then, in a real editor window: a key typed into a text of 0 and of
// about 5,000 characters until the window has repainted, and a caret blink.
// Build and run with: bash scripts/benchmark.sh editor_benchmark
#include <windows.h>
#include <d2d1.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "median_time.h"
#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/command_history.h"
#include "editor/editor_scene.h"
#include "editor/editor_window.h"
#include "editor/text_edit_model.h"
#include "export_pipeline/image_encoder.h"
#include "test_support/annotation_samples.h"
#include "test_support/image_support.h"

using namespace tesselora;
using Microsoft::WRL::ComPtr;
using tesselora::benchmarks::MedianMilliseconds;

namespace {

constexpr int kCaptureWidth = 3840;
constexpr int kCaptureHeight = 2160;
constexpr UINT kViewWidth = 1840;   // the editor on a 1920x1080 monitor
constexpr UINT kViewHeight = 900;

uint32_t CapturePixel(int x, int y) {
    return ((x / 480 + y / 270) % 2) ? 0xFFF3F3F3u : 0xFFFFFFFFu;
}

struct Bench {
    ComPtr<IWICImagingFactory> wic;
    ComPtr<ID2D1Factory> d2d;
    ComPtr<IDWriteFactory> dwrite;
    ComPtr<IWICBitmap> pixels;
    ComPtr<ID2D1RenderTarget> target;
    editor::CaptureTiles capture;
};

double Frame(Bench& bench, editor::SceneRenderer& renderer, const editor::SceneFrame& frame) {
    return MedianMilliseconds(9, [&] {
        bench.target->BeginDraw();
        renderer.Draw(bench.target.Get(), bench.dwrite.Get(), frame);
        bench.target->EndDraw();
    });
}

// A key into a text of `length` characters, and a caret blink, in an editor window on the
// screen: from the message to the repainted window.
void TimeTextEditing(size_t length) {
    editor::EditorWindow window;
    if (!window.Show(testing_support::MakeScreenCompatibleBitmap(1280, 720, CapturePixel), RECT{0, 0, 1280, 720}, L"")) {
        std::printf("  the editor window did not open\n");
        return;
    }
    HWND hwnd = window.GetHwnd();
    UpdateWindow(hwnd);
    const auto press = [&](const Rect2F& r) {
        const LPARAM at = MAKELPARAM(static_cast<int>((r.left + r.right) / 2), static_cast<int>((r.top + r.bottom) / 2));
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
    };
    for (const auto& slot : window.GetToolbar().GetToolSlots()) {
        if (slot.type == ui::ToolType::Text) {
            press(slot.rect);
        }
    }
    const Point2F at = window.View().ToView(Point2F(40, 120));
    press(Rect2F(at.x, at.y, at.x, at.y));
    std::wstring text;
    const std::wstring words = L"lorem ipsum dolor sit amet consectetur ";
    while (text.size() < length) {
        text += words;
    }
    text.resize(length);
    window.Controller().PasteText(text);  // what a paste does, without the clipboard
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    const double key = MedianMilliseconds(9, [&] {
        SendMessageW(hwnd, WM_CHAR, L'x', 1);
        UpdateWindow(hwnd);
    });
    const double blink = MedianMilliseconds(9, [&] {
        SendMessageW(hwnd, WM_TIMER, editor::kCaretBlinkTimerId, 0);
        UpdateWindow(hwnd);
    });
    std::printf("  text of %5zu characters: key to repaint %8.2f | caret blink %6.2f\n",
                window.Controller().TextEdit().Text().size(), key, blink);
    window.Hide();
}

}  // namespace

int wmain() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Bench bench;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&bench.wic))) ||
        FAILED(core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, bench.d2d)) ||
        FAILED(core::CreateDWriteFactory(bench.dwrite)) ||
        FAILED(bench.wic->CreateBitmap(kViewWidth, kViewHeight, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                       &bench.pixels)) ||
        FAILED(bench.d2d->CreateWicBitmapRenderTarget(
            bench.pixels.Get(),
            D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                         D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                         96.0f, 96.0f),
            &bench.target))) {
        std::printf("Direct2D set-up failed\n");
        return 1;
    }
    const std::vector<uint32_t> capturePixels = testing_support::MakePixels(kCaptureWidth, kCaptureHeight, CapturePixel);
    bench.capture = editor::MakeCaptureTiles(bench.target.Get(), capturePixels.data(), kCaptureWidth, kCaptureHeight);

    const editor::AnnotationList none;
    editor::AnnotationList many = testing_support::MakeSampleAnnotations(300, kCaptureWidth, kCaptureHeight);
    editor::ArrowAnnotation pending(tesselora::Point2F(200, 200), tesselora::Point2F(900, 700));

    std::printf("editor frame, capture %dx%d in a %ux%u view (median ms)\n", kCaptureWidth, kCaptureHeight,
                kViewWidth, kViewHeight);
    for (const editor::AnnotationList* list : {&none, static_cast<const editor::AnnotationList*>(&many)}) {
        editor::SceneFrame frame;
        frame.capture = &bench.capture;
        frame.view.viewWidth = kViewWidth;
        frame.view.viewHeight = kViewHeight;
        frame.view.imageWidth = kCaptureWidth;
        frame.view.imageHeight = kCaptureHeight;
        frame.view.zoom = 0.4f;
        frame.annotations = list;

        editor::SceneRenderer full;
        full.SetCacheEnabled(false);
        const double fullPaint = Frame(bench, full, frame);

        editor::SceneRenderer cached;
        frame.pending = &pending;
        const double drawingFrame = Frame(bench, cached, frame);  // the first run fills the cache
        frame.pending = nullptr;

        // One annotation in the middle of the stack, dragged: what lies above it stays put.
        double dragMiddle = 0.0;
        if (!list->empty()) {
            dragMiddle = MedianMilliseconds(9, [&] {
                many[many.size() / 2]->MoveBy(3.0f, 2.0f);
                bench.target->BeginDraw();
                cached.Draw(bench.target.Get(), bench.dwrite.Get(), frame);
                bench.target->EndDraw();
            });
        }

        // A zoom step as the editor paints it: the first frame after the step (the earlier
        // picture scaled while the new one is drawn in slices), then until the new one is whole.
        cached.SetRebuildBudget(editor::kSceneRebuildSlice);
        float zoom = 0.4f;
        std::vector<double> firstFrames;
        std::vector<double> wholeFrames;
        for (int step = 0; step < 9; ++step) {
            zoom += 0.12f;
            frame.view.zoom = zoom;
            const auto start = std::chrono::steady_clock::now();
            const auto since = [&] {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            };
            do {
                bench.target->BeginDraw();
                cached.Draw(bench.target.Get(), bench.dwrite.Get(), frame);
                bench.target->EndDraw();
                if (firstFrames.size() == wholeFrames.size()) {
                    firstFrames.push_back(since());
                }
            } while (cached.IsRebuilding());
            wholeFrames.push_back(since());
        }
        std::sort(firstFrames.begin(), firstFrames.end());
        std::sort(wholeFrames.begin(), wholeFrames.end());
        const double zoomStep = firstFrames[firstFrames.size() / 2];
        const double zoomWhole = wholeFrames[wholeFrames.size() / 2];
        std::printf("  %3zu annotations: full paint %8.2f | frame while drawing %6.2f | dragging one %6.2f | "
                    "zoom step %8.2f (whole after %8.2f)\n",
                    list->size(), fullPaint, drawingFrame, dragMiddle, zoomStep, zoomWhole);
    }

    // Each editing action with 1,000 annotations (masked regions and texts among them), as the
    // editor runs it: through the command history, then the frame.
    {
        editor::AnnotationList thousand = testing_support::MakeSampleAnnotations(1000, kCaptureWidth, kCaptureHeight);
        editor::CommandHistory history(100);
        editor::SceneFrame frame;
        frame.capture = &bench.capture;
        frame.view.viewWidth = kViewWidth;
        frame.view.viewHeight = kViewHeight;
        frame.view.imageWidth = kCaptureWidth;
        frame.view.imageHeight = kCaptureHeight;
        frame.view.zoom = 0.4f;
        frame.annotations = &thousand;
        editor::SceneRenderer cached;
        const auto act = [&](const std::function<void(int)>& change) {
            int run = 0;
            return MedianMilliseconds(9, [&] {
                change(run++);
                bench.target->BeginDraw();
                cached.Draw(bench.target.Get(), bench.dwrite.Get(), frame);
                bench.target->EndDraw();
            });
        };
        const double firstPaint = MedianMilliseconds(1, [&] {
            bench.target->BeginDraw();
            cached.Draw(bench.target.Get(), bench.dwrite.Get(), frame);
            bench.target->EndDraw();
        });
        const double add = act([&](int run) {
            history.PushAndExecute(std::make_unique<editor::AddAnnotationCommand>(
                thousand, testing_support::MakeSampleAnnotation(1000 + run, kCaptureWidth, kCaptureHeight)));
        });
        const double undo = act([&](int) { history.Undo(); });
        const double redo = act([&](int) { history.Redo(); });
        const double remove = act([&](int run) {
            history.PushAndExecute(std::make_unique<editor::DeleteAnnotationCommand>(thousand, 500 - 37 * run));
        });
        const double move = act([&](int run) {
            history.PushAndExecute(
                std::make_unique<editor::MoveAnnotationCommand>(thousand[300 + 41 * run].get(), 25.0f, -15.0f));
        });
        std::printf("  1000 annotations: first paint %8.2f | add %6.2f | undo %6.2f | redo %6.2f | delete %6.2f | "
                    "move %6.2f\n",
                    firstPaint, add, undo, redo, remove, move);
    }

    // Where a full paint's time goes: 25 annotations of one kind at a time.
    {
        editor::SceneFrame frame;
        frame.capture = &bench.capture;
        frame.view.viewWidth = kViewWidth;
        frame.view.viewHeight = kViewHeight;
        frame.view.imageWidth = kCaptureWidth;
        frame.view.imageHeight = kCaptureHeight;
        frame.view.zoom = 0.4f;
        // 0 arrow, 1 rectangle, 2 ellipse, 3 text, 4 callout, 5 step, 6 masked region, 7 highlight,
        // 8 measuring line, 9 freehand, 10 star, 11 diamond
        std::printf("  full paint of 25 of one kind:");
        for (int kind = 0; kind < 12; ++kind) {
            editor::AnnotationList list;
            for (int i = 0; i < 25; ++i) {
                list.push_back(testing_support::MakeSampleAnnotation(kind + 12 * i, kCaptureWidth, kCaptureHeight));
            }
            frame.annotations = &list;
            editor::SceneRenderer full;
            full.SetCacheEnabled(false);
            std::printf(" %d: %.1f |", kind, Frame(bench, full, frame));
        }
        std::printf("\n");
    }

    const core::UniqueBitmap capture(
        testing_support::MakeScreenCompatibleBitmap(kCaptureWidth, kCaptureHeight, CapturePixel));
    HBITMAP gdiCapture = capture.get();
    const std::filesystem::path out = std::filesystem::temp_directory_path() / L"tesselora_editor_benchmark.png";
    const double save = MedianMilliseconds(3, [&] {
        export_pipeline::ImageEncoder::SaveAnnotatedImage(gdiCapture, many, out.wstring(), profiles::ImageFormat::PNG,
                                                          92);
    });
    std::printf("  save (PNG, 300 annotations): %8.2f\n", save);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);

    std::printf("editor window, text editing (median ms)\n");
    TimeTextEditing(0);
    TimeTextEditing(editor::kMaxTextLength - 10);
    CoUninitialize();
    return 0;
}
