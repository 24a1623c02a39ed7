#pragma once

// The windows the window-detector tests look for: shown by a program of their own
// (detector_targets_program.cpp), because the detector never returns a window of its own process.

#include <windows.h>

namespace tesselora::testing_support {

// The program signals the first event once every target is up and ends when the second is set.
inline constexpr wchar_t kDetectorTargetsReadyEvent[] = L"TesseloraDetectorTargetsReady";
inline constexpr wchar_t kDetectorTargetsDoneEvent[] = L"TesseloraDetectorTargetsDone";
inline constexpr wchar_t kDetectorTargetClass[] = L"TesseloraDetectorTarget";
// The program ends by itself after this long, so a test that died never leaves it behind.
inline constexpr DWORD kDetectorTargetsLifetimeMs = 60000;

struct DetectorTarget {
    const wchar_t* title;
    RECT rect;
    DWORD exStyle;
    int show;  // SW_SHOW, SW_HIDE or SW_MINIMIZE
};

// In z-order from the bottom: later ones lie above earlier ones.
inline constexpr DetectorTarget DETECTOR_TARGETS[] = {
    {L"Detector below", {1200, 350, 1600, 750}, 0, SW_SHOWNOACTIVATE},
    {L"Detector click-through", {1250, 400, 1450, 600}, WS_EX_TRANSPARENT, SW_SHOWNOACTIVATE},
    {L"Detector top", {1300, 650, 1500, 850}, 0, SW_SHOWNOACTIVATE},
    {L"Detector visible", {1200, 100, 1400, 300}, 0, SW_SHOWNOACTIVATE},
    {L"Detector hidden", {1450, 100, 1650, 300}, 0, SW_HIDE},
    {L"Detector minimised", {1700, 100, 1900, 300}, 0, SW_SHOWMINNOACTIVE},
};

// A plain grey window of the targets' class (registered on first use).
inline HWND CreateDetectorTargetWindow(const wchar_t* title, const RECT& r, DWORD exStyle, DWORD style) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kDetectorTargetClass;
    RegisterClassW(&wc);
    return CreateWindowExW(exStyle, kDetectorTargetClass, title, style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace tesselora::testing_support
