// The fast-capture roads, each timed next to its floor measured in the same run (medians):
//   overlay    request -> first overlay frame presented, and -> the dimmed frozen image really
//              on the screen; floor: one full-screen grab
//   clipboard  request -> image on the clipboard (editor off); floor: settle + grab + a
//              hand-made CF_DIB + SetClipboardData
//   masked     a full-screen masked region painted once at tiles 6 and 10, zooms 0.1, 1 and 4;
//              floor: one bitmap-brush fill of the same area
//   save       a 4K PNG with 50 annotations against the bare encode of the same bitmap; the
//              editor's save at 1,000 annotations: the snapshot on the interface thread next to
//              the drawing, encode and write on the save worker
//   roads      by real input through the overlay: the release of a region drag -> the region on
//              the clipboard, and -> the editor's first frame; a click on the target -> the
//              scrolling capture's panel. Floors: the same delivery without the overlay (crop +
//              copy, the editor's Show, settle + StartSession)
// Build and run with: bash scripts/benchmark.sh capture_benchmark [overlay|clipboard|masked|save|roads]...
// (no argument: all of them).
#include <windows.h>
#include <d2d1.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/module_path.h"
#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "capture/gdi_capture.h"
#include "capture/scrolling_capture_panel.h"
#include "capture/monitor_enumerator.h"
#include "capture/screen_settle.h"
#include "editor/annotations/annotation.h"
#include "editor/annotations/region_annotations.h"
#include "editor/editor_export.h"
#include "editor/editor_window.h"
#include "export_pipeline/clipboard_manager.h"
#include "export_pipeline/image_encoder.h"
#include "median_time.h"
#include "overlay/overlay_window.h"
#include "test_support/image_support.h"
#include "test_support/input_support.h"
#include "test_support/message_pump.h"
#include "test_support/test_window.h"

using namespace tesselora;
using Microsoft::WRL::ComPtr;

namespace {

using benchmarks::MedianMilliseconds;
using tesselora::benchmarks::Median;
using tesselora::benchmarks::MillisecondsSince;
using Clock = std::chrono::steady_clock;

// What the App waits after hiding its own windows before it photographs the screen.
constexpr DWORD kSettleMs = 80;

// Prints one row of a Markdown table with fixed-width padding, so the columns also line up as
// plain text. The row holds the measured median beside the name and value of the floor it is
// judged against.
void PrintRow(const char* what, double median, const char* floorName, double floor) {
    std::printf("| %-58s | %9.1f ms | %-34s | %7.1f ms |\n", what, median, floorName, floor);
}

// Prints a blank line, the section title, then the header and separator rows of the four-column
// table that PrintRow fills.
void PrintHeader(const char* section) {
    std::printf("\n%s\n| %-58s | %12s | %-34s | %10s |\n|---|---|---|---|\n", section, "what", "median", "floor",
                "floor");
}

// Median of 15 grabs of the whole virtual screen. The bitmap is freed at the end of each lambda
// call, so freeing it is part of each timed run. Overlay and clipboard use this figure as their
// floor.
double GrabFloor() {
    return MedianMilliseconds(15, [] { const core::UniqueBitmap bitmap(capture::GdiCapture::CaptureFullVirtualScreen()); });
}

// ---------------------------------------------------------------- overlay

// The pattern window under the overlay: four flat quadrants, so a few screen pixels tell what
// the screen shows.
constexpr COLORREF PATTERN[4] = {RGB(255, 255, 255), RGB(255, 160, 40), RGB(40, 200, 255), RGB(200, 255, 120)};
// The overlay's dimming: black at 55 % over the frozen image.
constexpr double kDimKeeps = 0.45;

// Returns the quadrant colour for a pixel as 0xRRGGBB, repacking the COLORREF's bytes. The left or
// right half picks index 0 or 1, and the lower half adds 2. Example: in a 1000x700 window, (600,
// 100) is top-right, index 1, orange.
uint32_t PatternPixel(int x, int y, int width, int height) {
    const COLORREF c = PATTERN[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)];
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// A screen point together with the COLORREF the pattern window paints there.
struct Sample {
    POINT at;
    COLORREF pattern;
};

enum class ScreenShows { Pattern, Black, Dimmed, Other };

// Each sample counts as exact pattern, else pure black, else dimmed. Dimmed means every channel is
// within 6 of 0.45 of the pattern's value, rounded; orange (255,160,40) dims to (115,72,18). The
// result is Pattern or Dimmed only when all samples agree. Otherwise a single black sample makes
// it Black, and anything else is Other.
ScreenShows ReadScreen(HDC screen, const std::vector<Sample>& samples) {
    int pattern = 0;
    int black = 0;
    int dimmed = 0;
    for (const Sample& s : samples) {
        const COLORREF c = GetPixel(screen, s.at.x, s.at.y);
        auto within = [](int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; };
        const int r = GetRValue(c);
        const int g = GetGValue(c);
        const int b = GetBValue(c);
        if (c == s.pattern) {
            ++pattern;
        } else if (r == 0 && g == 0 && b == 0) {
            ++black;
        } else if (within(r, static_cast<int>(GetRValue(s.pattern) * kDimKeeps + 0.5), 6) &&
                   within(g, static_cast<int>(GetGValue(s.pattern) * kDimKeeps + 0.5), 6) &&
                   within(b, static_cast<int>(GetBValue(s.pattern) * kDimKeeps + 0.5), 6)) {
            ++dimmed;
        }
    }
    // With no samples, every count and `all` are 0, so the result is Pattern.
    const int all = static_cast<int>(samples.size());
    if (pattern == all) return ScreenShows::Pattern;
    if (dimmed == all) return ScreenShows::Dimmed;
    if (black > 0) return ScreenShows::Black;
    return ScreenShows::Other;
}

// Covers the virtual screen with the four-colour pattern and confirms it shows. Then, for each
// run, it waits for the pattern and times the request: settle, grab and ShowWithBitmap. It records
// three moments: when the show returns, when the screen first changes, and when the dimmed frozen
// image is seen. It also notes any black frame on the way.
void BenchmarkOverlay(double grabFloor) {
    const RECT screenRect = capture::MonitorEnumerator::GetVirtualScreenRect();
    const int width = screenRect.right - screenRect.left;
    const int height = screenRect.bottom - screenRect.top;
    testing_support::TestWindowOptions options;
    options.className = L"TesseloraBenchmarkPattern";
    options.rect = screenRect;
    // The paint closure captures the screen size, so the quadrants split the whole virtual screen.
    options.paint = testing_support::PaintingPixels(
        [width, height](int x, int y) { return PatternPixel(x, y, width, height); });
    testing_support::TestWindow pattern(std::move(options));
    // Gives the pattern window time to paint before any pixel is read.
    testing_support::PumpMessagesFor(std::chrono::milliseconds(300));

    // Two samples per quadrant: its centre and a point 97 px right and 53 px up. That makes eight,
    // so a partly painted quadrant is less likely to pass.
    std::vector<Sample> samples;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const int x = screenRect.left + (quadrant % 2 ? width * 3 / 4 : width / 4);
        const int y = screenRect.top + (quadrant / 2 ? height * 3 / 4 : height / 4);
        samples.push_back({{x, y}, PATTERN[quadrant]});
        samples.push_back({{x + 97, y - 53}, PATTERN[quadrant]});
    }
    const core::WindowDC screen(nullptr);
    // If anything hides the pattern, none of the overlay figures would mean anything, so the
    // section is skipped.
    if (ReadScreen(screen.get(), samples) != ScreenShows::Pattern) {
        std::printf("overlay: the pattern window does not show; skipped\n");
        return;
    }

