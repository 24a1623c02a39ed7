/*
 * Shows a frozen copy of the screen in a topmost popup and turns its mouse and keyboard messages
 * into OverlayController events, carrying out each returned OverlayAction in Perform. A showing
 * runs in this order: the window is placed, its drawing surfaces are built (several child tiles
 * when the device's largest bitmap is smaller than the screen), the image is uploaded to them, the
 * controller is started, and the first frame is drawn. Ending a showing goes through Hide, which
 * hands the foreground back and calls Withdraw; Withdraw empties the window region and posts a
 * message, and FinishHiding later does the real hide, waiting while a scrolling capture runs.
 * Every frame is drawn in client coordinates, and each surface is translated so that it shows only
 * its own part.
 */
#include "overlay/overlay_window.h"

#include <windowsx.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/log.h"
#include "app/system_libraries.h"
#include "app/module_path.h"
#include "capture/gdi_capture.h"
#include "capture/monitor_enumerator.h"
#include "capture/screen_settle.h"
#include "overlay/window_detector.h"
#include "ui/theme.h"
#include "ui/window_support.h"

namespace tesselora::overlay {

namespace {

// Resource id of the crosshair cursor; LoadCrosshairCursor tries this resource before the file and
// the generated drawing.
constexpr int kCrosshairResourceId = 103;
constexpr int kCrosshairSize = 32;
// Window class of the scrolling capture's panel; ScrollingSessionRuns looks for a window of this
// class to tell whether a session runs.
constexpr wchar_t kScrollingPanelClass[] = L"TesseloraScrollingPanel";
// Posted by Withdraw; HandleMessage answers it with FinishHiding, so the real hide runs after the
// current message is handled.
constexpr UINT kFinishHidingMsg = WM_APP + 0x51;
// Timer that retries FinishHiding while a scrolling session runs; FinishHiding kills it on entry,
// so at most one retry is ever pending.
constexpr UINT_PTR kFinishHidingTimerId = 0x51;
constexpr UINT kFinishHidingRetryMs = 250;
// What the screen gets to show the withdrawn overlay's absence before a window is copied from it.
constexpr DWORD kWithdrawnSettleMs = 30;

// Subtracts the overlay's screen origin. Example: a virtual screen starting at left -1920 and a
// rect whose left edge is -1000 give a client left of 920.
D2D1_RECT_F ToClient(const RECT& r, const RECT& screen) {
    return D2D1::RectF(static_cast<float>(r.left - screen.left), static_cast<float>(r.top - screen.top),
                       static_cast<float>(r.right - screen.left), static_cast<float>(r.bottom - screen.top));
}

// GetCursorPos's result is not checked; if it fails, the point stays at (0, 0).
POINT CursorPosition() {
    POINT p{};
    GetCursorPos(&p);
    return p;
}

// The point a mouse message carries, in screen coordinates. A fast press-and-drag must register
// the press where the button went down: not where the pointer is by now, and not where the
// message last taken from the queue put it (GetMessagePos), which can be a later move's once the
// press is handled after other messages were read.
POINT MessageScreenPoint(HWND hwnd, LPARAM lParam) {
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend, so a captured pointer left of or above the client
    // area keeps its negative offset before it is mapped to the screen.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    return p;
}

// FindWindowW returns only the first top-level window of the class, and it counts only when that
// window belongs to this process, so another program's window with the same class name does not
// block the overlay.
bool ScrollingSessionRuns() {
    HWND panel = FindWindowW(kScrollingPanelClass, nullptr);
    if (!panel) {
        return false;
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(panel, &owner);
    return owner == GetCurrentProcessId();
}

// Maps each CursorKind to a system cursor id; Crosshair, and any value outside the enum, falls
// back to IDC_CROSS.
LPCWSTR SystemCursorFor(CursorKind kind) {
    switch (kind) {
        case CursorKind::Hand: return IDC_HAND;
        case CursorKind::SizeAll: return IDC_SIZEALL;
        case CursorKind::SizeNWSE: return IDC_SIZENWSE;
        case CursorKind::SizeNS: return IDC_SIZENS;
        case CursorKind::SizeNESW: return IDC_SIZENESW;
        case CursorKind::SizeWE: return IDC_SIZEWE;
        case CursorKind::Crosshair:
        default: return IDC_CROSS;
    }
}

}  // namespace

// `pixels` must hold side * side values, laid out top-down as 0xAARRGGBB. Everything starts fully
// transparent, and black is painted before white, so the white arms always lie inside a black
// outline.
void FillCrosshairPixels(uint32_t* pixels, int side) {
    constexpr uint32_t kBlack = 0xFF000000u;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    for (int i = 0; i < side * side; ++i) {
        pixels[i] = 0;
    }
    // The 32-pixel drawing's measures, each times side / 32 and at least one pixel: a white
    // line, black on both sides of it, and a gap of 2 pixels each way from the hotspot.
    const int centre = side / 2;
    // Example at side 32: centre 16, line (32 + 16) / 32 = 1, gap (64 + 16) / 32 = 2, so the white
    // column is 16 and the black band covers columns 15 to 17. At side 64 the white band is 31 to
    // 32 and the black band 29 to 34, with a gap of 4.
    const int line = std::max(1, (side + 16) / 32);
    const int gap = std::max(2, (2 * side + 16) / 32);
    const int whiteFirst = centre - line / 2;
    const int whiteLast = whiteFirst + line - 1;
    // True when v lies in [from, side) and is more than `gap` away from the centre. White arms
    // start at `line` rather than 0, so a black cap stays at each arm's outer end.
    auto outsideGap = [&](int v, int from) {
        return v >= from && v < side && (v < centre - gap || v > centre + gap);
    };
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col) {
            uint32_t& pixel = pixels[row * side + col];
            const bool blackColumn = col >= whiteFirst - line && col <= whiteLast + line;
            const bool blackRow = row >= whiteFirst - line && row <= whiteLast + line;
            // A pixel is black when it lies in the black band of either arm and outside the
            // central gap along that arm.
            if ((blackColumn && outsideGap(row, 0)) || (blackRow && outsideGap(col, 0))) {
                pixel = kBlack;
            }
            const bool whiteColumn = col >= whiteFirst && col <= whiteLast;
            const bool whiteRow = row >= whiteFirst && row <= whiteLast;
            if ((whiteColumn && outsideGap(row, line)) || (whiteRow && outsideGap(col, line))) {
                pixel = kWhite;
            }
        }
    }
}

