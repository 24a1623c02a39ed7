/*
 * Loads DLLs only from the system folder, keeping one handle per name for the whole process, and
 * wraps each export the program uses in a function that looks its pointer up once into a
 * function-local static. When the export is absent, the wrapper answers E_NOTIMPL, 0 or an older
 * user32 call. The DPI and foreground wrappers first consult process-wide values set by
 * OverrideDpiForTests and OverrideForegroundForTests, which hold until changed again.
 * RotationMatrix builds a Direct2D matrix by hand so that no d2d1 call is needed.
 */
#include "app/system_libraries.h"

#include "app/scoped_handles.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace tesselora::core {

HMODULE LoadSystemLibrary(const wchar_t* name) {
    // The cache is shared by every wrapper's first call, which may come from any thread, so each
    // lookup and insertion runs under this one mutex.
    static std::mutex lock;
    static std::map<std::wstring, HMODULE> loaded;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = loaded.find(name);
    if (found != loaded.end()) {
        return found->second;
    }
    // LOAD_LIBRARY_SEARCH_SYSTEM32 restricts the search to the system folder; a failed load
    // returns null.
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A null handle is cached as well, so a missing DLL is tried once and every later call for
    // that name returns null at once.
    loaded.emplace(name, module);
    return module;
}

HRESULT CreateD2DFactory(D2D1_FACTORY_TYPE type, Microsoft::WRL::ComPtr<ID2D1Factory>& factory) {
    using CreateFn = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);
    // The static is initialised once, on the first call, so the export is looked up once per
    // process; a null result stays null and every call then returns E_NOTIMPL.
    static const auto create = GetSystemFunction<CreateFn>(L"d2d1.dll", "D2D1CreateFactory");
    if (!create) {
        return E_NOTIMPL;
    }
    // ReleaseAndGetAddressOf drops any factory the ComPtr already held before the new one is
    // written into it.
    return create(type, __uuidof(ID2D1Factory), nullptr,
                  reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
}

HRESULT CreateDWriteFactory(Microsoft::WRL::ComPtr<IDWriteFactory>& factory) {
    using CreateFn = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);
    static const auto create = GetSystemFunction<CreateFn>(L"dwrite.dll", "DWriteCreateFactory");
    if (!create) {
        return E_NOTIMPL;
    }
    return create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                  reinterpret_cast<IUnknown**>(factory.ReleaseAndGetAddressOf()));
}

HRESULT DwmFlush() {
    using FlushFn = HRESULT(WINAPI*)();
    static const auto flush = GetSystemFunction<FlushFn>(L"dwmapi.dll", "DwmFlush");
    return flush ? flush() : E_NOTIMPL;
}

HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size) {
    using GetFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
    static const auto get = GetSystemFunction<GetFn>(L"dwmapi.dll", "DwmGetWindowAttribute");
    return get ? get(window, attribute, value, size) : E_NOTIMPL;
}

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
    using SetFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    static const auto set = GetSystemFunction<SetFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
    return set ? set(window, attribute, value, size) : E_NOTIMPL;
}

HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins) {
    using ExtendFn = HRESULT(WINAPI*)(HWND, const MARGINS*);
    static const auto extend = GetSystemFunction<ExtendFn>(L"dwmapi.dll", "DwmExtendFrameIntoClientArea");
    return extend ? extend(window, margins) : E_NOTIMPL;
}

namespace {

std::optional<UINT>& DpiOverride() {
    static std::optional<UINT> dpi;
    return dpi;
}

}  // namespace

void OverrideDpiForTests(std::optional<UINT> dpi) { DpiOverride() = dpi; }

HRESULT GetDpiForMonitor(HMONITOR monitor, int dpiType, UINT* dpiX, UINT* dpiY) {
    // The override answers only when both out pointers are given; a call with a null pointer goes
    // on to shcore as usual.
    if (const std::optional<UINT> dpi = DpiOverride(); dpi && dpiX && dpiY) {
        *dpiX = *dpi;
        *dpiY = *dpi;
        return S_OK;
    }
    using GetDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpi = GetSystemFunction<GetDpiFn>(L"shcore.dll", "GetDpiForMonitor");
    return getDpi ? getDpi(monitor, dpiType, dpiX, dpiY) : E_NOTIMPL;
}

