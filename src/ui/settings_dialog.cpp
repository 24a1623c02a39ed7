/*
 * Runs the settings window: one top-level window whose whole page is painted with Direct2D and
 * scrolled by hand. Show creates the window once, and a later call restores and foregrounds it.
 * InitializeD2D builds the factories, the render target and the header icon bitmap, and
 * HandleMessage routes input to OnPress, OnDrag, OnWheel and the page key handler. Render
 * recomputes the scroll range on each frame, draws the page shifted by m_scrollY and lays the
 * scrollbar over it. An open rename is committed before anything that moves, resizes or destroys
 * the page, and each hide refreshes the editor's save profiles.
 */
#include "ui/settings_dialog.h"

#include <windowsx.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/log.h"
#include "app/scoped_handles.h"
#include "app/system_integration.h"
#include "app/system_libraries.h"
#include "editor/editor_window.h"
#include "i18n/i18n.h"
#include "ui/window_support.h"

namespace tesselora::ui {

namespace {

constexpr wchar_t kSettingsWindowClass[] = L"TesseloraSettingsWindow";
// WS_CLIPCHILDREN keeps the page's painting off the rename edit.
constexpr DWORD kSettingsStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// WS_EX_APPWINDOW gives this window, which has no parent, its own taskbar button.
constexpr DWORD kSettingsExStyle = WS_EX_APPWINDOW;
constexpr int kHeaderIconDips = 48;

const Color4F kPageBackground{0.1f, 0.1f, 0.12f, 1.0f};
// The same colour with zero alpha, used when the acrylic backdrop was applied so that the blur
// shows through the cleared page.
const Color4F kPageBackgroundOverBlur{0.1f, 0.1f, 0.12f, 0.0f};
const Color4F kTrackColor{1.0f, 1.0f, 1.0f, 0.08f};
const Color4F kThumbColor{1.0f, 1.0f, 1.0f, 0.35f};
// A dragged thumb is drawn brighter than one at rest.
const Color4F kThumbDraggedColor{1.0f, 1.0f, 1.0f, 0.65f};

// Formats the HRESULT as a signed decimal, so failure codes show up as negative numbers in the
// log.
std::wstring HresultText(HRESULT hr) {
    return std::to_wstring(static_cast<long>(hr));
}

}  // namespace

// A failed or repeated registration is only logged, and construction goes on.
SettingsDialog::SettingsDialog() {
    if (!RegisterOwnWindowClass(kSettingsWindowClass, &SettingsDialog::WindowProc)) {
        core::Log(L"RegisterClassExW TesseloraSettingsWindow failed or already registered");
    }
}

SettingsDialog::~SettingsDialog() {
    Hide();
    CleanupD2D();
}

// The owner argument is ignored. A second call rebuilds nothing: it re-reads the auto-start state
// so the page shows the current value, restores a minimized window, brings it forward and
// repaints.
bool SettingsDialog::Show(HWND) {
    core::Log(L"SettingsDialog::Show called");
    if (m_hwnd) {
        m_autoStartEnabled = core::SystemIntegration::IsAutoStartEnabled();
        ShowWindow(m_hwnd, SW_RESTORE);
        TakeForeground(m_hwnd);
        Invalidate();
        core::Log(L"SettingsDialog already exists, restored and foregrounded");
        return true;
    }

    // A new window starts at the top of the page, with no drag and no keyboard focus ring.
    m_autoStartEnabled = core::SystemIntegration::IsAutoStartEnabled();
    m_locale = i18n::I18n::Instance().GetLocale();
    m_scrollY = 0.0f;
    m_maxScroll = 0.0f;
    m_scrollDragging = false;
    m_focusHit = PageHit{};
    m_focusVisible = false;

    // On the primary monitor, at its scale.
    const int dpi = MonitorDpiAt(POINT{0, 0});
    const PixelSize screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The client size depends on the DPI and the screen height; OuterWindowSize then adds the
    // frame for the same style and DPI.
    const PixelSize client = SettingsClientSize(dpi, screen.height);
    const SIZE outer = OuterWindowSize(client.width, client.height, kSettingsStyle, kSettingsExStyle, dpi);
    const PixelSize window{outer.cx, outer.cy};
    const PixelPoint position = SettingsWindowPosition(screen, window);

    core::Log(L"Creating TesseloraSettingsWindow...");
    // this is passed as the creation parameter, for WindowObject in WindowProc to use.
    HWND hwnd = CreateWindowExW(
        kSettingsExStyle, kSettingsWindowClass, i18n::I18n::Instance().Get("settings.title").c_str(), kSettingsStyle,
        position.x, position.y, window.width, window.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd) {
        core::Log(L"CreateWindowExW TesseloraSettingsWindow FAILED! Error: " + std::to_wstring(GetLastError()));
        return false;
    }
    m_hwnd = hwnd;
    FitClientArea(hwnd, client.width, client.height);
    core::Log(L"TesseloraSettingsWindow created: " + std::to_wstring(reinterpret_cast<uintptr_t>(hwnd)));

    SetWindowIcons(hwnd, m_bigIcon, m_smallIcon);  // the window's own: destroyed with it

    // m_acrylic decides in Render whether the page is cleared opaque or transparent over the blur.
    m_acrylic = ApplyOwnWindowAttributes(hwnd);

    core::Log(L"Calling InitializeD2D()...");
    // Direct2D is set up before the window is shown, so the first WM_PAINT, forced by
    // UpdateWindow, can already draw.
    InitializeD2D();
    core::Log(L"Calling ShowWindow()...");
    ShowWindow(hwnd, SW_SHOW);
    core::Log(L"Calling UpdateWindow()...");
    UpdateWindow(hwnd);
    // Failing to take the foreground is logged but still counts as shown.
    if (!TakeForeground(hwnd)) {
        core::Log(L"TesseloraSettingsWindow shown without the foreground");
        return true;
    }
    core::Log(L"TesseloraSettingsWindow shown and foregrounded");
    return true;
}

// With no window, only the D2D cleanup and the editor refresh run; the editor re-reads its save
// profiles on every hide, whether or not anything changed.
void SettingsDialog::Hide() {
    if (m_hwnd) {
        RemoveOwnWindow(m_hwnd);  // its WM_DESTROY commits an open rename and clears m_hwnd
        m_hwnd = nullptr;
    }
    CleanupD2D();
    RefreshEditor();
}

// The title is fetched again from the i18n table, and UpdateWindow repaints the page at once.
void SettingsDialog::UpdateLocale(const std::wstring& code) {
    m_locale = code;
    if (m_hwnd) {
        SetWindowTextW(m_hwnd, i18n::I18n::Instance().Get("settings.title").c_str());
        Invalidate();
        UpdateWindow(m_hwnd);
    }
}

void SettingsDialog::Invalidate() const {
    InvalidateWindow(m_hwnd);
}

void SettingsDialog::RefreshEditor() {
    // Null once the editor is deleted at shutdown, which happens before this object goes.
    if (editor::EditorWindow* editor = App::GetInstance().GetEditor()) {
        editor->RefreshSaveProfiles();
    }
}

// Factories that already exist are kept, so after WM_DPICHANGED only the render target and the
// icon bitmap are rebuilt, while after CleanupD2D everything is. A factory failure returns before
// any render target exists, which leaves Render doing nothing; a failure in the icon steps only
// leaves m_iconBitmap empty.
void SettingsDialog::InitializeD2D() {
    core::Log(L"SettingsDialog::InitializeD2D starting");
    if (!m_d2dFactory) {
        const HRESULT hr = core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2dFactory);
        if (FAILED(hr)) {
            core::Log(L"D2D1CreateFactory failed! hr=" + HresultText(hr));
            return;
        }
    }
    if (!m_dwriteFactory) {
        const HRESULT hr = core::CreateDWriteFactory(m_dwriteFactory);
        if (FAILED(hr)) {
            core::Log(L"DWriteCreateFactory failed! hr=" + HresultText(hr));
            return;
        }
    }
    const HRESULT hr = CreateWindowRenderTarget(m_d2dFactory.Get(), m_hwnd, 100, m_renderTarget);
    core::Log(L"CreateHwndRenderTarget result: " + HresultText(hr));
    // The old bitmap belongs to the previous target, so it is dropped before any later step can
    // fail.
    m_iconBitmap.Reset();
    if (!m_renderTarget) {
        return;
    }