// Last fallback of LoadCrosshairCursor: draws the crosshair at the wanted pixel side into a 32-bit
// bitmap with alpha, then builds the cursor from it. Returns null if any GDI step fails.
HCURSOR CreateGeneratedCrosshairCursor(int side) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = side;
    header.bV5Height = -side;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    // BI_BITFIELDS with these masks makes each 32-bit value read as 0xAARRGGBB, the layout whose
    // constants FillCrosshairPixels writes.
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    core::UniqueBitmap color;
    {
        // The screen DC is needed only to create the DIB section, and it is released when this
        // block ends.
        core::WindowDC screen(nullptr);
        color.reset(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                     nullptr, 0));
    }
    // Either failure means there are no pixels to fill, so no cursor is made.
    if (!color || !bits) {
        return nullptr;
    }
    FillCrosshairPixels(static_cast<uint32_t*>(bits), side);
    // ICONINFO needs a monochrome mask of the same size alongside the colour bitmap.
    core::UniqueBitmap mask(CreateBitmap(side, side, 1, 1, nullptr));
    if (!mask) {
        return nullptr;
    }
    ICONINFO info{};
    info.fIcon = FALSE;
    // The hotspot sits on the centre pixel that FillCrosshairPixels draws the arms around.
    info.xHotspot = static_cast<DWORD>(side / 2);
    info.yHotspot = static_cast<DWORD>(side / 2);
    info.hbmMask = mask.get();
    info.hbmColor = color.get();
    // The cursor keeps copies of both bitmaps.
    return CreateIconIndirect(&info);
}

// Tries three sources in order: the module's resource, resources\crosshair.cur next to the
// executable, and the generated drawing. `*owned` stays true for any cursor returned, so the
// destructor destroys it; it turns false only when every source fails.
HCURSOR LoadCrosshairCursor(HINSTANCE module, int side, bool* owned) {
    *owned = true;
    // The resource and the file hold the drawing at the sizes of the common scales; the system
    // picks the one of `side`, or stretches the nearest.
    if (auto cursor = static_cast<HCURSOR>(
            LoadImageW(module, MAKEINTRESOURCEW(kCrosshairResourceId), IMAGE_CURSOR, side, side, 0))) {
        return cursor;
    }
    // A path with no separator skips the file step and goes straight to the generated drawing.
    const std::wstring modulePath = core::GetExecutableFilePath();
    const size_t separator = modulePath.find_last_of(L"\\/");
    if (separator != std::wstring::npos) {
        const std::wstring file = modulePath.substr(0, separator + 1) + L"resources\\crosshair.cur";
        if (auto cursor = static_cast<HCURSOR>(LoadImageW(nullptr, file.c_str(), IMAGE_CURSOR, side, side, LR_LOADFROMFILE))) {
            return cursor;
        }
    }
    if (HCURSOR cursor = CreateGeneratedCrosshairCursor(side)) {
        return cursor;
    }
    *owned = false;
    return nullptr;
}

// Registers the overlay and tile window classes and connects both controller finders to this
// object. The window finder leaves out the overlay window itself, and the DPI finder lets handle
// tolerance follow the pointer's monitor.
OverlayWindow::OverlayWindow() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    m_controller.SetWindowFinder([this](POINT p) { return FindWindowUnder(p); });
    m_controller.SetDpiFinder([](POINT p) { return ui::MonitorDpiAt(p); });

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // CS_DBLCLKS makes the system send WM_LBUTTONDBLCLK, which the controller handles on its own.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &OverlayWindow::WindowProc;
    wc.hInstance = module;
    // WM_SETCURSOR sets the crosshair made for the pointer's monitor.
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = kOverlayWindowClass;
    RegisterClassExW(&wc);

    // The tile class has no cursor and no double-click style: tiles answer HTTRANSPARENT, so all
    // input goes to the overlay window.
    WNDCLASSEXW tile{};
    tile.cbSize = sizeof(tile);
    tile.lpfnWndProc = &OverlayWindow::TileProc;
    tile.hInstance = module;
    tile.lpszClassName = kOverlayTileClass;
    RegisterClassExW(&tile);
}

