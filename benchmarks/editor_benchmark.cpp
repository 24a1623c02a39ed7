// The editor's frame costs on a 3840x2160 capture: a full paint with 0 and 300 annotations of
// every kind, one frame while a new annotation is dragged out (and while one under others is
// moved) with the committed scene cached, one zoom step, each editing action among 1,000
// annotations, and a save. Then, in a real editor window: a key typed into a text of 0 and of
// about 5,000 characters until the window has repainted, and a caret blink. Last, what the user
// waits for: from real input (SendInput) to the changed window on the screen, in an editor window
// of a 3840x2160 capture with 0, 300 and 1,000 annotations, beside a bare present of a window
// of the same size.
// The input part also times F1 to the settings window on the screen, and Print Screen to the
// request acted on and to the selection overlay shown, each sent while a zoom step's picture is
// drawn; the whole program runs in this process for them.
// Build and run with: bash scripts/benchmark.sh editor_benchmark [input [COUNT...] | sharp]
// ("input" runs the last part alone, at the annotation counts given or at 0, 300 and 1,000;
// "sharp" times a new view's sharp picture of 1,000 annotations on a window of the screen's
// size, by annotation kind: the draw calls, EndDraw, and the device's work after them where the
// device can be waited for; BENCH_SCREEN=3840x2160x24 puts either on a 4K screen).
#include <windows.h>
#include <d2d1.h>
#include <d2d1_1.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "median_time.h"
#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/command_history.h"
#include "editor/editor_scene.h"
#include "editor/editor_window.h"
#include "editor/text_edit_model.h"
#include "export_pipeline/image_encoder.h"
#include "overlay/overlay_window.h"
#include "ui/settings_dialog.h"
#include "test_support/annotation_samples.h"
#include "test_support/image_support.h"
#include "test_support/input_support.h"

using namespace tesselora;
using Microsoft::WRL::ComPtr;
using tesselora::benchmarks::MedianMilliseconds;
using tesselora::benchmarks::Median;
using tesselora::benchmarks::MillisecondsSince;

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

// ---- from real input to the changed screen ------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Runs work on the thread that owns the windows, which serves their messages meanwhile.
class UiThread {
public:
    UiThread() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_APP) {
                (*reinterpret_cast<const std::function<void()>*>(lParam))();
                return 0;
            }
            return DefWindowProcW(hwnd, message, wParam, lParam);
        };
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TesseloraBenchmarkUi";
        RegisterClassW(&wc);
        m_hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }
    ~UiThread() { DestroyWindow(m_hwnd); }
    void Run(const std::function<void()>& work) const { SendMessageW(m_hwnd, WM_APP, 0, reinterpret_cast<LPARAM>(&work)); }

private:
    HWND m_hwnd = nullptr;
};

// A window of the editor's size that answers a key with a cleared frame of the other colour:
// the least any repaint of a Direct2D window of that size costs.
struct BareWindow {
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<BareWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == WM_KEYDOWN) {
            self->dark = !self->dark;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        if (self && message == WM_PAINT && self->target) {
            self->target->BeginDraw();
            self->target->Clear(self->dark ? D2D1::ColorF(0.1f, 0.1f, 0.1f) : D2D1::ColorF(0.9f, 0.9f, 0.9f));
            self->target->EndDraw();
            ValidateRect(hwnd, nullptr);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    bool Open(ID2D1Factory* factory, const RECT& place) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TesseloraBenchmarkBare";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, nullptr, nullptr, wc.hInstance,
                               nullptr);
        if (!hwnd) {
            return false;
        }
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        RECT client{};
        GetClientRect(hwnd, &client);
        if (FAILED(factory->CreateHwndRenderTarget(
                D2D1::RenderTargetProperties(),
                D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(static_cast<UINT32>(client.right),
                                                                   static_cast<UINT32>(client.bottom))),
                &target))) {
            return false;
        }
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        UpdateWindow(hwnd);
        return true;
    }
    HWND hwnd = nullptr;
    ComPtr<ID2D1HwndRenderTarget> target;
    bool dark = false;
};

