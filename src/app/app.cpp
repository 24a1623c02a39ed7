#include "app/app.h"

#include "app/app_config.h"
#include "app/log.h"
#include "app/scoped_handles.h"
#include "app/system_integration.h"
#include "app/system_libraries.h"
#include "capture/capture_engine.h"
#include "capture/gdi_capture.h"
#include "capture/monitor_enumerator.h"
#include "capture/screen_settle.h"
#include "capture/scrolling_capture_panel.h"
#include "editor/editor_window.h"
#include "export_pipeline/clipboard_manager.h"
#include "overlay/overlay_window.h"
#include "ui/launcher_window.h"
#include "ui/settings_dialog.h"
#include "ui/window_support.h"

namespace tesselora {

namespace {

// What the screen gets to settle before a grab: after the program hid its own windows, and
// after the overlay closed for a scrolling capture.
constexpr DWORD kOwnWindowsHiddenSettleMs = 80;
constexpr DWORD kOverlayClosedSettleMs = 60;

}  // namespace

UINT App::s_wakeupMsg = 0;
UINT App::s_taskbarCreatedMsg = 0;
uint64_t App::s_pendingCaptureMode = 0;

App& App::GetInstance() {
    static App instance;
    return instance;
}

bool App::Initialize(HINSTANCE instance, bool showLauncher) {
    m_hInstance = instance;
    core::Log(L"App::Initialize starting...");

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &App::WindowProc;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = kHiddenWindowClass;
    if (!RegisterClassExW(&wc)) {
        core::Log(L"RegisterClassExW TesseloraHiddenWindow failed or already registered");
    }

    m_hwnd = CreateWindowExW(0, kHiddenWindowClass, kHiddenWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!m_hwnd) {
        core::Log(L"CreateWindowExW TesseloraHiddenWindow failed! Error: " + std::to_wstring(GetLastError()));
        return false;
    }
    core::Log(L"TesseloraHiddenWindow created successfully: " +
              std::to_wstring(reinterpret_cast<uintptr_t>(m_hwnd)));

    // A second instance may run at a lower integrity level; its wake-up must still arrive.
    ChangeWindowMessageFilterEx(m_hwnd, RegisterWindowMessageW(kWakeupMessageName), MSGFLT_ALLOW, nullptr);
    ChangeWindowMessageFilterEx(m_hwnd, RegisterWindowMessageW(L"TaskbarCreated"), MSGFLT_ALLOW, nullptr);

    m_overlay = new overlay::OverlayWindow();
    m_editor = new editor::EditorWindow();
    m_settingsDialog = new ui::SettingsDialog();
    m_scrollingPanel = new ui::ScrollingCapturePanel();
    m_launcher = new ui::LauncherWindow();

    m_overlay->SetScrollingCallback([this](RECT rect, HWND window) { StartScrollingCapture(rect, window); });

    // Windows' own move, size and system-menu loops of the program's windows dispatch requests
    // as the program's own loops do, and are marked the same way.
    m_systemLoops = std::make_unique<ui::SystemModalLoopWatch>();

    CreateTrayIcon();

    AppConfigManager::Instance().Load();
    const AppConfig& config = AppConfigManager::Instance().m_config;
    if (config.interceptPrintScreen) {
        SetPrintScreenInterception(true);
    } else {
        // Given back after a run that ended without doing so.
        RestorePrintScreenSnipping();
    }
    RegisterCaptureHotkey(kCustomHotkeyId, config.customHotkeyMod, config.customHotkeyVk);

    if (showLauncher) {
        core::Log(L"Calling m_launcher->Show...");
        const bool shown = m_launcher->Show();
        core::Log(std::wstring(L"m_launcher->Show returned: ") + (shown ? L"1" : L"0"));
    }
    return true;
}

int App::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Back at the top level: every menu and drag loop has ended.
        ui::ForgetUnendedModalLoops();
        if (m_heldRequest) {
            PostMessageW(m_hwnd, kCaptureRequestMsg, *m_heldRequest, 0);
            m_heldRequest.reset();
        }
    }
    return static_cast<int>(msg.wParam);
}