// Hide runs first, so the foreground is handed back and the image dropped while the window still
// exists. The drawing resources are released before DestroyWindow, which also destroys any tile
// child windows. Only cursors this object loaded or made are destroyed.
OverlayWindow::~OverlayWindow() {
    Hide();
    ReleaseRenderTarget();
    if (m_hwnd) {
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    for (const CrosshairCursor& crosshair : m_crosshairCursors) {
        if (crosshair.owned) {
            DestroyCursor(crosshair.cursor);
        }
    }
    m_crosshairCursors.clear();
    m_captureCallback = nullptr;
    m_scrollingCallback = nullptr;
}

// The controller takes the new mode at once; a repaint is asked for only while the overlay is
// shown.
void OverlayWindow::SetMode(OverlayMode mode) {
    m_controller.SetMode(mode);
    if (m_shown) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

void OverlayWindow::SetCaptureCallback(CaptureCallback callback) { m_captureCallback = std::move(callback); }

// Wraps a two-argument callback so that it can sit in the three-argument slot; the window title is
// dropped. A null callback clears the slot.
void OverlayWindow::SetCaptureCallback(PlainCaptureCallback callback) {
    if (!callback) {
        m_captureCallback = nullptr;
        return;
    }
    m_captureCallback = [plain = std::move(callback)](HBITMAP bitmap, RECT rect, const std::wstring&) {
        plain(bitmap, rect);
    };
}

void OverlayWindow::SetScrollingCallback(ScrollingCallback callback) { m_scrollingCallback = std::move(callback); }

// Returns a null handle when nothing is found. The rect and title are read only for a real window,
// so a miss leaves them empty.
WindowInfo OverlayWindow::FindWindowUnder(POINT p) const {
    WindowInfo info;
    info.handle = WindowDetector::DetectWindowAtPoint(p, m_hwnd);
    if (info.handle) {
        info.rect = WindowDetector::GetWindowRect(info.handle);
        info.title = WindowDetector::GetWindowTitle(info.handle);
    }
    return info;
}

// Takes ownership of `screenshot` on every path: unless it is kept, the UniqueBitmap frees it on
// return. While already shown, the call returns true and the new image is dropped, except when it
// is the very bitmap already held, which is released from the wrapper so that it is not freed
// twice.
bool OverlayWindow::ShowWithBitmap(HBITMAP screenshot, RECT screenRect) {
    core::UniqueBitmap image(screenshot);
    if (m_shown) {
        if (image.get() == m_screenshot.get()) {
            image.release();
        }
        return true;
    }
    // Without a frozen image (the screen copy failed) there is nothing to select from. A running
    // scrolling capture owns the keyboard (its hook takes Enter, Space and Escape), so an overlay
    // opened under it could not be answered.
    if (!image || ScrollingSessionRuns()) {
        core::Log(image ? L"Overlay: not shown while a scrolling capture runs" : L"Overlay: no frozen screen to show");
        return false;
    }
    if (m_withdrawn) {
        // Shown again before its last hide finished: hidden now, so that its restored region
        // never shows the last showing's picture.
        FinishHiding();
    }
    // Stored before the window is set up; on failure the image is reset again, so no stale picture
    // stays behind.
    m_screenshot = std::move(image);
    m_screenRect = screenRect;
    // Remembered so that Hide can hand the foreground back to this window.
    m_previousForeground = core::GetForegroundWindow();

    // The order matters: a render target needs the window, and the upload needs the targets.
    if (!PlaceWindow(screenRect) || !EnsureRenderTarget() || !UploadScreenshot()) {
        core::Log(L"Overlay: the window or its drawing could not be set up");
        m_screenshot.reset();
        return false;
    }
    // Started only once everything is set up, so a failed showing leaves the controller as it was.
    m_controller.BeginShowing(screenRect);
    m_shown = true;
    const int width = screenRect.right - screenRect.left;
    const int height = screenRect.bottom - screenRect.top;
    // PlaceWindow moved the window without drawing it; this call makes it visible and topmost over
    // the whole frozen screen.
    SetWindowPos(m_hwnd, HWND_TOPMOST, screenRect.left, screenRect.top, width, height, SWP_SHOWWINDOW);
    // The first frame, at once: the window never stands on the screen without the frozen image.
    Render();
    // Marks the client area valid, so the paint that showing the window queued does not draw the
    // same frame again.
    ValidateRect(m_hwnd, nullptr);

    // A failure to take the foreground is only logged; the overlay still shows, though keys may
    // not reach it.
    if (!ui::TakeForeground(m_hwnd)) {
        core::Log(L"Overlay: shown without the foreground");
    }

    // Looked up once the overlay is shown, so that the overlay itself is left out; the highlight
    // shows with the next repaint.
    m_controller.DetectHoveredWindow(CursorPosition());
    return true;
}

// Already shown: no new screen copy is taken. Otherwise the screen is left to settle, the whole
// virtual screen is copied, and ShowWithBitmap takes ownership of the copy.
bool OverlayWindow::Show() {
    if (m_shown) {
        return true;
    }
    capture::LetScreenSettle(60);
    const RECT screenRect = capture::MonitorEnumerator::GetVirtualScreenRect();
    return ShowWithBitmap(capture::GdiCapture::CaptureFullVirtualScreen(), screenRect);
}

// Also works when not shown: the remembered foreground, the frozen image and the controller's
// drags and hover are cleared either way, while the selection stays in the controller.
void OverlayWindow::Hide() {
    if (m_shown) {
        m_shown = false;
        // The user goes back to the window they were in. Not every system activates it by
        // itself, and with no active window keyboard shortcuts can stop reaching anyone.
        // It is handed back while the overlay still has the foreground, which allows it.
        HWND previous = m_previousForeground;
        if (previous && previous != m_hwnd && IsWindow(previous) && IsWindowVisible(previous) &&
            core::GetForegroundWindow() == m_hwnd) {
            ui::GiveForeground(previous);
        }
        // The capture is released before the window is withdrawn, so that no further mouse
        // messages are routed to it.
        if (GetCapture() == m_hwnd) {
            ReleaseCapture();
        }
        // A request made from here on is a new one.
        m_hiddenAt = GetTickCount();
        Withdraw();
    }
    m_previousForeground = nullptr;
    m_screenshot.reset();
    m_controller.EndShowing();
}

// Runs once per hide: m_withdrawn guards it until FinishHiding clears the flag. It is also used
// alone by TriggerWindowCapture, which needs the overlay off the screen while it still holds the
// frozen image.
void OverlayWindow::Withdraw() {
    // An empty window region takes the overlay off the screen and out of the mouse's way at once.
    // Hiding it can hold the thread for seconds (Wine without a window manager waits for one), so
    // the hide itself waits until what the user asked for has been delivered.
    if (m_hwnd && IsWindowVisible(m_hwnd) && !m_withdrawn) {
        // A 0 x 0 region is empty. If SetWindowRgn fails, the UniqueRegion frees the region, and
        // the overlay still counts as withdrawn.
        core::UniqueRegion empty(CreateRectRgn(0, 0, 0, 0));
        if (empty && SetWindowRgn(m_hwnd, empty.get(), TRUE)) {
            empty.release();  // the system owns a region it took
        }
        m_withdrawn = true;
        PostMessageW(m_hwnd, kFinishHidingMsg, 0, 0);
    }
}

// Returns early when nothing is withdrawn, or when the overlay was shown again before this message
// arrived. Otherwise it hides the window, then restores the full window region, in that order, so
// that the restored region never shows while the window is still visible.
void OverlayWindow::FinishHiding() {
    KillTimer(m_hwnd, kFinishHidingTimerId);
    if (!m_withdrawn || m_shown) {
        return;
    }
    // A scrolling capture grabs the screen on this thread: a hide that holds it would lose the
    // steps the user scrolls meanwhile. The withdrawn overlay shows nothing until then.
    if (ScrollingSessionRuns()) {
        SetTimer(m_hwnd, kFinishHidingTimerId, kFinishHidingRetryMs, nullptr);
        return;
    }
    ShowWindow(m_hwnd, SW_HIDE);
    SetWindowRgn(m_hwnd, nullptr, FALSE);
    m_withdrawn = false;
}

// The mouse capture is taken first for any kind of action. The four kinds that end or hand off the
// showing return at once, so their invalidate and updateCursor flags are never used.
void OverlayWindow::Perform(const OverlayAction& action) {
    if (action.captureMouse && m_shown) {
        SetCapture(m_hwnd);
    }
    switch (action.kind) {
        case OverlayAction::Kind::Capture:
            TriggerCapture(action.rect);
            return;
        case OverlayAction::Kind::Scrolling:
            TriggerScrolling(action.rect, action.window);
            return;
        case OverlayAction::Kind::WindowCapture:
            TriggerWindowCapture(action.window, action.rect, action.title);
            return;
        case OverlayAction::Kind::Close:
            Hide();
            return;
        case OverlayAction::Kind::None:
            break;
    }
    if (action.invalidate && m_shown) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
    if (action.updateCursor) {
        UpdateCursorForPoint(CursorPosition());
    }
}

// The crop is cut from the frozen image before Hide, because Hide resets m_screenshot. The
// callback receives ownership of the bitmap; with no callback, or a failed crop, nothing is
// reported and the crop is freed.
void OverlayWindow::TriggerCapture(const RECT& rect) {
    core::UniqueBitmap crop(m_screenshot ? capture::GdiCapture::CropBitmap(m_screenshot.get(), m_screenRect, rect)
                                         : nullptr);
    // The callback is copied, so the call made after Hide does not read the member while it runs.
    CaptureCallback callback = m_captureCallback;
    Hide();
    if (callback && crop) {
        callback(crop.release(), rect, std::wstring());
    }
}

void OverlayWindow::TriggerScrolling(const RECT& rect, HWND window) {
    ScrollingCallback callback = m_scrollingCallback;
    // The overlay is hidden before the scrolling capture starts; FinishHiding then keeps retrying
    // until the session ends.
    Hide();
    if (callback) {
        callback(rect, window);
    }
}

// With no live window, the call returns and the overlay stays up unchanged. Withdraw, rather than
// Hide, keeps m_screenshot available as a fallback: when the live copy fails, the part of the
// window that lies on the frozen screen is cut out of it.
void OverlayWindow::TriggerWindowCapture(HWND window, const RECT& rect, const std::wstring& hoveredTitle) {
    if (!window || !IsWindow(window)) {
        return;
    }
    const std::wstring title = hoveredTitle.empty() ? WindowDetector::GetWindowTitle(window) : hoveredTitle;
    CaptureCallback callback = m_captureCallback;
    // The overlay must not cover the window while it is photographed.
    Withdraw();
    capture::LetScreenSettle(kWithdrawnSettleMs);
    // The rect goes to CaptureWindow by pointer, and the result is reported with whatever the rect
    // holds afterwards.
    RECT captured = rect;
    core::UniqueBitmap bitmap(capture::GdiCapture::CaptureWindow(window, &captured));
    if (!bitmap && m_screenshot) {
        // What the frozen screen shows of the window; nothing of it lies beyond the screen.
        RECT onScreen{};
        if (IntersectRect(&onScreen, &rect, &m_screenRect)) {
            bitmap.reset(capture::GdiCapture::CropBitmap(m_screenshot.get(), m_screenRect, onScreen));
            captured = onScreen;
        }
    }
    // Hidden only after both attempts, because Hide drops the frozen image the fallback needs.
    Hide();
    if (!bitmap) {
        core::Log(L"Overlay: the window \"" + title + L"\" could not be copied; nothing was captured");
        MessageBeep(MB_ICONHAND);
        return;
    }
    if (callback) {
        callback(bitmap.release(), captured, title);
    }
}

// Cursors are cached by pixel side, so monitors that share a side share one cursor. A failed load
// is not cached and is tried again on the next call, which returns null meanwhile.
HCURSOR OverlayWindow::CrosshairCursorAt(POINT p) {
    const int dpi = ui::MonitorDpiAt(p);
    const int side = ui::PointerSideAt(dpi);
    for (const CrosshairCursor& crosshair : m_crosshairCursors) {
        if (crosshair.side == side) {
            return crosshair.cursor;
        }
    }
    CrosshairCursor made{.side = side};
    made.cursor = LoadCrosshairCursor(GetModuleHandleW(nullptr), side, &made.owned);
    if (made.cursor) {
        m_crosshairCursors.push_back(made);  // one per cursor size the user's monitors need
    }
    return made.cursor;
}

void OverlayWindow::UpdateCursorForPoint(POINT p) {
    const CursorKind kind = m_controller.CursorAt(p);
    if (kind == CursorKind::Crosshair) {
        // When no crosshair can be made, it falls through to the system cross.
        if (HCURSOR crosshair = CrosshairCursorAt(p)) {
            SetCursor(crosshair);
            return;
        }
    }
    SetCursor(LoadCursorW(nullptr, SystemCursorFor(kind)));
}

// The object pointer arrives in CreateWindowExW's create parameter at WM_NCCREATE and is kept in
// GWLP_USERDATA. Messages that come before it, such as WM_GETMINMAXINFO, go to DefWindowProcW.
LRESULT CALLBACK OverlayWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    OverlayWindow* self = nullptr;
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<OverlayWindow*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<OverlayWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->HandleMessage(hwnd, message, wParam, lParam);
}

LRESULT OverlayWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            // Only a single surface drawn straight on the window follows the window's size here;
            // tiled layouts are rebuilt by EnsureRenderTarget on the next showing.
            if (m_surfaces.size() == 1 && m_surfaces[0].windowTarget) {
                RECT client{};
                GetClientRect(hwnd, &client);
                m_surfaces[0].rect = client;
                m_surfaces[0].windowTarget->Resize(D2D1::SizeU(client.right, client.bottom));
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ACTIVATE:
            // Keyboard focus on the overlay is what makes WM_KEYDOWN reach the controller.
            if (LOWORD(wParam) != WA_INACTIVE) {
                SetFocus(hwnd);
            }
            return 0;
        case WM_PAINT:
            Render();
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DPICHANGED:
            // The overlay stays over the screen it froze, which the system's suggestion (its size
            // scaled) would leave partly bare; its labels and handles, sized by the monitor under
            // them at each paint, are drawn again at the new scale.
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case kFinishHidingMsg:
            FinishHiding();
            return 0;
        case WM_TIMER:
            if (wParam == kFinishHidingTimerId) {
                FinishHiding();
            }
            return 0;
        case WM_SETCURSOR:
            UpdateCursorForPoint(CursorPosition());
            // Returning TRUE stops DefWindowProcW from resetting the class cursor over the one
            // just set.
            return TRUE;
        case WM_KEYDOWN:
            Perform(m_controller.OnKeyDown(static_cast<UINT>(wParam)));
            return 0;
        case WM_MOUSEMOVE:
            Perform(m_controller.OnMouseMove(MessageScreenPoint(hwnd, lParam)));
            return 0;
        case WM_LBUTTONDOWN:
            Perform(m_controller.OnLeftButtonDown(MessageScreenPoint(hwnd, lParam)));
            return 0;
        case WM_LBUTTONUP:
            // The capture is released before the action runs, because Perform may hide the overlay
            // or start a capture.
            ReleaseCapture();
            Perform(m_controller.OnLeftButtonUp(MessageScreenPoint(hwnd, lParam)));
            return 0;
        case WM_LBUTTONDBLCLK:
            Perform(m_controller.OnLeftButtonDoubleClick(MessageScreenPoint(hwnd, lParam)));
            return 0;
        // Swallowed, so that right-clicks act only on the button's release.
        case WM_RBUTTONDOWN:
            return 0;
        case WM_RBUTTONUP:
            Perform(m_controller.OnRightButtonUp());
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The first call creates the hidden popup and passes `this` as the create parameter that
// WindowProc picks up. Later calls only move and resize it, without activating it or drawing.
bool OverlayWindow::PlaceWindow(const RECT& screenRect) {
    const int width = screenRect.right - screenRect.left;
    const int height = screenRect.bottom - screenRect.top;
    if (!m_hwnd) {
        m_hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kOverlayWindowClass, L"", WS_POPUP,
                                 screenRect.left, screenRect.top, width, height, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), this);
        return m_hwnd != nullptr;
    }
    // The virtual screen may have changed since the last showing (WM_SIZE then resizes the target).
    SetWindowPos(m_hwnd, HWND_TOPMOST, screenRect.left, screenRect.top, width, height,
                 SWP_NOACTIVATE | SWP_NOREDRAW);
    return true;
}

