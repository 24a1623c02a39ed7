/*
 * Runs the launcher bar, a small captioned window that is created on Show. It paints its five
 * buttons with Direct2D and turns mouse presses, keys and accessibility requests into capture
 * requests, popup menus or the settings dialog. Mouse and keyboard both end in Press, which maps a
 * button and its menu part to an action. StartCapture hides the bar before asking the App to
 * capture. The window, its icons and its Direct2D target are made in Show and dropped by Hide or
 * WM_DESTROY. m_captureMode, the hovered button and the focus stop carry state between messages.
 */
#include "ui/launcher_window.h"

#include <windowsx.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/log.h"
#include "app/system_libraries.h"
#include "i18n/i18n.h"
#include "ui/keyboard_focus.h"
#include "ui/settings_dialog.h"
#include "ui/window_support.h"

namespace tesselora::ui {

namespace {

// The constructor registers this name and Show creates the window with it, so the two must stay
// equal.
constexpr wchar_t kLauncherWindowClassName[] = L"TesseloraLauncherWindow";
// WindowSizeAt passes these same styles to OuterWindowSize, so the outer size it computes matches
// the frame the window is created with.
constexpr DWORD kLauncherStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kLauncherExStyle = WS_EX_APPWINDOW;

// Menu entries: emoji prefix, text key, and what the choice means.
struct ModeMenuEntry {
    // Matched against the value TrackOwnPopupMenu returns. A value that matches no entry starts
    // nothing.
    UINT id;
    const wchar_t* prefix;
    const char* key;
    AppCaptureMode mode;
};
const ModeMenuEntry NEW_CAPTURE_MENU[] = {
    {1, L"\u2702\uFE0F   ", "capture.mode.region", AppCaptureMode::Region},
    {2, L"\U0001FA9F  ", "capture.mode.window", AppCaptureMode::Window},
    {3, L"\U0001F5A5\uFE0F  ", "capture.mode.fullscreen", AppCaptureMode::FullScreen},
};

struct DelayMenuEntry {
    UINT id;
    const char* key;
    int delayMs;
};
constexpr wchar_t kDelayPrefix[] = L"\u23F1\uFE0F  ";
// delayMs goes unchanged to RequestCapture. The first entry asks for no delay.
const DelayMenuEntry DELAY_MENU[] = {
    {1, "capture.delay.none", 0},
    {2, "capture.delay_3s", 3000},
    {3, "capture.delay_5s", 5000},
    {4, "capture.delay_10s", 10000},
};

constexpr UINT kMoreSettingsId = 1;
constexpr UINT kMoreExitId = 4;
// Language entry i gets the id 2000 + i, and ShowMoreMenu subtracts this base to index back into
// its locale list. For example, id 2002 is locales[2]. The base lies far above the fixed ids 1 and
// 4, so the ranges cannot meet.
constexpr UINT kMoreLanguageBaseId = 2000;

// The bar's colours.
const Color4F kBackground{0.12f, 0.12f, 0.14f, 1.0f};
// Render clears with this translucent colour instead of kBackground when the window attributes
// reported acrylic.
const Color4F kBackgroundOverBlur{0.12f, 0.12f, 0.14f, 0.55f};
const Color4F kTextColor{1.0f, 1.0f, 1.0f, 0.95f};
const Color4F kSecondaryColor{1.0f, 1.0f, 1.0f, 0.7f};
const Color4F kButtonColor{0.18f, 0.18f, 0.22f, 0.6f};
const Color4F kButtonHoverColor{0.24f, 0.24f, 0.30f, 0.85f};
const Color4F kAccentHoverColor{0.235f, 0.468f, 0.982f, 1.0f};
const Color4F kOutlineColor{1.0f, 1.0f, 1.0f, 0.15f};
const Color4F kDividerColor{1.0f, 1.0f, 1.0f, 0.25f};

D2D1_POINT_2F P(float x, float y) {
    return D2D1::Point2F(x, y);
}

// An open or closed figure through `points`, or null when the geometry cannot be made.
Microsoft::WRL::ComPtr<ID2D1PathGeometry> MakePolyline(ID2D1Factory* factory, const Point2F* points, size_t count,
                                                       bool closed) {
    // count == 0 returns before points[0] is read.
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> path;
    Microsoft::WRL::ComPtr<ID2D1GeometrySink> sink;
    if (!factory || count == 0 || FAILED(factory->CreatePathGeometry(path.GetAddressOf())) ||
        FAILED(path->Open(sink.GetAddressOf()))) {
        return nullptr;
    }
    // A hollow figure, since these paths are only ever outlined with DrawGeometry.
    sink->BeginFigure(points[0].ToD2D1(), D2D1_FIGURE_BEGIN_HOLLOW);
    for (size_t i = 1; i < count; ++i) {
        sink->AddLine(points[i].ToD2D1());
    }
    sink->EndFigure(closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    return SUCCEEDED(sink->Close()) ? path : nullptr;
}

}  // namespace

LauncherWindow::LauncherWindow() {
    RegisterOwnWindowClass(kLauncherWindowClassName, &LauncherWindow::WindowProc);  // failures go unreported
}

// Hide already removes the window and drops the icons and the Direct2D objects. These resets then
// release the target before the factory that made it.
LauncherWindow::~LauncherWindow() {
    Hide();
    m_dwriteFactory.Reset();
    m_renderTarget.Reset();
    m_d2dFactory.Reset();
}

bool LauncherWindow::Show() {
    core::Log(L"LauncherWindow::Show called");
    // Every showing of the bar gives Print Screen and the hotkey back to region capture.
    m_captureMode = AppCaptureMode::Region;
    // Show resets both the bar's own mode and the App's active mode, so they agree from here on.
    App::GetInstance().SetActiveCaptureMode(AppCaptureMode::Region);

    // Shown at the user's request (the tray, a second start that handed the foreground over):
    // the bar takes the keyboard.
    auto bringForward = [](HWND hwnd) {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
        UpdateWindow(hwnd);
        if (!TakeForeground(hwnd)) {
            core::Log(L"LauncherWindow: shown without the foreground");
        }
    };
    // A bar that already exists is only restored and repainted. Its position and size are not
    // worked out again.
    if (m_hwnd) {
        ShowWindow(m_hwnd, SW_RESTORE);
        bringForward(m_hwnd);
        InvalidateWindow(m_hwnd);
        core::Log(L"LauncherWindow already existed, shown and foregrounded");
        return true;
    }

    // On the primary monitor, at its scale.
    const int dpi = MonitorDpiAt(POINT{0, 0});
    const PixelSize window = WindowSizeAt(dpi);
    const PixelPoint position =
        LauncherWindowPosition(PixelSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, window);

    core::Log(L"Creating TesseloraLauncherWindow...");
    // Runs before creation, so the new window starts on stop 0 with no hover and no focus ring.
    ResetPointerState();
    // `this` goes in as the creation parameter. WindowProc looks the object up through
    // WindowObject and hands messages that find no object to DefWindowProcW.
    HWND hwnd = CreateWindowExW(kLauncherExStyle, kLauncherWindowClassName, InterfaceText("app.name").c_str(),
                                kLauncherStyle, position.x, position.y, window.width, window.height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
    if (!hwnd) {
        core::Log(L"CreateWindowExW for TesseloraLauncherWindow failed! Error: " + std::to_wstring(GetLastError()));
        return false;
    }
    // m_hwnd is set only once creation has succeeded, and InitializeD2D needs it to make the
    // render target.
    m_hwnd = hwnd;
    const PixelSize client = LauncherClientSize(dpi);
    // The window was created at its outer size. This then sets the client area to exactly the
    // bar's DIP size at this DPI.
    FitClientArea(hwnd, client.width, client.height);
    core::Log(L"TesseloraLauncherWindow created: " + std::to_wstring(reinterpret_cast<uintptr_t>(hwnd)));

    SetWindowIcons(hwnd, m_bigIcon, m_smallIcon);

    // The result picks the background colour Render clears with.
    m_acrylic = ApplyOwnWindowAttributes(hwnd);

    core::Log(L"Initializing D2D for launcher...");
    InitializeD2D();

    core::Log(L"Showing launcher window...");
    // Shown only after InitializeD2D, so the first WM_PAINT finds a render target.
    ShowWindow(hwnd, SW_SHOW);
    bringForward(hwnd);
    core::Log(L"LauncherWindow::Show finished successfully");
    return true;
}

PixelSize LauncherWindow::WindowSizeAt(int dpi) {
    const PixelSize client = LauncherClientSize(dpi);
    const SIZE outer = OuterWindowSize(client.width, client.height, kLauncherStyle, kLauncherExStyle, dpi);
    return PixelSize{outer.cx, outer.cy};
}

// The handle is copied first, so RemoveOwnWindow still gets it even if a WM_DESTROY arriving
// meanwhile clears m_hwnd. With no window, Hide still drops the icons and the Direct2D objects,
// which the destructor relies on.
void LauncherWindow::Hide() {
    if (m_hwnd) {
        HWND hwnd = m_hwnd;
        RemoveOwnWindow(hwnd);
        m_hwnd = nullptr;
    }
    DestroyWindowIcons(m_bigIcon, m_smallIcon);
    CleanupD2D();
}

// Each factory is made only when missing. The render target is made only when there is a window.
// The DPI change and the device-loss path reset just the target and call this to rebuild it.
void LauncherWindow::InitializeD2D() {
    if (!m_d2dFactory) {
        core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2dFactory);
    }
    if (!m_dwriteFactory) {
        core::CreateDWriteFactory(m_dwriteFactory);
    }
    if (m_d2dFactory && m_hwnd) {
        CreateWindowRenderTarget(m_d2dFactory.Get(), m_hwnd, 10, m_renderTarget);
    }
}

// Drops the factories as well, so the next Show creates them again.
void LauncherWindow::CleanupD2D() {
    m_renderTarget.Reset();
    m_dwriteFactory.Reset();
    m_d2dFactory.Reset();
}

void LauncherWindow::ResetPointerState() {
    m_hoveredButton = LauncherButton::None;
    m_trackingMouse = false;
    // Enter on a bar just shown starts a capture, as the New button is the first control.
    m_focusStop = 0;
    m_focusVisible = false;
}

LRESULT CALLBACK LauncherWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<LauncherWindow>(hwnd, message, lParam);
    return self ? self->HandleMessage(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT LauncherWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Clears the same state as Hide, so a window destroyed any other way leaves nothing behind
        // for the next Show.
        case WM_DESTROY:
            m_hwnd = nullptr;
            DestroyWindowIcons(m_bigIcon, m_smallIcon);  // however the window goes
            CleanupD2D();
            // A new window must not start with the old one's highlight or leave request.
            ResetPointerState();
            // The accessible object is released only here, on the window's end.
            ReleaseAccessible(m_accessible);
            return 0;
        case WM_PAINT:
            Render();
            // Render draws with BeginDraw and EndDraw instead of BeginPaint. Without this call the
            // update region would stay invalid, and WM_PAINT would keep coming.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_CLOSE:
            Hide();  // the program keeps running in the tray
            return 0;
        case WM_DPICHANGED:
            // Moved to a monitor at another scale: the bar keeps its size in DIPs, so its text
            // and buttons keep their size to the eye; the render target and icons follow.
            MoveToSuggestedRect(hwnd, lParam);
            SetWindowIcons(hwnd, m_bigIcon, m_smallIcon);
            // Only the target is reset. The factories stay, and InitializeD2D makes a new target
            // at the window's new size.
            m_renderTarget.Reset();
            InitializeD2D();
            InvalidateWindow(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            // The layout table is in DIPs, so client pixels are converted before any hit test.
            OnMouseMove(ClientPixelToDip(lParam));
            return 0;
        case WM_MOUSELEAVE:
            // Windows ends the tracking when it sends this message, so the flag lets the next move
            // arm TrackMouseEvent again.
            m_trackingMouse = false;
            if (m_hoveredButton != LauncherButton::None) {
                m_hoveredButton = LauncherButton::None;
                InvalidateWindow(m_hwnd);
            }
            return 0;
        case WM_LBUTTONDOWN:
            OnPress(ClientPixelToDip(lParam));
            return 0;
        case WM_KEYDOWN:
            if (OnKey(wParam)) {
                return 0;
            }
            // Keys that OnKey does not take get their default handling.
            return DefWindowProcW(hwnd, message, wParam, lParam);
        case WM_GETOBJECT:
            return AnswerGetObject(m_accessible, hwnd, wParam, lParam, [this](int stop) {
                // The index follows LAUNCHER_STOPS, because AccessibleList builds one control per
                // stop in that same order.
                const LauncherStop& pressed = LAUNCHER_STOPS[static_cast<size_t>(stop)];
                Press(pressed.button, pressed.menuPart);
            }, [this] { UpdateAccessible(); });
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Scales the client pixel by the ratio between the client size and the render target's size, as
// measured now. This follows resizes and DPI changes.
Point2F LauncherWindow::ClientPixelToDip(LPARAM lParam) const {
    const TargetAndClient sizes = MeasureTargetAndClient(m_hwnd, m_renderTarget.Get());
    return PixelToDip(Point2F(static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam))),
                      Size2F{sizes.clientWidth, sizes.clientHeight}, Size2F{sizes.targetWidth, sizes.targetHeight});
}

// DIP to client pixel, then to screen. Menus open at this point, and AccessibleList maps it back
// to client coordinates.
POINT LauncherWindow::MenuAnchorOnScreen(Point2F dip) const {
    const TargetAndClient sizes = MeasureTargetAndClient(m_hwnd, m_renderTarget.Get());
    const Point2F pixel =
        DipToPixel(dip, Size2F{sizes.clientWidth, sizes.clientHeight}, Size2F{sizes.targetWidth, sizes.targetHeight},
                   Size2F{kLauncherWidthDip, kLauncherHeightDip});
    POINT point{static_cast<LONG>(pixel.x), static_cast<LONG>(pixel.y)};
    ClientToScreen(m_hwnd, &point);
    return point;
}

void LauncherWindow::OnMouseMove(Point2F dip) {
    if (!m_trackingMouse && m_hwnd) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hwnd;
        // The flag holds only when tracking really started, so a failed call is tried again on the
        // next move.
        m_trackingMouse = TrackMouseEvent(&track) != FALSE;
    }
    const LauncherButton hovered = LauncherHitTest(dip);
    // A repaint is asked for only when the button under the pointer changes, not on every move.
    if (hovered != m_hoveredButton) {
        m_hoveredButton = hovered;
        InvalidateWindow(m_hwnd);
    }
}

void LauncherWindow::OnPress(Point2F dip) {
    if (m_focusVisible) {
        m_focusVisible = false;  // the mouse took over: the ring goes until the next key
        InvalidateWindow(m_hwnd);
    }
    // A press in a gap or off the band hits None, which Press ignores.
    Press(LauncherHitTest(dip), IsNewCaptureMenuPart(dip));
}

void LauncherWindow::Press(LauncherButton button, bool menuPart) {
    switch (button) {
        case LauncherButton::NewCapture:
            if (menuPart) {
                ShowNewCaptureMenu();
            } else {
                // Not sticky: a plain capture in the current mode leaves that mode as it is.
                StartCapture(m_captureMode, 0, false);
            }
            break;
        case LauncherButton::Delay:
            ShowDelayMenu();
            break;
        case LauncherButton::Scrolling:
            // Sticky: Scrolling becomes the App's active mode until the bar is shown again.
            StartCapture(AppCaptureMode::Scrolling, 0, true);
            break;
        case LauncherButton::Settings:
            if (SettingsDialog* settings = App::GetInstance().GetSettingsDialog()) {
                settings->Show(m_hwnd);
            }
            break;
        case LauncherButton::More:
            ShowMoreMenu();
            break;
        case LauncherButton::None:
            break;
    }
}

bool LauncherWindow::OnKey(WPARAM key) {
    // Every stop keeps group -1 and stays unselected, so each stop is a unit of its own. Next and
    // Previous then walk the six stops and wrap, from stop 5 to stop 0 and back.
    std::vector<FocusStop> stops(LAUNCHER_STOPS.size());
    // GetKeyState sets the high bit, and so returns a negative value, while the key is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
        case VK_TAB:
            MoveKeyboardFocus(MoveFocus(stops, m_focusStop, shift ? FocusMove::Previous : FocusMove::Next));
            return true;
        case VK_LEFT:
        case VK_UP:
            // The bar is one row of buttons: the arrows walk along it.
            MoveKeyboardFocus(MoveFocus(stops, m_focusStop, FocusMove::Previous));
            return true;
        case VK_RIGHT:
        case VK_DOWN:
            MoveKeyboardFocus(MoveFocus(stops, m_focusStop, FocusMove::Next));
            return true;
        case VK_RETURN:
        case VK_SPACE: {
            DropTypedCharacter(m_hwnd);
            // m_focusStop is set only by ResetPointerState (0) and by MoveKeyboardFocus with a
            // MoveFocus result over the six stops, so it always indexes LAUNCHER_STOPS.
            const LauncherStop stop = LAUNCHER_STOPS[static_cast<size_t>(m_focusStop)];
            Press(stop.button, stop.menuPart);
            return true;
        }
        case VK_ESCAPE:
            Hide();  // as the close box: the program stays in the tray
            return true;
        default:
            return false;
    }
}

