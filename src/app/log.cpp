#include "app/log.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "app/module_path.h"
#include "app/scoped_handles.h"
#include "i18n/i18n.h"

namespace tesselora::core {

std::string FormatLogLine(const SYSTEMTIME& localTime, const std::wstring& message) {
    wchar_t prefix[64] = {};
    swprintf(prefix, 64, L"[%02d:%02d:%02d.%03d] ", localTime.wHour, localTime.wMinute, localTime.wSecond,
             localTime.wMilliseconds);
    return i18n::WstringToUtf8(prefix + message + L"\r\n");
}

namespace {

// Held while a line is appended. Windows appends each write whole, but Wine writes at the end it
// last saw, so two writers at once (two threads, or a second start beside the first) overwrite
// and splice each other's lines. One mutex for every process of the session keeps them whole;
// without it (or when it stays held past a moment) the line is written anyway.
class ScopedAppendLock {
public:
    ScopedAppendLock() {
        static const UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Local\\TesseloraLogAppend"));
        if (mutex) {
            const DWORD waited = WaitForSingleObject(mutex.get(), kMostWaitMs);
            if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
                m_held = mutex.get();
            }
        }
    }
    ~ScopedAppendLock() {
        if (m_held) {
            ReleaseMutex(m_held);
        }
    }
    ScopedAppendLock(const ScopedAppendLock&) = delete;
    ScopedAppendLock& operator=(const ScopedAppendLock&) = delete;

private:
    static constexpr DWORD kMostWaitMs = 500;
    HANDLE m_held = nullptr;
};

}  // namespace

bool AppendLogLine(const std::wstring& logFilePath, const std::wstring& message) {
    const ScopedAppendLock lock;
    const UniqueHandle file(CreateFileW(logFilePath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string line = FormatLogLine(now, message);
    bool written = false;
    if (!line.empty()) {
        DWORD bytesWritten = 0;
        written = WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &bytesWritten, nullptr) &&
                  bytesWritten == line.size();
    }
    return written;
}

std::wstring GetLogFilePath() {
    const std::wstring folder = GetExecutableDirectory();
    return folder.empty() ? std::wstring() : folder + L"tesselora_debug.log";
}

std::wstring GetFallbackLogFilePath() {
    wchar_t localAppData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData)) ||
        !localAppData[0]) {
        return {};
    }
    const std::wstring folder = std::wstring(localAppData) + L"\\Tesselora";
    CreateDirectoryW(folder.c_str(), nullptr);  // fails harmlessly when it exists
    return folder + L"\\tesselora_debug.log";
}

void Log(const std::wstring& message) {
    // Callers log a failure and then ask for its reason: opening the log file (which exists,
    // ERROR_ALREADY_EXISTS) must not replace it.
    const DWORD callersError = GetLastError();
    OutputDebugStringW((L"[Tesselora] " + message + L"\n").c_str());
    const std::wstring path = GetLogFilePath();
    if (path.empty() || !AppendLogLine(path, message)) {
        const std::wstring fallback = GetFallbackLogFilePath();
        if (!fallback.empty()) {
            AppendLogLine(fallback, message);
        }
    }
    SetLastError(callersError);
}

}  // namespace tesselora::core