    // Cost of one pass over the samples. It is printed because it bounds how finely the on-screen
    // moments below can be resolved.
    const double poll = MedianMilliseconds(9, [&] { ReadScreen(screen.get(), samples); });

    overlay::OverlayWindow overlay;
    overlay.SetMode(overlay::OverlayMode::Region);
    std::vector<double> presented;
    std::vector<double> dimmed;
    std::vector<double> covered;
    int blackRuns = 0;
    int failed = 0;
    constexpr int kRuns = 9;
    for (int run = 0; run < kRuns; ++run) {
        // The pattern back on the screen before the next request.
        const auto back = Clock::now();
        // After the previous run's Hide, waits up to 5 s for the pattern to return, then 100 ms
        // more so the screen is steady before the clock starts.
        while (ReadScreen(screen.get(), samples) != ScreenShows::Pattern && MillisecondsSince(back) < 5000) {
            testing_support::PumpMessagesFor(std::chrono::milliseconds(10));
        }
        testing_support::PumpMessagesFor(std::chrono::milliseconds(100));

        // The clock starts before the settle, which is why every figure in this section includes
        // the 80 ms.
        const auto start = Clock::now();
        capture::LetScreenSettle(kSettleMs);
        const RECT rect = capture::MonitorEnumerator::GetVirtualScreenRect();
        // A refused show counts as a failure and leaves the run out of every list.
        if (!overlay.ShowWithBitmap(capture::GdiCapture::CaptureFullVirtualScreen(), rect)) {
            ++failed;
            continue;
        }
        // Recorded when ShowWithBitmap returns; this is the first row of the table.
        presented.push_back(MillisecondsSince(start));
        bool sawBlack = false;
        bool sawCover = false;
        // Polls for up to 5 s from the request. Each pass dispatches pending messages so the
        // overlay can paint, reads the screen, then sleeps 1 ms.
        while (MillisecondsSince(start) < 5000) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            const ScreenShows shows = ReadScreen(screen.get(), samples);
            // The first read that is no longer the pattern is taken as the moment the overlay
            // covers it, recorded at most once per run.
            if (shows != ScreenShows::Pattern && !sawCover) {
                sawCover = true;
                covered.push_back(MillisecondsSince(start));
            }
            if (shows == ScreenShows::Black) {
                sawBlack = true;
            }
            // Seeing the dimmed image ends the run. A run that never gets there within 5 s adds
            // nothing, so the dimmed count can fall below kRuns.
            if (shows == ScreenShows::Dimmed) {
                dimmed.push_back(MillisecondsSince(start));
                break;
            }
            Sleep(1);
        }
        blackRuns += sawBlack ? 1 : 0;
        // Hidden so that the next run starts by waiting for the pattern to return.
        overlay.Hide();
    }
    PrintHeader("Overlay (1 full-screen grab is the floor; the settle time is 80 ms of every figure)");
    PrintRow("request -> first overlay frame presented", Median(presented), "one full-screen grab", grabFloor);
    PrintRow("request -> overlay covers the pattern on screen", Median(covered), "one full-screen grab", grabFloor);
    // The dimmed image needs the settle as well as the grab, so this floor adds kSettleMs.
    PrintRow("request -> dimmed frozen image on screen", Median(dimmed), "settle + one full-screen grab",
             kSettleMs + grabFloor);
    std::printf("runs: %d, dimmed image seen in %zu, a black frame seen in %d, overlay refused %d; one look at the "
                "%zu screen pixels takes %.1f ms\n",
                kRuns, dimmed.size(), blackRuns, failed, samples.size(), poll);
}