void LauncherWindow::MoveKeyboardFocus(int stop) {
    // MoveFocus gives -1 only for an empty list, which the six stops never are.
    if (stop < 0) {
        return;
    }
    m_focusStop = stop;
    m_focusVisible = true;
    // The accessible tree gets the new focus before the focus is announced.
    UpdateAccessible();
    AnnounceFocus(m_hwnd, stop);
    InvalidateWindow(m_hwnd);
}

std::vector<AccessibleControl> LauncherWindow::AccessibleList() const {
    std::vector<AccessibleControl> controls;
    for (const LauncherStop& stop : LAUNCHER_STOPS) {
        AccessibleControl control;
        switch (stop.button) {
            case LauncherButton::NewCapture:
                // The New button gives two controls: the capture part as a push button and the
                // menu part as a menu button.
                control.name = InterfaceText(stop.menuPart ? "launcher.btn.new_mode" : "launcher.btn.new");
                control.role = stop.menuPart ? ROLE_SYSTEM_BUTTONMENU : ROLE_SYSTEM_PUSHBUTTON;
                break;
            case LauncherButton::Delay:
                control.name = InterfaceText("launcher.btn.delay");
                control.role = ROLE_SYSTEM_BUTTONMENU;
                break;
            case LauncherButton::Scrolling:
                control.name = InterfaceText("launcher.btn.scrolling");
                break;
            case LauncherButton::Settings:
                // The icon-only Settings button takes its name from the settings dialog's title.
                control.name = InterfaceText("settings.title");
                break;
            case LauncherButton::More:
                control.name = InterfaceText("launcher.btn.more");
                control.role = ROLE_SYSTEM_BUTTONMENU;
                break;
            case LauncherButton::None:
                break;
        }
        const Rect2F dip = LauncherStopRect(stop);
        const POINT topLeft = MenuAnchorOnScreen(Point2F(dip.left, dip.top));
        // Each corner goes from DIPs to screen points, and MapWindowPoints then brings both
        // corners back to client pixels of this window.
        const POINT bottomRight = MenuAnchorOnScreen(Point2F(dip.right, dip.bottom));
        control.rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&control.rect), 2);
        controls.push_back(std::move(control));
    }
    return controls;
}

