#pragma once

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/hook_thread.h"
#include "app/scoped_handles.h"
#include "app/tray_click.h"

namespace tesselora {

namespace overlay { class OverlayWindow; }
namespace editor { class EditorWindow; }
namespace ui {
class SystemModalLoopWatch;
class SettingsDialog;
class ScrollingCapturePanel;
class LauncherWindow;
}  // namespace ui

// The mode of a capture request (wParam of the capture message).
enum class AppCaptureMode : int32_t { Region = 0, Window = 1, FullScreen = 2, Scrolling = 3 };

// The application object: the hidden window that receives every capture request, the tray
// icon, hotkeys and Print Screen hook, and the five window objects of the other subsystems.
// One static instance for the whole run, never destroyed.
class App {
public:
    static constexpr UINT kTrayCallbackMsg = WM_USER + 1;
    static constexpr UINT kCaptureRequestMsg = WM_USER + 2;
    static constexpr UINT kShowSettingsMsg = WM_USER + 3;
    static constexpr int kPrintScreenHotkeyId = 100;
    static constexpr int kCustomHotkeyId = 1001;
    static constexpr UINT_PTR kDelayedCaptureTimerId = 2001;
    static constexpr UINT_PTR kTrayClickTimerId = 2010;
    static constexpr UINT_PTR kTrayIconRetryTimerId = 2004;
    static constexpr UINT kTrayIconRetryMs = 2000;

    // The shell's Shell_NotifyIconW; tests put a stand-in that refuses, as a notification area
    // that is not ready yet does at logon.
    using NotifyIconFunction = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
    static void SetNotifyIconFunction(NotifyIconFunction function);

    static App& GetInstance();

    // False only when the hidden window cannot be created.
    bool Initialize(HINSTANCE instance, bool showLauncher);
    int Run();
    void Shutdown();

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Hides the launcher and posts a capture request; the capture runs later.
    void RequestCapture(AppCaptureMode mode, int delayMs);
    void StartScrollingCapture(const RECT& rect, HWND target);

    HWND GetHwnd() const { return m_hwnd; }
    editor::EditorWindow* GetEditor() const { return m_editor; }
    ui::SettingsDialog* GetSettingsDialog() const { return m_settingsDialog; }
    AppCaptureMode GetActiveCaptureMode() const { return m_activeCaptureMode.load(); }
    void SetActiveCaptureMode(AppCaptureMode mode) { m_activeCaptureMode.store(mode); }

    // Tray icon, hotkeys and Print Screen hook. The hook runs on a thread of its own, which does
    // nothing else: every program's keys pass it at once however busy the window thread is, and
    // Windows never drops it for keeping keys waiting.
    // An icon the shell refuses (its notification area not ready yet at logon) is added again
    // from a timer until it is taken.
    bool CreateTrayIcon();
    void RemoveTrayIcon();
    bool InstallKeyboardHook();
    void RemoveKeyboardHook();
    // Print Screen interception as a whole: the hook, hotkey 100 as its fallback, and Windows' own
    // use of the key switched off while it runs (remembered in the settings) and given back when
    // it ends.
    void SetPrintScreenInterception(bool on);
    // Whether one of the program's hotkeys was refused (taken by another program).
    bool IsHotkeyTaken() const { return m_hotkeyTaken; }
    static LRESULT CALLBACK LowLevelKeyboardProc(int code, WPARAM wParam, LPARAM lParam);
    void OnLanguageChanged();

    bool IsLightTheme() const;

private:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnCaptureRequest(WPARAM wParam, LPARAM lParam);
    // Why an immediate capture request posted at `postedAt` must not run now (nothing when it
    // may). A request made inside a menu or drag loop is held in m_heldRequest for the loop's end
    // (an open menu is closed for it), and the reason says so.
    std::optional<std::wstring> HoldOrTurnAwayCapture(WPARAM wParam, DWORD postedAt);
    void TakeCapture(AppCaptureMode mode);
    // Requests posted before now came while a capture was being taken: they are turned away.
    void EndCaptureHandling();
    void OnHotkey(WPARAM id);
    void OnTrayCallback(LPARAM mouseMessage);
    void OnTrayClickAction(TrayClickAction action);
    void ShowTrayMenu();
    void DeliverCapture(HBITMAP bitmap, const RECT& rect, const std::wstring& title);
    void ShowLauncher();
    void HideOwnWindows();
    // What the user would lose if the process ended now, made safe: an open editor takes its
    // close road, the clipboard's image is completed, the Print Screen key goes back to Windows
    // and the tray icon goes. Runs once; later calls do nothing.
    void CloseDown();
    bool RegisterCaptureHotkey(int id, UINT modifiers, UINT key);
    void TellHotkeyTaken();
    void RestorePrintScreenSnipping();

    HINSTANCE m_hInstance = nullptr;
    HWND m_hwnd = nullptr;
    core::HookThread m_printScreenHook;
    overlay::OverlayWindow* m_overlay = nullptr;
    editor::EditorWindow* m_editor = nullptr;
    ui::SettingsDialog* m_settingsDialog = nullptr;
    ui::ScrollingCapturePanel* m_scrollingPanel = nullptr;
    ui::LauncherWindow* m_launcher = nullptr;
    HICON m_trayIcon = nullptr;
    TrayClickTracker m_trayClicks;
    bool m_trayIconAdded = false;
    int m_trayIconRefusals = 0;  // in a row, until the shell takes the icon
    bool m_hotkeyTaken = false;
    bool m_hotkeyTakenTold = false;  // the balloon is shown once a run
    bool m_closedDown = false;
    std::atomic<AppCaptureMode> m_activeCaptureMode{AppCaptureMode::Region};  // read by the hook's thread
    // One capture at a time: set while a request is being handled; requests posted before
    // m_acceptRequestsFrom (GetTickCount) are turned away.
    bool m_takingCapture = false;
    std::optional<DWORD> m_acceptRequestsFrom;
    // A request that came while a menu or a window drag ran: posted again once it is over.
    std::optional<WPARAM> m_heldRequest;

    std::unique_ptr<ui::SystemModalLoopWatch> m_systemLoops;

    static UINT s_wakeupMsg;
    static UINT s_taskbarCreatedMsg;
    static uint64_t s_pendingCaptureMode;
};

// The registered names shared by the running instance and a second start.
inline constexpr wchar_t kHiddenWindowClass[] = L"TesseloraHiddenWindow";
inline constexpr wchar_t kHiddenWindowTitle[] = L"Tesselora";
inline constexpr wchar_t kWakeupMessageName[] = L"Tesselora_Wakeup_Message";
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Tesselora_SingleInstance_Mutex";
inline constexpr int kAppIconResourceId = 101;

// A second start's hand-over to the running instance, whose hidden window is `hidden`: the
// foreground is passed on first (this start has the user's input, the running instance does not,
// and the launcher it shows would otherwise come up inactive behind other windows), then the
// wake-up is posted: a region capture when `capture`, else the launcher.
void WakeRunningInstanceWindow(HWND hidden, bool capture);

}  // namespace tesselora