// The window's thread has served every message and holds no picture half drawn.
std::atomic<bool> s_settled{false};
// The editor's zoom as its thread last saw it: a zoom key has been served once it changes.
std::atomic<float> s_zoom{0.0f};
// When the last paint that completed a new view's picture returned (its present issued).
std::atomic<Clock::rep> s_wholeAt{0};

void WaitSettled() {
    for (const auto start = Clock::now(); MillisecondsSince(start) < 180000;) {
        if (s_settled.load()) {
            Sleep(700);  // the last present reaches the screen
            if (s_settled.load()) {
                return;
            }
        }
        Sleep(20);
    }
}

// When the screen over `area` first changed after `input` was sent, and when it last changed
// before the window's thread settled and the screen stayed the same for a while.
struct Watched {
    double first = -1.0;
    double last = -1.0;
    double whole = -1.0;  // the present of a new view's whole picture issued
};

Watched SendAndWatch(const RECT& area, std::vector<INPUT> input) {
    std::vector<uint32_t> previous = testing_support::ScreenPixels(area);
    Watched watched;
    const auto start = Clock::now();
    s_wholeAt = 0;
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
    while (MillisecondsSince(start) < 180000) {
        Sleep(2);  // a reading of the screen costs the window's thread too
        std::vector<uint32_t> now = testing_support::ScreenPixels(area);
        const double at = MillisecondsSince(start);
        if (now != previous) {
            watched.first = watched.first < 0 ? at : watched.first;
            watched.last = at;
            previous = std::move(now);
        }
        const double still = at - std::max(watched.last, 0.0);
        if (s_settled.load() && (watched.first >= 0 ? still > 1500 : at > 5000)) {
            break;
        }
    }
    if (const Clock::rep whole = s_wholeAt.load(); whole != 0) {
        watched.whole = std::chrono::duration<double, std::milli>(Clock::duration(whole) - start.time_since_epoch()).count();
    }
    return watched;
}