// ---------------------------------------------------------------- clipboard

// A hand-made CF_DIB of the bitmap: header and bottom-up rows straight from GetDIBits.
bool PutDibOnClipboard(HWND owner, HBITMAP bitmap) {
    // Reads the bitmap's size. The block is width*4*height bytes after the header; 1920x1080 gives
    // 8,294,400 bytes plus the 40-byte header.
    BITMAP description{};
    if (!GetObjectW(bitmap, sizeof(description), &description)) {
        return false;
    }
    // A 32-bit BI_RGB header has no colour table, so the rows start right after it. GetDIBits
    // reads this header as the BITMAPINFO, and the positive height asks for bottom-up rows.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = description.bmWidth;
    header.biHeight = description.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const size_t bytes = static_cast<size_t>(description.bmWidth) * 4 * static_cast<size_t>(description.bmHeight);
    core::UniqueGlobal block(sizeof(header) + bytes);
    {
        core::GlobalLock<BYTE> memory(block.get());
        if (!memory) {
            return false;
        }
        std::memcpy(memory.get(), &header, sizeof(header));
        const core::WindowDC screen(nullptr);
        if (!GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(description.bmHeight), memory.get() + sizeof(header),
                       reinterpret_cast<BITMAPINFO*>(memory.get()), DIB_RGB_COLORS)) {
            return false;
        }
    }
    if (!OpenClipboard(owner)) {
        return false;
    }
    EmptyClipboard();
    const bool set = SetClipboardData(CF_DIB, block.get()) != nullptr;
    if (set) {
        // Once SetClipboardData succeeds, the system owns the memory, so the wrapper gives it up.
        // On failure the wrapper keeps it.
        block.release();
    }
    CloseClipboard();
    return set;
}

// Waits for CF_DIB in 1 ms message-pumping steps, so work posted to this thread can run. Returns
// false after 5 s.
bool WaitForDib() {
    const auto start = Clock::now();
    while (!IsClipboardFormatAvailable(CF_DIB)) {
        if (MillisecondsSince(start) > 5000) {
            return false;
        }
        testing_support::PumpMessagesFor(std::chrono::milliseconds(1));
    }
    return true;
}

// Empties the clipboard only if it can be opened; otherwise does nothing.
void ClearClipboard(HWND owner) {
    if (OpenClipboard(owner)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// Has PutDibOnClipboard's signature so both sides of a run are called alike. The owner is ignored,
// and an empty string is passed as the second argument.
bool ProductCopy(HWND, HBITMAP bitmap) { return export_pipeline::ClipboardManager::CopyBitmapToClipboard(bitmap, L""); }

// Each run times three deliveries of a full-screen grab to the clipboard: through ClipboardManager
// with the settle, a hand-made DIB with the settle, and a hand-made DIB without it. A hidden 10x10
// window owns the clipboard for the hand-made copies.
void BenchmarkClipboard(double grabFloor) {
    testing_support::TestWindowOptions options;
    options.className = L"TesseloraBenchmarkClipboard";
    options.rect = RECT{0, 0, 10, 10};
    options.shown = false;
    testing_support::TestWindow owner(std::move(options));

    constexpr int kRuns = 9;
    std::vector<double> product;
    std::vector<double> floorSettled;
    std::vector<double> floorBare;
    int failures = 0;
    for (int run = 0; run < kRuns; ++run) {
        ClearClipboard(owner.Handle());
        // Whatever the last copy left running (the PNG for the clipboard) ends before the next.
        testing_support::PumpMessagesFor(std::chrono::milliseconds(700));
        auto start = Clock::now();
        capture::LetScreenSettle(kSettleMs);
        {
            const core::UniqueBitmap bitmap(capture::GdiCapture::CaptureFullVirtualScreen());
            // The time is read inside the scope, before the bitmap is freed, so freeing it is not
            // timed.
            if (ProductCopy(owner.Handle(), bitmap.get()) && WaitForDib()) {
                product.push_back(MillisecondsSince(start));
            } else {
                ++failures;
            }
        }
        // Waits again so the product copy's leftover work does not overlap the floor's timing.
        testing_support::PumpMessagesFor(std::chrono::milliseconds(700));
        ClearClipboard(owner.Handle());

        start = Clock::now();
        capture::LetScreenSettle(kSettleMs);
        {
            const core::UniqueBitmap bitmap(capture::GdiCapture::CaptureFullVirtualScreen());
            if (PutDibOnClipboard(owner.Handle(), bitmap.get()) && WaitForDib()) {
                floorSettled.push_back(MillisecondsSince(start));
            }
        }
        ClearClipboard(owner.Handle());
        // The bare floor skips the settle; it feeds the goal row below.
        start = Clock::now();
        {
            const core::UniqueBitmap bitmap(capture::GdiCapture::CaptureFullVirtualScreen());
            if (PutDibOnClipboard(owner.Handle(), bitmap.get()) && WaitForDib()) {
                floorBare.push_back(MillisecondsSince(start));
            }
        }
    }
    ClearClipboard(owner.Handle());
    testing_support::PumpMessagesFor(std::chrono::milliseconds(700));
    const double bare = Median(floorBare);
    PrintHeader("Clipboard (editor off)");
    PrintRow("request -> image on the clipboard (settle+grab+copy)", Median(product), "settle + grab + DIB + clipboard",
             Median(floorSettled));
    // The goal is computed from the bare floor and printed in the median column. For example, a
    // bare 40 ms gives 1.5*40 + 80 = 140 ms.
    PrintRow("  goal: 1.5 x (grab + DIB + clipboard) + settle", 1.5 * bare + kSettleMs, "grab + DIB + clipboard", bare);
    std::printf("one full-screen grab: %.1f ms; copies refused: %d of %d\n", grabFloor, failures, kRuns);
}

// ---------------------------------------------------------------- masked region

// A 1920x1080 off-screen target like the saved image's: WIC bitmap, 32bppPBGRA, 96 DPI.
struct Canvas {
    // Made in field order by Make. The render target draws into `bitmap`; `dwrite` is passed to
    // the annotations' Render.
    ComPtr<IWICImagingFactory> wic;
    ComPtr<ID2D1Factory> d2d;
    ComPtr<IDWriteFactory> dwrite;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;

    // Each step runs only if every earlier one succeeded, so the result is false at the first
    // failure. At 96 DPI, one drawing unit is one pixel of the WIC bitmap.
    bool Make(UINT width, UINT height) {
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
        return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))) &&
               SUCCEEDED(core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2d)) &&
               SUCCEEDED(core::CreateDWriteFactory(dwrite)) &&
               SUCCEEDED(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap)) &&
               SUCCEEDED(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), properties, &target));
    }

    // One paint under `transform`; the time of `draw` and the flush of what it queued.
    double TimePaint(const D2D1_MATRIX_3X2_F& transform, const std::function<void(ID2D1RenderTarget*)>& draw) {
        // The clear and its flush come before the clock starts, so clearing is not counted. The
        // transform is set afterwards, and EndDraw runs after the clock is read.
        target->BeginDraw();
        target->Clear(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f));
        target->Flush();
        target->SetTransform(transform);
        const auto start = Clock::now();
        draw(target.Get());
        target->Flush();
        const double elapsed = MillisecondsSince(start);
        target->EndDraw();
        return elapsed;
    }
};