namespace {

// 0: the device's own answer counts.
UINT32 s_maximumBitmapOverride = 0;

}  // namespace

// Passing 0 restores the device's own answer; the device value is cached separately and stays
// known.
void OverrideOverlayMaximumBitmapSize(UINT32 override) {
    s_maximumBitmapOverride = override;
}

// Tile windows draw their own part through the overlay object found in their parent's user data,
// and pass every hit test on to the overlay.
LRESULT CALLBACK OverlayWindow::TileProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // the pointer belongs to the overlay window beneath
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            auto* self = reinterpret_cast<OverlayWindow*>(GetWindowLongPtrW(GetParent(hwnd), GWLP_USERDATA));
            if (self) {
                self->Render(hwnd);
            }
            ValidateRect(hwnd, nullptr);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Returns 0 while no answer is known: with no factory or window yet, or when the probe fails. The
// value is cached in a static shared by every instance, and a failed probe is tried again on the
// next call.
UINT32 OverlayWindow::MaximumBitmapSide() {
    if (s_maximumBitmapOverride) {
        return s_maximumBitmapOverride;
    }
    // One device for the whole run: asked once, of a target too small to cost anything.
    static UINT32 s_deviceMaximum = 0;
    if (!s_deviceMaximum && m_d2dFactory && m_hwnd) {
        Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> probe;
        if (SUCCEEDED(m_d2dFactory->CreateHwndRenderTarget(D2D1::RenderTargetProperties(),
                                                           D2D1::HwndRenderTargetProperties(m_hwnd, D2D1::SizeU(1, 1)),
                                                           probe.GetAddressOf()))) {
            s_deviceMaximum = probe->GetMaximumBitmapSize();
            core::Log(L"Overlay: the device takes bitmaps up to " + std::to_wstring(s_deviceMaximum) + L" px a side");
        }
    }
    return s_deviceMaximum;
}