INPUT KeyInput(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

std::vector<INPUT> KeyPress(WORD key, bool ctrl = false) {
    std::vector<INPUT> keys;
    if (ctrl) {
        keys.push_back(KeyInput(VK_CONTROL, false));
    }
    keys.push_back(KeyInput(key, false));
    keys.push_back(KeyInput(key, true));
    if (ctrl) {
        keys.push_back(KeyInput(VK_CONTROL, true));
    }
    return keys;
}

RECT AreaAround(POINT centre, int halfWidth, int halfHeight) {
    return RECT{centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth, centre.y + halfHeight};
}

struct InputFigures {
    double point = -1, undo = -1, key = -1, zoomFirst = -1, zoomSharp = -1;
    double settings = -1, captureTaken = -1, overlayShown = -1;
};

// Waits until `done` holds (polled), at most a minute; the milliseconds since `start`.
double WaitFor(Clock::time_point start, const std::function<bool()>& done) {
    while (!done() && MillisecondsSince(start) < 60000) {
        Sleep(2);
    }
    return MillisecondsSince(start);
}

// A window of `className` on the screen with nothing left to paint.
bool ShownAndPainted(const wchar_t* className) {
    HWND found = FindWindowW(className, nullptr);
    return found && IsWindowVisible(found) && !GetUpdateRect(found, nullptr, FALSE);
}

// The driver's side: every case measured a few times from SendInput to the screen.
InputFigures MeasureEditor(const UiThread& ui, editor::EditorWindow& window, int count) {
    HWND hwnd = nullptr;
    POINT origin{0, 0};
    RECT client{};
    const auto toScreen = [&](Point2F image) {
        Point2F view{};
        ui.Run([&] { view = window.View().ToView(image); });
        return POINT{origin.x + static_cast<LONG>(view.x), origin.y + static_cast<LONG>(view.y)};
    };
    const auto send = [&](UINT message, WPARAM wParam, POINT screen) {
        SendMessageW(hwnd, message, wParam, MAKELPARAM(screen.x - origin.x, screen.y - origin.y));
    };
    const auto chooseTool = [&](ui::ToolType tool) {
        Rect2F slotRect;
        ui.Run([&] {
            for (const auto& slot : window.GetToolbar().GetToolSlots()) {
                if (slot.type == tool) {
                    slotRect = slot.rect;
                }
            }
        });
        const POINT at{origin.x + static_cast<LONG>((slotRect.left + slotRect.right) / 2),
                       origin.y + static_cast<LONG>((slotRect.top + slotRect.bottom) / 2)};
        send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        send(WM_LBUTTONUP, 0, at);
    };
    ui.Run([&] {
        hwnd = window.GetHwnd();
        ClientToScreen(hwnd, &origin);
        GetClientRect(hwnd, &client);
        window.Controller().Annotations() =
            testing_support::MakeSampleAnnotations(count, kCaptureWidth, kCaptureHeight);
        InvalidateRect(hwnd, nullptr, FALSE);
        SetForegroundWindow(hwnd);
    });
    WaitSettled();
    InputFigures figures;
    constexpr int kRuns = 5;

    // A freehand point: the pointer moved with the button held.
    chooseTool(ui::ToolType::Freehand);
    std::vector<double> points;
    std::vector<double> undos;
    for (int run = 0; run < kRuns; ++run) {
        const POINT a = toScreen(Point2F(1500.0f + 40.0f * run, 900.0f));
        const POINT b{a.x + 50, a.y + 30};
        SendInput(1, std::vector<INPUT>{testing_support::AbsoluteMoveInput(a)}.data(), sizeof(INPUT));
        Sleep(100);
        INPUT press = testing_support::LeftButtonInput(true);
        SendInput(1, &press, sizeof(INPUT));
        WaitSettled();
        points.push_back(SendAndWatch(AreaAround(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}, 40, 30),
                                      {testing_support::AbsoluteMoveInput(b)})
                             .first);
        INPUT release = testing_support::LeftButtonInput(false);
        SendInput(1, &release, sizeof(INPUT));
        WaitSettled();
        // The stroke just added, undone.
        undos.push_back(SendAndWatch(AreaAround(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}, 40, 30),
                                     KeyPress('Z', true))
                            .first);
        WaitSettled();
    }
    figures.point = Median(points);
    figures.undo = Median(undos);

    // A key typed into a text.
    chooseTool(ui::ToolType::Text);
    // A place no annotation covers, so the click starts a new text there.
    Point2F free(1700.0f, 1200.0f);
    ui.Run([&] {
        for (float y = 1000.0f; y < 1800.0f; y += 40.0f) {
            for (float x = 1200.0f; x < 2400.0f; x += 40.0f) {
                const Rect2F spot(x - 60.0f, y - 60.0f, x + 300.0f, y + 80.0f);
                const bool covered = std::any_of(
                    window.Controller().Annotations().begin(), window.Controller().Annotations().end(),
                    [&](const auto& a) {
                        const Rect2F r = a->GetBounds();
                        return r.left < spot.right && spot.left < r.right && r.top < spot.bottom && spot.top < r.bottom;
                    });
                if (!covered) {
                    free = Point2F(x, y);
                    return;
                }
            }
        }
    });
    const POINT textAt = toScreen(free);
    send(WM_LBUTTONDOWN, MK_LBUTTON, textAt);
    send(WM_LBUTTONUP, 0, textAt);
    ui.Run([&] { KillTimer(hwnd, editor::kCaretBlinkTimerId); });  // no blinks among the figures
    WaitSettled();
    std::vector<double> keys;
    for (int run = 0; run < kRuns; ++run) {
        keys.push_back(SendAndWatch(RECT{textAt.x - 20, textAt.y - 40, textAt.x + 260, textAt.y + 60},
                                    KeyPress('X'))
                           .first);
        WaitSettled();
    }
    figures.key = Median(keys);
    bool editing = false;
    ui.Run([&] { editing = window.Controller().IsEditing(); });
    if (!editing) {
        std::printf("  (%d annotations: the click at (%.0f, %.0f) left no text open)\n", count, free.x, free.y);
    }
    ui.Run([&] { SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 1); });
    WaitSettled();

    // A zoom step: the first changed frame, and the sharp picture.
    std::vector<double> firsts;
    std::vector<double> sharps;
    const POINT middle{origin.x + client.right / 2, origin.y + client.bottom / 2};
    for (int run = 0; run < 3; ++run) {
        const Watched zoom = SendAndWatch(AreaAround(middle, 320, 180), KeyPress(VK_OEM_PLUS, true));
        firsts.push_back(zoom.first);
        // The screen's last change, or the whole picture's present where its pixels there match
        // the stand-in's.
        sharps.push_back(std::max(zoom.last, zoom.whole));
        WaitSettled();
        // The view back where it was (Ctrl+0 would show 100 %), for the next run and count.
        SendAndWatch(AreaAround(middle, 320, 180), KeyPress(VK_OEM_MINUS, true));
        WaitSettled();
    }
    figures.zoomFirst = Median(firsts);
    figures.zoomSharp = Median(sharps);

    // A zoom step served, so that what follows arrives while its picture is drawn (at 1,000
    // annotations for seconds; at 0 there is nothing left to draw).
    const auto zoomInAndBusy = [&] {
        const float before = s_zoom.load();
        std::vector<INPUT> keys = KeyPress(VK_OEM_PLUS, true);
        SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
        WaitFor(Clock::now(), [&] { return s_zoom.load() != before; });
    };
    // A key pressed while a zoom step's picture is drawn; when it was sent.
    const auto pressWhileBusy = [&](WORD key) {
        zoomInAndBusy();
        std::vector<INPUT> keys = KeyPress(key);
        const auto start = Clock::now();
        SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
        return start;
    };
    const auto zoomBack = [&] {
        SendAndWatch(AreaAround(middle, 320, 180), KeyPress(VK_OEM_MINUS, true));
        WaitSettled();
    };

    // F1 while the editor is busy: until the settings window is on the screen and painted.
    std::vector<double> settings;
    for (int run = 0; run < 3; ++run) {
        const auto start = pressWhileBusy(VK_F1);
        settings.push_back(WaitFor(start, [] { return ShownAndPainted(L"TesseloraSettingsWindow"); }));
        ui.Run([&] {
            App::GetInstance().GetSettingsDialog()->Hide();
            SetForegroundWindow(hwnd);
            SetFocus(hwnd);
        });
        WaitSettled();
        zoomBack();
    }
    figures.settings = Median(settings);

    // Print Screen while the editor is busy: until the request is acted on (the editor leaves
    // the screen for the capture) and until the selection overlay is shown. Escape closes it and
    // the editor opens again with the same annotations.
    std::vector<double> taken;
    std::vector<double> overlays;
    for (int run = 0; run < 3; ++run) {
        const auto start = pressWhileBusy(VK_SNAPSHOT);
        taken.push_back(WaitFor(start, [&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); }));
        overlays.push_back(WaitFor(start, [] { return ShownAndPainted(overlay::kOverlayWindowClass); }));
        std::vector<INPUT> escape = KeyPress(VK_ESCAPE);
        SendInput(static_cast<UINT>(escape.size()), escape.data(), sizeof(INPUT));
        WaitFor(Clock::now(), [] {
            HWND shown = FindWindowW(overlay::kOverlayWindowClass, nullptr);
            return !shown || !IsWindowVisible(shown);
        });
        Sleep(3000);  // the kept unsaved work is written on the editor's worker
        ui.Run([&] {
            window.Show(testing_support::MakeScreenCompatibleBitmap(kCaptureWidth, kCaptureHeight, CapturePixel),
                        RECT{0, 0, kCaptureWidth, kCaptureHeight}, L"");
            hwnd = window.GetHwnd();
            window.Controller().Annotations() =
                testing_support::MakeSampleAnnotations(count, kCaptureWidth, kCaptureHeight);
            InvalidateRect(hwnd, nullptr, FALSE);
            SetForegroundWindow(hwnd);
        });
        WaitSettled();
    }
    figures.captureTaken = Median(taken);
    figures.overlayShown = Median(overlays);
    return figures;
}