    Microsoft::WRL::ComPtr<IWICImagingFactory> wic;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic)))) {
        return;
    }
    // The icon is loaded at the pixel size of 48 DIPs at the window's DPI, for example 96 pixels
    // at 192 DPI.
    HICON icon = LoadAppIcon(DipsToPixels(kHeaderIconDips, WindowDpi(m_hwnd)));
    if (!icon) {
        return;
    }
    Microsoft::WRL::ComPtr<IWICBitmap> source;
    Microsoft::WRL::ComPtr<IWICFormatConverter> converter;
    // The icon is converted to premultiplied 32-bit BGRA, a format Direct2D bitmaps accept.
    if (SUCCEEDED(wic->CreateBitmapFromHICON(icon, source.GetAddressOf())) &&
        SUCCEEDED(wic->CreateFormatConverter(converter.GetAddressOf())) &&
        SUCCEEDED(converter->Initialize(source.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom))) {
        m_renderTarget->CreateBitmapFromWicBitmap(converter.Get(), nullptr, m_iconBitmap.ReleaseAndGetAddressOf());
    }
    DestroyIcon(icon);
}

void SettingsDialog::CleanupD2D() {
    m_iconBitmap.Reset();
    m_renderTarget.Reset();
    m_dwriteFactory.Reset();
    m_d2dFactory.Reset();
}