// Creates the factories on first use, lays the client area out in tiles no larger than the device
// allows, and reuses the current surfaces when the layout is unchanged. Example: a 10000 x 3000
// client with a limit of 8192 gives two 5000 x 3000 tiles, each on its own child window.
bool OverlayWindow::EnsureRenderTarget() {
    if (!m_hwnd) {
        return false;
    }
    if ((!m_d2dFactory && FAILED(core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2dFactory))) ||
        (!m_dwriteFactory && FAILED(core::CreateDWriteFactory(m_dwriteFactory)))) {
        return false;
    }
    RECT client{};
    GetClientRect(m_hwnd, &client);
    const UINT32 limit = MaximumBitmapSide();
    // The cap at 1 << 30 keeps the value inside int. With no known limit, a single tile covers the
    // whole client area.
    const int side = limit ? static_cast<int>(std::min<UINT32>(limit, 1u << 30))
                           : std::max<int>(1, std::max(client.right, client.bottom));
    const std::vector<RECT> tiles = OverlayTiles(client.right, client.bottom, side);
    if (tiles.empty()) {
        return false;
    }
    bool same = tiles.size() == m_surfaces.size();
    for (size_t i = 0; same && i < tiles.size(); ++i) {
        same = EqualRect(&tiles[i], &m_surfaces[i].rect) != FALSE;
    }
    // A single target drawn on the window has its rect updated in place, because WM_SIZE already
    // resizes that target.
    if (tiles.size() == 1 && m_surfaces.size() == 1 && m_surfaces[0].hwnd == m_hwnd) {
        m_surfaces[0].rect = tiles[0];  // the one target follows the window's size
        same = true;
    }
    // When rebuilding, the tile child windows are destroyed, but never the overlay window itself.
    if (!same) {
        ReleaseRenderTarget();
        for (const Surface& surface : m_surfaces) {
            if (surface.hwnd != m_hwnd) {
                DestroyWindow(surface.hwnd);
            }
        }
        m_surfaces.clear();
        for (const RECT& tile : tiles) {
            Surface surface;
            surface.rect = tile;
            surface.hwnd = tiles.size() == 1
                               ? m_hwnd
                               : CreateWindowExW(0, kOverlayTileClass, L"", WS_CHILD | WS_VISIBLE, tile.left, tile.top,
                                                 tile.right - tile.left, tile.bottom - tile.top, m_hwnd, nullptr,
                                                 GetModuleHandleW(nullptr), nullptr);
            // On failure the surface list is left partial; the next call finds the layout
            // different and rebuilds it.
            if (!surface.hwnd) {
                core::Log(L"Overlay: a tile window could not be made");
                return false;
            }
            m_surfaces.push_back(std::move(surface));
        }
        if (tiles.size() > 1) {
            core::Log(L"Overlay: the screen is drawn in " + std::to_wstring(tiles.size()) + L" tiles");
        }
    }
    // Every surface needs a target; one failure releases them all, so no frame is drawn with only
    // part of the screen.
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        if (!EnsureSurfaceTarget(i)) {
            ReleaseRenderTarget();
            return false;
        }
    }
    // Surface 0's resources become the current ones that the drawing code reads.
    UseSurface(0);
    return true;
}