void TimeInputToScreen(ID2D1Factory* factory, const std::vector<int>& counts) {
    std::printf("from real input to the changed screen, capture %dx%d on a %dx%d screen (median ms)\n", kCaptureWidth,
                kCaptureHeight, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    UiThread ui;
    // The whole program in this process: F1 opens its settings window and Print Screen passes
    // its keyboard hook to its capture road, as in tesselora.exe.
    App& app = App::GetInstance();
    if (!app.Initialize(GetModuleHandleW(nullptr), false) || !app.GetEditor()) {
        std::printf("  the program did not start\n");
        return;
    }
    editor::EditorWindow& window = *app.GetEditor();
    if (!window.Show(testing_support::MakeScreenCompatibleBitmap(kCaptureWidth, kCaptureHeight, CapturePixel),
                     RECT{0, 0, kCaptureWidth, kCaptureHeight}, L"")) {
        std::printf("  the editor window did not open\n");
        return;
    }
    RECT place{};
    GetWindowRect(window.GetHwnd(), &place);
    BareWindow bare;
    const DWORD uiThread = GetCurrentThreadId();
    std::thread driver([&] {
        std::vector<double> presents;
        ui.Run([&] { bare.Open(factory, place); });
        WaitSettled();
        const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
        for (int run = 0; run < 7; ++run) {
            presents.push_back(SendAndWatch(AreaAround(middle, 32, 32), KeyPress('B')).first);
            WaitSettled();
        }
        ui.Run([&] { DestroyWindow(bare.hwnd); });
        std::printf("  bare present of a %ldx%ld window: %8.1f\n", place.right - place.left, place.bottom - place.top,
                    Median(presents));
        std::printf("  annotations | freehand point |     undo | key in a text | zoom step: first frame |    sharp |"
                    " F1: settings shown | Print Screen: acted on | overlay shown\n");
        for (int count : counts) {
            const InputFigures f = MeasureEditor(ui, window, count);
            std::printf("  %11d | %14.1f | %8.1f | %13.1f | %22.1f | %8.1f | %18.1f | %22.1f | %13.1f\n", count,
                        f.point, f.undo, f.key, f.zoomFirst, f.zoomSharp, f.settings, f.captureTaken, f.overlayShown);
            std::fflush(stdout);
        }
        std::fflush(stdout);
        PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
    });
    MSG msg;
    bool rebuilding = false;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (rebuilding && !window.Scene().IsRebuilding()) {
            s_wholeAt = Clock::now().time_since_epoch().count();
        }
        rebuilding = window.Scene().IsRebuilding();
        s_zoom = window.View().zoom;
        s_settled = window.GetHwnd() && !window.Scene().IsRebuilding() &&
                    !GetUpdateRect(window.GetHwnd(), nullptr, FALSE) &&
                    (!bare.hwnd || !IsWindow(bare.hwnd) || !GetUpdateRect(bare.hwnd, nullptr, FALSE));
    }
    driver.join();
    app.Shutdown();
}


