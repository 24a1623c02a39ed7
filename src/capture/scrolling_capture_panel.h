#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/hook_thread.h"
#include "app/scoped_handles.h"
#include "capture/scrolling_capture_engine.h"
#include "capture/scrolling_panel_layout.h"

namespace tesselora::ui {

// The classes of the capture's four windows: the control panel, the dimming mask, the ring and
// the indicator.
inline constexpr wchar_t kScrollingPanelClass[] = L"TesseloraScrollingPanel";
inline constexpr wchar_t kScrollingDimClass[] = L"TesseloraScrollingDimMask";
inline constexpr wchar_t kScrollingBorderClass[] = L"TesseloraScrollingBorder";
inline constexpr wchar_t kScrollingIndicatorClass[] = L"TesseloraScrollingIndicator";

// Runs one scrolling capture at a time: after the overlay has handed over a screen rectangle and
// the window under it, the panel starts its stitch engine, marks the rectangle (a dimming mask
// with a hole, a ring, an animated arrow beside it and a control panel with the title, the size
// so far, Finish and Close), and follows the user's scrolling through global mouse and keyboard
// hooks: every wheel movement, and every 200 ms any other movement, becomes a step. Enter, Space
// or Finish delivers the stitched bitmap; Escape or Close abandons it. None of its windows takes
// the activation or the pointer's input, so the scrolled window keeps both.
class ScrollingCapturePanel {
public:
    static constexpr UINT kScrollWheelMsg = WM_APP + 101;
    static constexpr UINT kScrollFinishMsg = WM_APP + 102;
    static constexpr UINT kScrollCancelMsg = WM_APP + 103;
    static constexpr UINT kScrollKeyMsg = WM_APP + 104;  // another key went down: it may have scrolled
    static constexpr UINT_PTR kScrollStepTimerId = 101;
    static constexpr UINT_PTR kScrollPollTimerId = 102;
    static constexpr UINT_PTR kAutoScrollTimerId = 103;
    static constexpr UINT_PTR kIndicatorTimerId = 104;
    static constexpr UINT_PTR kFinalStepTimerId = 105;

    ScrollingCapturePanel();
    ~ScrollingCapturePanel();
    ScrollingCapturePanel(const ScrollingCapturePanel&) = delete;
    ScrollingCapturePanel& operator=(const ScrollingCapturePanel&) = delete;

    // Starts a capture of `rect` (screen pixels) while the user scrolls `target` (may be null).
    // False, with nothing shown and no callback ever called, when it cannot start.
    bool StartSession(const RECT& rect, HWND target, std::function<void(HBITMAP, RECT)> completion,
                      std::function<void()> cancellation);
    // Ends the capture and hands the stitched bitmap (owned by the receiver) to the completion. Right
    // after a wheel notch the target has not repainted yet: the final grab then waits for it on a
    // timer (the hooks' thread must never sleep), and the completion follows from the message loop.
    void FinishCapture();
    // Ends the capture without a result and tells the cancellation.
    void CancelCapture();
    // Tears the capture down without calling anything.
    void Close();

    // The automatic mode: the panel scrolls the target itself.
    void ToggleAutoScroll();
    void StepScroll(capture::ScrollDirection direction);

    bool IsSessionRunning() const { return m_hwnd != nullptr; }
    // What the panel's second line says instead of the image's size ("Step missed: ..."), or empty.
    const std::wstring& GetStatusText() const { return m_statusText; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK DimWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BorderWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK IndicatorWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK LowLevelKeyboardProc(int code, WPARAM wParam, LPARAM lParam);

    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleIndicatorMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    static void RegisterWindowClasses(HINSTANCE instance);
    void CreateMaskWindows(HINSTANCE instance);
    void OnWheel(int delta);
    void OnStepTimer();
    void ProcessScrollStep();
    void CompleteFinish();
    // Delivers the image as it stands and closes the session.
    void EndWithWhatItHolds();
    uint64_t SinceLastScrollInput() const;
    void AfterStep(const capture::StitchResult& result);
    void UpdateOverlaysForNewRegion();
    void ApplyPanelShape();
    void ApplyMaskRegion();
    void ApplyRingRegion();
    void ApplyIndicatorShape();
    // The DPI of the monitor that holds the region's middle, which the panel and indicator take.
    int RegionDpi() const;
    void Render();
    void RenderIndicator(HDC dc);
    void InitializeD2D();
    void CleanupD2D();
    void RepaintAll();
    void DestroyWindows();
    RECT RegionWorkArea() const;

    HWND m_hwnd = nullptr;
    HWND m_dimWindow = nullptr;
    HWND m_borderWindow = nullptr;
    HWND m_indicatorWindow = nullptr;
    RECT m_region{};
    RECT m_virtualScreen{};
    std::wstring m_targetTitle;
    capture::ScrollingCaptureEngine m_engine;
    std::function<void(HBITMAP, RECT)> m_onComplete;
    std::function<void()> m_onCancel;
    bool m_autoScroll = false;
    bool m_finishing = false;  // the final grab waits for the target to repaint
    uint64_t m_lastKeyAt = 0;  // the latest key that may have scrolled the target (tick count)
    ScrollStepScheduler m_steps;
    int32_t m_wheelDelta = 0;
    int32_t m_noMoveCount = 0;
    std::wstring m_statusText;
    // Frames in a row that matched nothing the image holds (the status line says so).
    int m_missedSteps = 0;
    uint64_t m_skippedAt = 0;  // when a jump last left rows out of the image
    capture::ScrollDirection m_direction = capture::ScrollDirection::Down;
    bool m_arrowDown = true;
    int m_indicatorDpi = 96;
    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2dFactory;
    Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> m_renderTarget;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwriteFactory;

    static ScrollingCapturePanel* s_activeInstance;
    // The hooks run on a thread of their own (this thread sleeps between automatic steps and
    // builds the final image while the capture still runs); they only post to this window.
    static core::HookThread s_hooks;
    static std::atomic<HWND> s_hookTarget;
};

}  // namespace tesselora::ui