// A target whose window size changed is resized; if resizing fails, its drawing resources are
// dropped and made again. The overlay window gets an HWND target, while tile windows get DC
// targets that RenderSurface binds to the tile's DC at each paint. The brushes are made per
// target, because Direct2D resources belong to the target that created them.
bool OverlayWindow::EnsureSurfaceTarget(size_t index) {
    Surface& surface = m_surfaces[index];
    const D2D1_SIZE_U size = D2D1::SizeU(static_cast<UINT32>(surface.rect.right - surface.rect.left),
                                         static_cast<UINT32>(surface.rect.bottom - surface.rect.top));
    if (surface.windowTarget) {
        const D2D1_SIZE_U current = surface.windowTarget->GetPixelSize();
        if ((current.width != size.width || current.height != size.height) &&
            FAILED(surface.windowTarget->Resize(size))) {
            surface.ReleaseDrawing();
        }
    }
    if (surface.target) {
        return true;
    }
    HRESULT hr = E_FAIL;
    if (surface.hwnd == m_hwnd) {
        hr = m_d2dFactory->CreateHwndRenderTarget(D2D1::RenderTargetProperties(),
                                                  D2D1::HwndRenderTargetProperties(surface.hwnd, size),
                                                  surface.windowTarget.ReleaseAndGetAddressOf());
        surface.target = surface.windowTarget;
    } else {
        // DC render targets need a B8G8R8A8 format; ignoring alpha matches the opaque screen
        // image.
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
        hr = m_d2dFactory->CreateDCRenderTarget(&properties, surface.dcTarget.ReleaseAndGetAddressOf());
        surface.target = surface.dcTarget;
    }
    if (FAILED(hr) || !surface.target) {
        core::Log(L"Overlay: no render target of " + std::to_wstring(size.width) + L" x " +
                  std::to_wstring(size.height) + L" px");
        surface.ReleaseDrawing();
        return false;
    }
    // Screen pixels throughout: one drawing unit is one pixel at any monitor scale.
    surface.target->SetDpi(96.0f, 96.0f);

    ID2D1RenderTarget* target = surface.target.Get();
    const ui::ThemeColors& colors = ui::Theme::Instance().GetColors();
    // The 55 % black that dims everything outside the selection or hovered window.
    target->CreateSolidColorBrush(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.55f), surface.dim.ReleaseAndGetAddressOf());
    target->CreateSolidColorBrush(colors.accent.ToD2D1(), surface.border.ReleaseAndGetAddressOf());
    target->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), surface.handleFill.ReleaseAndGetAddressOf());
    target->CreateSolidColorBrush(colors.accent.ToD2D1(), surface.handleBorder.ReleaseAndGetAddressOf());
    target->CreateSolidColorBrush(colors.text.ToD2D1(), surface.text.ReleaseAndGetAddressOf());
    target->CreateSolidColorBrush(colors.surface.ToD2D1(), surface.labelBackground.ReleaseAndGetAddressOf());
    return true;
}

// Copies the surface's target, brushes and bitmap into the members that the Draw functions use, so
// each of them draws on whichever surface is current.
void OverlayWindow::UseSurface(size_t index) {
    const Surface& surface = m_surfaces[index];
    m_renderTarget = surface.target;
    m_dimBrush = surface.dim;
    m_borderBrush = surface.border;
    m_handleFillBrush = surface.handleFill;
    m_handleBorderBrush = surface.handleBorder;
    m_textBrush = surface.text;
    m_labelBackgroundBrush = surface.labelBackground;
    m_screenshotBitmap = surface.bitmap;
}

// Returns the DPI / 96 of the monitor under the centre of `clientRect`, mapped back to screen
// coordinates. The text format is rebuilt only when that scale changes. Example: at 144 DPI the
// scale is 1.5 and the font is 21 px.
float OverlayWindow::ChromeScaleAt(const D2D1_RECT_F& clientRect) {
    // The labels and handles are the size the monitor under them gives to text: 14 DIPs of text
    // is 14 pixels at 100 % and 28 at 200 %.
    const POINT centre{m_screenRect.left + static_cast<LONG>((clientRect.left + clientRect.right) / 2.0f),
                       m_screenRect.top + static_cast<LONG>((clientRect.top + clientRect.bottom) / 2.0f)};
    const float scale = static_cast<float>(ui::MonitorDpiAt(centre)) / 96.0f;
    if (m_dwriteFactory && (!m_textFormat || m_textFormatScale != scale)) {
        m_dwriteFactory->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                          DWRITE_FONT_STRETCH_NORMAL, 14.0f * scale, L"en-us",
                                          m_textFormat.ReleaseAndGetAddressOf());
        m_textFormatScale = scale;
    }
    return scale;
}

