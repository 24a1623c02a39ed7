// A day of use in a few minutes: full-screen captures to the clipboard and overlay openings must
// not make the program's objects or memory grow.
//
// Counters: on Windows GetGuiResources gives the process's GDI and USER object counts and the test
// holds them to a small constant. Wine 8 does not implement it (it returns 0), so there the test
// relies on the process's memory (GetProcessMemoryInfo fills WorkingSetSize and PagefileUsage for
// another process; a leaked full-screen bitmap is 8 MB of it) and on counting the program's
// top-level windows itself.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "test_support/test_files.h"

#include "app/app.h"
#include "e2e/driver.h"
#include "overlay/overlay_window.h"

namespace tesselora::e2e {
namespace {

constexpr int kFullScreenCaptures = 100;
constexpr int kOverlayCycles = 30;
// Allowed growth once the program has warmed up: room for heap and cache noise, far below what
// one leaked full-screen bitmap per capture would add (100 x 8 MB).
constexpr SIZE_T kMaxMemoryGrowth = 48 * 1024 * 1024;
constexpr DWORD kMaxObjectGrowth = 20;

struct Usage {
    SIZE_T workingSet = 0;
    SIZE_T privateBytes = 0;
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
    int windows = 0;
};

Usage MeasureUsage(HANDLE process) {
    Usage usage;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(process, &counters, sizeof(counters))) {
        usage.workingSet = counters.WorkingSetSize;
        usage.privateBytes = counters.PagefileUsage;
    }
    usage.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    usage.userObjects = GetGuiResources(process, GR_USEROBJECTS);
    usage.windows = TopLevelWindowsOf(GetProcessId(process), false);
    return usage;
}

class ResourceGrowthTest : public ClipboardCaptureTest {
protected:
    bool FullScreenCapture(HWND hidden) {
        ClearClipboard();
        PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::FullScreen), 0);
        return WaitForClipboardImage(10s);
    }

    static bool OverlayCycle(HWND hidden) {
        PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region), 0);
        if (!WaitForShownOverlay(10s)) return false;
        SendKeyPress(VK_ESCAPE);
        return WaitUntil([] { return FindShownOverlay() == nullptr; }, 10s);
    }
};

TEST_F(ResourceGrowthTest, HundredCapturesAndThirtyOverlaysLeaveObjectsAndMemoryFlat) {
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup(20s);
    ASSERT_NE(hidden, nullptr);
    MoveMouseTo(POINT{1800, 1000});

    // Warm-up: first-use allocations (factories, caches, the clipboard's formats) are not growth.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(FullScreenCapture(hidden)) << "warm-up capture " << i;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(OverlayCycle(hidden)) << "warm-up overlay " << i;
    const Usage before = MeasureUsage(app.Handle());
    ASSERT_GT(before.workingSet, 0u) << "memory counters are readable here";

    for (int i = 0; i < kFullScreenCaptures; ++i) ASSERT_TRUE(FullScreenCapture(hidden)) << "capture " << i;
    for (int i = 0; i < kOverlayCycles; ++i) ASSERT_TRUE(OverlayCycle(hidden)) << "overlay " << i;
    PumpMessagesFor(500ms);
    const Usage after = MeasureUsage(app.Handle());

    std::printf("working set %zu -> %zu KB, private %zu -> %zu KB, GDI %lu -> %lu, USER %lu -> %lu, windows %d -> %d\n",
                before.workingSet / 1024, after.workingSet / 1024, before.privateBytes / 1024,
                after.privateBytes / 1024, before.gdiObjects, after.gdiObjects, before.userObjects,
                after.userObjects, before.windows, after.windows);
    EXPECT_LE(after.workingSet, before.workingSet + kMaxMemoryGrowth);
    EXPECT_LE(after.privateBytes, before.privateBytes + kMaxMemoryGrowth);
    EXPECT_LE(after.windows, before.windows);
    // Zero where the counters are missing (Wine): then these hold trivially.
    EXPECT_LE(after.gdiObjects, before.gdiObjects + kMaxObjectGrowth);
    EXPECT_LE(after.userObjects, before.userObjects + kMaxObjectGrowth);
    EXPECT_FALSE(app.HasExited());
}

// The anonymous resident memory of the running tesselora.exe of this Wine prefix, in kB, read
// from its Linux process status through the Z: drive (Wine's own counters leave out much of
// what a leak costs); nothing where there is no such file (Windows).
std::optional<long long> RssAnonKb() {
    wchar_t prefix[1024] = {};
    if (!GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024)) {
        return std::nullopt;
    }
    const std::string wanted = "WINEPREFIX=" + std::filesystem::path(prefix).string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(L"Z:\\proc", error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) {
            continue;
        }
        const std::string commandLine = testing_support::ReadBytes(entry.path() / L"cmdline");
        if (commandLine.find("tesselora.exe") == std::string::npos ||
            commandLine.find("tesselora_e2e") != std::string::npos) {
            continue;
        }
        std::string environment = testing_support::ReadBytes(entry.path() / L"environ");
        for (char& c : environment) {
            c = c == '\0' ? '\n' : c;
        }
        if ((environment + "\n").find(wanted + "\n") == std::string::npos) {
            continue;
        }
        const std::string status = testing_support::ReadBytes(entry.path() / L"status");
        const size_t at = status.find("RssAnon:");
        if (at != std::string::npos) {
            return std::stoll(status.substr(at + 8));
        }
    }
    return std::nullopt;
}

// A tray program runs for days: a capture opened in the editor and closed again, by Escape or by
// the system's close, must leave nothing of itself behind.
TEST_F(ResourceGrowthTest, EditorCyclesLeaveTheAnonymousMemoryFlat) {
    WriteConfig(R"({"showEditorAfterCapture": true})");
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup(20s);
    ASSERT_NE(hidden, nullptr);
    MoveMouseTo(POINT{1800, 1000});

    const auto cycle = [&](int i) {
        PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::FullScreen), 0);
        HWND editor = WaitForVisibleWindowOfClass(L"TesseloraEditorWindow", 20s);
        if (!editor) {
            return false;
        }
        PumpMessagesFor(300ms);
        if (i % 2 == 0) {
            SetForegroundWindow(editor);
            SendKeyPress(VK_ESCAPE);
        } else {
            PostMessageW(editor, WM_CLOSE, 0, 0);
        }
        return WaitUntil([&] { return !IsWindow(editor) || !IsWindowVisible(editor); }, 20s);
    };
    std::optional<long long> atTen;
    for (int i = 1; i <= 25; ++i) {
        ASSERT_TRUE(cycle(i)) << "editor cycle " << i;
        if (i == 10) {
            atTen = RssAnonKb();
        }
    }
    PumpMessagesFor(500ms);
    const std::optional<long long> atTwentyFive = RssAnonKb();
    if (!atTen || !atTwentyFive) {
        GTEST_SKIP() << "no Linux process status to read (not under Wine)";
    }
    std::printf("anonymous resident memory at cycle 10: %lld kB, at cycle 25: %lld kB\n", *atTen, *atTwentyFive);
    EXPECT_LE(*atTwentyFive, *atTen + 15 * 1024) << "the editor keeps memory from every capture it showed";
    EXPECT_FALSE(app.HasExited());
}

}  // namespace
}  // namespace tesselora::e2e
