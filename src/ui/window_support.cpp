/*
 * Helpers shared by the program's own windows: DPI and pointer-size lookup, icon loading and
 * release, window class registration, sizing, DWM appearance, and small Direct2D and DirectWrite
 * conveniences. One process-wide stack records which modal loops are running. Loops the program
 * starts itself are pushed by ScopedModalLoop, and the system's move and menu loops are pushed by
 * a thread hook, so InnermostModalLoop can tell which one is on top. Foreground changes borrow the
 * foreground thread's input for a moment, but only when that thread answers.
 */
#include "ui/window_support.h"

#include <iterator>
#include <vector>

#include <algorithm>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "app/system_integration.h"
#include "app/system_libraries.h"
#include "i18n/i18n.h"

namespace tesselora::ui {

namespace {

constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr DWORD kDwmSystemBackdropType = 38;
constexpr DWORD kDwmTransitionsForceDisabled = 3;
constexpr DWORD kBackdropTransientWindow = 3;

// ApplyOwnWindowAttributes sets this when a window is set up, and RemoveOwnWindow sets it again
// before hiding, so both happen without the system's window animations.
void DisableTransitions(HWND hwnd) {
    const BOOL on = TRUE;
    core::DwmSetWindowAttribute(hwnd, kDwmTransitionsForceDisabled, &on, sizeof(on));
}

}  // namespace

// Looks the key up in the shared I18n instance on every call; nothing is cached here.
std::wstring InterfaceText(const char* key) {
    return i18n::I18n::Instance().Get(key);
}

namespace {

constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// Tries the monitor's effective DPI, then the screen's LOGPIXELSX, then 96. For example, a monitor
// scaled to 150% gives 144.
int MonitorDpiOr96(HMONITOR monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor && SUCCEEDED(core::GetDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY)) && dpiX > 0) {
        return static_cast<int>(dpiX);
    }
    // Without per-monitor scaling every window is at the system DPI.
    const core::WindowDC screen(nullptr);
    // When no screen device context can be had, the DPI stays 0 and the answer becomes 96.
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    return dpi > 0 ? dpi : 96;
}

}  // namespace

int WindowDpi(HWND hwnd) {
    // A DPI of 0 means the window gave no usable answer; a null hwnd then goes straight to the
    // system DPI.
    const UINT dpi = core::GetDpiForWindow(hwnd);
    if (dpi > 0) {
        return static_cast<int>(dpi);
    }
    return MonitorDpiOr96(hwnd ? MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST) : nullptr);
}

int MonitorDpiAt(POINT point) {
    // Nearest monitor, so a point that lies off every screen still gets a DPI.
    return MonitorDpiOr96(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

// A base size outside 32 to 256 counts as no setting, so the metric stands. Otherwise the base is
// scaled by dpi/96 and never made smaller than the metric: base 48 at 144 DPI gives MulDiv(48,
// 144, 96) = 72, which beats a metric of 48.
int PointerSideFor(int metricSide, DWORD baseSize, int dpi) {
    // The setting's range: from the standard pointer to the largest the setting offers.
    constexpr DWORD kSmallestBase = 32;
    constexpr DWORD kLargestBase = 256;
    if (baseSize < kSmallestBase || baseSize > kLargestBase) {
        return metricSide;
    }
    return std::max(metricSide, MulDiv(static_cast<int>(baseSize), dpi, USER_DEFAULT_SCREEN_DPI));
}

int PointerSideAt(int dpi) {
    DWORD baseSize = 0;
    DWORD size = sizeof(baseSize);
    // A failed registry read leaves 0, which PointerSideFor treats as out of range.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Cursors", L"CursorBaseSize", RRF_RT_REG_DWORD, nullptr,
                     &baseSize, &size) != ERROR_SUCCESS) {
        baseSize = 0;
    }
    return PointerSideFor(core::GetSystemMetricsForDpi(SM_CXCURSOR, static_cast<UINT>(dpi)), baseSize, dpi);
}

HICON LoadAppIcon(int size) {
    // Without LR_SHARED each call returns a new handle that its owner must destroy; the result is
    // null on failure.
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON, size, size, 0));
}

// Registers the class with the program's icons at the system sizes and the arrow cursor. When
// registration fails, for example because the class already exists, no class owns the icons, so
// they are destroyed.
bool RegisterOwnWindowClass(const wchar_t* name, WNDPROC procedure, UINT style) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadAppIcon(GetSystemMetrics(SM_CXICON));
    wc.hIconSm = LoadAppIcon(GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    if (RegisterClassExW(&wc) != 0) {
        return true;  // the class keeps its icons for the rest of the process
    }
    DestroyWindowIcons(wc.hIcon, wc.hIconSm);
    return false;
}

