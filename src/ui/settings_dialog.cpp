#include "ui/settings_dialog.h"

namespace tesselora::ui {

// Not yet: the settings window does not open.

SettingsDialog::SettingsDialog() = default;

SettingsDialog::~SettingsDialog() { Hide(); }

bool SettingsDialog::Show(HWND) { return false; }

void SettingsDialog::Hide() {}

void SettingsDialog::UpdateLocale(const std::wstring& code) { m_locale = code; }

}  // namespace tesselora::ui
