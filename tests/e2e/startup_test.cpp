/*
 * Runs the built executable through AppProcess and checks what it writes to its debug log and
 * config.json at start-up. Most tests wait for kStartupCompleteLine, then compare the log against
 * expected lines with FirstMissingInOrder, where an empty result means every expected line was
 * found in that order. The tests cover the start-up order, the --silent and language switches,
 * reuse of a saved language, and the second instance that only wakes the first. They also check
 * that switches are read from the arguments and never from the program's path, including a path
 * longer than MAX_PATH.
 */
#include <gtest/gtest.h>

#include "e2e/driver.h"
#include "overlay/overlay_window.h"
#include "test_support/process_support.h"

namespace tesselora::e2e {
namespace {

using StartupTest = FreshStartTest;

TEST_F(StartupTest, FirstStartLogsEveryStepInOrderAndEndsCleanlyOnClose) {
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent"));

    const auto lines = ReadLogMessages();
    const std::vector<std::string> expected = {
        "Tesselora started",
        "CmdLine: --silent",
        "Initializing subsystems...",
        "1. Initializing I18n with saved language: en-US",
        "2. Initializing ProfileManager...",
        "3. Initializing HistoryManager...",
        "4. Initializing Theme...",
        "Initializing App...",
        "App::Initialize starting...",
        kStartupCompleteLine,
        "App message loop ended",
    };
    EXPECT_EQ(FirstMissingInOrder(lines, expected), "");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "App message loop ended");
    bool windowLine = false;
    for (const auto& line : lines) {
        // rfind with position 0 is a starts-with test; only the prefix is matched because the text
        // after it varies from run to run.
        windowLine |= line.rfind("TesseloraHiddenWindow created successfully: ", 0) == 0;
        // Checked on every line, because the in-order comparison above only proves that lines are
        // present, not that a line is absent.
        EXPECT_NE(line, "Calling m_launcher->Show...") << "--silent shows no launcher";
    }
    EXPECT_TRUE(windowLine);
    // Nothing was changed, so nothing was saved.
    EXPECT_FALSE(std::filesystem::exists(AppDataFolder() / L"config.json"));
}

TEST_F(StartupTest, LaunchersShowIsCalledUnlessSilent) {
    // Empty arguments, so without --silent the launcher must be shown before start-up completes.
    AppProcess app(L"");
    ASSERT_TRUE(WaitForLogLine(kStartupCompleteLine, 20s));
    const auto lines = ReadLogMessages();
    EXPECT_EQ(FirstMissingInOrder(lines, {"CmdLine: ", "Calling m_launcher->Show...", "LauncherWindow::Show called",
                                          kStartupCompleteLine}),
              "");
}

TEST_F(StartupTest, LanguageSwitchIsStoredInConfig) {
    AppProcess app(L"--silent --lang=de-DE");
    ASSERT_TRUE(WaitForLogLine(kStartupCompleteLine, 20s));
    EXPECT_TRUE(LogContains("1. Initializing I18n with saved language: de-DE"));
    const std::string config = ReadConfigText();
    // The exact four-space indent and CRLF ending are part of the match, so this also fixes the
    // layout of the written file, not just its value.
    EXPECT_NE(config.find("    \"language\": \"de-DE\",\r\n"), std::string::npos) << config;
    // The default for interceptPrintScreen is expected to be written alongside the language,
    // although only the language was switched.
    EXPECT_NE(config.find("    \"interceptPrintScreen\": true,\r\n"), std::string::npos) << config;
}

TEST_F(StartupTest, LanguageFromAnEarlierStartIsUsedAgain) {
    {
        // The single-dash, space-separated form of the switch; the block ends the first process
        // before the second one starts.
        AppProcess first(L"--silent -lang ja-JP");
        ASSERT_TRUE(WaitForLogLine(kStartupCompleteLine, 20s));
    }
    // Had the first instance still been running, the second start would only wake it, as the next
    // test shows, and would log no initialisation.
    ASSERT_FALSE(FindHiddenWindow());
    // The first run logged the same ja-JP line, so the log is removed to make the check below see
    // only the second run.
    std::filesystem::remove(LogFilePath());
    AppProcess second(L"--silent");
    ASSERT_TRUE(WaitForLogLine(kStartupCompleteLine, 20s));
    EXPECT_TRUE(LogContains("1. Initializing I18n with saved language: ja-JP"));
}

struct SecondStartCase {
    const wchar_t* arguments;
    const char* wakeupLine;
};

TEST_F(StartupTest, SecondStartWakesTheFirstAndExitsWithZero) {
    AppProcess first(L"--silent");
    ASSERT_TRUE(WaitForLogLine(kStartupCompleteLine, 20s));

    const SecondStartCase cases[] = {
        {L"", "App::WindowProc received Tesselora_Wakeup_Message, wParam=0"},
        {L"--silent --lang=fr-FR", "App::WindowProc received Tesselora_Wakeup_Message, wParam=0"},
        {L"--capture", "App::WindowProc received Tesselora_Wakeup_Message, wParam=1"},
    };
    for (const auto& c : cases) {
        // Both instances write to the same log; the count taken here lets each case read only the
        // lines written after its own start.
        const size_t mark = ReadLogMessages().size();
        AppProcess second(c.arguments);
        // A sentinel that is not 0, so an exit code that WaitForExit never filled in cannot pass
        // the check below.
        DWORD exitCode = 12345;
        ASSERT_TRUE(second.WaitForExit(20s, &exitCode));
        EXPECT_EQ(exitCode, 0u);
        // The first instance logs the wakeup on its own schedule after the second has exited, so
        // this is polled rather than read once.
        EXPECT_TRUE(WaitUntil([&] { return FirstMissingInOrder(ReadLogMessages(mark), {c.wakeupLine}).empty(); }, 10s))
            << c.wakeupLine;
        const auto lines = ReadLogMessages(mark);
        EXPECT_EQ(FirstMissingInOrder(lines, {"Tesselora started",
                                              "Single instance mutex already exists! Activating existing instance...",
                                              "Found existing TesseloraHiddenWindow, posting wakeup message..."}),
                  "");
        for (const auto& line : lines) {
            EXPECT_NE(line, "Initializing subsystems...") << "the second start must not initialise";
        }
    }
    // The second start's language switch has no effect.
    EXPECT_EQ(ReadConfigText().find("fr-FR"), std::string::npos);
    EXPECT_FALSE(first.HasExited());
}

TEST_F(StartupTest, ProgramPathIsNotReadForSwitches) {
    // A copy of the program in a folder whose name holds both switches, started without
    // arguments: neither may turn on, and the arguments proper (none) are logged without the path.
    const std::filesystem::path folder = std::filesystem::path(AppDirectory()) / L"run -capture --silent";
    std::error_code error;
    // Clears leftovers of an earlier run; its error is overwritten by the next call, so only the
    // creation of the folder is asserted.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    ASSERT_FALSE(error) << error.message();
    const std::filesystem::path exe = folder / TESSELORA_EXE_NAME;
    // The last argument FALSE lets CopyFileW overwrite an existing copy.
    ASSERT_TRUE(CopyFileW((AppDirectory() + TESSELORA_EXE_NAME).c_str(), exe.c_str(), FALSE));
    // The copy writes its log beside itself, so this test reads that file instead of the default
    // log.
    const std::filesystem::path log = folder / L"tesselora_debug.log";
    {
        AppProcess app(L"", exe.wstring());
        ASSERT_TRUE(app.Started());
        const auto startedUp = [&] {
            for (const auto& line : ReadLogMessagesAt(log)) {
                if (line == kStartupCompleteLine) return true;
            }
            return false;
        };
        ASSERT_TRUE(WaitUntil(startedUp, 20s));
        const auto lines = ReadLogMessagesAt(log);
        EXPECT_EQ(FirstMissingInOrder(lines, {"Calling m_launcher->Show...", kStartupCompleteLine}), "")
            << "\"--silent\" in the folder name must not keep the launcher hidden";
        EXPECT_EQ(FirstMissingInOrder(lines, {"CmdLine: "}), "") << "the arguments (none) are logged without the path";
        for (const auto& line : lines) {
            if (line.rfind("CmdLine: ", 0) == 0) {
                // Any CmdLine line must hold no text after the prefix: neither the path nor the
                // switches in it.
                EXPECT_EQ(line, "CmdLine: ");
            }
        }
        // "-capture" would open the region overlay right after start-up.
        const bool overlayShown = WaitUntil(
            [] {
                const HWND overlay = FindShownOverlay();
                return testing_support::ShowsOnScreen(overlay);
            },
            3s);
        EXPECT_FALSE(overlayShown) << "\"-capture\" in the folder name must not start a capture";
    }
    // Done after the block has ended the copied program; Windows keeps a running executable's file
    // from being deleted.
    std::filesystem::remove_all(folder, error);
}

}  // namespace
}  // namespace tesselora::e2e