// ---- where a sharp picture's time goes ----------------------------------------------------------

// Waits until the device behind `target` has done all the drawing handed to it: a pixel of the
// target copied into a bitmap the processor reads, and read. False when the target offers no way.
bool WaitForDevice(ID2D1RenderTarget* target) {
    ComPtr<ID2D1DeviceContext> context;
    ComPtr<ID2D1Bitmap1> probe;
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    if (FAILED(target->QueryInterface(IID_PPV_ARGS(&context))) ||
        FAILED(context->CreateBitmap(D2D1::SizeU(1, 1), nullptr, 0, properties, &probe))) {
        return false;
    }
    const D2D1_POINT_2U at = D2D1::Point2U(0, 0);
    const D2D1_RECT_U pixel = D2D1::RectU(0, 0, 1, 1);
    if (FAILED(probe->CopyFromRenderTarget(&at, target, &pixel))) {
        return false;
    }
    D2D1_MAPPED_RECT mapped{};
    if (FAILED(probe->Map(D2D1_MAP_OPTIONS_READ, &mapped))) {
        return false;
    }
    probe->Unmap();
    return true;
}

struct SharpCost {
    double calls = 0, endDraw = 0, device = 0;
    bool waited = false;
};

// `list` drawn whole into a window-sized picture compatible with `target` at `view`, as a slice
// draws it: the draw calls, EndDraw, then the device until it is done.
SharpCost DrawSharp(ID2D1RenderTarget* target, IDWriteFactory* dwrite, const editor::ViewTransform& view,
                    const editor::AnnotationList& list) {
    SharpCost cost;
    ComPtr<ID2D1BitmapRenderTarget> picture;
    if (FAILED(target->CreateCompatibleRenderTarget(&picture))) {
        return cost;
    }
    picture->BeginDraw();
    picture->Clear(editor::kCanvasColor);
    picture->EndDraw();
    WaitForDevice(picture.Get());
    auto start = Clock::now();
    picture->BeginDraw();
    picture->SetTransform(editor::ImageTransform(view));
    for (const auto& annotation : list) {
        annotation->Render(picture.Get(), dwrite);
    }
    picture->SetTransform(D2D1::Matrix3x2F::Identity());
    cost.calls = MillisecondsSince(start);
    start = Clock::now();
    picture->EndDraw();
    cost.endDraw = MillisecondsSince(start);
    start = Clock::now();
    cost.waited = WaitForDevice(picture.Get());
    cost.device = MillisecondsSince(start);
    return cost;
}