// Messages for which WindowObject yields no dialog go straight to DefWindowProcW.
LRESULT CALLBACK SettingsDialog::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<SettingsDialog>(hwnd, message, lParam);
    return self ? self->HandleMessage(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT SettingsDialog::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            // A rename still open is taken as typed, exactly once, and no drag outlives the window.
            CommitRename();
            m_hwnd = nullptr;
            m_scrollDragging = false;
            DestroyWindowIcons(m_bigIcon, m_smallIcon);
            ReleaseAccessible(m_accessible);
            return 0;
        case WM_SIZE:
            if (m_renderTarget) {
                RECT client{};
                GetClientRect(hwnd, &client);
                // A minimized window reports a zero client size; clamping to 1 keeps the requested
                // target size nonzero.
                m_renderTarget->Resize(D2D1::SizeU(static_cast<UINT32>(std::max<LONG>(1, client.right)),
                                                   static_cast<UINT32>(std::max<LONG>(1, client.bottom))));
            }
            CommitRename();  // the edit would no longer sit on its chip
            Invalidate();
            return 0;
        case WM_PAINT:
            Render();
            // Render does not call BeginPaint, so the region is validated here; otherwise WM_PAINT
            // would keep arriving.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_CLOSE:
            // Closing goes through Hide, so removing the window also releases the D2D resources
            // and refreshes the editor.
            Hide();
            return 0;
        case WM_ERASEBKGND:
            // Returning nonzero marks the background as handled; Render's Clear paints it, so the
            // class background never flashes.
            return 1;
        case WM_DPICHANGED:
            // Moved to a monitor at another scale: the page keeps its size in DIPs, so the render
            // target and the header icon are made again at the new DPI.
            CommitRename();
            m_renderTarget.Reset();
            MoveToSuggestedRect(hwnd, lParam);
            SetWindowIcons(hwnd, m_bigIcon, m_smallIcon);
            InitializeD2D();
            Invalidate();
            return 0;
        case WM_GETMINMAXINFO: {
            // The minimum track size is recomputed in pixels for the window's current DPI.
            const PixelSize minimum = SettingsMinTrackSize(WindowDpi(hwnd));
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = POINT{minimum.width, minimum.height};
            return 0;
        }
        case WM_KEYDOWN:
            // GetKeyState is negative while a key is down: Ctrl+N asks for an immediate region
            // capture, and Ctrl+Shift+N for one delayed by 3 seconds.
            if (wParam == 'N' && GetKeyState(VK_CONTROL) < 0) {
                OnNewCaptureShortcut(GetKeyState(VK_SHIFT) < 0);
                return 0;
            }
            if (OnPageKey(wParam)) {
                return 0;
            }
            break;
        case WM_GETOBJECT:
            // The action callback builds the layout and control list as they are at that moment
            // and counts the index into it. An index out of range does nothing; an index in range
            // presses its control at the rectangle's bottom-left corner, converted to client
            // coordinates.
            return AnswerGetObject(m_accessible, hwnd, wParam, lParam, [this](int index) {
                const SettingsPageLayout page = CurrentLayout();
                const std::vector<SettingsControl> controls = PageControls(page);
                if (index >= 0 && static_cast<size_t>(index) < controls.size()) {
                    const SettingsControl& control = controls[static_cast<size_t>(index)];
                    PerformPageHit(control.hit, page, PageToClient(Point2F(control.rect.left, control.rect.bottom)));
                }
            }, [this] { UpdateAccessible(); });
        case WM_COMMAND:
            // Focus leaving the rename edit commits the rename; other command notifications go on
            // to DefWindowProcW.
            if (HIWORD(wParam) == EN_KILLFOCUS && m_nameEdit && reinterpret_cast<HWND>(lParam) == m_nameEdit) {
                CommitRename();
                return 0;
            }
            break;
        case WM_CTLCOLOREDIT:
            if (m_nameEdit && reinterpret_cast<HWND>(lParam) == m_nameEdit) {
                return EditColors(reinterpret_cast<HDC>(wParam));
            }
            break;
        case WM_MOUSEMOVE:
            if (m_scrollDragging && m_maxScroll > 0.0f) {
                OnDrag(GET_Y_LPARAM(lParam));
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            OnPress(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_LBUTTONUP:
            // EndScrollDrag runs before ReleaseCapture, so the WM_CAPTURECHANGED this sends finds
            // the drag already over and does nothing.
            if (m_scrollDragging) {
                EndScrollDrag();
                ReleaseCapture();
                return 0;
            }
            break;
        case WM_CAPTURECHANGED:
            // Alt+Tab or another window taking the mouse mid-drag must not leave the page
            // scrolling with a released button.
            EndScrollDrag();
            return 0;
        case WM_MOUSEWHEEL:
            OnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The render target's size is already in DIPs; without a target, the page's default size is used.
Size2F SettingsDialog::ViewSize() const {
    if (m_renderTarget) {
        const D2D1_SIZE_F size = m_renderTarget->GetSize();
        return Size2F{size.width, size.height};
    }
    return Size2F{kSettingsDefaultWidth, kSettingsDefaultHeight};
}

// Mouse messages arrive in client pixels and are converted to DIPs using both the client size and
// the target size.
Point2F SettingsDialog::ClientPixelToDip(int x, int y) const {
    const TargetAndClient sizes = MeasureTargetAndClient(m_hwnd, m_renderTarget.Get());
    return PixelToDip(Point2F(static_cast<float>(x), static_cast<float>(y)),
                      Size2F{sizes.clientWidth, sizes.clientHeight}, Size2F{sizes.targetWidth, sizes.targetHeight});
}

// The rename is committed first, so a click anywhere ends it. The scrollbar gets the press before
// the page does, and the page receives the point in page coordinates, with the scroll added, along
// with the raw client pixel.
void SettingsDialog::OnPress(int x, int y) {
    const Point2F dip = ClientPixelToDip(x, y);
    const Size2F view = ViewSize();
    CommitRename();
    if (m_focusVisible) {
        m_focusVisible = false;  // the mouse took over: the ring goes until the next key
        Invalidate();
    }

    const ScrollbarPress press = PressScrollbar(dip, view.width, view.height, m_scrollY, m_maxScroll);
    if (press.taken) {
        m_scrollDragging = true;
        m_dragStartY = dip.y;
        m_scrollY = press.scrollY;
        m_dragStartScroll = press.dragStartScroll;
        SetCapture(m_hwnd);
        Invalidate();
        return;
    }
    if (OnPagePress(Point2F(dip.x, dip.y + m_scrollY), POINT{x, y})) {
        return;
    }
    if (m_maxScroll <= 0.0f && m_hwnd) {
        // Nothing scrolls: the page's background moves the window, as a caption would.
        DragWindowByBackground(m_hwnd);
    }
}

void SettingsDialog::OnDrag(int y) {
    // Only the vertical position matters, so x is 0.
    const Point2F dip = ClientPixelToDip(0, y);
    // The offset is computed from where the drag started, not from the last move, so each move
    // sets an absolute position.
    m_scrollY = DragScroll(m_dragStartScroll, m_dragStartY, dip.y, ViewSize().height, m_maxScroll);
    Invalidate();
}

void SettingsDialog::EndScrollDrag() {
    if (m_scrollDragging) {
        m_scrollDragging = false;
        Invalidate();
    }
}

void SettingsDialog::OnWheel(int delta) {
    // With nothing to scroll, the wheel does nothing and an open rename stays open.
    if (m_maxScroll <= 0.0f) {
        return;
    }
    m_scrollY = WheelScroll(m_scrollY, delta, m_maxScroll);
    CommitRename();  // the edit would no longer sit on its chip
    Invalidate();
}

void SettingsDialog::OnNewCaptureShortcut(bool delayed) {
    Hide();
    // Hiding first takes the settings window off the screen. The request is posted to the app
    // window with Region as the mode and the delay in milliseconds, so this call returns before
    // the capture starts.
    PostMessageW(App::GetInstance().GetHwnd(), App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region),
                 delayed ? 3000 : 0);
}

void SettingsDialog::Render() {
    // Without a render target or a DirectWrite factory nothing is drawn, but WM_PAINT still
    // validates the window.
    if (!m_renderTarget || !m_dwriteFactory) {
        return;
    }
    ID2D1HwndRenderTarget* rt = m_renderTarget.Get();
    rt->BeginDraw();
    rt->Clear((m_acrylic ? kPageBackgroundOverBlur : kPageBackground).ToD2D1());
    const Size2F view = ViewSize();
    // The scroll range is recomputed from the view height on each frame and the offset is clamped
    // to it, so enlarging the window pulls an overscrolled page back.
    m_maxScroll = SettingsMaxScroll(view.height);
    m_scrollY = ClampScroll(m_scrollY, m_maxScroll);

    // The page is drawn shifted up by the scroll offset; the scrollbar is drawn afterwards in view
    // coordinates.
    rt->SetTransform(D2D1::Matrix3x2F::Translation(0.0f, -m_scrollY));
    DrawPage(rt, view.width);
    rt->SetTransform(D2D1::Matrix3x2F::Identity());
    if (m_maxScroll > 0.0f) {
        DrawScrollbar(rt, view);
    }

    // A lost device is rebuilt from scratch, factories included, and repainted; when the window is
    // already gone, only the cleanup runs.
    if (rt->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        CleanupD2D();
        if (m_hwnd) {
            InitializeD2D();
            Invalidate();
        }
    }
}

void SettingsDialog::DrawScrollbar(ID2D1RenderTarget* rt, Size2F view) {
    const ScrollbarGeometry bar = ComputeScrollbar(view.width, view.height, m_scrollY, m_maxScroll);
    if (const auto track = MakeBrush(rt, kTrackColor)) {
        rt->FillRoundedRectangle(D2D1::RoundedRect(bar.track.ToD2D1(), 3.0f, 3.0f), track.Get());
    }
    if (const auto thumb = MakeBrush(rt, m_scrollDragging ? kThumbDraggedColor : kThumbColor)) {
        rt->FillRoundedRectangle(D2D1::RoundedRect(bar.thumb.ToD2D1(), 3.0f, 3.0f), thumb.Get());
    }
}

}  // namespace tesselora::ui
