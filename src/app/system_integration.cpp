/*
 * Reads and writes per-user registry values for starting with Windows and for the print-screen
 * key, and turns on acrylic blur by looking up an undocumented user32 export at run time. Registry
 * handles are opened and closed within each call, and no state is kept between calls.
 */
#include "app/system_integration.h"

#include "app/module_path.h"

namespace tesselora::core {

namespace {

// The layout user32's SetWindowCompositionAttribute expects; it has no public header.
struct AccentPolicy {
    int accentState;
    int accentFlags;
    DWORD gradientColor;
    int animationId;
};

// The callee gets the policy by pointer and size, so AccentPolicy's field order and widths must
// stay as they are.
struct WindowCompositionAttributeData {
    int attribute;
    void* data;
    SIZE_T sizeOfData;
};

using SetWindowCompositionAttributeFn = BOOL(WINAPI*)(HWND, WindowCompositionAttributeData*);

constexpr int kAccentEnableAcrylicBlurBehind = 4;
constexpr int kWcaAccentPolicy = 19;

// RRF_RT_REG_DWORD makes a value of any other type fail, so a missing or wrongly typed value reads
// as false rather than as a stray number.
bool ReadDword(const wchar_t* key, const wchar_t* value, DWORD& data) {
    DWORD size = sizeof(data);
    return RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) == ERROR_SUCCESS;
}

// RegOpenKeyExW does not create the key, so writing fails when the key is missing.
bool WriteDword(const wchar_t* key, const wchar_t* value, DWORD data) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status =
        RegSetValueExW(opened, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

}  // namespace

std::wstring SystemIntegration::GetExecutablePath() { return GetExecutableFilePath(); }

// The quotes keep a path with spaces as one argument.
std::wstring SystemIntegration::AutoStartCommand(const std::wstring& executablePath) {
    return L"\"" + executablePath + L"\" --silent";
}

bool SystemIntegration::IsAutoStartEnabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    // 520 bytes hold 260 wide characters; only whether the value exists matters, not its contents.
    BYTE data[520];
    DWORD size = sizeof(data);
    const LSTATUS status = RegQueryValueExW(key, kRunValue, nullptr, nullptr, data, &size);
    RegCloseKey(key);
    // A long install path does not fit the buffer; the value is there all the same.
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

bool SystemIntegration::SetAutoStartEnabled(bool enabled) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    LSTATUS status;
    if (enabled) {
        const std::wstring command = AutoStartCommand(GetExecutablePath());
        // The size counts the terminating null, as REG_SZ expects: a 10-character command is
        // stored as 22 bytes.
        const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()), bytes);
    } else {
        status = RegDeleteValueW(key, kRunValue);
        if (status == ERROR_FILE_NOT_FOUND) {
            status = ERROR_SUCCESS;  // already off
        }
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool SystemIntegration::IsWindowsSnippingToolHooked() {
    DWORD value = 0;
    // Only an exact 1 counts as hooked; a missing value, or any other number, counts as not.
    return ReadDword(kKeyboardKey, kPrintScreenValue, value) && value == 1;
}

bool SystemIntegration::DisableWindowsSnippingToolHook() { return WriteDword(kKeyboardKey, kPrintScreenValue, 0); }

bool SystemIntegration::EnableWindowsSnippingToolHook() { return WriteDword(kKeyboardKey, kPrintScreenValue, 1); }

bool SystemIntegration::EnableAcrylic(HWND hwnd) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) {
        return false;
    }
    // The export is looked up at run time, so a user32 without it yields a null pointer rather
    // than a failed start.
    const auto setAttribute = reinterpret_cast<SetWindowCompositionAttributeFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetWindowCompositionAttribute")));
    if (!setAttribute) {
        return false;
    }
    // The first field asks for acrylic blur behind the window; the kWcaAccentPolicy attribute
    // tells the callee what `data` points to.
    AccentPolicy policy{kAccentEnableAcrylicBlurBehind, 2, 0x01000000, 0};
    WindowCompositionAttributeData data{kWcaAccentPolicy, &policy, sizeof(policy)};
    return setAttribute(hwnd, &data) != FALSE;
}

}  // namespace tesselora::core