// The caller keeps both handles between calls. The new icons are loaded and sent before the old
// ones are destroyed.
void SetWindowIcons(HWND hwnd, HICON& big, HICON& small) {
    const UINT dpi = static_cast<UINT>(WindowDpi(hwnd));
    HICON oldBig = big;
    HICON oldSmall = small;
    big = LoadAppIcon(core::GetSystemMetricsForDpi(SM_CXICON, dpi));
    small = LoadAppIcon(core::GetSystemMetricsForDpi(SM_CXSMICON, dpi));
    if (big) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    DestroyWindowIcons(oldBig, oldSmall);  // no longer on the window
}

// Null handles are skipped, and each destroyed handle is nulled so a repeated call does nothing.
void DestroyWindowIcons(HICON& big, HICON& small) {
    for (HICON* icon : {&big, &small}) {
        if (*icon) {
            DestroyIcon(*icon);
            *icon = nullptr;
        }
    }
}

// The outer window size needed for a client area of width by height at that DPI, with no menu.
SIZE OuterWindowSize(int width, int height, DWORD style, DWORD exStyle, int dpi) {
    RECT frame{0, 0, width, height};
    core::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void FitClientArea(HWND hwnd, int width, int height) {
    RECT window{};
    RECT client{};
    if (!GetWindowRect(hwnd, &window) || !GetClientRect(hwnd, &client)) {
        return;
    }
    // The client rectangle starts at 0,0, so its right and bottom are its size. A window of
    // 816x639 with an 800x600 client has a frame of 16x39, and a wanted 1000x700 client becomes a
    // 1016x739 window.
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    if (client.right != width || client.bottom != height) {
        SetWindowPos(hwnd, nullptr, 0, 0, width + frameWidth, height + frameHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MoveToSuggestedRect(HWND hwnd, LPARAM lParam) {
    // lParam is read as a pointer to the rectangle to take, in the coordinates SetWindowPos uses.
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    if (!hwnd || !suggested) {
        return;
    }
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes the window dark with a transient backdrop, tries acrylic, turns off transitions and keeps
// it out of screen captures. The DWM results are ignored, and the return value tells only whether
// acrylic was enabled.
bool ApplyOwnWindowAttributes(HWND hwnd) {
    const BOOL dark = TRUE;
    core::DwmSetWindowAttribute(hwnd, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
    const int backdrop = kBackdropTransientWindow;
    core::DwmSetWindowAttribute(hwnd, kDwmSystemBackdropType, &backdrop, sizeof(backdrop));
    const bool acrylic = core::SystemIntegration::EnableAcrylic(hwnd);
    DisableTransitions(hwnd);
    // Keeps the window out of screen captures, including the program's own.
    SetWindowDisplayAffinity(hwnd, WDA_EXCLUDEFROMCAPTURE);
    if (acrylic) {
        // A negative margin turns the whole client area into the blurred sheet; without the blur
        // it would only show black behind the window's own see-through pixels.
        const MARGINS sheet{-1, 0, 0, 0};
        core::DwmExtendFrameIntoClientArea(hwnd, &sheet);
    }
    return acrylic;
}

void RemoveOwnWindow(HWND hwnd) {
    if (!hwnd) {
        return;
    }
    // Transitions are turned off before hiding, then the window is moved far off screen before it
    // is destroyed.
    DisableTransitions(hwnd);
    ShowWindow(hwnd, SW_HIDE);
    SetWindowPos(hwnd, nullptr, -32000, -32000, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    DestroyWindow(hwnd);
}

void InvalidateWindow(HWND hwnd) {
    // Skips handles that are null or already destroyed; the background is not erased, since the
    // whole client area is painted.
    if (hwnd && IsWindow(hwnd)) {
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

HRESULT CreateWindowRenderTarget(ID2D1Factory* factory, HWND hwnd, int minSide,
                                 Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget>& target) {
    if (!factory) {
        return E_POINTER;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    // Each side is at least minSide, so an empty client area (for example a minimized window)
    // still gets a target: a 0x0 client with minSide 1 gives 1x1.
    const UINT32 width = static_cast<UINT32>(std::max<LONG>(minSide, client.right - client.left));
    const UINT32 height = static_cast<UINT32>(std::max<LONG>(minSide, client.bottom - client.top));
    // With the window's DPI, the target's units are DIPs, the same units used for mouse points.
    const float dpi = static_cast<float>(WindowDpi(hwnd));
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
        dpi, dpi);
    // Any target already held is released before the new one is created.
    return factory->CreateHwndRenderTarget(properties,
                                           D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(width, height)),
                                           target.ReleaseAndGetAddressOf());
}

TargetAndClient MeasureTargetAndClient(HWND hwnd, ID2D1HwndRenderTarget* target) {
    // Fields without a window or target keep their defaults.
    TargetAndClient sizes;
    RECT client{};
    if (hwnd && GetClientRect(hwnd, &client)) {
        sizes.clientWidth = static_cast<float>(client.right - client.left);
        sizes.clientHeight = static_cast<float>(client.bottom - client.top);
    }
    if (target) {
        const D2D1_SIZE_F size = target->GetSize();
        sizes.targetWidth = size.width;
        sizes.targetHeight = size.height;
    }
    return sizes;
}

// Returns a null brush when creation fails; the target must not be null.
Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> MakeBrush(ID2D1RenderTarget* target, const Color4F& color) {
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush;
    target->CreateSolidColorBrush(color.ToD2D1(), brush.GetAddressOf());
    return brush;
}

Microsoft::WRL::ComPtr<IDWriteTextFormat> MakeTextFormat(IDWriteFactory* factory, DWRITE_FONT_WEIGHT weight,
                                                         float size) {
    Microsoft::WRL::ComPtr<IDWriteTextFormat> format;
    factory->CreateTextFormat(L"Segoe UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, size,
                              L"en-us", format.GetAddressOf());
    return format;
}

// Sets the alignment on the given format every call, so later users of the same format inherit it;
// text is clipped to the rectangle.
void DrawTextIn(ID2D1RenderTarget* target, IDWriteTextFormat* format, const std::wstring& text, const Rect2F& rect,
                ID2D1Brush* brush, DWRITE_TEXT_ALIGNMENT horizontal, DWRITE_PARAGRAPH_ALIGNMENT vertical) {
    if (!format || !brush || text.empty()) {
        return;
    }
    format->SetTextAlignment(horizontal);
    format->SetParagraphAlignment(vertical);
    target->DrawText(text.c_str(), static_cast<UINT32>(text.size()), format, rect.ToD2D1(), brush,
                     D2D1_DRAW_TEXT_OPTIONS_CLIP);
}

namespace {

// One entry on the running-loop stack; the back of the stack is the innermost loop.
struct RunningLoop {
    ModalLoop kind;
    bool system;  // run by Windows, not by a handler of the program's
};

std::vector<RunningLoop>& RunningModalLoops() {
    // A single stack for the whole process, shared by the program's own loops and the system's.
    static std::vector<RunningLoop> loops;
    return loops;
}

// Ends the innermost running loop of that origin (and kind, for the system's); one that was never
// seen starting is ignored.
void EndRunningLoop(bool system, std::optional<ModalLoop> kind) {
    std::vector<RunningLoop>& loops = RunningModalLoops();
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        if (it->system == system && (!kind || it->kind == *kind)) {
            // std::next(it).base() is the forward iterator for the element the reverse iterator
            // points at.
            loops.erase(std::next(it).base());
            return;
        }
    }
}

// Runs before each message sent to a window of this thread, pushing on a loop's entry message and
// ending on its exit message; the message is always passed on to the next hook.
LRESULT CALLBACK WatchSystemLoops(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION) {
        switch (reinterpret_cast<const CWPSTRUCT*>(lParam)->message) {
            case WM_ENTERSIZEMOVE: RunningModalLoops().push_back({ModalLoop::WindowDrag, true}); break;
            case WM_EXITSIZEMOVE: EndRunningLoop(true, ModalLoop::WindowDrag); break;
            case WM_ENTERMENULOOP: RunningModalLoops().push_back({ModalLoop::Menu, true}); break;
            case WM_EXITMENULOOP: EndRunningLoop(true, ModalLoop::Menu); break;
            default: break;
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

}  // namespace

ScopedModalLoop::ScopedModalLoop(ModalLoop kind) {
    RunningModalLoops().push_back({kind, false});
}

ScopedModalLoop::~ScopedModalLoop() {
    // Ends the innermost own loop of any kind; because these objects are scoped, nested own loops
    // end in reverse order.
    EndRunningLoop(false, std::nullopt);
}

std::optional<ModalLoop> InnermostModalLoop() {
    const std::vector<RunningLoop>& loops = RunningModalLoops();
    return loops.empty() ? std::nullopt : std::optional<ModalLoop>(loops.back().kind);
}

// For loops whose end was never seen, so stale entries cannot stay on top.
void ForgetUnendedModalLoops() {
    RunningModalLoops().clear();
}

SystemModalLoopWatch::SystemModalLoopWatch()
    : m_hook(SetWindowsHookExW(WH_CALLWNDPROC, &WatchSystemLoops, nullptr, GetCurrentThreadId())) {}

UINT TrackOwnPopupMenu(HMENU menu, HWND owner, POINT screenPoint) {
    // The owner is brought to the foreground first so that clicking elsewhere closes the menu.
    core::SetForegroundWindow(owner);
    const ScopedModalLoop loop(ModalLoop::Menu);
    // With TPM_RETURNCMD and TPM_NONOTIFY, the chosen command id is returned (0 for none) and no
    // command message is sent.
    return static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, screenPoint.x, screenPoint.y, 0, owner, nullptr));
}

void DropTypedCharacter(HWND hwnd) {
    // Removes every WM_CHAR already queued for the window, such as the character from a key that
    // was just handled.
    MSG typed{};
    while (PeekMessageW(&typed, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }
}

bool WindowAnswers(HWND window, UINT timeoutMs) {
    DWORD_PTR ignored = 0;
    // A window the system already counts as hung is not asked at all; otherwise WM_NULL must be
    // answered within timeoutMs.
    return window && !IsHungAppWindow(window) &&
           SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &ignored) != 0;
}

namespace {

// This thread's input tied to the foreground window's thread while it lives, so that a request
// for the foreground counts as made by the program that has it; never to a thread that does not
// answer, since this one would hang with it.
class BorrowedForegroundInput {
public:
    BorrowedForegroundInput() {
        // How long a foreground window's thread may take to show it answers.
        constexpr UINT kAnswerMs = 200;
        HWND foreground = core::GetForegroundWindow();
        const DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
        // Attaches only when there is a foreground window on another thread that answers within
        // 200 ms and the attach itself succeeds.
        if (foregroundThread && foregroundThread != m_ownThread && WindowAnswers(foreground, kAnswerMs) &&
            core::AttachThreadInput(m_ownThread, foregroundThread, TRUE)) {
            m_foregroundThread = foregroundThread;
        }
    }
    ~BorrowedForegroundInput() {
        if (m_foregroundThread) {
            core::AttachThreadInput(m_ownThread, m_foregroundThread, FALSE);
        }
    }
    bool Borrowed() const { return m_foregroundThread != 0; }
    BorrowedForegroundInput(const BorrowedForegroundInput&) = delete;
    BorrowedForegroundInput& operator=(const BorrowedForegroundInput&) = delete;

private:
    // Initialized before the constructor body runs, so the body can compare against it.
    DWORD m_ownThread = GetCurrentThreadId();
    DWORD m_foregroundThread = 0;
};

}  // namespace

bool TakeForeground(HWND hwnd) {
    bool borrowed = false;
    {
        // While attached, the window is asked for foreground, top, activation and focus in that
        // order.
        const BorrowedForegroundInput borrowing;
        borrowed = borrowing.Borrowed();
        core::SetForegroundWindow(hwnd);
        BringWindowToTop(hwnd);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
    }
    if (borrowed) {
        // Given back, the shared input no longer holds the foreground for this thread on every
        // system (under Wine no window is left in front, and keys reach nobody); the program is
        // the foreground one now, so asking again gives the window the keyboard of its own.
        core::SetForegroundWindow(hwnd);
        SetFocus(hwnd);
    }
    return core::GetForegroundWindow() == hwnd;
}

bool GiveForeground(HWND window) {
    if (!window || !IsWindow(window)) {
        return false;
    }
    // Asks only when the window is not already in front; the result reports whether it is in front
    // now.
    if (core::GetForegroundWindow() != window) {
        const BorrowedForegroundInput borrowed;
        core::SetForegroundWindow(window);
    }
    return core::GetForegroundWindow() == window;
}

void DragWindowByBackground(HWND hwnd) {
    // Releases capture so the system's move loop can take the mouse. The caption hit starts that
    // loop, and SendMessageW returns when the drag ends, with WindowDrag marked as running
    // meanwhile.
    ReleaseCapture();
    const ScopedModalLoop loop(ModalLoop::WindowDrag);
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

}  // namespace tesselora::ui
