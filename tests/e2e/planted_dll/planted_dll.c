/* A stand-in for a DLL an attacker would plant beside tesselora.exe. Copied under the names of
 * the libraries the program uses (d2d1.dll, dwrite.dll, ...), it leaves "<its own path>.loaded"
 * when any process loads it, and exports the names the program could import from them, so an
 * executable that imports them at load time would start with this DLL in their place. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH + 16] = {0};
        const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcatW(path, L".loaded");
            HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (marker != INVALID_HANDLE_VALUE) {
                CloseHandle(marker);
            }
        }
    }
    return TRUE;
}

#define PLANTED_EXPORT(name) \
    __declspec(dllexport) HRESULT WINAPI name(void) { return E_NOTIMPL; }

/* d2d1.dll */
PLANTED_EXPORT(D2D1CreateFactory)
PLANTED_EXPORT(D2D1MakeRotateMatrix)
PLANTED_EXPORT(D2D1MakeSkewMatrix)
PLANTED_EXPORT(D2D1InvertMatrix)
PLANTED_EXPORT(D2D1IsMatrixInvertible)
/* dwrite.dll */
PLANTED_EXPORT(DWriteCreateFactory)
/* dwmapi.dll */
PLANTED_EXPORT(DwmFlush)
PLANTED_EXPORT(DwmGetWindowAttribute)
PLANTED_EXPORT(DwmSetWindowAttribute)
PLANTED_EXPORT(DwmExtendFrameIntoClientArea)
PLANTED_EXPORT(DwmIsCompositionEnabled)
/* windowscodecs.dll */
PLANTED_EXPORT(WICCreateImagingFactory_Proxy)
PLANTED_EXPORT(WICConvertBitmapSource)