namespace tesselora::e2e {
namespace {

TEST_F(StartupTest, LongInstallPathKeepsTheLogBesideTheExecutable) {
    // A folder path well past MAX_PATH, with a switch-like name in it.
    std::wstring folder = L"\\\\?\\" + AppDirectory() + L"long-install";
    while (folder.size() < 300) {
        folder += L"\\screen-capture-folder-with-a-long-name";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ASSERT_FALSE(error) << error.message();
    const std::wstring exe = folder + L"\\" + TESSELORA_EXE_NAME;
    ASSERT_TRUE(CopyFileW((AppDirectory() + TESSELORA_EXE_NAME).c_str(), exe.c_str(), FALSE));

    // The path is repeated in quotes as the first token of the command line, so the program sees a
    // path of over 300 characters that holds "capture".
    const core::UniqueHandle process = testing_support::StartProcess(exe.c_str(), L"\"" + exe + L"\" --silent");
    // The folder is removed before skipping, because GTEST_SKIP returns from the test.
    if (!process) {
        std::filesystem::remove_all(L"\\\\?\\" + AppDirectory() + L"long-install", error);
        GTEST_SKIP() << "this system cannot start a program from a path of " << exe.size() << " characters";
    }
    const std::filesystem::path log = folder + L"\\tesselora_debug.log";
    const bool logged = WaitUntil([&] { return std::filesystem::exists(log); }, 20s);
    // Both waits always run and nothing asserts before cleanup, so the process is closed and the
    // folder removed even when a check fails.
    const bool ready = WaitUntil([&] { return FindHiddenWindow() != nullptr; }, 20s);
    if (HWND hidden = FindHiddenWindow()) PostMessageW(hidden, WM_CLOSE, 0, 0);
    // After 10 seconds the process is forced to end with code 99, so it cannot keep the folder in
    // use during removal.
    if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0) TerminateProcess(process.get(), 99);

    EXPECT_TRUE(ready);
    EXPECT_TRUE(logged) << "the log must sit beside the executable, however long its path";
    std::filesystem::remove_all(L"\\\\?\\" + AppDirectory() + L"long-install", error);
}

}  // namespace
}  // namespace tesselora::e2e
