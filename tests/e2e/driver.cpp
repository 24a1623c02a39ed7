#include "e2e/driver.h"

#include <fstream>
#include <thread>

#include "app/app_config.h"
#include "app/module_path.h"

namespace tesselora::e2e {

bool WaitUntil(const std::function<bool()>& condition, Duration timeout, Duration interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
}

std::wstring AppDirectory() { return core::GetExecutableDirectory(); }

std::filesystem::path LogFilePath() { return std::filesystem::path(AppDirectory()) / L"tesselora_debug.log"; }

std::filesystem::path AppDataFolder() { return GetAppDataFolder(); }

void ResetAppState() {
    std::error_code ignored;
    std::filesystem::remove(LogFilePath(), ignored);
    std::filesystem::remove_all(AppDataFolder(), ignored);
}

std::vector<std::string> ReadLogMessages(size_t first) {
    std::vector<std::string> messages;
    std::ifstream stream(LogFilePath(), std::ios::binary);
    std::string line;
    for (size_t index = 0; std::getline(stream, line); ++index) {
        if (index < first) {
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // "[hh:mm:ss.mmm] message"
        messages.push_back(line.size() >= 15 && line[0] == '[' ? line.substr(15) : line);
    }
    return messages;
}

bool LogContains(const std::string& message) {
    for (const auto& line : ReadLogMessages()) {
        if (line == message) {
            return true;
        }
    }
    return false;
}

bool WaitForLogLine(const std::string& message, Duration timeout) {
    return WaitUntil([&] { return LogContains(message); }, timeout);
}

std::string FirstMissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const auto& line : lines) {
        if (next < expected.size() && line == expected[next]) {
            ++next;
        }
    }
    return next < expected.size() ? expected[next] : std::string();
}

AppProcess::AppProcess(const std::wstring& arguments) {
    const std::wstring exe = AppDirectory() + TESSELORA_EXE_NAME;
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, AppDirectory().c_str(),
                       &startup, &info)) {
        CloseHandle(info.hThread);
        m_process = info.hProcess;
    }
}

AppProcess::~AppProcess() {
    if (m_process) {
        if (!HasExited()) {
            RequestClose();
            if (!WaitForExit(5s)) {
                Kill();
            }
        }
        CloseHandle(m_process);
    }
}

bool AppProcess::WaitForExit(Duration timeout, DWORD* exitCode) {
    if (!m_process || WaitForSingleObject(m_process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return false;
    }
    if (exitCode) {
        GetExitCodeProcess(m_process, exitCode);
    }
    return true;
}

bool AppProcess::HasExited() const { return !m_process || WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }

bool AppProcess::RequestClose() {
    HWND hidden = FindHiddenWindow();
    return hidden && PostMessageW(hidden, WM_CLOSE, 0, 0);
}

void AppProcess::Kill() {
    if (m_process) {
        TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 5000);
    }
}

HWND FindHiddenWindow() { return FindWindowW(L"TesseloraHiddenWindow", L"Tesselora"); }

HWND WaitForHiddenWindow(Duration timeout) { return WaitForWindowOfClass(L"TesseloraHiddenWindow", timeout); }

HWND WaitForWindowOfClass(const wchar_t* className, Duration timeout) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindowW(className, nullptr)) != nullptr; }, timeout);
    return found;
}

void SendKeyPress(WORD virtualKey, std::initializer_list<WORD> modifiers) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD m : modifiers) key(m, false);
    key(virtualKey, false);
    key(virtualKey, true);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) key(*it, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

SIZE ClipboardDibSize() {
    SIZE size{};
    if (!OpenClipboard(nullptr)) {
        return size;
    }
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        if (const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data))) {
            size.cx = header->biWidth;
            size.cy = header->biHeight < 0 ? -header->biHeight : header->biHeight;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return size;
}

void ClearClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

}  // namespace tesselora::e2e
