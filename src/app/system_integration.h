#pragma once

#include <windows.h>

#include <string>

namespace tesselora::core {

// The places where the program touches the user's Windows settings: start with Windows, the
// system's own use of the Print Screen key, and the blurred backdrop of the launcher and the
// settings window.
class SystemIntegration {
public:
    static std::wstring GetExecutablePath();

    // The per-user Run value "Tesselora" (= "<executable path>" --silent).
    static bool IsAutoStartEnabled();
    static bool SetAutoStartEnabled(bool enabled);
    // The data the Run value holds while start with Windows is on.
    static std::wstring AutoStartCommand(const std::wstring& executablePath);

    // The keyboard setting that makes Print Screen open the system's own snipping tool.
    static bool IsWindowsSnippingToolHooked();
    static bool DisableWindowsSnippingToolHook();
    static bool EnableWindowsSnippingToolHook();

    // A translucent blurred backdrop where the system offers one; an ordinary window otherwise.
    // True when the system took it, so the caller may leave its background see-through; false
    // means the window must paint an opaque background of its own.
    static bool EnableAcrylic(HWND hwnd);

    // Registry locations, shared with the tests that set them up.
    static constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr wchar_t kRunValue[] = L"Tesselora";
    static constexpr wchar_t kKeyboardKey[] = L"Control Panel\\Keyboard";
    static constexpr wchar_t kPrintScreenValue[] = L"PrintScreenKeyForSnippingEnabled";
    static constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    static constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
};

}  // namespace tesselora::core