void App::CloseDown() {
    if (m_closedDown) {
        return;
    }
    m_closedDown = true;
    // The Print Screen key first: giving it back takes a moment, the rest longer.
    RemoveKeyboardHook();
    RestorePrintScreenSnipping();
    // An open editor copies its annotated picture, as when the user closes it; then the
    // clipboard's image is completed, so a paste after exit gets every format and its file.
    if (m_scrollingPanel) {
        m_scrollingPanel->Close();
    }
    if (m_editor) {
        // Saves under way are written first: one that copies its image hands it to the clipboard.
        m_editor->FinishSaves();
        m_editor->Hide();
    }
    export_pipeline::ClipboardManager::Shutdown();
    RemoveTrayIcon();
}

void App::Shutdown() {
    CloseDown();
    m_systemLoops.reset();
    if (m_hwnd) {
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    delete m_launcher;
    m_launcher = nullptr;
    delete m_scrollingPanel;
    m_scrollingPanel = nullptr;
    delete m_overlay;
    m_overlay = nullptr;
    // Cleared at once: closing the settings window below refreshes the editor only while one exists.
    delete m_editor;
    m_editor = nullptr;
    delete m_settingsDialog;
    m_settingsDialog = nullptr;
}

LRESULT CALLBACK App::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return GetInstance().HandleMessage(hwnd, message, wParam, lParam);
}