// A paint slow enough to tell in one run is timed once; a quick one takes the median of five.
double TimeAdaptively(const std::function<double()>& paint) {
    // A first paint over 1500 ms is the result on its own. Otherwise four more paints are taken
    // and the median of the five is returned.
    const double first = paint();
    if (first > 1500.0) {
        return first;
    }
    std::vector<double> times{first};
    for (int run = 0; run < 4; ++run) {
        times.push_back(paint());
    }
    return Median(times);
}

// For tiles 10 and 6 at zooms 0.1, 1 and 4, times one full-screen masked-region paint against a
// wrapping checkerboard brush fill. Both use the same target and the same scale.
void BenchmarkMaskedRegion() {
    Canvas canvas;
    if (!canvas.Make(1920, 1080)) {
        std::printf("masked region: no off-screen target; skipped\n");
        return;
    }
    PrintHeader("Full-screen masked region (1920x1080), one paint into a 1920x1080 off-screen target");
    for (const int tile : {10, 6}) {
        for (const float zoom : {0.1f, 1.0f, 4.0f}) {
            // A fresh region for each tile and zoom, so no state from an earlier paint carries
            // over.
            editor::BlurRegionAnnotation region(Rect2F(0.0f, 0.0f, 1920.0f, 1080.0f), tile);
            const D2D1_MATRIX_3X2_F transform = D2D1::Matrix3x2F::Scale(zoom, zoom);
            const double paint = TimeAdaptively([&] {
                return canvas.TimePaint(transform, [&](ID2D1RenderTarget* target) {
                    region.Render(target, canvas.dwrite.Get());
                });
            });
            // The floor: one period of a checkerboard of this tile as a wrapping bitmap brush.
            const UINT period = static_cast<UINT>(2 * tile);
            std::vector<uint32_t> pixels(static_cast<size_t>(period) * period);
            for (UINT y = 0; y < period; ++y) {
                for (UINT x = 0; x < period; ++x) {
                    // The parity of (x/tile + y/tile) picks the shade. With tile 10, (15, 3) gives
                    // 1 + 0 = 1, the darker 0xFF303030. The rows are period*4 bytes apart, as
                    // passed to CreateBitmap.
                    pixels[y * period + x] = ((x / tile + y / tile) % 2) ? 0xFF303030u : 0xFF505050u;
                }
            }
            ComPtr<ID2D1Bitmap> periodBitmap;
            ComPtr<ID2D1BitmapBrush> brush;
            canvas.target->CreateBitmap(
                D2D1::SizeU(period, period), pixels.data(), period * 4,
                D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                &periodBitmap);
            canvas.target->CreateBitmapBrush(
                periodBitmap.Get(),
                D2D1::BitmapBrushProperties(D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
                                            D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR),
                &brush);
            // The floor fills the same 1920x1080 rectangle under the same transform, so only the
            // way of painting differs.
            const double floor = TimeAdaptively([&] {
                return canvas.TimePaint(transform, [&](ID2D1RenderTarget* target) {
                    target->FillRectangle(D2D1::RectF(0.0f, 0.0f, 1920.0f, 1080.0f), brush.Get());
                });
            });
            // The label buffer is 96 chars, well above this format's longest output.
            char what[96];
            std::snprintf(what, sizeof(what), "masked region, tile %d, zoom %.1f", tile, zoom);
            PrintRow(what, paint, "one bitmap-brush fill", floor);
        }
    }
}