UINT GetDpiForWindow(HWND window) {
    if (const std::optional<UINT> dpi = DpiOverride()) {
        return *dpi;
    }
    using GetDpiFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = GetSystemFunction<GetDpiFn>(L"user32.dll", "GetDpiForWindow");
    // A null window returns 0 without calling user32, the same answer a system without the export
    // gives.
    return getDpi && window ? getDpi(window) : 0;
}

int GetSystemMetricsForDpi(int index, UINT dpi) {
    using GetMetricsFn = int(WINAPI*)(int, UINT);
    static const auto getMetrics = GetSystemFunction<GetMetricsFn>(L"user32.dll", "GetSystemMetricsForDpi");
    if (getMetrics) {
        return getMetrics(index, dpi);
    }
    // Sizes at the system DPI, which is what GetSystemMetrics answers in a per-monitor aware
    // program, carried over to `dpi`.
    const WindowDC screen(nullptr);
    const int systemDpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    // MulDiv rounds the scaled size: a metric of 20 at a system DPI of 96, asked for at 144, gives
    // 20 * 144 / 96 = 30. If the screen DC or its DPI cannot be had, 96 is taken as the system
    // DPI.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), systemDpi > 0 ? systemDpi : 96);
}

BOOL AdjustWindowRectExForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = GetSystemFunction<AdjustFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    // The fallback ignores `dpi`, so the frame comes out at the system DPI.
    return adjust ? adjust(rect, style, menu, exStyle, dpi) : AdjustWindowRectEx(rect, style, menu, exStyle);
}

UINT GetPrimaryMonitorDpi() {
    UINT dpiX = 0;
    UINT dpiY = 0;
    // The point (0,0) lies on the primary monitor, and MONITOR_DEFAULTTOPRIMARY returns that
    // monitor in any case.
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // Type 0 asks for the effective DPI; a zero answer is treated like a failure and gives the
    // default.
    if (FAILED(GetDpiForMonitor(primary, 0, &dpiX, &dpiY)) || dpiX == 0) {
        return USER_DEFAULT_SCREEN_DPI;
    }
    return dpiX;
}

namespace {

// The pointer is neither owned nor locked: whatever OverrideForegroundForTests last stored, or
// null, answers every call below from any thread.
IForegroundSystem*& ForegroundStandIn() {
    static IForegroundSystem* standIn = nullptr;
    return standIn;
}

}  // namespace

void OverrideForegroundForTests(IForegroundSystem* standIn) { ForegroundStandIn() = standIn; }

HWND GetForegroundWindow() {
    IForegroundSystem* standIn = ForegroundStandIn();
    return standIn ? standIn->GetForegroundWindow() : ::GetForegroundWindow();
}

BOOL SetForegroundWindow(HWND window) {
    IForegroundSystem* standIn = ForegroundStandIn();
    return standIn ? standIn->SetForegroundWindow(window) : ::SetForegroundWindow(window);
}

BOOL AttachThreadInput(DWORD fromThread, DWORD toThread, BOOL attach) {
    IForegroundSystem* standIn = ForegroundStandIn();
    return standIn ? standIn->AttachThreadInput(fromThread, toThread, attach)
                   : ::AttachThreadInput(fromThread, toThread, attach);
}

BOOL AllowForegroundFor(HWND window) {
    if (IForegroundSystem* standIn = ForegroundStandIn()) {
        return standIn->AllowForegroundFor(window);
    }
    // Without an override, the process id comes from the window's thread; 0 means the window could
    // not be resolved, and FALSE is returned without asking user32.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process != 0 && ::AllowSetForegroundWindow(process);
}

// Composes a translation by -center, the rotation, and a translation back, in Direct2D's
// row-vector form (x' = x*_11 + y*_21 + _31). For 90 degrees about (10, 0): c = 0, s = 1, _31 = 10
// and _32 = -10, so (20, 0) maps to (10, 10), which is clockwise with y pointing down, and the
// centre stays put.
D2D1_MATRIX_3X2_F RotationMatrix(float degrees, D2D1_POINT_2F center) {
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    D2D1_MATRIX_3X2_F m;
    m._11 = c;
    m._12 = s;
    m._21 = -s;
    m._22 = c;
    m._31 = center.x - center.x * c + center.y * s;
    m._32 = center.y - center.x * s - center.y * c;
    return m;
}

}  // namespace tesselora::core
