#include "app/app.h"

#include <shellapi.h>

#include "app/app_config.h"
#include "app/file_io.h"
#include "app/history_manager.h"
#include "app/log.h"
#include "app/system_integration.h"
#include "app/system_libraries.h"
#include "app/tray_menu.h"
#include "editor/editor_window.h"
#include "i18n/i18n.h"
#include "ui/launcher_window.h"
#include "ui/settings_dialog.h"
#include "ui/window_support.h"

namespace tesselora {

namespace {

constexpr UINT kTrayIconId = 1;
// One refusal in this many is logged: one a minute at the retry's pace.
constexpr int kTrayIconRefusalsLogged = 30;

App::NotifyIconFunction& NotifyIcon() {
    static App::NotifyIconFunction function = &Shell_NotifyIconW;
    return function;
}

NOTIFYICONDATAW TrayIconData(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = kTrayIconId;
    return data;
}

// A hotkey as the log names it, such as "Ctrl+Shift+S" or "Print Screen".
std::wstring HotkeyName(UINT modifiers, UINT key) {
    std::wstring name;
    if (modifiers & MOD_CONTROL) name += L"Ctrl+";
    if (modifiers & MOD_ALT) name += L"Alt+";
    if (modifiers & MOD_SHIFT) name += L"Shift+";
    if (modifiers & MOD_WIN) name += L"Win+";
    if (key == VK_SNAPSHOT) return name + L"Print Screen";
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return name + static_cast<wchar_t>(key);
    return name + L"key " + std::to_wstring(key);
}

}  // namespace

void App::SetNotifyIconFunction(NotifyIconFunction function) {
    NotifyIcon() = function ? function : &Shell_NotifyIconW;
}

bool App::CreateTrayIcon() {
    if (m_trayIcon) {
        DestroyIcon(m_trayIcon);
        m_trayIcon = nullptr;
    }
    // The notification area shows the icon at the small-icon size of the taskbar's DPI.
    const UINT dpi = core::GetPrimaryMonitorDpi();
    m_trayIcon = static_cast<HICON>(LoadImageW(m_hInstance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON,
                                               core::GetSystemMetricsForDpi(SM_CXSMICON, dpi),
                                               core::GetSystemMetricsForDpi(SM_CYSMICON, dpi), 0));
    if (!m_trayIcon) {
        m_trayIcon = static_cast<HICON>(
            LoadImageW(m_hInstance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    }

    NOTIFYICONDATAW data = TrayIconData(m_hwnd);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMsg;
    data.hIcon = m_trayIcon ? m_trayIcon : LoadIconW(nullptr, IDI_APPLICATION);
    const std::wstring tip = i18n::I18n::Instance().Get("app.name");
    wcsncpy_s(data.szTip, tip.c_str(), _TRUNCATE);
    // After a restart of the shell the old icon is gone and is added again; one that survived
    // (the message also comes at other changes of the taskbar) is refused as a duplicate and is
    // given the fresh icon instead.
    const bool hadIcon = m_trayIconAdded;
    m_trayIconAdded = NotifyIcon()(NIM_ADD, &data) != FALSE;
    const DWORD error = GetLastError();
    m_trayIconAdded = m_trayIconAdded || (hadIcon && NotifyIcon()(NIM_MODIFY, &data) != FALSE);
    if (!m_trayIconAdded) {
        // At logon the program may start before the notification area is ready: without the icon
        // the user has no way to reach it, so it is tried again until the shell takes it. The log
        // tells the first refusal and then one a minute.
        if (m_trayIconRefusals++ % kTrayIconRefusalsLogged == 0) {
            core::Log(L"The tray icon could not be added (" + core::DescribeSystemError(error) + L", refusal " +
                      std::to_wstring(m_trayIconRefusals) + L"); trying again every " +
                      std::to_wstring(kTrayIconRetryMs) + L" ms");
        }
        SetTimer(m_hwnd, kTrayIconRetryTimerId, kTrayIconRetryMs, nullptr);
        return false;
    }
    KillTimer(m_hwnd, kTrayIconRetryTimerId);
    core::Log(m_trayIconRefusals == 0 ? std::wstring(L"The tray icon was added")
                                      : L"The tray icon was added after " + std::to_wstring(m_trayIconRefusals) +
                                            L" refusals");
    m_trayIconRefusals = 0;
    if (m_hotkeyTaken) {
        TellHotkeyTaken();
    }
    return true;
}

void App::RemoveTrayIcon() {
    if (m_hwnd) {
        KillTimer(m_hwnd, kTrayIconRetryTimerId);
    }
    if (m_trayIconAdded) {
        NOTIFYICONDATAW data = TrayIconData(m_hwnd);
        NotifyIcon()(NIM_DELETE, &data);
        m_trayIconAdded = false;
    }
    if (m_trayIcon) {
        DestroyIcon(m_trayIcon);
        m_trayIcon = nullptr;
    }
}

bool App::RegisterCaptureHotkey(int id, UINT modifiers, UINT key) {
    if (RegisterHotKey(m_hwnd, id, modifiers, key)) {
        return true;
    }
    const DWORD error = GetLastError();
    core::Log(L"The hotkey " + HotkeyName(modifiers, key) + L" could not be registered (" +
              core::DescribeSystemError(error) + L"); another program may use it");
    // Print Screen is still served by the hook when that is in place: the user loses nothing.
    if (id == kPrintScreenHotkeyId && m_printScreenHook.IsRunning()) {
        return false;
    }
    m_hotkeyTaken = true;
    TellHotkeyTaken();
    if (m_settingsDialog && m_settingsDialog->GetHwnd()) {
        InvalidateRect(m_settingsDialog->GetHwnd(), nullptr, FALSE);
    }
    return false;
}

void App::TellHotkeyTaken() {
    if (m_hotkeyTakenTold || !m_trayIconAdded) {
        return;  // told once a run; without an icon it is told once the icon is there
    }
    NOTIFYICONDATAW data = TrayIconData(m_hwnd);
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_WARNING;
    wcsncpy_s(data.szInfoTitle, i18n::I18n::Instance().Get("app.name").c_str(), _TRUNCATE);
    wcsncpy_s(data.szInfo, i18n::I18n::Instance().Get("hotkey.taken").c_str(), _TRUNCATE);
    m_hotkeyTakenTold = NotifyIcon()(NIM_MODIFY, &data) != FALSE;
    core::Log(m_hotkeyTakenTold ? L"The user was told in the tray that a capture key is taken"
                                : L"The tray could not show that a capture key is taken");
}

bool App::InstallKeyboardHook() {
    const DWORD error = m_printScreenHook.Start(m_hInstance, {{WH_KEYBOARD_LL, &App::LowLevelKeyboardProc}});
    if (error == 0) {
        return true;
    }
    core::Log(L"The Print Screen hook could not be installed: " + core::DescribeSystemError(error));
    return false;
}

void App::RemoveKeyboardHook() {
    m_printScreenHook.Stop();
    if (m_hwnd) {
        UnregisterHotKey(m_hwnd, kPrintScreenHotkeyId);
    }
}

void App::SetPrintScreenInterception(bool on) {
    AppConfigManager& configManager = AppConfigManager::Instance();
    if (!on) {
        RemoveKeyboardHook();
        RestorePrintScreenSnipping();
        return;
    }
    InstallKeyboardHook();
    // The hotkey serves Print Screen where the hook cannot be set.
    RegisterCaptureHotkey(kPrintScreenHotkeyId, 0, VK_SNAPSHOT);
    if (core::SystemIntegration::IsWindowsSnippingToolHooked()) {
        if (core::SystemIntegration::DisableWindowsSnippingToolHook()) {
            core::Log(L"Windows' own Print Screen snipping was switched off while the program takes the key");
            configManager.m_config.printScreenSnippingTurnedOff = true;
            configManager.Save();
        } else {
            core::Log(L"Windows' own Print Screen snipping could not be switched off");
        }
    }
}

void App::RestorePrintScreenSnipping() {
    AppConfigManager& configManager = AppConfigManager::Instance();
    if (!configManager.m_config.printScreenSnippingTurnedOff) {
        return;  // the user's own setting: never touched
    }
    if (!core::SystemIntegration::EnableWindowsSnippingToolHook()) {
        core::Log(L"Windows' own Print Screen snipping could not be given back");
        return;
    }
    core::Log(L"Windows' own Print Screen snipping was given back");
    configManager.m_config.printScreenSnippingTurnedOff = false;
    configManager.Save();
}

LRESULT CALLBACK App::LowLevelKeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (key->vkCode == VK_SNAPSHOT) {
            App& app = GetInstance();
            PostMessageW(app.m_hwnd, kCaptureRequestMsg, static_cast<WPARAM>(app.GetActiveCaptureMode()), 0);
            return 1;  // swallowed: the system's own Print Screen must not run as well
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void App::OnHotkey(WPARAM id) {
    if (id == kPrintScreenHotkeyId || id == kCustomHotkeyId) {
        RequestCapture(GetActiveCaptureMode(), 0);
    }
}

void App::OnTrayCallback(LPARAM mouseMessage) {
    OnTrayClickAction(m_trayClicks.OnMouseMessage(LOWORD(mouseMessage)));
}

void App::OnTrayClickAction(TrayClickAction action) {
    switch (action) {
        case TrayClickAction::WaitForSecondClick:
            SetTimer(m_hwnd, kTrayClickTimerId, GetDoubleClickTime(), nullptr);
            break;
        case TrayClickAction::OpenMenu:
            KillTimer(m_hwnd, kTrayClickTimerId);
            ShowTrayMenu();
            break;
        case TrayClickAction::ShowLauncher:
            KillTimer(m_hwnd, kTrayClickTimerId);
            ShowLauncher();
            break;
        case TrayClickAction::None:
            break;
    }
}

void App::ShowTrayMenu() {
    // Tray clicks that come while a menu, a drag or a dialog of the program runs are dispatched
    // by its loop: a menu opened there would run inside it, and the next inside that one.
    if (ui::InnermostModalLoop()) {
        core::Log(L"Tray menu not opened: a menu, window drag or dialog of the program is open");
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    i18n::I18n& i18n = i18n::I18n::Instance();
    // Copies: the menu's modal loop dispatches other messages, which may change both lists.
    const std::vector<core::HistoryItem> history = core::HistoryManager::Instance().GetItems();
    const std::vector<i18n::LocaleInfo> locales = i18n.GetAvailableLocales();
    HMENU menu = CreatePopupMenuFromModel(BuildTrayMenuModel(
        history, locales, i18n.GetLocale(), [&i18n](const std::string& key) { return i18n.Get(key); }));
    if (!menu) {
        return;
    }
    const UINT chosen = ui::TrackOwnPopupMenu(menu, m_hwnd, cursor);
    DestroyMenu(menu);

    const TrayCommand command = InterpretTrayCommand(chosen, history.size(), locales.size());
    switch (command.kind) {
        case TrayCommand::Kind::ShowLauncher:
            ShowLauncher();
            break;
        case TrayCommand::Kind::Capture:
            RequestCapture(command.mode, 0);
            break;
        case TrayCommand::Kind::OpenRecent:
            // A capture kept when a new one replaced it opens in the editor, its annotations editable.
            if (m_editor && m_editor->OpenKeptWork(history[command.index].path)) {
                break;
            }
            // Checked again: the file may have been replaced by something else since it was listed.
            if (core::IsOpenableCapture(history[command.index].path)) {
                ShellExecuteW(nullptr, L"open", history[command.index].path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            } else {
                core::Log(L"Recent capture is no longer an image file; not opened");
            }
            break;
        case TrayCommand::Kind::SwitchLanguage: {
            const std::wstring& code = locales[command.index].code;
            i18n.SetLocale(code);
            AppConfigManager::Instance().m_config.language = i18n::WstringToUtf8(code);
            AppConfigManager::Instance().Save();
            OnLanguageChanged();
            break;
        }
        case TrayCommand::Kind::Settings:
            if (m_settingsDialog) {
                m_settingsDialog->Show(m_hwnd);
            }
            break;
        case TrayCommand::Kind::Exit:
            PostQuitMessage(0);
            break;
        case TrayCommand::Kind::None:
            break;
    }
}

void App::OnLanguageChanged() {
    // Every window reads its texts while it paints, so a repaint is all a change needs.
    if (m_launcher && m_launcher->GetHwnd()) {
        InvalidateRect(m_launcher->GetHwnd(), nullptr, FALSE);
        UpdateWindow(m_launcher->GetHwnd());
    }
    if (m_settingsDialog && m_settingsDialog->GetHwnd()) {
        m_settingsDialog->UpdateLocale(i18n::I18n::Instance().GetLocale());
    }
    if (m_editor && m_editor->GetHwnd()) {
        SetWindowTextW(m_editor->GetHwnd(), i18n::I18n::Instance().Get("app.name").c_str());
        InvalidateRect(m_editor->GetHwnd(), nullptr, FALSE);
        UpdateWindow(m_editor->GetHwnd());
    }
}

}  // namespace tesselora
