// The process entry point: switches, the single-instance rule, the start-up order.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_config.h"
#include "app/command_line.h"
#include "app/file_io.h"
#include "app/history_manager.h"
#include "app/log.h"
#include "app/scoped_handles.h"
#include "export_pipeline/clipboard_manager.h"
#include "i18n/i18n.h"
#include "profiles/profile_manager.h"
#include "profiles/save_folder.h"
#include "ui/theme.h"

using namespace tesselora;

namespace {

// How long a second start waits for the running instance: for its hidden window (it may be
// starting itself) and for an answer from it.
constexpr DWORD kRunningInstanceWaitMs = 5000;

enum class RunningInstance { Woken, NoWindow, NotAnswering };

// A crash in the middle of a write leaves the writers' temporary files behind, in the settings
// folder, the clipboard's folder and the folders images are saved into. They are removed on a thread of their own: a
// target folder on a slow or sleeping network share must not hold up the start.
void RemoveLeftoversInTheBackground() {
    std::vector<profiles::Profile> profileList = profiles::ProfileManager::Instance().GetProfiles();
    std::thread([profileList = std::move(profileList)] {
        std::vector<std::filesystem::path> folders{
            GetAppDataFolder(), std::filesystem::path(export_pipeline::ClipboardManager::GetClipboardFolder())};
        for (const profiles::Profile& profile : profileList) {
            // A relative folder names no one place (and takes no save); it is not looked into.
            if (std::wstring folder = profiles::SaveFolderOf(profile); profiles::IsFullFolderPath(folder)) {
                folders.emplace_back(std::move(folder));
            }
        }
        std::vector<std::filesystem::path> done;
        for (const std::filesystem::path& folder : folders) {
            if (!folder.empty() && std::find(done.begin(), done.end(), folder) == done.end()) {
                core::RemoveLeftoverTemporaryFiles(folder, std::filesystem::file_time_type::clock::now());
                done.push_back(folder);
            }
        }
    }).detach();
}

// Tells the running instance to wake up (show its launcher, or capture a region), once it has
// shown that it answers.
RunningInstance WakeRunningInstance(bool capture) {
    core::Log(L"Single instance mutex already exists! Activating existing instance...");
    HWND hidden = nullptr;
    const DWORD start = GetTickCount();
    while (!(hidden = FindWindowW(kHiddenWindowClass, kHiddenWindowTitle)) &&
           GetTickCount() - start < kRunningInstanceWaitMs) {
        Sleep(50);
    }
    if (!hidden) {
        return RunningInstance::NoWindow;
    }
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(hidden, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kRunningInstanceWaitMs, &ignored)) {
        return RunningInstance::NotAnswering;
    }
    core::Log(L"Found existing TesseloraHiddenWindow, posting wakeup message...");
    WakeRunningInstanceWindow(hidden, capture);
    return RunningInstance::Woken;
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
        // An instance that ended without letting go of the mutex leaves it abandoned, and then
        // it is this start's.
        const DWORD owned = WaitForSingleObject(mutex.get(), 0);
        if (owned == WAIT_ABANDONED) {
            core::Log(L"The previous instance ended without closing; starting as the first instance");
        } else if (owned != WAIT_OBJECT_0) {
            switch (WakeRunningInstance(options.capture)) {
                case RunningInstance::Woken:
                    return 0;
                case RunningInstance::NotAnswering:
                    core::Log(L"The running instance does not answer; not started. End tesselora.exe and start again");
                    return 2;
                case RunningInstance::NoWindow:
                    // Something holds the mutex but no instance runs: a process that crashed and
                    // was not fully torn down. Only the hidden window receives requests, so
                    // starting is safe: a later start finds this instance's window.
                    core::Log(L"The single instance mutex is held, but no instance has a window; starting as the "
                              L"first instance");
                    break;
            }
        }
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
    RemoveLeftoversInTheBackground();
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