// Reads the whole image once; each surface's bitmap gets its slice through a pointer to the
// slice's first pixel, with the full image's row pitch (3840 px wide gives 15360 bytes). A bitmap
// of the same size is refilled in place, and any other is made anew. One slice that fails makes
// the whole upload fail.
bool OverlayWindow::UploadScreenshot() {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (m_surfaces.empty() || !capture::GdiCapture::ReadPixels(m_screenshot.get(), pixels, width, height)) {
        return false;
    }
    const D2D1_BITMAP_PROPERTIES properties =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), 96.0f, 96.0f);
    const UINT32 pitch = static_cast<UINT32>(width) * 4;
    for (Surface& surface : m_surfaces) {
        // Each surface takes its own part of the image; a part past the image's edge is cut.
        const RECT& r = surface.rect;
        const int partWidth = std::min<int>(r.right, width) - r.left;
        const int partHeight = std::min<int>(r.bottom, height) - r.top;
        if (!surface.target || partWidth <= 0 || partHeight <= 0) {
            return false;
        }
        // Offset of the slice's top-left pixel: rows above it times the image width, plus the
        // columns to its left.
        const uint32_t* first = pixels.data() + static_cast<size_t>(r.top) * static_cast<size_t>(width) + r.left;
        const D2D1_SIZE_U size = D2D1::SizeU(static_cast<UINT32>(partWidth), static_cast<UINT32>(partHeight));
        if (surface.bitmap) {
            const D2D1_SIZE_U current = surface.bitmap->GetPixelSize();
            if (current.width == size.width && current.height == size.height &&
                SUCCEEDED(surface.bitmap->CopyFromMemory(nullptr, first, pitch))) {
                continue;
            }
        }
        if (FAILED(surface.target->CreateBitmap(size, first, pitch, properties,
                                                surface.bitmap.ReleaseAndGetAddressOf()))) {
            core::Log(L"Overlay: no bitmap of " + std::to_wstring(size.width) + L" x " +
                      std::to_wstring(size.height) + L" px for the frozen screen");
            return false;
        }
    }
    UseSurface(0);
    return true;
}

// Both each surface's resources and the current copies that UseSurface made are reset; either set
// alone would keep the objects alive. The tile windows themselves stay.
void OverlayWindow::ReleaseRenderTarget() {
    for (Surface& surface : m_surfaces) {
        surface.ReleaseDrawing();
    }
    m_screenshotBitmap.Reset();
    m_labelBackgroundBrush.Reset();
    m_textBrush.Reset();
    m_handleBorderBrush.Reset();
    m_handleFillBrush.Reset();
    m_borderBrush.Reset();
    m_dimBrush.Reset();
    m_renderTarget.Reset();
}

// With no `tile`, as from the overlay's WM_PAINT or a new showing, every surface is drawn; a
// tile's own WM_PAINT draws only that tile. Drawing stops as soon as the overlay is no longer
// shown.
void OverlayWindow::Render(HWND tile) {
    for (size_t i = 0; i < m_surfaces.size() && m_shown; ++i) {
        if (tile && m_surfaces[i].hwnd != tile) {
            continue;
        }
        if (!m_surfaces[i].target) {
            break;  // released by a lost device, and a repaint already asked for
        }
        RenderSurface(i);
        if (!tile && m_surfaces[i].hwnd != m_hwnd) {
            ValidateRect(m_surfaces[i].hwnd, nullptr);  // drawn now: no paint of its own to follow
        }
    }
}

// A DC target is bound to the tile's DC for the part's size at each draw. The translation makes a
// client x of part.left land on the tile's x 0: with part.left 5000, client x 5100 draws at tile x
// 100. A lost device rebuilds every target, uploads the image again and asks for a repaint.
void OverlayWindow::RenderSurface(size_t index) {
    UseSurface(index);
    // A frame without the frozen image would flash black (or whatever lies under it).
    if (!m_shown || !m_renderTarget || !m_screenshotBitmap) {
        return;
    }
    const RECT part = m_surfaces[index].rect;
    RECT client{};
    // The full client size, not the part's: selection, dimming and labels are laid out over the
    // whole overlay.
    GetClientRect(m_hwnd, &client);
    const float width = static_cast<float>(client.right);
    const float height = static_cast<float>(client.bottom);
    std::optional<core::WindowDC> tileDc;
    if (m_surfaces[index].dcTarget) {
        tileDc.emplace(m_surfaces[index].hwnd);
        const RECT bound{0, 0, part.right - part.left, part.bottom - part.top};
        if (!*tileDc || FAILED(m_surfaces[index].dcTarget->BindDC(tileDc->get(), &bound))) {
            return;
        }
    }
    m_renderTarget->BeginDraw();
    // Everything is drawn in the overlay's client coordinates; the surface shows its own part.
    m_renderTarget->SetTransform(
        D2D1::Matrix3x2F::Translation(-static_cast<float>(part.left), -static_cast<float>(part.top)));
    const D2D1_SIZE_F image = m_screenshotBitmap->GetSize();
    // The image covers the whole surface, so nothing needs clearing under it.
    m_renderTarget->DrawBitmap(m_screenshotBitmap.Get(),
                               D2D1::RectF(static_cast<float>(part.left), static_cast<float>(part.top),
                                           static_cast<float>(part.left) + image.width,
                                           static_cast<float>(part.top) + image.height),
                               1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);

    const OverlayMode mode = m_controller.GetMode();
    const WindowInfo& hovered = m_controller.GetHovered();
    if (mode == OverlayMode::Region || m_controller.GetDragMode() == DragMode::Selecting) {
        DrawSelection(width, height);
    } else if (hovered.handle && hovered.rect.left < hovered.rect.right) {
        DrawHoveredWindow(width, height);
    } else if (m_dimBrush) {
        m_renderTarget->FillRectangle(D2D1::RectF(0.0f, 0.0f, width, height), m_dimBrush.Get());
    }

    // Only D2DERR_RECREATE_TARGET triggers the rebuild; any other EndDraw result is ignored.
    if (m_renderTarget->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        ReleaseRenderTarget();
        if (EnsureRenderTarget() && UploadScreenshot()) {
            InvalidateRect(m_hwnd, nullptr, FALSE);
        }
    }
}

