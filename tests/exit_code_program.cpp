// Runs the command line that follows its own name, waits for it, and ends with the exit code
// that program returned, also written (in decimal) to the file named by TESSELORA_EXIT_CODE_FILE.
//
// scripts/wine-exec.sh runs every test program through it. Under Wine the server kills a
// process whose Unix side is slow to finish leaving after its last thread has ended (a busy
// machine, the graphics library's threads winding down), so the status the shell sees can be
// SIGKILL's although the program returned 0. The file holds what the program itself returned.

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/file_io.h"
#include "app/scoped_handles.h"

namespace {

// The command line after its first token (this program's own name, quoted or not).
const wchar_t* AfterOwnName(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

void WriteExitCode(DWORD code) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"TESSELORA_EXIT_CODE_FILE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    tesselora::core::WriteFileAtomically(path, std::to_string(code));
}

}  // namespace

int wmain() {
    std::wstring command = AfterOwnName(GetCommandLineW());
    if (command.empty()) {
        std::fputs("usage: exit_code PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    // The program writes where this one does.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (standard && standard != INVALID_HANDLE_VALUE) {
            SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        // Silent, with no exit code written: wine-exec.sh tries a start that wrote nothing again,
        // as a busy Wine now and then gives up on one.
        return 127;
    }
    const tesselora::core::UniqueHandle process(started.hProcess);
    const tesselora::core::UniqueHandle thread(started.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) {
        code = 1;
    }
    WriteExitCode(code);
    return static_cast<int>(code);
}