// ---------------------------------------------------------------- annotated save

// Something like a desktop: flat panels, a few gradients and rows of small "text" marks, so that
// PNG compression meets what it meets on a real screen.
core::UniqueBitmap MakeDesktopLikeBitmap(int width, int height) {
    // Across the top 60 rows, (x*255)/width is added to 0x202020: 0 at the left edge, up to 254 at
    // the right.
    return core::UniqueBitmap(testing_support::MakeScreenCompatibleBitmap(width, height, [width](int x, int y) {
        if (y < 60) {
            return 0x202020u + static_cast<uint32_t>((x * 255) / width);
        }
        // Rows 24 px tall are marked in their upper 12 px, in 5 of every 9 columns. A 9x24 cell
        // gets marks only when (x/9*7 + y/24*13) % 11 < 8. Example: the cell at x 0..4, y 0..11
        // gives 0, so it is marked.
        if ((y % 24) < 12 && (x % 9) < 5 && ((x / 9 * 7 + y / 24 * 13) % 11) < 8) {
            return 0x303030u;
        }
        // The background alternates 0xF3F3F3 and white in 480x270 blocks, 8 by 8 of them on
        // 3840x2160.
        return ((x / 480 + y / 270) % 2) ? 0xF3F3F3u : 0xFFFFFFu;
    }));
}

// A typical mark-up: an outlined rounded box, a line to it and a translucent ellipse.
class Markup : public editor::Annotation {
public:
    explicit Markup(Rect2F box) : m_box(box) {}
    editor::AnnotationType GetType() const override { return editor::AnnotationType::Rectangle; }
    // The brushes are made on every Render, so each annotation's cost includes creating them: red
    // at full opacity for strokes, blue at 35 % for the fill.
    void Render(ID2D1RenderTarget* target, IDWriteFactory*) override {
        ComPtr<ID2D1SolidColorBrush> red;
        ComPtr<ID2D1SolidColorBrush> blue;
        target->CreateSolidColorBrush(D2D1::ColorF(0.86f, 0.15f, 0.15f, 1.0f), &red);
        target->CreateSolidColorBrush(D2D1::ColorF(0.15f, 0.39f, 0.92f, 0.35f), &blue);
        const D2D1_RECT_F rect = D2D1::RectF(m_box.left, m_box.top, m_box.right, m_box.bottom);
        target->DrawRoundedRectangle(D2D1::RoundedRect(rect, 6.0f, 6.0f), red.Get(), 3.0f);
        // The line runs from 80 px left of and 60 px above the box's top-left corner into that
        // corner.
        target->DrawLine(D2D1::Point2F(m_box.left - 80, m_box.top - 60), D2D1::Point2F(m_box.left, m_box.top), red.Get(),
                         3.0f);
        target->FillEllipse(D2D1::Ellipse(D2D1::Point2F(m_box.right, m_box.bottom), 40.0f, 25.0f), blue.Get());
    }
    // HitTest, MoveBy and ToJson do nothing useful. The benchmark only draws and clones these, and
    // Clone copies the box, which is all Markup holds.
    bool HitTest(Point2F) const override { return false; }
    Rect2F GetBounds() const override { return m_box; }
    void MoveBy(float, float) override {}
    std::unique_ptr<Annotation> Clone() const override { return std::make_unique<Markup>(m_box); }
    nlohmann::json ToJson() const override { return {}; }

private:
    Rect2F m_box;
};