void LauncherWindow::UpdateAccessible() {
    if (m_accessible) {
        m_accessible->Update(AccessibleList(), m_focusStop);
    }
}

void LauncherWindow::StartCapture(AppCaptureMode mode, int delayMs, bool sticky) {
    // A sticky mode stays the App's active mode until Show resets it to Region.
    if (sticky) {
        m_captureMode = mode;
        App::GetInstance().SetActiveCaptureMode(mode);
    }
    // The bar is hidden before the capture request is made.
    Hide();
    App::GetInstance().RequestCapture(mode, delayMs);
}

void LauncherWindow::ShowNewCaptureMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return;
    }
    for (const auto& entry : NEW_CAPTURE_MENU) {
        AppendMenuW(menu, MF_STRING, entry.id, (std::wstring(entry.prefix) + InterfaceText(entry.key)).c_str());
    }
    // TrackOwnPopupMenu returns the chosen id. Only that id is used afterwards, so the menu can be
    // destroyed at once.
    const UINT chosen = TrackOwnPopupMenu(menu, m_hwnd, MenuAnchorOnScreen(kNewCaptureMenuAnchor));
    DestroyMenu(menu);
    for (const auto& entry : NEW_CAPTURE_MENU) {
        if (entry.id == chosen) {
            StartCapture(entry.mode, 0, true);  // the mode stays Print Screen's until the bar shows again
        }
    }
}

