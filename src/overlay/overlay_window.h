#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "overlay/overlay_controller.h"

namespace tesselora::overlay {

inline constexpr wchar_t kOverlayWindowClass[] = L"TesseloraOverlayWindow";
// The child windows that draw the parts of a frozen image too large for one Direct2D surface.
inline constexpr wchar_t kOverlayTileClass[] = L"TesseloraOverlayTile";

// The largest side of a Direct2D bitmap the overlay uses, as the device reports it; 0 until asked.
// `override` (0: none) stands in for the device's answer, as an older card would give it.
void OverrideOverlayMaximumBitmapSize(UINT32 override);

// The full-screen selection surface over a frozen image of the whole virtual screen. The input
// rules live in OverlayController; this class owns the window, the frozen image, the drawing and
// the captures that the controller's actions ask for.
//
// The user waits for the screen to freeze, so the window, its Direct2D factories and render
// target are made once and kept hidden between showings (a new render target costs more than a
// screen grab), and each showing draws its first frame the moment the window appears. Nothing is
// presented without the frozen image.
class OverlayWindow {
public:
    using CaptureCallback = std::function<void(HBITMAP, RECT, const std::wstring&)>;
    using PlainCaptureCallback = std::function<void(HBITMAP, RECT)>;
    using ScrollingCallback = std::function<void(RECT, HWND)>;

    OverlayWindow();
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    void SetMode(OverlayMode mode);
    // The receiver owns the bitmap it is given.
    void SetCaptureCallback(CaptureCallback callback);
    void SetCaptureCallback(PlainCaptureCallback callback);
    void SetScrollingCallback(ScrollingCallback callback);
    // Takes over `screenshot` (the frozen virtual screen at `screenRect`) and shows it. On an
    // overlay that is already shown it changes nothing and frees the new bitmap. False, with
    // nothing shown, when there is no image, it cannot be drawn, or a scrolling capture is running.
    bool ShowWithBitmap(HBITMAP screenshot, RECT screenRect);
    // Grabs the screen itself, then shows.
    bool Show();
    // Takes the overlay off the screen at once; the window itself is hidden once the thread is
    // free again (a hide can hold it for seconds on some systems).
    void Hide();

    // The window while it is shown; null while hidden.
    HWND GetHwnd() const { return m_shown ? m_hwnd : nullptr; }
    // GetTickCount when the overlay last began to hide (0 before its first showing): a request
    // posted before then came while it was on the screen.
    DWORD GetHiddenAt() const { return m_hiddenAt; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TileProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    void Perform(const OverlayAction& action);
    void TriggerCapture(const RECT& rect);
    void TriggerScrolling(const RECT& rect, HWND window);
    void TriggerWindowCapture(HWND window, const RECT& rect, const std::wstring& title);
    void UpdateCursorForPoint(POINT p);
    // The crosshair at the cursor size of the monitor under `p`; null when none can be made.
    HCURSOR CrosshairCursorAt(POINT p);
    // Empties the window's region and queues the hide; FinishHiding hides it.
    void Withdraw();
    void FinishHiding();
    WindowInfo FindWindowUnder(POINT p) const;

    // The window, hidden, covering `screenRect`; made on first use.
    bool PlaceWindow(const RECT& screenRect);
    // The render targets for the window's current size, with their brushes; kept across showings.
    // One target covers the window when the device allows it; past its largest bitmap the window
    // is drawn by child windows, one for each tile of OverlayTiles.
    bool EnsureRenderTarget();
    bool EnsureSurfaceTarget(size_t index);
    // The largest bitmap side the device takes, asked once of a small target.
    UINT32 MaximumBitmapSide();
    void ReleaseRenderTarget();
    // The frozen image as a Direct2D bitmap, reusing the last one when the size is unchanged.
    bool UploadScreenshot();
    // Draws every surface, or only the one of `tile` (a tile window that asked for a paint).
    void Render(HWND tile = nullptr);
    void RenderSurface(size_t index);
    // Makes surface `index` the one that the drawing members below draw on.
    void UseSurface(size_t index);
    void DrawSelection(float width, float height);
    void DrawHoveredWindow(float width, float height);
    // Dims the frozen screen everywhere but `clear` (client coordinates).
    void DimOutside(const D2D1_RECT_F& clear, float width, float height);
    void DrawLabelBox(const std::wstring& text, float maxWidth, float maxHeight, bool aroundWindow,
                      const D2D1_RECT_F& anchor, float width, float height, float scale);
    // DPI / 96 of the monitor under `clientRect`, with the label's text format made for it.
    float ChromeScaleAt(const D2D1_RECT_F& clientRect);

    HWND m_hwnd = nullptr;
    bool m_shown = false;
    // Off the screen by an empty region, still to be hidden.
    bool m_withdrawn = false;
    DWORD m_hiddenAt = 0;
    CaptureCallback m_captureCallback;
    ScrollingCallback m_scrollingCallback;
    OverlayController m_controller;
    core::UniqueBitmap m_screenshot;
    RECT m_screenRect{};

    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2dFactory;
    // The surface being drawn (see Surface).
    Microsoft::WRL::ComPtr<ID2D1RenderTarget> m_renderTarget;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwriteFactory;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> m_dimBrush;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> m_borderBrush;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> m_handleFillBrush;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> m_handleBorderBrush;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> m_textBrush;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> m_labelBackgroundBrush;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> m_textFormat;
    float m_textFormatScale = 0.0f;  // the scale m_textFormat was made for
    Microsoft::WRL::ComPtr<ID2D1Bitmap> m_screenshotBitmap;

    // One drawing surface: the window itself, or a tile window over part of it (`rect`, client
    // coordinates), with its own target, brushes and part of the frozen image. The window draws
    // through a window target; a tile through a DC target bound to the tile's window at each
    // frame, as a window target presented into a child window is lost on some systems (Wine).
    struct Surface {
        HWND hwnd = nullptr;
        RECT rect{};
        Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> windowTarget;
        Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> dcTarget;
        Microsoft::WRL::ComPtr<ID2D1RenderTarget> target;  // whichever of the two it has
        Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> dim, border, handleFill, handleBorder, text, labelBackground;
        Microsoft::WRL::ComPtr<ID2D1Bitmap> bitmap;
        // Lets go of the target and what was made on it; the window and its place stay.
        void ReleaseDrawing() {
            bitmap.Reset();
            dim.Reset();
            border.Reset();
            handleFill.Reset();
            handleBorder.Reset();
            text.Reset();
            labelBackground.Reset();
            target.Reset();
            dcTarget.Reset();
            windowTarget.Reset();
        }
    };
    std::vector<Surface> m_surfaces;

    HWND m_previousForeground = nullptr;
    struct CrosshairCursor {
        int side = 0;
        HCURSOR cursor = nullptr;
        bool owned = false;
    };
    std::vector<CrosshairCursor> m_crosshairCursors;
};

// The crosshair cursor `side` pixels square (the cursor size of a monitor's DPI), first that can
// be had: cursor resource 103, "resources\crosshair.cur" beside the executable, one drawn in
// code. Null when none could be made. `owned` tells whether the caller must destroy it.
HCURSOR LoadCrosshairCursor(HINSTANCE module, int side, bool* owned);
// The cursor drawn in code: `side` x `side`, hotspot in the middle, a white cross inside a black
// one with a gap around the hotspot, its lines and gap growing with the side.
HCURSOR CreateGeneratedCrosshairCursor(int side = 32);
// The generated cursor's pixels, top-down ARGB rows of `side`.
void FillCrosshairPixels(uint32_t* pixels, int side = 32);

}  // namespace tesselora::overlay