void BenchmarkAnnotatedSave() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"tesselora-benchmark";
    std::filesystem::create_directories(folder);
    // Built once. `capture4k` is a non-owning handle, valid as long as `capture4kBitmap` lives.
    const core::UniqueBitmap capture4kBitmap = MakeDesktopLikeBitmap(3840, 2160);
    const HBITMAP capture4k = capture4kBitmap.get();
    const std::wstring target = (folder / L"bench.png").wstring();

    std::vector<std::unique_ptr<editor::Annotation>> none;
    std::vector<std::unique_ptr<editor::Annotation>> fifty;
    for (int i = 0; i < 50; ++i) {
        // Ten boxes per row, 340 px apart, in rows 380 px apart. The last, i = 49, sits at (3260,
        // 1720) and its ellipse reaches (3520, 1885), inside 3840x2160.
        const float x = 200.0f + static_cast<float>((i % 10) * 340);
        const float y = 200.0f + static_cast<float>((i / 10) * 380);
        fifty.push_back(std::make_unique<Markup>(Rect2F{x, y, x + 220.0f, y + 140.0f}));
    }
    // Interleaved, so that a slow spell of the machine hits both alike.
    std::vector<double> plain;
    std::vector<double> annotatedEmpty;
    std::vector<double> annotated;
    for (int run = 0; run < 7; ++run) {
        // MedianMilliseconds with one run simply times a single call. Each list gets one figure
        // per loop pass, and the medians are taken after.
        plain.push_back(MedianMilliseconds(1, [&] {
            export_pipeline::ImageEncoder::SaveBitmapToFile(capture4k, target, profiles::ImageFormat::PNG, 92);
        }));
        // The annotated path with no annotations isolates that path's own overhead against the
        // bare encode.
        annotatedEmpty.push_back(MedianMilliseconds(1, [&] {
            export_pipeline::ImageEncoder::SaveAnnotatedImage(capture4k, none, target, profiles::ImageFormat::PNG, 92);
        }));
        annotated.push_back(MedianMilliseconds(1, [&] {
            export_pipeline::ImageEncoder::SaveAnnotatedImage(capture4k, fifty, target, profiles::ImageFormat::PNG, 92);
        }));
    }
    const double bare = Median(plain);
    PrintHeader("Annotated save, 3840x2160 PNG");
    PrintRow("save with 50 annotations", Median(annotated), "bare encode of the same bitmap", bare);
    PrintRow("save through the annotated road, no annotations", Median(annotatedEmpty), "bare encode", bare);
    std::printf("ratio 50 annotations / bare: %.2f (goal at most 1.3)\n", Median(annotated) / bare);

    // The editor's save split as it runs: a snapshot (a copy of the capture, clones of the
    // annotations) taken on the interface thread; the picture drawn, encoded and written on the
    // save worker. 1,000 annotations, as a long session leaves them.
    std::vector<std::unique_ptr<editor::Annotation>> thousand;
    // Forty boxes per row, 90 px apart, in rows 78 px apart, 25 rows in all. The last, i = 999,
    // spans (3610, 1972) to (3680, 2022).
    for (int i = 0; i < 1000; ++i) {
        const float x = 100.0f + static_cast<float>((i % 40) * 90);
        const float y = 100.0f + static_cast<float>((i / 40) * 78);
        thousand.push_back(std::make_unique<Markup>(Rect2F{x, y, x + 70.0f, y + 50.0f}));
    }
    // A PNG profile writing into the benchmark's temp folder, with the filename template set to a
    // fixed text.
    profiles::Profile profile(L"bench", L"Bench", Color4F(0, 0, 0, 1), L"1", folder.wstring(),
                              profiles::ImageFormat::PNG);
    profile.filenameTemplate = L"split";
    std::vector<double> snapshots;
    std::vector<double> worker;
    for (int run = 0; run < 5; ++run) {
        // Filled inside the first timed call. The second timed call uses its capture and
        // annotations, so each run's worker time depends on that run's snapshot.
        editor::SaveSnapshot snapshot;
        snapshots.push_back(MedianMilliseconds(1, [&] { snapshot = editor::SnapshotForSave(capture4k, thousand); }));
        worker.push_back(MedianMilliseconds(1, [&] {
            editor::WritePreparedSave(
                editor::PrepareProfileSave(snapshot.capture.get(), snapshot.annotations, profile, L""));
        }));
    }
    PrintHeader("Editor save, 3840x2160 PNG, 1,000 annotations");
    PrintRow("on the interface thread (the snapshot)", Median(snapshots), "on the save worker (draw, encode, write)",
             Median(worker));

    // The error_code overload reports a failed removal instead of throwing, and the code ignores
    // it.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// ---------------------------------------------------------------- roads

