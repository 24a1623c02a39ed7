#pragma once

#include <windows.h>

#include <string>

namespace tesselora::ui {

// The settings window.
class SettingsDialog {
public:
    SettingsDialog();
    ~SettingsDialog();
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    bool Show(HWND opener);
    void Hide();
    HWND GetHwnd() const { return m_hwnd; }
    void UpdateLocale(const std::wstring& code);

private:
    HWND m_hwnd = nullptr;
    std::wstring m_locale;
};

}  // namespace tesselora::ui
