/*
 * Checks the log helpers: the exact line layout, appending in call order, recreating a deleted
 * file, and the path beside the executable. One test starts copies of this test program as child
 * processes that all append at the same moment. A named semaphore lets each child report that it
 * is ready, and a named event releases them all together. The module-path helpers are checked too,
 * including ReadWholePath's retry with a larger buffer.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/log.h"
#include "app/scoped_handles.h"
#include "app/module_path.h"
#include "i18n/i18n.h"
#include "test_support/process_support.h"
#include "test_support/test_files.h"

namespace tesselora {
namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;

// The parent test creates these named objects and each child writer opens them by the same name.
constexpr wchar_t kWritersGo[] = L"Local\\TesseloraLogTestWritersGo";
constexpr wchar_t kWritersReady[] = L"Local\\TesseloraLogTestWritersReady";
// With eight writers the combined file must hold 3200 distinct lines.
constexpr int kLinesPerWriter = 400;

TEST(LogTest, FormatsTimeStampMessageAndCrLf) {
    SYSTEMTIME t{};
    t.wHour = 7;
    t.wMinute = 5;
    t.wSecond = 9;
    t.wMilliseconds = 42;
    struct Case {
        std::wstring message;
        std::string line;
    };
    // Hours, minutes and seconds are padded to two digits and milliseconds to three, so 42 ms
    // prints as 042.
    const Case cases[] = {
        {L"Tesselora started", "[07:05:09.042] Tesselora started\r\n"},
        {L"", "[07:05:09.042] \r\n"},
        // Non-Latin text is stored as UTF-8.
        {L"1. Initializing I18n with saved language: \u65E5\u672C\u8A9E",
         "[07:05:09.042] 1. Initializing I18n with saved language: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::FormatLogLine(t, c.message), c.line);
    }
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 59;
    t.wMilliseconds = 999;
    EXPECT_EQ(core::FormatLogLine(t, L"x"), "[23:59:59.999] x\r\n");
}

TEST(LogTest, AppendsLinesInCallOrderAndRecreatesADeletedFile) {
    TempFolder folder;
    const auto file = folder / L"tesselora_debug.log";
    ASSERT_TRUE(core::AppendLogLine(file.wstring(), L"first"));
    ASSERT_TRUE(core::AppendLogLine(file.wstring(), L""));
    ASSERT_TRUE(core::AppendLogLine(file.wstring(), L"\u010Ce\u0161tina"));
    const std::regex lines(
        R"(\[\d\d:\d\d:\d\d\.\d{3}\] first\r\n\[\d\d:\d\d:\d\d\.\d{3}\] \r\n\[\d\d:\d\d:\d\d\.\d{3}\] \xC4\x8Ce\xC5\xA1tina\r\n)");
    // regex_match covers the whole file, so an extra, missing or reordered line fails.
    EXPECT_TRUE(std::regex_match(ReadBytes(file), lines)) << ReadBytes(file);

    // The user may delete the log while the program runs: the next line starts a new file.
    std::filesystem::remove(file);
    ASSERT_TRUE(core::AppendLogLine(file.wstring(), L"again"));
    EXPECT_TRUE(std::regex_match(ReadBytes(file), std::regex(R"(\[\d\d:\d\d:\d\d\.\d{3}\] again\r\n)")));
}

// Not a test of its own: the writer that LinesWrittenAtOnceByManyProcessesAllArriveWhole starts
// several times over, each as a process of this program.
TEST(LogTest, WriterForTheManyProcessesTest) {
    // The parent test alone sets both variables; when the writer runs in a normal test pass it
    // skips.
    wchar_t file[MAX_PATH] = {};
    wchar_t writer[16] = {};
    if (!GetEnvironmentVariableW(L"TESSELORA_LOG_TEST_FILE", file, MAX_PATH) ||
        !GetEnvironmentVariableW(L"TESSELORA_LOG_TEST_WRITER", writer, 16)) {
        GTEST_SKIP() << "started by LinesWrittenAtOnceByManyProcessesAllArriveWhole";
    }
    // Each handle asks only for what the writer uses: waiting on the event and releasing the
    // semaphore.
    const core::UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, kWritersGo));
    const core::UniqueHandle ready(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, kWritersReady));
    ASSERT_TRUE(go);
    ASSERT_TRUE(ready);
    // The writer reports ready before it waits, so the parent can tell that every writer is
    // waiting before it signals go.
    ASSERT_TRUE(ReleaseSemaphore(ready.get(), 1, nullptr));
    ASSERT_EQ(WaitForSingleObject(go.get(), 60000), WAIT_OBJECT_0);
    for (int i = 0; i < kLinesPerWriter; ++i) {
        core::AppendLogLine(file, std::wstring(L"writer ") + writer + L" line " + std::to_wstring(i));
    }
}

// Lines written at once by several processes (a second start of the program beside the first)
// each arrive whole: none lost, none spliced into another.
TEST(LogTest, LinesWrittenAtOnceByManyProcessesAllArriveWhole) {
    TempFolder folder;
    const std::filesystem::path file = folder / L"tesselora_debug.log";
    constexpr int kWriters = 8;
    // A manual-reset event stays signalled once set, which releases every waiting writer rather
    // than one. The semaphore starts at zero and can count up to the number of writers.
    const core::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, kWritersGo));
    const core::UniqueHandle ready(CreateSemaphoreW(nullptr, 0, kWriters, kWritersReady));
    ASSERT_TRUE(go);
    ASSERT_TRUE(ready);
    // A child takes its environment when it starts, so the writer number set before each start
    // reaches only that child.
    SetEnvironmentVariableW(L"TESSELORA_LOG_TEST_FILE", file.c_str());
    std::vector<core::UniqueHandle> writers;
    for (int w = 0; w < kWriters; ++w) {
        SetEnvironmentVariableW(L"TESSELORA_LOG_TEST_WRITER", std::to_wstring(w).c_str());
        const std::wstring commandLine =
            L"\"" + core::GetExecutableFilePath() + L"\" --gtest_filter=LogTest.WriterForTheManyProcessesTest";
        std::string failures;
        writers.push_back(testing_support::StartProcess(nullptr, commandLine, CREATE_NO_WINDOW, nullptr, &failures));
        ASSERT_TRUE(writers.back()) << "writer " << w << " did not start: " << failures;
    }
    // Clearing the variables keeps later tests in this process from finding them.
    SetEnvironmentVariableW(L"TESSELORA_LOG_TEST_FILE", nullptr);
    SetEnvironmentVariableW(L"TESSELORA_LOG_TEST_WRITER", nullptr);
    // The lines are written at once only when every writer stands at the start line first; a
    // writer that ends before it gets there fails the test at once.
    std::vector<HANDLE> readyOrEnded{ready.get()};
    for (const core::UniqueHandle& writer : writers) {
        readyOrEnded.push_back(writer.get());
    }
    // Each wait that returns through the semaphore uses up one ready report. With wait-all off,
    // the lowest signalled index is returned, so the semaphore at index 0 wins over an ended
    // writer.
    for (int standing = 0; standing < kWriters; ++standing) {
        const DWORD woke =
            WaitForMultipleObjects(static_cast<DWORD>(readyOrEnded.size()), readyOrEnded.data(), FALSE, 60000);
        DWORD exitCode = 0;
        // When a writer process ended instead, index minus one is its writer number; index 3 is
        // writer 2.
        if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + readyOrEnded.size()) {
            GetExitCodeProcess(readyOrEnded[woke - WAIT_OBJECT_0], &exitCode);
        }
        ASSERT_EQ(woke, WAIT_OBJECT_0) << standing << " of " << kWriters << " writers ready; writer "
                                       << static_cast<int>(woke - WAIT_OBJECT_0) - 1 << " ended with " << exitCode;
    }
    SetEvent(go.get());
    for (const core::UniqueHandle& writer : writers) {
        ASSERT_EQ(WaitForSingleObject(writer.get(), 60000), WAIT_OBJECT_0);
    }

    std::set<std::string> seen;
    std::istringstream text(ReadBytes(file));
    // getline splits on LF only, so each line keeps its CR, which the pattern expects.
    const std::regex whole(R"(\[\d\d:\d\d:\d\d\.\d{3}\] writer \d+ line \d+\r)");
    int spliced = 0;
    for (std::string line; std::getline(text, line);) {
        if (std::regex_match(line, whole)) {
            // Keeping the text from ']' onward drops the timestamp, so each writer-and-line pair
            // is counted once; a lost line shows as a smaller set.
            seen.insert(line.substr(line.find(']')));
        } else {
            ++spliced;
        }
    }
    EXPECT_EQ(spliced, 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLinesPerWriter));
}

TEST(LogTest, UnwritableTargetIsIgnored) {
    TempFolder folder;
    // AppendLogLine does not create missing folders, so this call reports failure and leaves
    // nothing behind.
    EXPECT_FALSE(core::AppendLogLine((folder / L"missing-folder\\x.log").wstring(), L"lost"));
    EXPECT_FALSE(std::filesystem::exists(folder / L"missing-folder"));
}

TEST(LogTest, LogWritesBesideTheExecutable) {
    const std::wstring path = core::GetLogFilePath();
    ASSERT_FALSE(path.empty());
    // The directory ends in a separator, so the file name is appended directly.
    EXPECT_EQ(path, core::GetExecutableDirectory() + L"tesselora_debug.log");
    // Tick count and process id make the marker unique, so a line left in the shared log by an
    // earlier run cannot match.
    const std::wstring marker = L"log test marker " + std::to_wstring(GetTickCount64()) + L"-" +
                                std::to_wstring(GetCurrentProcessId());
    core::Log(marker);
    const std::string text = ReadBytes(path);
    EXPECT_NE(text.find("] " + i18n::WstringToUtf8(marker) + "\r\n"), std::string::npos);
}

TEST(ModulePathTest, ExecutablePathIsWholeAndNamesThisProgram) {
    const std::wstring path = core::GetExecutableFilePath();
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), L".exe");
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    const std::wstring folder = core::GetExecutableDirectory();
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
    // The folder is a prefix of the full path and ends in a separator.
    EXPECT_TRUE(folder.back() == L'\\' || folder.back() == L'/');
}

TEST(ModulePathTest, LongPathsAreReadWhole) {
    // The lengths sit on both sides of 260, a common path-buffer size, and go up to 32000.
    for (size_t length : {5u, 259u, 260u, 261u, 600u, 32000u}) {
        const std::wstring real = L"C:\\" + std::wstring(length, L'p');
        int calls = 0;
        const std::wstring read = core::ReadWholePath([&](wchar_t* buffer, unsigned long size) -> unsigned long {
            ++calls;
            // As GetModuleFileNameW: a cut path fills the buffer and returns its size.
            const size_t copied = std::min<size_t>(real.size(), size - 1);
            std::copy_n(real.data(), copied, buffer);
            buffer[copied] = L'\0';
            // A full copy returns the path length; a cut copy returns the buffer size, which tells
            // the caller to retry with more room.
            return real.size() < size ? static_cast<unsigned long>(real.size()) : size;
        });
        EXPECT_EQ(read, real) << length;
        // Nine calls at most for 32000 characters means the buffer must grow by much more than a
        // small fixed step each time.
        EXPECT_LE(calls, 9);
    }
    // A reader that returns zero counts as failure and gives an empty path.
    EXPECT_EQ(core::ReadWholePath([](wchar_t*, unsigned long) -> unsigned long { return 0; }), L"");
    // A path that never fits gives up instead of growing without end.
    EXPECT_EQ(core::ReadWholePath([](wchar_t*, unsigned long size) { return size; }), L"");
}

}  // namespace
}  // namespace tesselora
