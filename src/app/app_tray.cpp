#include "app/app.h"

#include <shellapi.h>

#include <future>

#include "app/app_config.h"
#include "app/file_io.h"
#include "app/history_manager.h"
#include "app/log.h"
#include "app/tray_menu.h"
#include "editor/editor_window.h"
#include "i18n/i18n.h"
#include "ui/launcher_window.h"
#include "ui/settings_dialog.h"
#include "ui/window_support.h"

namespace tesselora {

namespace {

constexpr UINT kTrayIconId = 1;

}  // namespace

bool App::CreateTrayIcon() {
    if (m_trayIcon) {
        DestroyIcon(m_trayIcon);
        m_trayIcon = nullptr;
    }
    m_trayIcon = static_cast<HICON>(LoadImageW(m_hInstance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (!m_trayIcon) {
        m_trayIcon = static_cast<HICON>(
            LoadImageW(m_hInstance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    }

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = m_hwnd;
    data.uID = kTrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMsg;
    data.hIcon = m_trayIcon ? m_trayIcon : LoadIconW(nullptr, IDI_APPLICATION);
    const std::wstring tip = i18n::I18n::Instance().Get("app.name");
    wcsncpy_s(data.szTip, tip.c_str(), _TRUNCATE);
    return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void App::RemoveTrayIcon() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = m_hwnd;
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (m_trayIcon) {
        DestroyIcon(m_trayIcon);
        m_trayIcon = nullptr;
    }
}

bool App::InstallKeyboardHook() {
    if (m_keyboardHookThread.joinable()) {
        return true;
    }
    std::promise<DWORD> installed;  // the system's error, 0 once the hook is in place
    std::future<DWORD> result = installed.get_future();
    m_keyboardHookThread = std::thread([this, &installed] {
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
        m_keyboardHookThreadId = GetCurrentThreadId();
        const core::UniqueHook hook(SetWindowsHookExW(WH_KEYBOARD_LL, &App::LowLevelKeyboardProc, m_hInstance, 0));
        const DWORD error = GetLastError();
        installed.set_value(hook ? 0 : (error != 0 ? error : static_cast<DWORD>(ERROR_GEN_FAILURE)));
        if (!hook) {
            return;
        }
        // The hook is called from this loop; it only posts to the hidden window.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageW(&msg);
        }
    });
    const DWORD error = result.get();
    if (error == 0) {
        return true;
    }
    m_keyboardHookThread.join();
    core::Log(L"The Print Screen hook could not be installed: " + core::DescribeSystemError(error));
    return false;
}

void App::RemoveKeyboardHook() {
    if (m_keyboardHookThread.joinable()) {
        PostThreadMessageW(m_keyboardHookThreadId, WM_QUIT, 0, 0);
        m_keyboardHookThread.join();
    }
    if (m_hwnd) {
        UnregisterHotKey(m_hwnd, kPrintScreenHotkeyId);
    }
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
