#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/history_manager.h"
#include "i18n/i18n.h"

namespace tesselora {

// Command ids of the tray menu.
inline constexpr UINT kTrayMenuRegionId = 1;
inline constexpr UINT kTrayMenuWindowId = 3;
inline constexpr UINT kTrayMenuFullScreenId = 4;
inline constexpr UINT kTrayMenuSettingsId = 5;
inline constexpr UINT kTrayMenuExitId = 6;
inline constexpr UINT kTrayMenuScrollingId = 7;
inline constexpr UINT kTrayMenuShowId = 10;
inline constexpr UINT kTrayMenuRecentBaseId = 1000;
inline constexpr UINT kTrayMenuLanguageBaseId = 2000;
inline constexpr size_t kTrayMenuMaxRecent = 5;

// One entry of the tray menu, as plain data: built afresh on every opening, then turned into a
// popup menu.
struct TrayMenuItem {
    enum class Kind { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    UINT id = 0;
    std::wstring text;
    bool checked = false;
    std::vector<TrayMenuItem> children;
};

// Show; the four capture modes; the newest saves (when there are any); the languages with the
// current one checked; settings; exit. `text` gives the interface text of a key.
std::vector<TrayMenuItem> BuildTrayMenuModel(const std::vector<core::HistoryItem>& history,
                                             const std::vector<i18n::LocaleInfo>& locales,
                                             const std::wstring& currentLocale,
                                             const std::function<std::wstring(const std::string&)>& text);

// A popup menu of the model; the caller destroys it (with its submenus). Null on failure.
HMENU CreatePopupMenuFromModel(const std::vector<TrayMenuItem>& model);

// What a command id chosen from the menu asks for. An id outside the lists, or 0 (the menu was
// dismissed), is `None`.
struct TrayCommand {
    enum class Kind { None, ShowLauncher, Capture, OpenRecent, SwitchLanguage, Settings, Exit };
    Kind kind = Kind::None;
    AppCaptureMode mode = AppCaptureMode::Region;
    size_t index = 0;  // into the history or the language list
};
TrayCommand InterpretTrayCommand(UINT id, size_t historyCount, size_t languageCount);

}  // namespace tesselora
