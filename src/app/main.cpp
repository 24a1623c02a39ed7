// The process entry point: switches, the single-instance rule, the start-up order.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include "app/app.h"
#include "app/app_config.h"
#include "app/command_line.h"
#include "app/history_manager.h"
#include "app/log.h"
#include "app/scoped_handles.h"
#include "i18n/i18n.h"
#include "profiles/profile_manager.h"
#include "ui/theme.h"

using namespace tesselora;

namespace {

// Tells the running instance to wake up (show its launcher, or capture a region).
void ActivateRunningInstance(bool capture) {
    core::Log(L"Single instance mutex already exists! Activating existing instance...");
    const UINT wakeup = RegisterWindowMessageW(kWakeupMessageName);
    const WPARAM wParam = capture ? 1 : 0;
    if (HWND hidden = FindWindowW(kHiddenWindowClass, kHiddenWindowTitle)) {
        core::Log(L"Found existing TesseloraHiddenWindow, posting wakeup message...");
        PostMessageW(hidden, wakeup, wParam, 0);
    } else {
        PostMessageW(HWND_BROADCAST, wakeup, wParam, 0);
    }
    if (HWND launcher = FindWindowW(kLauncherWindowClass, nullptr)) {
        ShowWindow(launcher, SW_RESTORE);
        SetForegroundWindow(launcher);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    // Before anything can load a DLL by name: only the system folder is searched, never the
    // program's own folder or the current one, where a planted DLL could wait.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetCurrentProcessExplicitAppUserModelID(L"Tesselora.ScreenCapture.1.0");
    core::Log(L"Tesselora started");

    const std::wstring arguments = commandLine ? commandLine : L"";
    core::Log(L"CmdLine: " + arguments);
    const CommandLineOptions options = ParseCommandLine(arguments);

    // Held for the whole run: its existence is what tells a second start to hand over.
    const core::UniqueHandle mutex(CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName));
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        ActivateRunningInstance(options.capture);
        return 0;
    }

    const core::ScopedComInit com;
    if (!com.succeeded()) {
        core::Log(L"CoInitializeEx failed!");
        return -1;
    }

    core::Log(L"Initializing subsystems...");
    AppConfigManager& config = AppConfigManager::Instance();
    config.Load();
    if (!options.language.empty()) {
        config.m_config.language = i18n::WstringToUtf8(options.language);
        config.Save();
    }

    const std::wstring language = i18n::Utf8ToWstring(config.m_config.language);
    core::Log(L"1. Initializing I18n with saved language: " + language);
    i18n::I18n::Instance().Initialize(language);
    core::Log(L"2. Initializing ProfileManager...");
    profiles::ProfileManager::Instance().Initialize();
    core::Log(L"3. Initializing HistoryManager...");
    core::HistoryManager::Instance().Initialize();
    core::Log(L"4. Initializing Theme...");
    ui::Theme::Instance().SetMode(ui::Theme::Mode::System);

    core::Log(L"Initializing App...");
    App& app = App::GetInstance();
    int exitCode = 0;
    if (app.Initialize(instance, !options.silent)) {
        core::Log(L"App initialized successfully, entering message loop...");
        if (options.capture) {
            PostMessageW(app.GetHwnd(), App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region), 0);
        }
        exitCode = app.Run();
        core::Log(L"App message loop ended");
    } else {
        core::Log(L"App::Initialize failed!");
        exitCode = 1;  // a start that could not create its window is a failure, not a success
    }

    app.Shutdown();
    return exitCode;
}

// The narrow entry point receives the whole command line; the switches must be looked for in
// the arguments only, never in the program's own path (an install folder such as
// "...\screen-capture\" must not switch anything on).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int showCommand) {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    std::wstring arguments = StripProgramName(GetCommandLineW());
    return wWinMain(instance, previous, arguments.data(), showCommand);
}