void LauncherWindow::ShowDelayMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return;
    }
    for (const auto& entry : DELAY_MENU) {
        AppendMenuW(menu, MF_STRING, entry.id, (std::wstring(kDelayPrefix) + InterfaceText(entry.key)).c_str());
    }
    const UINT chosen = TrackOwnPopupMenu(menu, m_hwnd, MenuAnchorOnScreen(kDelayMenuAnchor));
    DestroyMenu(menu);
    for (const auto& entry : DELAY_MENU) {
        if (entry.id == chosen) {
            // A delayed scrolling capture would have no window to scroll: it is a region then.
            const AppCaptureMode mode =
                m_captureMode == AppCaptureMode::Scrolling ? AppCaptureMode::Region : m_captureMode;
            // Not sticky, so a delayed capture never changes the remembered mode.
            StartCapture(mode, entry.delayMs, false);
        }
    }
}

void LauncherWindow::ShowMoreMenu() {
    i18n::I18n& i18n = i18n::I18n::Instance();
    // A copy: the menu's loop may dispatch a language change.
    const std::vector<i18n::LocaleInfo> locales = i18n.GetAvailableLocales();
    const std::wstring current = i18n.GetLocale();

    HMENU menu = CreatePopupMenu();
    HMENU languages = CreatePopupMenu();
    // Both menus are needed. If one could not be made, the other is destroyed before returning.
    if (!menu || !languages) {
        if (menu) DestroyMenu(menu);
        if (languages) DestroyMenu(languages);
        return;
    }
    for (size_t i = 0; i < locales.size(); ++i) {
        const UINT flags = MF_STRING | (locales[i].code == current ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(languages, flags, kMoreLanguageBaseId + static_cast<UINT>(i),
                    (locales[i].nativeName + L" (" + locales[i].englishName + L")").c_str());
    }
    AppendMenuW(menu, MF_STRING, kMoreSettingsId, (L"\u2699\uFE0F  " + InterfaceText("settings.title")).c_str());
    // The submenu belongs to the menu from here on, so it is not destroyed on its own below.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(languages),
                (L"\U0001F310  " + InterfaceText("settings.language")).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMoreExitId, (L"\U0001F6AA  " + InterfaceText("tray.exit")).c_str());

    const UINT chosen = TrackOwnPopupMenu(menu, m_hwnd, MenuAnchorOnScreen(kMoreMenuAnchor));
    DestroyMenu(menu);  // with its submenu

    if (chosen == kMoreSettingsId) {
        if (SettingsDialog* settings = App::GetInstance().GetSettingsDialog()) {
            settings->Show(m_hwnd);
        }
    } else if (chosen == kMoreExitId) {
        PostQuitMessage(0);
    } else if (chosen >= kMoreLanguageBaseId && chosen - kMoreLanguageBaseId < locales.size()) {
        const std::wstring& code = locales[chosen - kMoreLanguageBaseId].code;
        // The locale is switched first, then stored as UTF-8 and saved, and only then is the App
        // told of the change.
        i18n.SetLocale(code);
        AppConfigManager::Instance().m_config.language = i18n::WstringToUtf8(code);
        AppConfigManager::Instance().Save();
        App::GetInstance().OnLanguageChanged();
    }
}