void TimeSharpPicture(ID2D1Factory* factory, IDWriteFactory* dwrite) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    std::printf("where a sharp picture of 1000 annotations goes, on a %dx%d window, capture %dx%d (ms)\n", width,
                height, kCaptureWidth, kCaptureHeight);
    BareWindow window;
    if (!window.Open(factory, RECT{0, 0, width, height})) {
        std::printf("  the window did not open\n");
        return;
    }
    editor::ViewTransform view;
    view.viewWidth = static_cast<float>(width);
    view.viewHeight = static_cast<float>(height);
    view.imageWidth = kCaptureWidth;
    view.imageHeight = kCaptureHeight;
    const editor::AnnotationList all = testing_support::MakeSampleAnnotations(1000, kCaptureWidth, kCaptureHeight);
    const char* const KINDS[] = {"arrow", "rectangle", "ellipse", "text", "callout", "step", "blur",
                                 "highlight", "measure", "freehand", "star", "diamond"};
    const auto row = [](const char* what, const SharpCost& c) {
        std::printf("  %-10s draw calls %8.1f | EndDraw %7.1f | device after %8.1f%s | total %8.1f\n", what, c.calls,
                    c.endDraw, c.device, c.waited ? "" : " (cannot wait)", c.calls + c.endDraw + c.device);
    };
    // At 100 % and at a key's zoom step from about the fit (the sharp picture the input part
    // times). The second drawing of a list shows what an annotation keeps between pictures.
    for (const float zoom : {1.0f, 1.15f}) {
        view.zoom = zoom;
        std::printf(" at %.0f %%\n", zoom * 100.0f);
        row("all", DrawSharp(window.target.Get(), dwrite, view, all));
        row("  again", DrawSharp(window.target.Get(), dwrite, view, all));
        for (int kind = 0; kind < 12; ++kind) {
            editor::AnnotationList some;
            for (int i = kind; i < 1000; i += 12) {
                some.push_back(testing_support::MakeSampleAnnotation(i, kCaptureWidth, kCaptureHeight));
            }
            row(KINDS[kind], DrawSharp(window.target.Get(), dwrite, view, some));
            row("  again", DrawSharp(window.target.Get(), dwrite, view, some));
        }
    }
    // A window-sized frame presented.
    const auto start = Clock::now();
    window.target->BeginDraw();
    window.target->Clear(editor::kCanvasColor);
    window.target->EndDraw();
    const double present = MillisecondsSince(start);
    const auto waitStart = Clock::now();
    const bool waited = WaitForDevice(window.target.Get());
    std::printf("  present: EndDraw %7.1f | device after %7.1f%s\n", present, MillisecondsSince(waitStart),
                waited ? "" : " (cannot wait)");
    DestroyWindow(window.hwnd);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool inputOnly = argc > 1 && std::wstring(argv[1]) == L"input";
    const bool sharpOnly = argc > 1 && std::wstring(argv[1]) == L"sharp";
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
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        counts.push_back(_wtoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {0, 300, 1000};
    }
    if (sharpOnly) {
        TimeSharpPicture(bench.d2d.Get(), bench.dwrite.Get());
        CoUninitialize();
        return 0;
    }
    if (inputOnly) {
        TimeInputToScreen(bench.d2d.Get(), counts);
        CoUninitialize();
        return 0;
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
    TimeInputToScreen(bench.d2d.Get(), counts);
    CoUninitialize();
    return 0;
}