// With no selection and no drag in progress, the whole screen is dimmed. Handles are drawn only
// once the selector reports a selection: eight 8 px squares at 100 % (16 px at 200 %), at the
// corners and edge midpoints going clockwise from top-left.
void OverlayWindow::DrawSelection(float width, float height) {
    const RegionSelector& selector = m_controller.Selector();
    if (!selector.HasSelection() && !selector.IsSelecting()) {
        if (m_dimBrush) {
            m_renderTarget->FillRectangle(D2D1::RectF(0.0f, 0.0f, width, height), m_dimBrush.Get());
        }
        return;
    }
    const D2D1_RECT_F s = ToClient(selector.GetSelectionRect(), m_screenRect);
    const float scale = ChromeScaleAt(s);
    DimOutside(s, width, height);
    if (m_borderBrush) {
        m_renderTarget->DrawRectangle(s, m_borderBrush.Get(), 1.5f * scale);
    }
    if (selector.HasSelection() && m_handleFillBrush && m_handleBorderBrush) {
        const float midX = (s.left + s.right) / 2.0f;
        const float midY = (s.top + s.bottom) / 2.0f;
        const D2D1_POINT_2F centres[] = {{s.left, s.top},    {midX, s.top},      {s.right, s.top},
                                         {s.right, midY},    {s.right, s.bottom}, {midX, s.bottom},
                                         {s.left, s.bottom}, {s.left, midY}};
        for (const auto& c : centres) {
            const float half = 4.0f * scale;
            const D2D1_RECT_F handle = D2D1::RectF(c.x - half, c.y - half, c.x + half, c.y + half);
            m_renderTarget->FillRectangle(handle, m_handleFillBrush.Get());
            m_renderTarget->DrawRectangle(handle, m_handleBorderBrush.Get(), 1.5f * scale);
        }
    }
    const std::wstring text =
        SelectionLabelText(m_controller.GetMode(), selector, m_controller.IsRememberedSelection());
    // The text's layout box is limited to 2000 x 100 px at 100 %, scaled with the monitor.
    DrawLabelBox(text, 2000.0f * scale, 100.0f * scale, false, s, width, height, scale);
}

// The four bands do not overlap: full-width strips above and below the clear rect, and strips left
// and right of it between them. So no area is dimmed twice.
void OverlayWindow::DimOutside(const D2D1_RECT_F& clear, float width, float height) {
    if (!m_dimBrush) {
        return;
    }
    m_renderTarget->FillRectangle(D2D1::RectF(0.0f, 0.0f, width, clear.top), m_dimBrush.Get());
    m_renderTarget->FillRectangle(D2D1::RectF(0.0f, clear.bottom, width, height), m_dimBrush.Get());
    m_renderTarget->FillRectangle(D2D1::RectF(0.0f, clear.top, clear.left, clear.bottom), m_dimBrush.Get());
    m_renderTarget->FillRectangle(D2D1::RectF(clear.right, clear.top, width, clear.bottom), m_dimBrush.Get());
}

// Same dimming as for a selection, but with a thicker border and the window label above the
// window.
void OverlayWindow::DrawHoveredWindow(float width, float height) {
    const WindowInfo& hovered = m_controller.GetHovered();
    const D2D1_RECT_F r = ToClient(hovered.rect, m_screenRect);
    const float scale = ChromeScaleAt(r);
    DimOutside(r, width, height);
    if (m_borderBrush) {
        m_renderTarget->DrawRectangle(r, m_borderBrush.Get(), 2.5f * scale);
    }
    DrawLabelBox(WindowLabelText(m_controller.GetMode(), hovered.title), 1200.0f * scale, 60.0f * scale, true, r, width,
                 height, scale);
}

// Lays the text out, then measures it to size the box. A window label pads the text by 12 px left
// and right and 7 px above and below, so 120 x 19 text gives a 144 x 33 box at 100 %;
// PlaceWindowLabel places the box. A selection label is placed by its text position, and its box
// reaches 8 px and 4 px around that text.
void OverlayWindow::DrawLabelBox(const std::wstring& text, float maxWidth, float maxHeight, bool aroundWindow,
                                 const D2D1_RECT_F& anchor, float width, float height, float scale) {
    if (!m_dwriteFactory || !m_textFormat || !m_labelBackgroundBrush || !m_borderBrush || !m_textBrush) {
        return;
    }
    Microsoft::WRL::ComPtr<IDWriteTextLayout> layout;
    if (FAILED(m_dwriteFactory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), m_textFormat.Get(),
                                                 maxWidth, maxHeight, layout.GetAddressOf()))) {
        return;
    }
    DWRITE_TEXT_METRICS metrics{};
    if (FAILED(layout->GetMetrics(&metrics))) {
        return;
    }
    const float w = metrics.width;
    const float h = metrics.height;
    const Rect2F area(anchor.left, anchor.top, anchor.right, anchor.bottom);
    if (aroundWindow) {
        const float boxWidth = w + 24.0f * scale;
        const float boxHeight = h + 14.0f * scale;
        const Point2F at = PlaceWindowLabel(area, boxWidth, width, scale);
        const D2D1_ROUNDED_RECT box = D2D1::RoundedRect(D2D1::RectF(at.x, at.y, at.x + boxWidth, at.y + boxHeight),
                                                        6.0f * scale, 6.0f * scale);
        m_renderTarget->FillRoundedRectangle(box, m_labelBackgroundBrush.Get());
        m_renderTarget->DrawRoundedRectangle(box, m_borderBrush.Get(), 1.5f * scale);
        m_renderTarget->DrawTextLayout(D2D1::Point2F(at.x + 12.0f * scale, at.y + 7.0f * scale), layout.Get(),
                                       m_textBrush.Get());
    } else {
        const Point2F at = PlaceSelectionLabel(area, w, h, width, height, scale);
        const D2D1_ROUNDED_RECT box = D2D1::RoundedRect(
            D2D1::RectF(at.x - 8.0f * scale, at.y - 4.0f * scale, at.x + w + 8.0f * scale, at.y + h + 4.0f * scale),
            4.0f * scale, 4.0f * scale);
        m_renderTarget->FillRoundedRectangle(box, m_labelBackgroundBrush.Get());
        m_renderTarget->DrawRoundedRectangle(box, m_borderBrush.Get(), 1.0f * scale);
        m_renderTarget->DrawTextLayout(D2D1::Point2F(at.x, at.y), layout.Get(), m_textBrush.Get());
    }
}

}  // namespace tesselora::overlay