void LauncherWindow::Render() {
    // With nothing to draw on, the paint is skipped. HandleMessage still validates the window.
    if (!m_renderTarget || !m_dwriteFactory) {
        return;
    }
    ID2D1HwndRenderTarget* rt = m_renderTarget.Get();
    rt->BeginDraw();
    rt->SetTransform(D2D1::Matrix3x2F::Identity());
    rt->Clear((m_acrylic ? kBackgroundOverBlur : kBackground).ToD2D1());

    // Brushes, the text format and the stroke style are made again on every paint and are gone
    // when Render returns.
    const auto text = MakeBrush(rt, kTextColor);
    const auto secondary = MakeBrush(rt, kSecondaryColor);
    const auto button = MakeBrush(rt, kButtonColor);
    const auto buttonHover = MakeBrush(rt, kButtonHoverColor);
    const auto accent = MakeBrush(rt, kOwnAccent);
    const auto accentHover = MakeBrush(rt, kAccentHoverColor);
    const auto outline = MakeBrush(rt, kOutlineColor);
    const auto divider = MakeBrush(rt, kDividerColor);

    const auto label = MakeTextFormat(m_dwriteFactory.Get(), DWRITE_FONT_WEIGHT_SEMI_BOLD, 13.0f);
    if (label) {
        label->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    }

    // Stays null without a factory. Direct2D then draws plain lines.
    Microsoft::WRL::ComPtr<ID2D1StrokeStyle> round;
    if (m_d2dFactory) {
        const D2D1_STROKE_STYLE_PROPERTIES properties = D2D1::StrokeStyleProperties(
            D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 10.0f);
        m_d2dFactory->CreateStrokeStyle(properties, nullptr, 0, round.GetAddressOf());
    }
    if (!text || !secondary || !button || !buttonHover || !accent || !accentHover || !outline || !divider) {
        // EndDraw still pairs BeginDraw, which leaves just the cleared background.
        rt->EndDraw();
        return;
    }

    auto drawLabel = [&](const char* key, float left, float right) {
        // Labels start at the given left edge and are centred across the 8 to 44 band. With no
        // wrapping, a long translation stays on one line.
        DrawTextIn(rt, label.Get(), InterfaceText(key), Rect2F(left, kLauncherButtonTop, right, kLauncherButtonBottom),
                   text.Get(), DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    };
    auto line = [&](float x1, float y1, float x2, float y2, ID2D1Brush* brush, float width) {
        rt->DrawLine(P(x1, y1), P(x2, y2), brush, width, round.Get());
    };
    // A downward V, 7 DIPs wide and 3.5 DIPs tall. From left 101.5 it runs through (101.5, 24.5),
    // (105, 28) and (108.5, 24.5).
    auto chevron = [&](float left, ID2D1Brush* brush) {
        line(left, 24.5f, left + 3.5f, 28.0f, brush, 1.4f);
        line(left + 3.5f, 28.0f, left + 7.0f, 24.5f, brush, 1.4f);
    };

    for (const auto& spec : LAUNCHER_BUTTONS) {
        const bool hovered = spec.button == m_hoveredButton;
        const D2D1_ROUNDED_RECT shape =
            D2D1::RoundedRect(LauncherButtonRect(spec).ToD2D1(), kLauncherButtonRadius, kLauncherButtonRadius);
        // New is filled with the accent colour and has no outline. Every other button gets the
        // plain fill and a 1-DIP outline.
        if (spec.button == LauncherButton::NewCapture) {
            rt->FillRoundedRectangle(shape, hovered ? accentHover.Get() : accent.Get());
        } else {
            rt->FillRoundedRectangle(shape, hovered ? buttonHover.Get() : button.Get());
            rt->DrawRoundedRectangle(shape, outline.Get(), 1.0f);
        }

        switch (spec.button) {
            case LauncherButton::NewCapture: {
                // The New icon is a rounded body with a circle inside, an open bump drawn along
                // its top edge, and a dot at the upper right.
                rt->DrawRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(18.5f, 22.8f, 31.5f, 31.5f), 1.8f, 1.8f),
                                         text.Get(), 1.35f);
                rt->DrawEllipse(D2D1::Ellipse(P(25.0f, 27.15f), 2.5f, 2.5f), text.Get(), 1.35f);
                const Point2F finder[] = {{21.5f, 22.8f}, {21.5f, 20.6f}, {24.5f, 20.6f}, {24.5f, 22.8f}};
                if (const auto path = MakePolyline(m_d2dFactory.Get(), finder, 4, false)) {
                    rt->DrawGeometry(path.Get(), text.Get(), 1.35f, round.Get());
                }
                rt->FillEllipse(D2D1::Ellipse(P(28.8f, 25.0f), 0.85f, 0.85f), text.Get());
                drawLabel(spec.labelKey, 38.0f, 92.0f);
                // The divider sits at x = 94, the same place where IsNewCaptureMenuPart and
                // LauncherStopRect split the button.
                line(kLauncherNewMenuPartX, 15.0f, kLauncherNewMenuPartX, 37.0f, divider.Get(), 1.0f);
                chevron(101.5f, text.Get());
                break;
            }
            case LauncherButton::Delay:
                // The circle's top lies at 26.8 - 5.2 = 21.6. A stem rises from there to a cap at
                // 20.2, a tick sits on the upper right, and two hands start from the centre.
                rt->DrawEllipse(D2D1::Ellipse(P(138.0f, 26.8f), 5.2f, 5.2f), text.Get(), 1.35f);
                line(138.0f, 21.6f, 138.0f, 20.2f, text.Get(), 1.35f);
                line(136.2f, 20.2f, 139.8f, 20.2f, text.Get(), 1.35f);
                line(141.6f, 23.2f, 142.8f, 22.0f, text.Get(), 1.35f);
                line(138.0f, 26.8f, 138.0f, 23.8f, text.Get(), 1.35f);
                line(138.0f, 26.8f, 140.4f, 26.8f, text.Get(), 1.35f);
                drawLabel(spec.labelKey, 150.0f, 208.0f);
                chevron(215.5f, secondary.Get());
                break;
            case LauncherButton::Scrolling:
                // An outlined page with two short text lines and a downward arrow in its lower
                // half.
                rt->DrawRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(247.0f, 20.0f, 257.0f, 32.0f), 1.5f, 1.5f),
                                         text.Get(), 1.35f);
                line(249.2f, 22.6f, 254.8f, 22.6f, text.Get(), 1.0f);
                line(249.2f, 24.6f, 253.2f, 24.6f, text.Get(), 1.0f);
                line(252.0f, 26.6f, 252.0f, 30.2f, text.Get(), 1.35f);
                line(250.0f, 28.4f, 252.0f, 30.2f, text.Get(), 1.35f);
                line(254.0f, 28.4f, 252.0f, 30.2f, text.Get(), 1.35f);
                drawLabel(spec.labelKey, 265.0f, 342.0f);
                break;
            case LauncherButton::Settings: {
                // (356 + 396) / 2 = 376 and (8 + 44) / 2 = 26: the middle of the Settings button.
                const Point2F center(376.0f, 26.0f);
                const auto gear = LauncherGearOutline(center);
                if (const auto path = MakePolyline(m_d2dFactory.Get(), gear.data(), gear.size(), true)) {
                    rt->DrawGeometry(path.Get(), text.Get(), 1.35f, round.Get());
                }
                rt->DrawEllipse(D2D1::Ellipse(center.ToD2D1(), 2.1f, 2.1f), text.Get(), 1.35f);
                break;
            }
            case LauncherButton::More:
                // The three dots are spaced 5.5 DIPs apart around 424, the middle of the More
                // button's 404 to 444.
                for (float x : {418.5f, 424.0f, 429.5f}) {
                    rt->FillEllipse(D2D1::Ellipse(P(x, 26.0f), 1.6f, 1.6f), text.Get());
                }
                break;
            case LauncherButton::None:
                break;
        }
    }

    if (m_focusVisible) {
        // Inset by 1.5 DIPs, with a radius one less than the button's, so the ring follows the
        // corners. For the New capture part (10..94) it runs from 11.5 to 92.5.
        const Rect2F ring = LauncherStopRect(LAUNCHER_STOPS[static_cast<size_t>(m_focusStop)]);
        rt->DrawRoundedRectangle(
            D2D1::RoundedRect(D2D1::RectF(ring.left + 1.5f, ring.top + 1.5f, ring.right - 1.5f, ring.bottom - 1.5f),
                              kLauncherButtonRadius - 1.0f, kLauncherButtonRadius - 1.0f),
            text.Get(), 2.0f);
    }
    UpdateAccessible();  // the names follow the language, the places the window

    if (rt->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        // The device went away: a new target, and a paint onto it, instead of a frozen bar.
        m_renderTarget.Reset();
        // A new target is made only while the window still exists. The paint asked for here draws
        // onto it.
        if (m_hwnd) {
            InitializeD2D();
            InvalidateWindow(m_hwnd);
        }
    }
}

}  // namespace tesselora::ui
