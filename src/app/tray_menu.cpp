/*
 * Builds the tray menu as a tree of plain items, turns that tree into a Win32 popup menu level by
 * level, and maps the id the user picks back to a command. Fixed commands use the constant ids,
 * while recent saves and languages use ids counted from their base ids. InterpretTrayCommand must
 * therefore get the same history and language counts the model was built from for the ids to
 * resolve to the same entries.
 */
#include "app/tray_menu.h"

#include <algorithm>

namespace tesselora {

namespace {

TrayMenuItem Command(UINT id, std::wstring text, bool checked = false) {
    TrayMenuItem item;
    item.id = id;
    item.text = std::move(text);
    item.checked = checked;
    return item;
}

TrayMenuItem Separator() {
    TrayMenuItem item;
    item.kind = TrayMenuItem::Kind::Separator;
    return item;
}

TrayMenuItem Submenu(std::wstring text, std::vector<TrayMenuItem> children) {
    TrayMenuItem item;
    item.kind = TrayMenuItem::Kind::Submenu;
    item.text = std::move(text);
    item.children = std::move(children);
    return item;
}

// Only a failed CreatePopupMenu returns false and stops the rest of this level; failures of
// AppendMenuW for separators and commands, and the result of a nested level, are ignored.
bool AppendItems(HMENU menu, const std::vector<TrayMenuItem>& items) {
    for (const auto& item : items) {
        switch (item.kind) {
            case TrayMenuItem::Kind::Separator:
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                break;
            case TrayMenuItem::Kind::Command:
                AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.id,
                            item.text.c_str());
                break;
            case TrayMenuItem::Kind::Submenu: {
                HMENU sub = CreatePopupMenu();
                if (!sub) {
                    return false;
                }
                AppendItems(sub, item.children);
                // Once attached, the submenu is destroyed together with its parent; if attaching
                // fails it belongs to no menu and is destroyed here.
                if (!AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text.c_str())) {
                    DestroyMenu(sub);
                }
                break;
            }
        }
    }
    return true;
}

}  // namespace

std::vector<TrayMenuItem> BuildTrayMenuModel(const std::vector<core::HistoryItem>& history,
                                             const std::vector<i18n::LocaleInfo>& locales,
                                             const std::wstring& currentLocale,
                                             const std::function<std::wstring(const std::string&)>& text) {
    std::vector<TrayMenuItem> menu;
    menu.push_back(Command(kTrayMenuShowId, text("tray.show")));
    menu.push_back(Separator());
    menu.push_back(Command(kTrayMenuRegionId, text("capture.region")));
    menu.push_back(Command(kTrayMenuWindowId, text("capture.window")));
    menu.push_back(Command(kTrayMenuFullScreenId, text("capture.fullscreen")));
    menu.push_back(Command(kTrayMenuScrollingId, text("tray.scrolling")));

    if (!history.empty()) {
        std::vector<TrayMenuItem> recent;
        // At most kTrayMenuMaxRecent entries are taken from the front of `history`: with 8 items,
        // ids 1000 to 1004 name items 0 to 4.
        const size_t count = std::min(kTrayMenuMaxRecent, history.size());
        for (size_t i = 0; i < count; ++i) {
            recent.push_back(Command(kTrayMenuRecentBaseId + static_cast<UINT>(i),
                                     history[i].fileName + L"  (" + history[i].time + L")"));
        }
        menu.push_back(Separator());
        menu.push_back(Submenu(text("tray.recent"), std::move(recent)));
    }

    std::vector<TrayMenuItem> languages;
    // Language i gets id 2000 + i; only entries whose code equals currentLocale are checked, and
    // the submenu is added even when `locales` is empty.
    for (size_t i = 0; i < locales.size(); ++i) {
        languages.push_back(Command(kTrayMenuLanguageBaseId + static_cast<UINT>(i),
                                    locales[i].nativeName + L" (" + locales[i].englishName + L")",
                                    locales[i].code == currentLocale));
    }
    menu.push_back(Submenu(text("settings.language"), std::move(languages)));

    menu.push_back(Separator());
    menu.push_back(Command(kTrayMenuSettingsId, text("tray.settings")));
    menu.push_back(Separator());
    menu.push_back(Command(kTrayMenuExitId, text("tray.exit")));
    return menu;
}

HMENU CreatePopupMenuFromModel(const std::vector<TrayMenuItem>& model) {
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return nullptr;
    }
    if (!AppendItems(menu, model)) {
        // Destroying the top menu also destroys the submenus already attached to it.
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

TrayCommand InterpretTrayCommand(UINT id, size_t historyCount, size_t languageCount) {
    TrayCommand command;
    switch (id) {
        case kTrayMenuShowId: command.kind = TrayCommand::Kind::ShowLauncher; return command;
        case kTrayMenuRegionId: command.kind = TrayCommand::Kind::Capture; command.mode = AppCaptureMode::Region; return command;
        case kTrayMenuWindowId: command.kind = TrayCommand::Kind::Capture; command.mode = AppCaptureMode::Window; return command;
        case kTrayMenuFullScreenId: command.kind = TrayCommand::Kind::Capture; command.mode = AppCaptureMode::FullScreen; return command;
        case kTrayMenuScrollingId: command.kind = TrayCommand::Kind::Capture; command.mode = AppCaptureMode::Scrolling; return command;
        case kTrayMenuSettingsId: command.kind = TrayCommand::Kind::Settings; return command;
        case kTrayMenuExitId: command.kind = TrayCommand::Kind::Exit; return command;
        default: break;
    }
    // With historyCount 3, ids 1000 to 1002 open recent items 0 to 2 and 1003 is None; with 9, the
    // range stops at 1004, as in the built menu. Id 0 and any other unknown id keep Kind::None,
    // mode Region and index 0.
    const size_t recentCount = std::min(kTrayMenuMaxRecent, historyCount);
    if (id >= kTrayMenuRecentBaseId && id < kTrayMenuRecentBaseId + recentCount) {
        command.kind = TrayCommand::Kind::OpenRecent;
        command.index = id - kTrayMenuRecentBaseId;
    } else if (id >= kTrayMenuLanguageBaseId && id < kTrayMenuLanguageBaseId + languageCount) {
        command.kind = TrayCommand::Kind::SwitchLanguage;
        command.index = id - kTrayMenuLanguageBaseId;
    }
    return command;
}

}  // namespace tesselora
