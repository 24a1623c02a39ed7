#pragma once

// Direct2D, DirectWrite, DWM and the shell-scaling functions are not on the system's list of
// known DLLs, so importing them at load time would let a DLL of that name planted beside the
// executable run its code in the program. They are loaded from the system folder only, on first
// use, through the functions below; nothing else in the program calls their exports directly.

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <uxtheme.h>
#include <wrl/client.h>

#include <optional>

namespace tesselora::core {

// A DLL from the system folder (never the program's own folder or the current one), loaded once
// and kept for the process. Null when it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);

// An export of a system DLL as a function pointer of type `Function`, or null.
template <typename Function>
Function GetSystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadSystemLibrary(library);
    if (!module) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// D2D1CreateFactory and DWriteCreateFactory; E_NOTIMPL when the DLL or the export is missing.
HRESULT CreateD2DFactory(D2D1_FACTORY_TYPE type, Microsoft::WRL::ComPtr<ID2D1Factory>& factory);
HRESULT CreateDWriteFactory(Microsoft::WRL::ComPtr<IDWriteFactory>& factory);

// The DWM calls the program makes; they fail (E_NOTIMPL) where there is no DWM.
HRESULT DwmFlush();
HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size);
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size);
HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins);

// shcore's GetDpiForMonitor (MDT_EFFECTIVE_DPI is 0); fails where it does not exist.
HRESULT GetDpiForMonitor(HMONITOR monitor, int dpiType, UINT* dpiX, UINT* dpiY);
// The effective DPI of the primary monitor, where the taskbar's notification area is; 96 when
// it cannot be learned.
UINT GetPrimaryMonitorDpi();

// user32's GetDpiForWindow (Windows 10 1607 and later); 0 where it does not exist. Looked up at
// run time so that the program still starts on a system without it.
UINT GetDpiForWindow(HWND window);

// user32's GetSystemMetricsForDpi; where it does not exist, GetSystemMetrics scaled from the
// system DPI to `dpi`.
int GetSystemMetricsForDpi(int index, UINT dpi);

// user32's AdjustWindowRectExForDpi, the frame of a window at `dpi`; where it does not exist,
// AdjustWindowRectEx (the frame at the system DPI).
BOOL AdjustWindowRectExForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);

// Makes GetDpiForWindow and GetDpiForMonitor answer `dpi` for every window and monitor, as
// Windows answers on a monitor at that scale; nothing restores the system's own answers. For
// tests, which cannot set a monitor's scale.
void OverrideDpiForTests(std::optional<UINT> dpi);

// The foreground as the system keeps it: which window has it, a request for it, and the sharing
// of one thread's input with another's. Windows refuses the foreground to a program that does
// not have the user's last input (its foreground lock); Wine grants every request. The program
// asks through the functions below, which call user32 unless a test has put a stand-in in its
// place that answers as Windows' lock does.
class IForegroundSystem {
public:
    virtual ~IForegroundSystem() = default;
    virtual HWND GetForegroundWindow() = 0;
    virtual BOOL SetForegroundWindow(HWND window) = 0;
    virtual BOOL AttachThreadInput(DWORD fromThread, DWORD toThread, BOOL attach) = 0;
    // AllowSetForegroundWindow for the process of `window`: granted only to a caller that could
    // take the foreground itself.
    virtual BOOL AllowForegroundFor(HWND window) = 0;
};
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
BOOL AttachThreadInput(DWORD fromThread, DWORD toThread, BOOL attach);
BOOL AllowForegroundFor(HWND window);
// For tests: `standIn` answers the four calls above until it is taken away (null); the caller
// keeps it alive meanwhile.
void OverrideForegroundForTests(IForegroundSystem* standIn);

// A rotation about `center` by `degrees`, clockwise on screen as D2D1::Matrix3x2F::Rotation
// gives it, computed here because that helper calls into d2d1.dll.
D2D1_MATRIX_3X2_F RotationMatrix(float degrees, D2D1_POINT_2F center = D2D1::Point2F());

}  // namespace tesselora::core
