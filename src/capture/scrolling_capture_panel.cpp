/*
 * Runs one scrolling capture on screen: a click-through dim mask with a hole over the region, a
 * coloured ring around it, a pulsing arrow indicator and a small control panel with Finish and
 * Close buttons. Global low-level mouse and keyboard hooks post wheel notches and key presses to
 * the panel window. There, the step scheduler m_steps and the poll, step and auto-scroll timers
 * decide when the engine grabs and stitches a frame, and AfterStep turns each result into status
 * text and overlay updates. StartSession must come first: it resets per-session state, starts the
 * engine, then builds windows, hooks and timers. Finish, Close, Escape, a target that leaves the
 * region, the destructor and a WM_CLOSE from outside all reach Close, which stops the hooks,
 * destroys the windows, cancels the engine and drops both callbacks. The finish and cancel paths
 * copy their callback before Close, so it runs only after teardown.
 */
#include "capture/scrolling_capture_panel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "app/file_io.h"
#include "app/log.h"
#include "app/system_libraries.h"
#include "i18n/i18n.h"
#include "ui/window_support.h"

namespace tesselora::ui {

using Microsoft::WRL::ComPtr;

// The panel whose session owns the global hooks; Close stops them only for this panel or when none
// is set.
ScrollingCapturePanel* ScrollingCapturePanel::s_activeInstance = nullptr;
// One hook set for the whole process, shared by whichever panel is running a session.
core::HookThread ScrollingCapturePanel::s_hooks;
// Window the hook procedures post to; atomic because the hook procedures read it while the panel
// sets and clears it.
std::atomic<HWND> ScrollingCapturePanel::s_hookTarget{nullptr};

namespace {

constexpr wchar_t kPanelTitle[] = L"Tesselora Scrolling Capture";

// Opacity of the dim mask out of 255, so 110 lets roughly 57% of the screen behind show through.
constexpr BYTE kMaskAlpha = 110;
// Thickness of the ring in pixels; the border window reaches this far beyond each side of the
// region.
constexpr int kRingWidth = 2;
constexpr COLORREF kRingColor = RGB(59, 130, 246);
// Interval of the poll timer, which asks m_steps.OnPoll whether a step is due without any wheel
// input.
constexpr UINT kPollMs = 200;
// Frame interval of the indicator's pulse animation, about 33 redraws a second.
constexpr UINT kIndicatorFrameMs = 30;
constexpr UINT kAutoScrollMs = 480;
// Wait passed to ScrollAndCapture between scrolling the target and grabbing it, during auto-scroll
// and arrow steps.
constexpr int kAutoScrollWaitMs = 140;
// The target paints a wheel movement a moment after the wheel event passes the hook; a finish
// that follows a notch at once waits this long after it, so its final grab shows that movement.
constexpr uint64_t kFinalStepSettleMs = 100;

// Window styles every helper window shares: never activated, never in the taskbar, above all.
constexpr DWORD kHelperExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
// Layered and transparent together take a window out of hit-testing for every process, so the
// pointer (and the wheel) reach the window underneath.
constexpr DWORD kClickThroughExStyle = WS_EX_LAYERED | WS_EX_TRANSPARENT;

// Millisecond clock behind every timing decision here; the step scheduler receives it too.
uint64_t NowMs() { return GetTickCount64(); }
// How long a "rows skipped" warning holds the status line before a cleared or missing-stretch
// message may replace it.
constexpr uint64_t kSkippedNoticeMs = 2500;

D2D1_RECT_F ToRectF(const RECT& r) {
    return D2D1::RectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                       static_cast<float>(r.bottom));
}

// Keeps a helper window out of every screen grab, so the stitched frames never show it (where
// the system supports it).
void ExcludeFromCapture(HWND window) { SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE); }

// The member is cleared before DestroyWindow runs, so messages sent during destruction already see
// it as null; a null handle is left alone.
void DestroyIfAny(HWND& window) {
    if (HWND doomed = std::exchange(window, nullptr)) {
        DestroyWindow(doomed);
    }
}