LRESULT App::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (s_wakeupMsg == 0) {
        s_wakeupMsg = RegisterWindowMessageW(kWakeupMessageName);
        s_taskbarCreatedMsg = RegisterWindowMessageW(L"TaskbarCreated");
    }

    if (message == s_taskbarCreatedMsg && message != 0) {
        core::Log(L"App::WindowProc received TaskbarCreated message, recreating tray icon...");
        CreateTrayIcon();
        return 0;
    }
    if (message == s_wakeupMsg && message != 0) {
        core::Log(L"App::WindowProc received Tesselora_Wakeup_Message, wParam=" + std::to_wstring(wParam));
        if (wParam == 1) {
            PostMessageW(hwnd, kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region), 0);
        } else {
            ShowLauncher();
        }
        return 0;
    }

    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_TIMER:
            if (wParam == kDelayedCaptureTimerId) {
                KillTimer(hwnd, kDelayedCaptureTimerId);
                PostMessageW(hwnd, kCaptureRequestMsg, static_cast<WPARAM>(s_pendingCaptureMode), 0);
            } else if (wParam == kTrayClickTimerId) {
                KillTimer(hwnd, kTrayClickTimerId);
                OnTrayClickAction(m_trayClicks.OnDoubleClickTimeElapsed());
            } else if (wParam == kTrayIconRetryTimerId) {
                CreateTrayIcon();
            }
            break;
        case WM_QUERYENDSESSION:
            // Nothing here is worth holding a logoff or a restart up for.
            core::Log(L"The session is ending; the program agrees");
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                // The process may be ended as soon as this returns: what the user would lose
                // is made safe now, and the loop ends in case it is not.
                core::Log(L"The session ends: closing down");
                AppConfigManager::Instance().Save();
                CloseDown();
                core::Log(L"The session ends: closed down");
                PostQuitMessage(0);
            }
            return 0;
        case WM_HOTKEY:
            OnHotkey(wParam);
            break;
        case kTrayCallbackMsg:
            OnTrayCallback(lParam);
            break;
        case kCaptureRequestMsg:
            OnCaptureRequest(wParam, lParam);
            break;
        case kShowSettingsMsg:
            if (m_settingsDialog) {
                m_settingsDialog->Show(hwnd);
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void App::RequestCapture(AppCaptureMode mode, int delayMs) {
    if (m_launcher) {
        m_launcher->Hide();
    }
    PostMessageW(m_hwnd, kCaptureRequestMsg, static_cast<WPARAM>(mode), static_cast<LPARAM>(delayMs));
}

void App::ShowLauncher() {
    if (m_launcher) {
        m_launcher->Show();
    }
}

void App::HideOwnWindows() {
    // A new capture abandons a scrolling capture under way: its hooks would otherwise take the
    // overlay's Enter, Space and Escape, and its steps would photograph the overlay.
    if (m_scrollingPanel) {
        m_scrollingPanel->Close();
    }
    if (m_launcher) {
        m_launcher->Hide();
    }
    if (m_settingsDialog) {
        m_settingsDialog->Hide();
    }
    if (m_editor) {
        m_editor->HideForNewCapture();
    }
}

namespace {

// The mode a capture request carries in its wParam (its low 32 bits).
AppCaptureMode RequestedMode(WPARAM wParam) {
    return static_cast<AppCaptureMode>(static_cast<int32_t>(wParam & 0xFFFFFFFFu));
}

const wchar_t* ModeName(AppCaptureMode mode) {
    switch (mode) {
        case AppCaptureMode::Window: return L"window";
        case AppCaptureMode::FullScreen: return L"full screen";
        case AppCaptureMode::Scrolling: return L"scrolling";
        default: return L"region";
    }
}

// Whether tick `a` comes before tick `b` (GetTickCount wraps after 49 days).
bool TickBefore(DWORD a, DWORD b) {
    return static_cast<LONG>(a - b) < 0;
}

}  // namespace

void App::OnCaptureRequest(WPARAM wParam, LPARAM lParam) {
    const AppCaptureMode mode = RequestedMode(wParam);
    const std::wstring request = std::wstring(L"Capture request (") + ModeName(mode) + L")";
    const auto delayMs = static_cast<int>(lParam);
    if (delayMs >= 1) {
        // Only one delayed capture is ever pending: a later request replaces the mode and
        // restarts the timer.
        s_pendingCaptureMode = wParam;
        if (m_launcher) {
            m_launcher->Hide();
        }
        SetTimer(m_hwnd, kDelayedCaptureTimerId, static_cast<UINT>(delayMs), nullptr);
        core::Log(request + L" delayed by " + std::to_wstring(delayMs) + L" ms");
        return;
    }
    if (const std::optional<std::wstring> why = HoldOrTurnAwayCapture(wParam, static_cast<DWORD>(GetMessageTime()))) {
        core::Log(request + L" " + *why);
        return;
    }
    core::Log(request + L" taken");
    m_takingCapture = true;
    TakeCapture(mode);
    m_takingCapture = false;
}

std::optional<std::wstring> App::HoldOrTurnAwayCapture(WPARAM wParam, DWORD postedAt) {
    // Run inside the one being taken, it would take the screen from under it (and a burst of
    // them would nest until the stack ran out).
    if (m_takingCapture) {
        return L"ignored: another capture is being taken";
    }
    // A request that arrives while the overlay is open (a delayed capture firing, a hotkey) would
    // photograph the overlay itself; the open selection is left to the user.
    if (m_overlay && m_overlay->GetHwnd() && IsWindowVisible(m_overlay->GetHwnd())) {
        return L"ignored: the selection overlay is open";
    }
    // Requests that piled up while the last capture was taken or shown (a held key, a burst) are
    // not run one after another once it is over: the user answered the one on the screen.
    if (m_overlay && m_overlay->GetHiddenAt() != 0 && TickBefore(postedAt, m_overlay->GetHiddenAt())) {
        return L"ignored: it came while the selection overlay was open";
    }
    if (m_acceptRequestsFrom && TickBefore(postedAt, *m_acceptRequestsFrom)) {
        return L"ignored: it came while the last capture was being taken";
    }
    // Dispatched by a loop of the program's own: run there, the capture would show the overlay
    // under an open menu, or beside a window the user is still dragging.
    if (const std::optional<ui::ModalLoop> loop = ui::InnermostModalLoop()) {
        if (*loop == ui::ModalLoop::Dialog) {
            return L"ignored: a dialog of the program is open";
        }
        if (m_heldRequest) {
            return L"ignored: another capture waits for the open menu or drag to end";
        }
        m_heldRequest = wParam;
        if (*loop == ui::ModalLoop::Menu) {
            EndMenu();
            return L"held: it is taken once the open menu has closed";
        }
        return L"held: it is taken once the window drag ends";
    }
    return std::nullopt;
}

void App::EndCaptureHandling() {
    m_acceptRequestsFrom = GetTickCount();
}

void App::TakeCapture(AppCaptureMode mode) {
    // The program's own windows must be gone from the screen before it is photographed.
    HideOwnWindows();
    capture::LetScreenSettle(kOwnWindowsHiddenSettleMs);

    if (mode == AppCaptureMode::FullScreen) {
        capture::CaptureEngine engine;
        const RECT none{};
        capture::CaptureResult result = engine.Capture(capture::CaptureMode::FullScreen, none, nullptr, nullptr);
        // From here the user sees the result; what they ask for now is a new capture.
        EndCaptureHandling();
        if (result.bitmap) {
            DeliverCapture(result.bitmap, result.sourceRect, result.windowTitle);
        } else {
            core::Log(L"Full-screen capture failed: the screen could not be copied");
        }
        return;
    }

    const RECT screenRect = capture::MonitorEnumerator::GetVirtualScreenRect();
    HBITMAP frozen = capture::GdiCapture::CaptureFullVirtualScreen();
    overlay::OverlayMode overlayMode = overlay::OverlayMode::Region;
    if (mode == AppCaptureMode::Window) {
        overlayMode = overlay::OverlayMode::Window;
    } else if (mode == AppCaptureMode::Scrolling) {
        overlayMode = overlay::OverlayMode::ScrollingTarget;
    }
    m_overlay->SetMode(overlayMode);
    m_overlay->SetCaptureCallback(
        [this](HBITMAP bitmap, RECT rect, const std::wstring& title) { DeliverCapture(bitmap, rect, title); });
    if (!m_overlay->ShowWithBitmap(frozen, screenRect)) {
        core::Log(L"Capture: the selection overlay could not be shown");
    }
    EndCaptureHandling();
}

void App::DeliverCapture(HBITMAP bitmap, const RECT& rect, const std::wstring& title) {
    if (!bitmap) {
        return;
    }
    if (AppConfigManager::Instance().m_config.showEditorAfterCapture) {
        m_editor->Show(bitmap, rect, title);
    } else {
        // Another program may hold the clipboard for a moment: the capture waits for it (the
        // bitmap is kept until then) and the user hears when it never got through.
        export_pipeline::ClipboardManager::CopyWhenFree(core::UniqueBitmap(bitmap), [](bool copied) {
            if (!copied) {
                core::Log(L"Capture could not be put on the clipboard: it stayed busy");
                MessageBeep(MB_ICONHAND);
            }
        });
    }
}

void App::StartScrollingCapture(const RECT& rect, HWND target) {
    capture::LetScreenSettle(kOverlayClosedSettleMs);  // the overlay has just closed
    m_scrollingPanel->StartSession(
        rect, target, [this](HBITMAP bitmap, RECT result) { DeliverCapture(bitmap, result, L""); }, nullptr);
}

void WakeRunningInstanceWindow(HWND hidden, bool capture) {
    if (!core::AllowForegroundFor(hidden)) {
        core::Log(L"AllowSetForegroundWindow for the running instance failed: " + std::to_wstring(GetLastError()));
    }
    PostMessageW(hidden, RegisterWindowMessageW(kWakeupMessageName), capture ? 1 : 0, 0);
}

}  // namespace tesselora
