#pragma once

// Helpers for the end-to-end tests of the launcher and the settings window: where a DIP of
// their layouts is on the screen, their popup menus, typed text, and the files they write.

#include <windows.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/driver.h"
#include "ui/launcher_layout.h"
#include "ui/settings_layout.h"

namespace tesselora::e2e {

inline constexpr wchar_t kLauncherClass[] = L"TesseloraLauncherWindow";
inline constexpr wchar_t kSettingsClass[] = L"TesseloraSettingsWindow";
inline constexpr wchar_t kPopupMenuClass[] = L"#32768";

// A DIP of a window laid out `layoutWidth` DIPs wide, as a screen point: the window's client area
// holds the layout scaled by its DPI.
inline POINT DipOnScreen(HWND hwnd, float layoutWidth, float x, float y) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const float scale = static_cast<float>(client.right) / layoutWidth;
    POINT point{static_cast<LONG>(x * scale), static_cast<LONG>(y * scale)};
    ClientToScreen(hwnd, &point);
    return point;
}

inline POINT LauncherPoint(HWND launcher, float x, float y) {
    return DipOnScreen(launcher, ui::kLauncherWidthDip, x, y);
}
inline POINT SettingsPoint(HWND settings, float x, float y) {
    return DipOnScreen(settings, ui::kSettingsDefaultWidth, x, y);
}

// A real click, then a short wait for the program to act on it.
inline void ClickAndSettle(POINT point) {
    ClickAt(point, 150ms);
    PumpMessagesFor(200ms);
}

// True while a popup menu is on the screen. (A closed menu may leave a hidden menu window behind,
// so every one is looked at.)
inline bool MenuIsOpen() {
    for (HWND menu = FindWindowExW(nullptr, nullptr, kPopupMenuClass, nullptr); menu;
         menu = FindWindowExW(nullptr, menu, kPopupMenuClass, nullptr)) {
        if (IsWindowVisible(menu)) return true;
    }
    return false;
}

// Chooses entry `index` (separators do not count) of the open popup menu with real keys.
inline void ChooseMenuEntry(int index) {
    for (int i = 0; i <= index; ++i) SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RETURN);
}

// The names of the drawn controls that a screen reader finds in `hwnd`'s client area, asked from
// this process as a screen reader asks; empty when it finds none.
inline std::vector<std::wstring> AccessibleNames(HWND hwnd) {
    std::vector<std::wstring> names;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // once per thread; later calls change nothing
    using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    HMODULE oleacc = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto fromWindow = oleacc ? reinterpret_cast<FromWindow>(reinterpret_cast<void (*)()>(
                                         GetProcAddress(oleacc, "AccessibleObjectFromWindow")))
                                   : nullptr;
    Microsoft::WRL::ComPtr<IAccessible> client;
    if (!fromWindow || FAILED(fromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(client.GetAddressOf())))) {
        return names;
    }
    long count = 0;
    client->get_accChildCount(&count);
    for (long i = 1; i <= count; ++i) {
        VARIANT child{};
        child.vt = VT_I4;
        child.lVal = i;
        BSTR name = nullptr;
        names.push_back(SUCCEEDED(client->get_accName(child, &name)) && name ? std::wstring(name) : L"?");
        SysFreeString(name);
    }
    return names;
}

// Types `text` as real Unicode key presses into the focused window.
inline void TypeText(const std::wstring& text) {
    for (wchar_t c : text) {
        INPUT input[2]{};
        input[0].type = INPUT_KEYBOARD;
        input[0].ki.wScan = c;
        input[0].ki.dwFlags = KEYEVENTF_UNICODE;
        input[1] = input[0];
        input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
    }
    PumpMessagesFor(100ms);
}

// A file of the application-data folder as JSON; null when missing or unreadable. The program
// replaces its files whole while the tests read them, and under Wine a read at that moment can
// find no file or be refused: such a read is tried again for a moment before it counts.
inline nlohmann::json ReadAppDataJson(const wchar_t* name) {
    const std::filesystem::path path = AppDataFolder() / name;
    nlohmann::json value;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::ifstream stream(path, std::ios::binary);
        if (stream) {
            value = nlohmann::json::parse(stream, nullptr, false);
            if (!value.is_discarded()) return value;
        }
        Sleep(50);
    }
    return value.is_discarded() ? value : nlohmann::json(nullptr);
}

// One setting of config.json, or null.
inline nlohmann::json ConfigValue(const char* key) {
    const nlohmann::json config = ReadAppDataJson(L"config.json");
    return config.is_object() && config.contains(key) ? config[key] : nlohmann::json();
}

}  // namespace tesselora::e2e