// Registers a class once per process; a second capture reuses it.
void RegisterOnce(bool& registered, HINSTANCE instance, const wchar_t* name, WNDPROC procedure, HBRUSH background) {
    if (registered) {
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    // An existing class counts as registered too, so a class left registered under the same name
    // does not block the capture.
    registered = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Returns null when DirectWrite cannot create the format; the text lambda in Render then skips
// that text. Text never wraps, and a centred format centres both ways inside its box.
ComPtr<IDWriteTextFormat> MakeTextFormat(IDWriteFactory* factory, DWRITE_FONT_WEIGHT weight, float size,
                                         bool centred) {
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(factory->CreateTextFormat(L"Segoe UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, size, L"en-us", &format))) {
        return nullptr;
    }
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    if (centred) {
        format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    }
    return format;
}

}  // namespace

// The scheduler gets NowMs as its clock, the same one SinceLastScrollInput and the status timing
// use.
ScrollingCapturePanel::ScrollingCapturePanel() : m_steps(&NowMs) {}

// Close runs first so hooks, timers and windows are gone before the Direct2D objects are released.
ScrollingCapturePanel::~ScrollingCapturePanel() {
    Close();
    CleanupD2D();
}

// Returns false and keeps no callbacks when the engine cannot start or the panel window cannot be
// made; on success the completion later receives a bitmap it owns and the region it shows.
bool ScrollingCapturePanel::StartSession(const RECT& rect, HWND target, std::function<void(HBITMAP, RECT)> completion,
                                         std::function<void()> cancellation) {
    // Ending any earlier session here drops its callbacks first, so it ends without calling them.
    Close();
    m_onComplete = std::move(completion);
    m_onCancel = std::move(cancellation);
    m_autoScroll = false;
    m_steps.Reset();
    m_wheelDelta = 0;
    m_noMoveCount = 0;
    m_missedSteps = 0;
    m_statusText.clear();
    m_direction = capture::ScrollDirection::Down;
    m_arrowDown = true;
    m_region = rect;
    m_targetTitle.clear();
    if (target && IsWindow(target)) {
        // Titles of 255 characters or more are cut to fit the buffer, which always ends in a
        // terminator.
        wchar_t title[255] = {};
        GetWindowTextW(target, title, static_cast<int>(std::size(title)));
        m_targetTitle = title;
    }
    // The virtual screen spans every monitor; its left and top are negative when a monitor lies
    // left of or above the primary one.
    const int virtualLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int virtualTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    m_virtualScreen = RECT{virtualLeft, virtualTop, virtualLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                           virtualTop + GetSystemMetrics(SM_CYVIRTUALSCREEN)};

    // Nothing has been created yet, so dropping the callbacks is all the undoing needed.
    if (!m_engine.Start(rect, target)) {
        m_onComplete = nullptr;
        m_onCancel = nullptr;
        return false;
    }
    m_region = m_engine.GetRegion();  // less a scrollbar the first frame showed

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClasses(instance);
    // Claims the shared hooks for this panel before any helper window exists.
    s_activeInstance = this;
    CreateMaskWindows(instance);

    // At the scale of the monitor that holds the region.
    const int dpi = RegionDpi();
    const POINT at = PlaceControlPanel(m_region, RegionWorkArea(), dpi);
    const SIZE panel = ControlPanelSize(dpi);
    // The handle is not taken from the return value: WindowProc stores it in m_hwnd on
    // WM_NCCREATE, using the this pointer passed as the create parameter.
    CreateWindowExW(kHelperExStyle, kScrollingPanelClass, kPanelTitle, WS_POPUP, at.x, at.y, panel.cx, panel.cy,
                    nullptr, nullptr, instance, this);
    // Undoes the engine, the hook claim and the mask windows, so a failed start leaves nothing on
    // screen.
    if (!m_hwnd) {
        m_engine.Cancel();
        s_activeInstance = nullptr;
        DestroyWindows();
        m_onComplete = nullptr;
        m_onCancel = nullptr;
        return false;
    }
    ExcludeFromCapture(m_hwnd);
    ApplyPanelShape();
    InitializeD2D();
    ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(m_hwnd);

    // The hook target is set before the hooks start, so the first event they see already has a
    // window to post to.
    s_hookTarget = m_hwnd;
    // A nonzero result is a system error code; the session goes on without hooks, and the panel's
    // own buttons and WM_KEYDOWN handling still finish or cancel it.
    if (const DWORD error =
            s_hooks.Start(instance, {{WH_MOUSE_LL, &LowLevelMouseProc}, {WH_KEYBOARD_LL, &LowLevelKeyboardProc}})) {
        core::Log(L"Scrolling capture: the mouse and keyboard hooks could not be set: " +
                  core::DescribeSystemError(error));
    }
    SetTimer(m_hwnd, kScrollPollTimerId, kPollMs, nullptr);
    if (m_indicatorWindow) {
        SetTimer(m_indicatorWindow, kIndicatorTimerId, kIndicatorFrameMs, nullptr);
    }
    // The user scrolls in the target: it takes the keyboard, and the wheel reaches it.
    ui::GiveForeground(target);
    return true;
}

// Each class is registered at most once per process, tracked by its own static flag.
void ScrollingCapturePanel::RegisterWindowClasses(HINSTANCE instance) {
    static bool s_classRegistered = false;
    static bool s_dimClassRegistered = false;
    static bool s_borderClassRegistered = false;
    static bool s_indClassRegistered = false;
    // The ring's colour lives as long as its class: the rest of the process.
    static const core::UniqueBrush s_ringBrush(CreateSolidBrush(kRingColor));
    RegisterOnce(s_classRegistered, instance, kScrollingPanelClass, &WindowProc, nullptr);
    RegisterOnce(s_dimClassRegistered, instance, kScrollingDimClass, &DimWindowProc,
                 static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RegisterOnce(s_borderClassRegistered, instance, kScrollingBorderClass, &BorderWindowProc, s_ringBrush.get());
    RegisterOnce(s_indClassRegistered, instance, kScrollingIndicatorClass, &IndicatorWindowProc, nullptr);
}

// Any of the three windows may fail to appear; its handle stays null and every later use checks it
// first.
void ScrollingCapturePanel::CreateMaskWindows(HINSTANCE instance) {
    const RECT& screen = m_virtualScreen;
    // Covers the whole virtual screen; ApplyMaskRegion then cuts the capture region out of it.
    m_dimWindow = CreateWindowExW(kHelperExStyle | kClickThroughExStyle, kScrollingDimClass, L"", WS_POPUP, screen.left,
                                  screen.top, screen.right - screen.left, screen.bottom - screen.top, nullptr, nullptr,
                                  instance, nullptr);
    if (m_dimWindow) {
        ExcludeFromCapture(m_dimWindow);
        SetLayeredWindowAttributes(m_dimWindow, 0, kMaskAlpha, LWA_ALPHA);
        ApplyMaskRegion();
        ShowWindow(m_dimWindow, SW_SHOWNOACTIVATE);
    }

    // The ring window is the region grown by kRingWidth on each side, e.g. a region from x=100 to
    // x=500 gives a window at x=98 that is 404 pixels wide.
    m_borderWindow = CreateWindowExW(kHelperExStyle | kClickThroughExStyle, kScrollingBorderClass, L"", WS_POPUP,
                                     m_region.left - kRingWidth, m_region.top - kRingWidth,
                                     m_region.right - m_region.left + 2 * kRingWidth,
                                     m_region.bottom - m_region.top + 2 * kRingWidth, nullptr, nullptr, instance,
                                     nullptr);
    if (m_borderWindow) {
        ExcludeFromCapture(m_borderWindow);
        SetLayeredWindowAttributes(m_borderWindow, 0, 255, LWA_ALPHA);
        ApplyRingRegion();
        ShowWindow(m_borderWindow, SW_SHOWNOACTIVATE);
    }

    // The indicator remembers the DPI it was laid out for; WM_DPICHANGED and
    // UpdateOverlaysForNewRegion refresh it.
    m_indicatorDpi = RegionDpi();
    const POINT at = PlaceIndicator(m_region, RegionWorkArea(), m_indicatorDpi);
    const SIZE size = IndicatorSize(m_indicatorDpi);
    m_indicatorWindow = CreateWindowExW(kHelperExStyle | kClickThroughExStyle, kScrollingIndicatorClass, L"", WS_POPUP, at.x,
                                        at.y, size.cx, size.cy, nullptr, nullptr, instance, this);
    if (m_indicatorWindow) {
        ExcludeFromCapture(m_indicatorWindow);
        SetLayeredWindowAttributes(m_indicatorWindow, 0, 255, LWA_ALPHA);
        ApplyIndicatorShape();
        ShowWindow(m_indicatorWindow, SW_SHOWNOACTIVATE);
    }
}

// DPI of the monitor under the region's centre, e.g. region (0,0)-(800,600) is looked up at
// (400,300).
int ScrollingCapturePanel::RegionDpi() const {
    return MonitorDpiAt(POINT{m_region.left + (m_region.right - m_region.left) / 2,
                              m_region.top + (m_region.bottom - m_region.top) / 2});
}

// Phase 0 serves only for the outline size and corner; the +1 is there because a round-rect region
// leaves out its right and bottom edge.
void ScrollingCapturePanel::ApplyIndicatorShape() {
    const IndicatorDrawing drawing = LayOutIndicator(m_indicatorDpi, 0.0, m_arrowDown);
    SetWindowRgn(m_indicatorWindow,
                 CreateRoundRectRgn(0, 0, drawing.size.cx + 1, drawing.size.cy + 1, drawing.cornerDiameter,
                                    drawing.cornerDiameter),
                 TRUE);
}

void ScrollingCapturePanel::ApplyPanelShape() {
    // The panel is drawn with rounded corners; outside them the screen shows through.
    RECT client{};
    GetClientRect(m_hwnd, &client);
    // 22 DIPs in pixels at the panel's DPI, e.g. 33 pixels at 144 DPI.
    const int corner = DipsToPixels(22, WindowDpi(m_hwnd));
    SetWindowRgn(m_hwnd, CreateRoundRectRgn(0, 0, client.right + 1, client.bottom + 1, corner, corner), TRUE);
}

// The region is in screen coordinates and the dim window's origin is the virtual screen's corner,
// so both are shifted, e.g. a virtual left of -1920 puts a region at x=100 at x=2020 in the
// window.
void ScrollingCapturePanel::ApplyMaskRegion() {
    if (!m_dimWindow) {
        return;
    }
    const RECT& screen = m_virtualScreen;
    core::UniqueRegion mask(CreateRectRgn(0, 0, screen.right - screen.left, screen.bottom - screen.top));
    core::UniqueRegion hole(CreateRectRgn(m_region.left - screen.left, m_region.top - screen.top,
                                          m_region.right - screen.left, m_region.bottom - screen.top));
    // If any step fails, the window keeps its earlier region, and both regions are freed when
    // their owners go out of scope.
    if (mask && hole && CombineRgn(mask.get(), mask.get(), hole.get(), RGN_DIFF) != ERROR) {
        // The window owns its region from here on.
        SetWindowRgn(m_dimWindow, mask.release(), TRUE);
    }
}

// The ring is the border window's rectangle less its inner rectangle, leaving a frame kRingWidth
// thick.
void ScrollingCapturePanel::ApplyRingRegion() {
    if (!m_borderWindow) {
        return;
    }
    const int width = m_region.right - m_region.left + 2 * kRingWidth;
    const int height = m_region.bottom - m_region.top + 2 * kRingWidth;
    core::UniqueRegion ring(CreateRectRgn(0, 0, width, height));
    core::UniqueRegion inner(CreateRectRgn(kRingWidth, kRingWidth, width - kRingWidth, height - kRingWidth));
    if (ring && inner && CombineRgn(ring.get(), ring.get(), inner.get(), RGN_DIFF) != ERROR) {
        SetWindowRgn(m_borderWindow, ring.release(), TRUE);
    }
}

// Work area of the monitor nearest the region, used to keep the panel and indicator on screen; the
// primary screen size is the fallback.
RECT ScrollingCapturePanel::RegionWorkArea() const {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromRect(&m_region, MONITOR_DEFAULTTONEAREST), &info)) {
        return info.rcWork;
    }
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Called once the engine's region has changed: the mask hole, the ring and the indicator follow
// it, and the indicator is laid out again at the DPI of the region's new monitor.
void ScrollingCapturePanel::UpdateOverlaysForNewRegion() {
    ApplyMaskRegion();
    if (m_borderWindow) {
        SetWindowPos(m_borderWindow, HWND_TOPMOST, m_region.left - kRingWidth, m_region.top - kRingWidth,
                     m_region.right - m_region.left + 2 * kRingWidth, m_region.bottom - m_region.top + 2 * kRingWidth,
                     SWP_NOACTIVATE);
        ApplyRingRegion();
    }
    if (m_indicatorWindow) {
        m_indicatorDpi = RegionDpi();
        const POINT at = PlaceIndicator(m_region, RegionWorkArea(), m_indicatorDpi);
        const SIZE size = IndicatorSize(m_indicatorDpi);
        SetWindowPos(m_indicatorWindow, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE);
        ApplyIndicatorShape();
    }
}

// Without a live panel or engine this only tears down. Otherwise pending step and auto-scroll
// timers stop, and the final grab runs at once or waits on kFinalStepTimerId.
void ScrollingCapturePanel::FinishCapture() {
    if (!m_hwnd || !m_engine.IsActive()) {
        Close();
        return;
    }
    if (m_finishing) {
        return;  // a second Enter while the final grab waits changes nothing
    }
    // Whatever moved since the last step, by wheel, keys or scrollbar, is taken in first.
    KillTimer(m_hwnd, kScrollStepTimerId);
    KillTimer(m_hwnd, kAutoScrollTimerId);
    m_autoScroll = false;
    // Read before m_steps is reset, since this reads the scheduler's time since the last notch.
    const uint64_t sinceInput = SinceLastScrollInput();
    m_steps.Reset();
    // e.g. a notch 30 ms ago arms the final step timer for 70 ms, so the grab comes 100 ms after
    // the notch.
    if (sinceInput < kFinalStepSettleMs) {
        m_finishing = true;
        SetTimer(m_hwnd, kFinalStepTimerId, static_cast<UINT>(kFinalStepSettleMs - sinceInput), nullptr);
        return;
    }
    CompleteFinish();
}

// Time since the most recent wheel notch or forwarded key; a key time of 0 means no key yet, so
// only the notch time counts.
uint64_t ScrollingCapturePanel::SinceLastScrollInput() const {
    const uint64_t sinceKey = m_lastKeyAt == 0 ? UINT64_MAX : NowMs() - m_lastKeyAt;
    return std::min(m_steps.SinceLastNotch(), sinceKey);
}

// Runs directly or from kFinalStepTimerId: one last step takes in any movement not yet stitched,
// then the session ends with the image.
void ScrollingCapturePanel::CompleteFinish() {
    if (m_hwnd) {
        KillTimer(m_hwnd, kFinalStepTimerId);
    }
    m_finishing = false;
    ProcessScrollStep();
    EndWithWhatItHolds();
}

// The region is read before Finish and Close, and the completion is copied because Close clears
// m_onComplete. The bitmap's ownership passes to the completion; without one, UniqueBitmap frees
// it.
void ScrollingCapturePanel::EndWithWhatItHolds() {
    if (!m_engine.IsActive()) {
        Close();  // a step found the target gone and has ended it already
        return;
    }
    const RECT region = m_engine.GetRegion();
    core::UniqueBitmap bitmap(m_engine.Finish());
    core::Log(MissingStretchesLogLine(m_engine.GetMissingStretches(), m_engine.GetWidth(), m_engine.GetHeight()));
    auto onComplete = m_onComplete;
    Close();
    if (bitmap && onComplete) {
        onComplete(bitmap.release(), region);
    }
}

// The callback is copied before Close clears it, and it runs only after every window and hook is
// gone.
void ScrollingCapturePanel::CancelCapture() {
    auto onCancel = m_onCancel;
    Close();
    if (onCancel) {
        onCancel();
    }
}

// StartSession, the destructor and every ending call this, whether or not a session is running.
void ScrollingCapturePanel::Close() {
    // The hooks go first: no global hook may outlive the capture, whichever way it ends. They
    // serve the running capture alone, so they are this panel's only while it runs that one.
    if (s_activeInstance == this || !s_activeInstance) {
        s_hooks.Stop();
        s_hookTarget = nullptr;
        s_activeInstance = nullptr;
    }
    m_steps.Reset();
    m_autoScroll = false;
    m_finishing = false;
    m_lastKeyAt = 0;
    // Windows go before the engine is cancelled, so no timer or paint can reach a cancelled
    // engine.
    DestroyWindows();
    m_engine.Cancel();
    m_onComplete = nullptr;
    m_onCancel = nullptr;
}

void ScrollingCapturePanel::DestroyWindows() {
    if (m_hwnd) {
        // Every timer is killed before the window goes, and the render target bound to the window
        // is released first.
        KillTimer(m_hwnd, kScrollStepTimerId);
        KillTimer(m_hwnd, kScrollPollTimerId);
        KillTimer(m_hwnd, kAutoScrollTimerId);
        KillTimer(m_hwnd, kFinalStepTimerId);
        m_renderTarget.Reset();
        DestroyIfAny(m_hwnd);
    }
    if (m_indicatorWindow) {
        KillTimer(m_indicatorWindow, kIndicatorTimerId);
        DestroyIfAny(m_indicatorWindow);
    }
    DestroyIfAny(m_borderWindow);
    DestroyIfAny(m_dimWindow);
}

// Wheel deltas add up until the next step uses them as its hint; a negative delta is a notch down.
// Re-arming the same timer id replaces any pending step timer, so a burst of notches yields one
// step after the delay m_steps.OnNotch returns.
void ScrollingCapturePanel::OnWheel(int delta) {
    m_wheelDelta += delta;
    if (m_finishing) {
        return;  // taken in by the final grab, which is already due
    }
    // Once the engine has locked the direction, a notch the other way no longer flips the arrow.
    if (!m_engine.IsDirectionLocked()) {
        m_arrowDown = delta < 0;
    }
    if (m_indicatorWindow) {
        InvalidateRect(m_indicatorWindow, nullptr, FALSE);
    }
    SetTimer(m_hwnd, kScrollStepTimerId, m_steps.OnNotch(), nullptr);
}

// When the scheduler says the step is due, the frame is taken now; if it is still pending, the
// timer is armed again for the delay it wrote to rearm.
void ScrollingCapturePanel::OnStepTimer() {
    KillTimer(m_hwnd, kScrollStepTimerId);
    uint32_t rearm = 0;
    if (m_steps.OnStepTimer(&rearm)) {
        ProcessScrollStep();
    } else if (m_steps.IsPending()) {
        SetTimer(m_hwnd, kScrollStepTimerId, rearm, nullptr);
    }
}

// One grab-and-stitch step. It does nothing once the engine or the panel window is gone, and it
// ends the session early when the scrolled window no longer fills the region.
void ScrollingCapturePanel::ProcessScrollStep() {
    if (!m_engine.IsActive() || !m_hwnd) {
        return;
    }
    if (m_engine.TargetLeftTheRegion()) {
        // What the region shows now is another place: the capture ends with what it holds, as
        // Enter would end it.
        core::Log(L"Scrolling capture: the window being scrolled moved, changed size or closed; the capture ends "
                  L"with what it holds");
        EndWithWhatItHolds();
        return;
    }
    // Each notch's delta is used once: e.g. three notches down give a hint of -360 with the usual
    // 120 per notch, and the sum starts again at 0.
    const int hint = std::exchange(m_wheelDelta, 0);
    const capture::StitchResult result = m_engine.CaptureAndStitchAuto(hint);
    AfterStep(result);
    // Auto-scroll stops at the second step in a row without movement; the first only raises the
    // count to 1.
    if (m_autoScroll && result.noMovement && ++m_noMoveCount > 1) {
        m_statusText = i18n::I18n::Instance().Get("scrolling.end_reached");
        ToggleAutoScroll();
    }
    RepaintAll();
}

// Turns a step's result into state: the region and overlays follow the engine, and the status
// line, arrow, direction and miss count are updated and logged.
void ScrollingCapturePanel::AfterStep(const capture::StitchResult& result) {
    const RECT& region = m_engine.GetRegion();
    if (!EqualRect(&region, &m_region)) {
        m_region = region;
        UpdateOverlaysForNewRegion();
    }
    if (result.stitched) {
        m_noMoveCount = 0;
        // A warning of skipped rows stays long enough to be read while the wheel spins on.
        if (NowMs() - m_skippedAt >= kSkippedNoticeMs) {
            m_statusText.clear();
        }
        if (result.jumped) {
            core::Log(L"Scrolling capture: the page jumped past the view before step " +
                      std::to_wstring(result.stepCount) + L"; the rows it moved through are not in the image");
            m_statusText = i18n::I18n::Instance().Get("scrolling.rows_skipped");
            m_skippedAt = NowMs();
        }
        m_direction = result.direction;
        m_arrowDown = result.direction == capture::ScrollDirection::Down;
        if (m_missedSteps > 0) {
            core::Log(L"Scrolling capture: joined again after " + std::to_wstring(m_missedSteps) +
                      L" frames that were not taken");
            m_missedSteps = 0;
        }
        // Once the image lacks a stretch, the panel says so for the rest of the capture.
        if (result.missingStretches > 0 && (m_statusText.empty() || NowMs() - m_skippedAt >= kSkippedNoticeMs)) {
            m_statusText = MissingStretchesStatus(m_engine.GetMissingStretches(), m_engine.GetHeight());
        }
    } else if (result.unmatched) {
        // Said while the user scrolls: the page went further than the capture could follow, and
        // what lay between is not in the image unless they scroll back to where it was.
        if (++m_missedSteps == 1) {
            core::Log(L"Scrolling capture: the page moved past what the image holds; frames are not taken until "
                      L"one joins it again (after step " + std::to_wstring(result.stepCount) + L")");
        }
        m_statusText = i18n::I18n::Instance().Get("scrolling.step_missed");
    }
}

// Starting auto-scroll clears the no-movement count and takes one step at once, without waiting
// the first 480 ms.
void ScrollingCapturePanel::ToggleAutoScroll() {
    if (!m_hwnd) {
        return;
    }
    m_autoScroll = !m_autoScroll;
    if (!m_autoScroll) {
        KillTimer(m_hwnd, kAutoScrollTimerId);
    } else {
        m_noMoveCount = 0;
        SetTimer(m_hwnd, kAutoScrollTimerId, kAutoScrollMs, nullptr);
        StepScroll(m_direction);
    }
    RepaintAll();
}

// Scrolls the target one step in the given direction and stitches the result. No movement shows
// the end-reached text even when auto-scroll is off, and a second one in a row stops auto-scroll.
void ScrollingCapturePanel::StepScroll(capture::ScrollDirection direction) {
    if (!m_engine.IsActive()) {
        return;
    }
    m_direction = direction;
    m_arrowDown = direction == capture::ScrollDirection::Down;
    const capture::StitchResult result = m_engine.ScrollAndCapture(direction, kAutoScrollWaitMs);
    AfterStep(result);
    if (result.noMovement) {
        m_statusText = i18n::I18n::Instance().Get("scrolling.end_reached");
        if (++m_noMoveCount > 1 && m_autoScroll) {
            ToggleAutoScroll();
        }
    }
    RepaintAll();
}

void ScrollingCapturePanel::RepaintAll() {
    if (m_hwnd) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
    if (m_indicatorWindow) {
        InvalidateRect(m_indicatorWindow, nullptr, FALSE);
    }
}

// Only wheel events are forwarded. The signed delta in the high word of mouseData is widened
// through int so the sign survives in WPARAM, and the event is posted so the hook returns at once.
// It is always passed on, so the target still scrolls.
LRESULT CALLBACK ScrollingCapturePanel::LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_MOUSEWHEEL || wParam == WM_MOUSEHWHEEL)) {
        if (const HWND panel = s_hookTarget) {
            const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
            const auto delta = static_cast<short>(HIWORD(event->mouseData));
            PostMessageW(panel, kScrollWheelMsg, static_cast<WPARAM>(static_cast<int>(delta)), 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Enter and Space post a finish and Escape a cancel, and those three key-downs are swallowed so
// the target never sees them. Any other key-down is passed on after a note is posted, so its
// scroll can be waited for at finish.
LRESULT CALLBACK ScrollingCapturePanel::LowLevelKeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
        if (const HWND panel = s_hookTarget) {
            const DWORD key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode;
            if (key == VK_RETURN || key == VK_SPACE) {
                PostMessageW(panel, kScrollFinishMsg, 0, 0);
                return 1;
            }
            if (key == VK_ESCAPE) {
                PostMessageW(panel, kScrollCancelMsg, 0, 0);
                return 1;
            }
            PostMessageW(panel, kScrollKeyMsg, 0, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Ties the window to its panel on WM_NCCREATE; messages before that, or after WM_NCDESTROY clears
// the pointer, go to DefWindowProcW.
LRESULT CALLBACK ScrollingCapturePanel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* panel = static_cast<ScrollingCapturePanel*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        panel->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panel));
    }
    auto* panel = reinterpret_cast<ScrollingCapturePanel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // Destroyed from outside (the session ends with its panel window either way).
        if (panel && panel->m_hwnd == hwnd) {
            panel->m_hwnd = nullptr;
        }
    }
    return panel ? panel->HandleMessage(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

// Returning HTTRANSPARENT passes the pointer to the window beneath, as the click-through styles
// do.
LRESULT CALLBACK ScrollingCapturePanel::DimWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_NCHITTEST ? HTTRANSPARENT : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ScrollingCapturePanel::BorderWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_NCHITTEST ? HTTRANSPARENT : DefWindowProcW(hwnd, message, wParam, lParam);
}

// The panel pointer comes in through the create parameter, as with the panel window, but
// m_indicatorWindow is set from CreateWindowExW's return value.
LRESULT CALLBACK ScrollingCapturePanel::IndicatorWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* panel = reinterpret_cast<ScrollingCapturePanel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    }
    return panel ? panel->HandleIndicatorMessage(hwnd, message, wParam, lParam)
                 : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT ScrollingCapturePanel::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kScrollWheelMsg:
            // Only the low 16 bits hold the delta; reading them as short restores a negative
            // value.
            OnWheel(static_cast<short>(wParam & 0xFFFF));
            return 0;
        case kScrollFinishMsg:
            FinishCapture();
            return 0;
        case kScrollCancelMsg:
            CancelCapture();
            return 0;
        case kScrollKeyMsg:
            // Arrows, Page Down and the like scroll the target, which repaints a moment later: a
            // finish right after such a key waits for that repaint as it does after a notch.
            m_lastKeyAt = NowMs();
            return 0;
        case WM_TIMER:
            // The final step timer is checked first; while it is pending, every other timer tick
            // is ignored.
            if (wParam == kFinalStepTimerId) {
                CompleteFinish();
            } else if (m_finishing) {
                // Nothing else steps while the final grab waits.
            } else if (wParam == kScrollStepTimerId) {
                OnStepTimer();
            } else if (wParam == kScrollPollTimerId) {
                if (m_steps.OnPoll()) {
                    ProcessScrollStep();
                }
            } else if (wParam == kAutoScrollTimerId) {
                if (m_autoScroll) {
                    StepScroll(m_direction);
                }
            }
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN: {
            // The panel's layout is in DIPs.
            const int dpi = WindowDpi(hwnd);
            // Window pixels are turned into DIPs for the hit test, e.g. a click at x=150 at 144
            // DPI becomes x=100.
            const POINT point{MulDiv(static_cast<short>(LOWORD(lParam)), 96, dpi),
                              MulDiv(static_cast<short>(HIWORD(lParam)), 96, dpi)};
            switch (HitTestControlPanel(point)) {
                case ControlPanelHit::Finish:
                    FinishCapture();
                    break;
                case ControlPanelHit::Close:
                    CancelCapture();
                    break;
                case ControlPanelHit::None:
                    // A press on the background moves the panel.
                    ui::DragWindowByBackground(hwnd);
                    break;
            }
            return 0;
        }
        case WM_CLOSE:
            // Closed from outside (another program, the task list): the same as the Close button,
            // so no mask, hook or timer outlives the session.
            CancelCapture();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_SPACE) {
                FinishCapture();
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                CancelCapture();
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_DPICHANGED:
            // Dragged to a monitor at another scale: the panel keeps its size in DIPs.
            m_renderTarget.Reset();
            MoveToSuggestedRect(hwnd, lParam);
            ApplyPanelShape();
            InitializeD2D();
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            Render();
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_DESTROY:
            // Timers stop with the window even when it is destroyed from outside, and auto-scroll
            // and finishing are cleared with it.
            KillTimer(hwnd, kScrollStepTimerId);
            KillTimer(hwnd, kScrollPollTimerId);
            KillTimer(hwnd, kAutoScrollTimerId);
            KillTimer(hwnd, kFinalStepTimerId);
            m_autoScroll = false;
            m_finishing = false;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT ScrollingCapturePanel::HandleIndicatorMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_DPICHANGED:
            // Its monitor changed scale: the arrow is drawn at the new DPI, in the rectangle the
            // system suggests (its size at that DPI, beside the region).
            m_indicatorDpi = LOWORD(wParam);
            MoveToSuggestedRect(hwnd, lParam);
            ApplyIndicatorShape();
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_TIMER:
            // Redrawn at once on each tick so the pulse keeps moving even while other paints wait.
            if (wParam == kIndicatorTimerId) {
                InvalidateRect(hwnd, nullptr, FALSE);
                UpdateWindow(hwnd);
                return 0;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            RenderIndicator(dc);
            EndPaint(hwnd, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Both factories are made once and kept; only the render target is rebuilt after a reset. Any
// failure leaves m_renderTarget null, and Render then draws nothing.
void ScrollingCapturePanel::InitializeD2D() {
    if (!m_hwnd) {
        return;
    }
    if (!m_d2dFactory && FAILED(core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2dFactory))) {
        return;
    }
    if (!m_dwriteFactory && FAILED(core::CreateDWriteFactory(m_dwriteFactory))) {
        return;
    }
    if (m_renderTarget) {
        return;
    }
    // One DIP of the panel's layout is dpi / 96 pixels of its window.
    const float dpi = static_cast<float>(WindowDpi(m_hwnd));
    RECT client{};
    GetClientRect(m_hwnd, &client);
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), dpi, dpi);
    m_d2dFactory->CreateHwndRenderTarget(
        properties,
        D2D1::HwndRenderTargetProperties(m_hwnd, D2D1::SizeU(static_cast<UINT32>(client.right),
                                                             static_cast<UINT32>(client.bottom))),
        &m_renderTarget);
}

