#pragma once

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "app/scoped_handles.h"

namespace tesselora::testing_support {

// Starts a program (CreateProcessW's application, command line, flags and folder; no handles
// inherited); its process, or null with each refusal's system error added to `failures`.
// A start refused before the new process ran any code of its own is tried again: now and then
// Wine's new process finds the fixed address of the system's shared data page already taken in
// its randomly laid out address space and dies while it is set up (CreateProcessW then fails with
// ERROR_INTERNAL_ERROR; about one start in 5,000 here), and a system short of memory for a moment
// refuses with ERROR_NOT_ENOUGH_MEMORY or ERROR_NO_SYSTEM_RESOURCES. Any other refusal is the
// answer.
inline core::UniqueHandle StartProcess(const wchar_t* application, const std::wstring& commandLine, DWORD flags = 0,
                                       const wchar_t* folder = nullptr, std::string* failures = nullptr) {
    constexpr DWORD PASSING_REFUSALS[] = {ERROR_INTERNAL_ERROR, ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY,
                                          ERROR_NO_SYSTEM_RESOURCES};
    constexpr int kTries = 5;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        std::wstring line = commandLine;  // CreateProcessW may write into it
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(application, line.data(), nullptr, nullptr, FALSE, flags, nullptr, folder, &startup,
                           &info)) {
            const core::UniqueHandle thread(info.hThread);
            return core::UniqueHandle(info.hProcess);
        }
        const DWORD error = GetLastError();
        if (failures) {
            *failures += (failures->empty() ? "" : ", ") + std::string("error ") + std::to_string(error);
        }
        if (std::find(std::begin(PASSING_REFUSALS), std::end(PASSING_REFUSALS), error) == std::end(PASSING_REFUSALS)) {
            break;
        }
        Sleep(100 * attempt);  // a moment for what was short to come free
    }
    return core::UniqueHandle();
}

}  // namespace tesselora::testing_support
