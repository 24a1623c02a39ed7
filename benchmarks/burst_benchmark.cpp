// How long tesselora.exe's hidden window takes to answer while a burst of requests comes in:
// 300 requests over about a second (region, window and full-screen captures, 100 wake-ups, 5
// second starts with --capture), pinged every 10 ms from another thread. The same pings with
// no burst are the floor. Starts the program beside this one in the current Wine prefix.
// Build and run with: bash scripts/benchmark.sh burst_benchmark
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/module_path.h"
#include "app/scoped_handles.h"

using namespace tesselora;
using Clock = std::chrono::steady_clock;

namespace {

core::UniqueHandle StartProgram(const std::wstring& arguments) {
    const std::wstring exe = core::GetExecutableDirectory() + L"tesselora.exe";
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        core::GetExecutableDirectory().c_str(), &startup, &info)) {
        return {};
    }
    const core::UniqueHandle thread(info.hThread);
    return core::UniqueHandle(info.hProcess);
}

// Round trips of WM_NULL to `hidden`, one every 10 ms, for `duration`; a ping that got no answer
// within 10 s counts as 10 s.
std::vector<double> Pings(HWND hidden, std::chrono::milliseconds duration) {
    std::vector<double> times;
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        const auto start = Clock::now();
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(hidden, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return times;
}

void Report(const char* label, std::vector<double> times) {
    if (times.empty()) {
        std::printf("%-28s no pings\n", label);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-28s %4zu pings  median %7.2f ms  95th %7.2f ms  slowest %8.2f ms\n", label, times.size(),
                times[times.size() / 2], times[times.size() * 95 / 100], times.back());
}

}  // namespace

int wmain() {
    if (FindWindowW(kHiddenWindowClass, kHiddenWindowTitle)) {
        std::printf("another Tesselora instance is running; end it first\n");
        return 1;
    }
    const core::UniqueHandle program = StartProgram(L"--silent");
    HWND hidden = nullptr;
    for (int i = 0; i < 400 && !(hidden = FindWindowW(kHiddenWindowClass, kHiddenWindowTitle)); ++i) {
        Sleep(50);
    }
    if (!program || !hidden) {
        std::printf("tesselora.exe did not start\n");
        return 1;
    }
    Sleep(1000);
    Report("floor (no burst)", Pings(hidden, std::chrono::seconds(2)));

    const UINT wakeup = RegisterWindowMessageW(kWakeupMessageName);
    std::vector<double> during;
    std::thread pinger([&] { during = Pings(hidden, std::chrono::seconds(6)); });
    std::vector<core::UniqueHandle> secondStarts;
    for (int i = 0; i < 300; ++i) {
        if (i % 60 == 30) {
            secondStarts.push_back(StartProgram(L"--capture"));
        } else if (i % 3 == 0) {
            PostMessageW(hidden, wakeup, i % 2, 0);
        } else {
            // Region, window and full screen in turn.
            PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>((i / 3) % 3), 0);
        }
        Sleep(3);
    }
    pinger.join();
    Report("during 300 mixed requests", during);

    for (const core::UniqueHandle& start : secondStarts) {
        WaitForSingleObject(start.get(), 15000);
    }
    if (HWND overlay = FindWindowW(L"TesseloraOverlayWindow", nullptr); overlay && IsWindowVisible(overlay)) {
        PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    Sleep(3000);
    PostMessageW(hidden, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(program.get(), 20000) != WAIT_OBJECT_0) {
        TerminateProcess(program.get(), 1);
    }
    return 0;
}