// Dispatches this thread's messages until `done` or 10 s; false on time-out.
bool PumpUntil(const std::function<bool()>& done) {
    // `done` is checked before each round of dispatching. Gives up after 10 s and returns false.
    const auto start = Clock::now();
    while (!done()) {
        if (MillisecondsSince(start) > 10000) {
            return false;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
    return true;
}

// Shows the overlay over a fresh grab and lets its first frame reach the screen; mouse input
// needs no foreground.
bool OpenOverlay(overlay::OverlayWindow& overlay, overlay::OverlayMode mode) {
    // Settles, grabs and shows the overlay over the grab. Then it pumps 300 ms so the overlay's
    // first frame is up before any input arrives.
    overlay.SetMode(mode);
    capture::LetScreenSettle(kSettleMs);
    if (!overlay.ShowWithBitmap(capture::GdiCapture::CaptureFullVirtualScreen(),
                                capture::MonitorEnumerator::GetVirtualScreenRect())) {
        return false;
    }
    testing_support::PumpMessagesFor(std::chrono::milliseconds(300));
    return true;
}

// Sends a drag from `from` to `to` whose release is the last input; the time of the release.
Clock::time_point DragByInput(POINT from, POINT to) {
    using testing_support::AbsoluteMoveInput;
    using testing_support::LeftButtonInput;
    // Presses at `from` and moves through the midpoint to `to`. It then pumps 150 ms so the
    // overlay handles the whole drag before the release is sent.
    INPUT press[] = {AbsoluteMoveInput(from), LeftButtonInput(true), AbsoluteMoveInput(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}),
                     AbsoluteMoveInput(to)};
    SendInput(static_cast<UINT>(std::size(press)), press, sizeof(INPUT));
    testing_support::PumpMessagesFor(std::chrono::milliseconds(150));
    INPUT release[] = {LeftButtonInput(false)};
    // The clock is read just before the release is sent, so the measured wait starts at the
    // release.
    const auto released = Clock::now();
    SendInput(1, release, sizeof(INPUT));
    return released;
}

void BenchmarkRoads() {
    // The overlay offers the last selection again, and a drag that starts on it moves it: the
    // roads alternate between two regions apart.
    const RECT regions[2] = {{300, 200, 1100, 700}, {1200, 750, 1700, 1000}};
    // Counts drags in both loops, and only those whose overlay opened, so the alternation carries
    // over. After seven clipboard drags, the editor loop starts on regions[1].
    int drags = 0;
    RECT region = regions[0];
    testing_support::TestWindowOptions options;
    options.className = L"TesseloraBenchmarkRoads";
    options.rect = RECT{200, 150, 1200, 850};
    // A 1000x700 pattern window at (200, 150); the pattern is drawn at the window's own size.
    options.paint = testing_support::PaintingPixels([](int x, int y) { return PatternPixel(x, y, 1000, 700); });
    testing_support::TestWindow target(std::move(options));
    testing_support::TestWindowOptions ownerOptions;
    ownerOptions.className = L"TesseloraBenchmarkClipboardOwner";
    ownerOptions.rect = RECT{0, 0, 10, 10};
    ownerOptions.shown = false;
    testing_support::TestWindow owner(std::move(ownerOptions));
    testing_support::PumpMessagesFor(std::chrono::milliseconds(300));

    constexpr int kRuns = 7;
    overlay::OverlayWindow overlay;
    std::vector<double> toClipboard, clipboardFloor, toEditor, editorFloor, toPanel, panelFloor;
    int failures = 0;

    // Release -> the region on the clipboard; floor: the same crop and copy with no overlay.
    for (int run = 0; run < kRuns; ++run) {
        ClearClipboard(owner.Handle());
        testing_support::PumpMessagesFor(std::chrono::milliseconds(700));
        // Timed where the copy ends: what the thread does after it (the overlay's hide) is not
        // the user's wait.
        double copiedAt = -1.0;
        Clock::time_point released;
        // The copy's completion sets `copiedAt` only when it reports success and CF_DIB is
        // present. The bitmap passes into a UniqueBitmap for the copy.
        overlay.SetCaptureCallback([&](HBITMAP bitmap, RECT, const std::wstring&) {
            export_pipeline::ClipboardManager::CopyWhenFree(core::UniqueBitmap(bitmap), [&](bool copied) {
                if (copied && IsClipboardFormatAvailable(CF_DIB)) {
                    copiedAt = MillisecondsSince(released);
                }
            });
        });
        if (!OpenOverlay(overlay, overlay::OverlayMode::Region)) {
            ++failures;
            continue;
        }
        region = regions[drags++ % 2];
        released = DragByInput(POINT{region.left, region.top}, POINT{region.right, region.bottom});
        // If nothing lands within 10 s, the run is a failure and its copy time is dropped.
        if (PumpUntil([&] { return copiedAt >= 0.0; })) {
            toClipboard.push_back(copiedAt);
        } else {
            ++failures;
        }
        testing_support::PumpMessagesFor(std::chrono::milliseconds(700));
        ClearClipboard(owner.Handle());
        // The floor grabs a fresh screen outside the clock, then times only the crop of the same
        // region and the copy.
        const core::UniqueBitmap frozen(capture::GdiCapture::CaptureFullVirtualScreen());
        const auto start = Clock::now();
        export_pipeline::ClipboardManager::CopyWhenFree(
            core::UniqueBitmap(capture::GdiCapture::CropBitmap(frozen.get(), capture::MonitorEnumerator::GetVirtualScreenRect(), region)),
            [](bool) {});
        if (PumpUntil([] { return IsClipboardFormatAvailable(CF_DIB) != FALSE; })) {
            clipboardFloor.push_back(MillisecondsSince(start));
        }
        // Waits until the overlay window is hidden before the next run. The window is found by
        // class when GetHwnd gives none.
        PumpUntil([&] { return !IsWindowVisible(overlay.GetHwnd() ? overlay.GetHwnd() : FindWindowW(overlay::kOverlayWindowClass, nullptr)); });
    }

    // Release -> the editor's first frame (its Show paints it); floor: the editor's Show alone.
    editor::EditorWindow editorWindow;
    for (int run = 0; run < kRuns; ++run) {
        double shownAt = -1.0;
        Clock::time_point released;
        // Show runs inside the callback, and the time is read after it returns, so the figure
        // covers the editor's Show.
        overlay.SetCaptureCallback([&](HBITMAP bitmap, RECT rect, const std::wstring& title) {
            editorWindow.Show(bitmap, rect, title);
            shownAt = MillisecondsSince(released);
        });
        if (!OpenOverlay(overlay, overlay::OverlayMode::Region)) {
            ++failures;
            continue;
        }
        region = regions[drags++ % 2];
        released = DragByInput(POINT{region.left, region.top}, POINT{region.right, region.bottom});
        if (PumpUntil([&] { return shownAt >= 0.0; })) {
            toEditor.push_back(shownAt);
        } else {
            ++failures;
        }
        editorWindow.Hide();
        testing_support::PumpMessagesFor(std::chrono::milliseconds(500));
        const core::UniqueBitmap frozen(capture::GdiCapture::CaptureFullVirtualScreen());
        HBITMAP crop = capture::GdiCapture::CropBitmap(frozen.get(), capture::MonitorEnumerator::GetVirtualScreenRect(), region);
        const auto start = Clock::now();
        editorWindow.Show(crop, region, L"");
        // The floor times Show alone on a crop made from a fresh grab outside the clock.
        editorFloor.push_back(MillisecondsSince(start));
        editorWindow.Hide();
        testing_support::PumpMessagesFor(std::chrono::milliseconds(500));
    }

    // A click on the target -> the scrolling capture's panel; floor: settle + StartSession. The
    // target is the end-to-end tests' scrolling page, a window of another process as the user's
    // would be (the overlay does not offer this program's own windows).
    const std::wstring targetExe = core::GetExecutableDirectory() + L"scroll_test_target.exe";
    std::wstring targetCommand = L"\"" + targetExe + L"\" 300 200 plain";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    HWND scrollTarget = nullptr;
    core::UniqueHandle targetProcess;
    if (CreateProcessW(targetExe.c_str(), targetCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &started)) {
        // The thread handle is closed at the end of this scope; the process handle is kept for the
        // shutdown below.
        const core::UniqueHandle thread(started.hThread);
        targetProcess.reset(started.hProcess);
        // Returns after 10 s without the window if the target never shows.
        PumpUntil([&] { return (scrollTarget = FindWindowW(L"TesseloraScrollTestTarget", nullptr)) != nullptr; });
        testing_support::PumpMessagesFor(std::chrono::milliseconds(500));
    }
    ui::ScrollingCapturePanel panel;
    for (int run = 0; run < kRuns; ++run) {
        Clock::time_point clicked;
        double panelAt = -1.0;
        // Settles 60 ms, then starts the session on the clicked window. The completion takes
        // ownership of any bitmap it gets and frees it.
        overlay.SetScrollingCallback([&](RECT rect, HWND window) {
            capture::LetScreenSettle(60);
            panel.StartSession(rect, window, [](HBITMAP bitmap, RECT) { core::UniqueBitmap owned(bitmap); }, nullptr);
            panelAt = MillisecondsSince(clicked);
        });
        if (!OpenOverlay(overlay, overlay::OverlayMode::ScrollingTarget)) {
            ++failures;
            continue;
        }
        using testing_support::AbsoluteMoveInput;
        using testing_support::LeftButtonInput;
        // The cursor is moved first and given 200 ms, so the overlay has seen it there before the
        // click.
        INPUT move[] = {AbsoluteMoveInput(POINT{500, 400})};
        SendInput(1, move, sizeof(INPUT));
        testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
        INPUT click[] = {LeftButtonInput(true), LeftButtonInput(false)};
        // The clock is read before the press and release are sent.
        clicked = Clock::now();
        SendInput(2, click, sizeof(INPUT));
        if (PumpUntil([&] { return panelAt >= 0.0; })) {
            toPanel.push_back(panelAt);
        } else {
            ++failures;
        }
        // Closes the panel and waits for the overlay to go before the floor is timed, so the two
        // do not overlap.
        panel.Close();
        testing_support::PumpMessagesFor(std::chrono::milliseconds(500));
        PumpUntil([&] { return !IsWindowVisible(FindWindowW(overlay::kOverlayWindowClass, nullptr)); });
        // The floor repeats the callback's work directly: the same 60 ms settle and StartSession
        // on the target's current window rectangle.
        const auto start = Clock::now();
        capture::LetScreenSettle(60);
        RECT targetRect{};
        GetWindowRect(scrollTarget, &targetRect);
        panel.StartSession(targetRect, scrollTarget, [](HBITMAP bitmap, RECT) { core::UniqueBitmap owned(bitmap); }, nullptr);
        panelFloor.push_back(MillisecondsSince(start));
        panel.Close();
        testing_support::PumpMessagesFor(std::chrono::milliseconds(500));
    }
    // Asks the target program to close, and ends it if it is still running after 5 s.
    ClearClipboard(owner.Handle());
    if (targetProcess) {
        PostMessageW(scrollTarget, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(targetProcess.get(), 5000) != WAIT_OBJECT_0) {
            TerminateProcess(targetProcess.get(), 1);
        }
    }

    PrintHeader("Roads by real input through the overlay");
    PrintRow("release -> region on the clipboard", Median(toClipboard), "crop + copy, no overlay", Median(clipboardFloor));
    PrintRow("release -> editor's first frame", Median(toEditor), "the editor's Show", Median(editorFloor));
    PrintRow("click on the target -> scrolling panel", Median(toPanel), "settle + StartSession", Median(panelFloor));
    std::printf("runs: %d of each; timed: %zu, %zu and %zu; failed: %d\n", kRuns, toClipboard.size(), toEditor.size(),
                toPanel.size(), failures);
}

// With no arguments every section runs. Otherwise a section runs only if its name matches an
// argument exactly.
bool Wanted(int argc, wchar_t** argv, const wchar_t* section) {
    if (argc < 2) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], section) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// COM stays initialised for the whole program. DPI awareness makes the screen metrics and grabs
// use physical pixels.
int wmain(int argc, wchar_t** argv) {
    const core::ScopedComInit com;
    SetProcessDPIAware();
    // Measured once and shared, as the floor for both the overlay and clipboard sections.
    const double grab = GrabFloor();
    std::printf("virtual screen %dx%d, one full-screen grab: median %.1f ms\n", GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_CYVIRTUALSCREEN), grab);
    if (Wanted(argc, argv, L"overlay")) {
        BenchmarkOverlay(grab);
    }
    if (Wanted(argc, argv, L"clipboard")) {
        BenchmarkClipboard(grab);
    }
    if (Wanted(argc, argv, L"masked")) {
        BenchmarkMaskedRegion();
    }
    if (Wanted(argc, argv, L"save")) {
        BenchmarkAnnotatedSave();
    }
    if (Wanted(argc, argv, L"roads")) {
        BenchmarkRoads();
    }
    // Output is flushed before the clipboard manager's Shutdown runs.
    std::fflush(stdout);
    export_pipeline::ClipboardManager::Shutdown();
    return 0;
}