void ScrollingCapturePanel::CleanupD2D() {
    m_renderTarget.Reset();
    m_dwriteFactory.Reset();
    m_d2dFactory.Reset();
}

// Paints the panel from GetControlPanelLayout in DIPs: rounded background, title, status line with
// the engine's size and step count, a green Finish button and a Close button.
void ScrollingCapturePanel::Render() {
    if (!m_renderTarget || !m_dwriteFactory) {
        return;
    }
    const ControlPanelLayout& layout = GetControlPanelLayout();
    ID2D1HwndRenderTarget* target = m_renderTarget.Get();
    target->BeginDraw();
    target->Clear(D2D1::ColorF(0, 0, 0, 0));

    ComPtr<ID2D1SolidColorBrush> brush;
    // A single brush is recoloured for each shape; if it cannot be made, the frame is only
    // cleared.
    target->CreateSolidColorBrush(D2D1::ColorF(0.1f, 0.11f, 0.13f, 0.96f), &brush);
    auto paint = [&](const D2D1_COLOR_F& color) -> ID2D1Brush* {
        brush->SetColor(color);
        return brush.Get();
    };
    if (brush) {
        const D2D1_ROUNDED_RECT background = D2D1::RoundedRect(ToRectF(layout.background), 10.0f, 10.0f);
        target->FillRoundedRectangle(background, paint(D2D1::ColorF(0.1f, 0.11f, 0.13f, 0.96f)));
        target->DrawRoundedRectangle(background, paint(D2D1::ColorF(0.23f, 0.51f, 0.96f, 0.85f)), 1.5f);

        const i18n::I18n& texts = i18n::I18n::Instance();
        const std::wstring title = ControlPanelTitleLine(m_targetTitle, texts.Get("scrolling.title"));
        const std::wstring status = ControlPanelStatusLine(m_statusText, m_engine.GetWidth(), m_engine.GetHeight(),
                                                           m_engine.GetStepCount());
        const std::wstring finish = texts.Get("scrolling.finish_btn") + L" (Enter)";

        // The formats are built on every paint; a failed one leaves its text undrawn.
        const ComPtr<IDWriteTextFormat> bold = MakeTextFormat(m_dwriteFactory.Get(), DWRITE_FONT_WEIGHT_BOLD, 12.5f, false);
        const ComPtr<IDWriteTextFormat> normal =
            MakeTextFormat(m_dwriteFactory.Get(), DWRITE_FONT_WEIGHT_NORMAL, 10.5f, false);
        const ComPtr<IDWriteTextFormat> semibold =
            MakeTextFormat(m_dwriteFactory.Get(), DWRITE_FONT_WEIGHT_SEMI_BOLD, 11.5f, true);
        auto text = [&](const std::wstring& value, IDWriteTextFormat* format, const RECT& box, const D2D1_COLOR_F& color) {
            if (format) {
                target->DrawTextW(value.c_str(), static_cast<UINT32>(value.size()), format, ToRectF(box), paint(color),
                                  D2D1_DRAW_TEXT_OPTIONS_CLIP);
            }
        };
        text(title, bold.Get(), layout.title, D2D1::ColorF(1, 1, 1, 0.95f));
        text(status, normal.Get(), layout.status, D2D1::ColorF(1, 1, 1, 0.65f));

        const D2D1_ROUNDED_RECT finishButton = D2D1::RoundedRect(ToRectF(layout.finishButton), 6.0f, 6.0f);
        target->FillRoundedRectangle(finishButton, paint(D2D1::ColorF(0.086f, 0.639f, 0.29f, 1.0f)));
        text(finish, semibold.Get(), layout.finishButton, D2D1::ColorF(1, 1, 1, 0.95f));

        const D2D1_ROUNDED_RECT closeButton = D2D1::RoundedRect(ToRectF(layout.closeButton), 6.0f, 6.0f);
        target->FillRoundedRectangle(closeButton, paint(D2D1::ColorF(0.22f, 0.23f, 0.27f, 0.9f)));
        target->DrawRoundedRectangle(closeButton, paint(D2D1::ColorF(1, 1, 1, 0.18f)), 1.0f);
        text(L"\u2715", semibold.Get(), layout.closeButton, D2D1::ColorF(1, 1, 1, 0.65f));
    }

    // A lost device releases the factories too; InitializeD2D rebuilds everything and the
    // invalidation paints again with the new target.
    if (target->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        CleanupD2D();
        InitializeD2D();
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

// Draws into a memory bitmap and copies it in one BitBlt, so the 30 ms redraws do not flicker.
void ScrollingCapturePanel::RenderIndicator(HDC dc) {
    RECT client{};
    GetClientRect(m_indicatorWindow, &client);
    const int width = client.right;
    const int height = client.bottom;
    core::UniqueMemoryDC memory(dc);
    core::UniqueBitmap canvas(CreateCompatibleBitmap(dc, width, height));
    if (!memory || !canvas) {
        return;
    }
    {
        core::ScopedSelectObject selectCanvas(memory.get(), canvas.get());
        // The pulse repeats every 800 ms: e.g. at 200 ms the phase is 0.25 and the pulse
        // sin(pi/2)*0.5+0.5 = 1, its brightest.
        const double phase = static_cast<double>(GetTickCount64() % 800) / 800.0;
        const double pulse = std::sin(2.0 * 3.14159265358979 * phase) * 0.5 + 0.5;
        // A locked direction pulses green, with green from 175 to 215; otherwise it pulses blue,
        // with red from 37 to 67 and green from 130 to 180.
        const COLORREF color = m_engine.IsDirectionLocked()
                                   ? RGB(34, static_cast<int>(pulse * 40 + 175), 94)
                                   : RGB(static_cast<int>(pulse * 30 + 37), static_cast<int>(pulse * 50 + 130), 246);

        const IndicatorDrawing drawing = LayOutIndicator(m_indicatorDpi, phase, m_arrowDown);
        core::UniqueBrush fill(CreateSolidBrush(RGB(18, 19, 24)));
        core::UniquePen outline(CreatePen(PS_SOLID, drawing.outlineWidth, color));
        {
            core::ScopedSelectObject selectFill(memory.get(), fill.get());
            core::ScopedSelectObject selectOutline(memory.get(), outline.get());
            RoundRect(memory.get(), 0, 0, width, height, drawing.cornerDiameter, drawing.cornerDiameter);
        }
        core::UniquePen chevronPen(CreatePen(PS_SOLID, drawing.chevronWidth, color));
        core::ScopedSelectObject selectChevron(memory.get(), chevronPen.get());
        for (const auto& chevron : drawing.chevrons) {
            // Each chevron is a three-point polyline drawn with the thicker chevron pen.
            Polyline(memory.get(), chevron, 3);
        }
        BitBlt(dc, 0, 0, width, height, memory.get(), 0, 0, SRCCOPY);
    }
}

}  // namespace tesselora::ui
