/*
 * Checks the static helpers behind clipboard export: the file name a capture gets from a local
 * time, which names count as the program's own, the purge that deletes those files once old
 * enough, the gate that limits how often the purge runs, and the file-drop block that lists a
 * saved file. The purge test builds real files in a temporary folder and backdates them from one
 * captured clock value. It then reads only what the purge appended to the log. The other tests
 * feed fixed values straight to each helper.
 */
#include "export_pipeline/clipboard_manager.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "app/log.h"
#include "test_support/test_files.h"

namespace tesselora::export_pipeline {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds) {
    // Value-initialised so wDayOfWeek, which no case sets, is 0 rather than indeterminate.
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    time.wMilliseconds = milliseconds;
    return time;
}

TEST(ClipboardFileNameTest, DateAndTimeWithOptionalMilliseconds) {
    const struct {
        SYSTEMTIME time;
        bool milliseconds;
        const wchar_t* expected;
    } cases[] = {
        {Time(2024, 3, 5, 14, 7, 9, 42), false, L"Capture_2024-03-05_140709.png"},
        {Time(2024, 3, 5, 14, 7, 9, 42), true, L"Capture_2024-03-05_140709_042.png"},
        {Time(1999, 12, 31, 23, 59, 59, 999), true, L"Capture_1999-12-31_235959_999.png"},
        {Time(2030, 1, 1, 0, 0, 0, 0), false, L"Capture_2030-01-01_000000.png"},
    };
    // The expected names follow one shape: Capture_, the date with two-digit month and day, an
    // underscore, then hours, minutes and seconds run together. When milliseconds are asked for,
    // an underscore and the milliseconds padded to three digits follow, so 14:07:09.042 gives
    // 140709_042.
    for (const auto& test : cases) {
        EXPECT_EQ(ClipboardManager::FormatClipboardFileName(test.time, test.milliseconds), test.expected);
    }
}

// Only names the program writes there count as its files; anything else in the folder is the
// user's and stays.
TEST(ClipboardFileNameTest, OnlyTheProgramsOwnNamesAreItsFiles) {
    // The cases fix the shape that counts as the program's own. It needs the exact prefix
    // Capture_, a lowercase .png, and every date and time field at full width in digits. Three
    // millisecond digits may follow, then an underscore and at least one counter digit. So
    // _042_.png, with an empty counter, fails, and so does _42, with two millisecond digits.
    const struct {
        const wchar_t* name;
        bool own;
    } cases[] = {
        {L"Capture_2024-03-05_140709.png", true},
        {L"Capture_2024-03-05_140709_042.png", true},
        {L"Capture_2024-03-05_140709_042_2.png", true},
        {L"Capture_2024-03-05_140709_042_17.png", true},
        {L"Capture_2024-03-05_140709_042_.png", false},
        {L"Capture_2024-03-05_140709_42.png", false},
        {L"Capture_2024-03-05_14070.png", false},
        {L"Capture_2024-03-05_140709.PNG", false},
        {L"Capture_2024-03-05_140709.png.txt", false},
        {L"capture_2024-03-05_140709.png", false},
        {L"Capture_2024-3-05_140709.png", false},
        {L"Capture_2024-03-05_140709 (2).png", false},
        {L"Capture_2024-03-05_14O709.png", false},
        {L"my_photo.png", false},
        {L"notes.txt", false},
        {L"Capture_.png", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        // The wide name is converted to a narrow string only for the failure message.
        EXPECT_EQ(ClipboardManager::IsClipboardFileName(c.name), c.own) << fs::path(c.name).string();
    }
}

TEST(ClipboardPurgeTest, DeletesItsOwnFilesOfTwentyFiveWholeHoursOrMoreAndLeavesTheUsersAndFolders) {
    testing_support::TempFolder folder;
    // One clock value serves both for backdating and as the purge's "now", so each age below is
    // exact. That makes 24h 59min against 25h a precise test of the threshold.
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const wchar_t* name;
        fs::file_time_type::duration age;
        bool kept;
    } files[] = {
        {L"Capture_2024-03-05_140709.png", 1min, true},
        {L"Capture_2024-03-05_140710.png", 24h, true},
        {L"Capture_2024-03-05_140711.png", 24h + 59min, true},
        {L"Capture_2024-03-05_140712.png", 25h, false},
        {L"Capture_2024-03-05_140713_042.png", 24h * 40, false},
        {L"Capture_2024-03-05_140713_042_2.png", 24h * 40, false},
        // Put there by hand: the user's, whatever their age or name.
        {L"notes.txt", 24h * 40, true},
        {L"my_photo.png", 24h * 40, true},
        {L"Capture_2024-03-05_140714 (copy).png", 24h * 40, true},
    };
    for (const auto& file : files) {
        testing_support::WriteBytes(folder / file.name, "x");
        fs::last_write_time(folder / file.name, now - file.age);
    }
    // An old file with an owned name inside a sub-folder: it must survive, which shows the purge
    // does not descend into folders.
    fs::create_directories(folder / L"sub");
    testing_support::WriteBytes(folder.Path() / L"sub" / L"Capture_2024-03-05_140709.png", "x");
    fs::last_write_time(folder.Path() / L"sub" / L"Capture_2024-03-05_140709.png", now - 24h * 40);

    // The log is read before the purge so that TextAddedSince returns only the lines the purge
    // writes.
    const std::string logBefore = testing_support::ReadBytes(core::GetLogFilePath());
    // The return value is 3: the 25h file and the two 40-day ones with milliseconds. The 1min, 24h
    // and 24h59min files are kept, and so is every name of the user's.
    EXPECT_EQ(ClipboardManager::PurgeOldFiles(folder.Path(), now), 3u);
    const std::string added = testing_support::TextAddedSince(core::GetLogFilePath(), logBefore);

    for (const auto& file : files) {
        EXPECT_EQ(fs::exists(folder / file.name), file.kept) << fs::path(file.name).string();
    }
    EXPECT_TRUE(fs::is_directory(folder / L"sub"));
    EXPECT_TRUE(fs::exists(folder.Path() / L"sub" / L"Capture_2024-03-05_140709.png"));
    EXPECT_NE(added.find("Clipboard: removed 3 of its image files a day or more old from " +
                         folder.Path().string()),
              std::string::npos)
        << added;

    // A folder that is not there is no failure; nothing removed, nothing logged.
    EXPECT_EQ(ClipboardManager::PurgeOldFiles(folder / L"missing", now), 0u);
}

TEST(ClipboardPurgeTest, TheFolderIsWalkedAtTheFirstCopyAndThenAtMostHourly) {
    // Times are in milliseconds, so kHour is 3,600,000. A purge is due when none has run yet, or
    // when now is at least last plus an hour. With last at 1000, now at 3,601,000 is due and
    // 3,600,999 is not. It is also due when now is below last, as a clock set back would give.
    constexpr unsigned long long kHour = 3600ull * 1000ull;
    struct Case {
        bool purgedBefore;
        unsigned long long last;
        unsigned long long now;
        bool due;
    } cases[] = {
        {false, 0, 5, true},                       // the first copy of a run
        {true, 1000, 1000, false},                 // a second copy at once
        {true, 1000, 1000 + kHour - 1, false},     // just under an hour later
        {true, 1000, 1000 + kHour, true},          // an hour later
        {true, 5 * kHour, 10, true},               // a clock that went back is not trusted
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipboardManager::IsPurgeDue(c.purgedBefore, c.last, c.now), c.due)
            << c.purgedBefore << " " << c.last << " " << c.now;
    }
}

TEST(ClipboardFileDropTest, BlockIsHeaderPathAndTwoZeroCodeUnits) {
    const std::wstring path = L"C:\\Users\\\u00e9l\u00e8ve\\Pictures\\shot.png";
    const std::vector<BYTE> block = ClipboardManager::BuildFileDropBlock(path);
    // The DROPFILES header is 20 bytes and the path takes two bytes per UTF-16 unit. Its
    // terminating zero and the zero that ends the list add four more bytes, so the size is 2n +
    // 24.
    ASSERT_EQ(block.size(), 2 * path.size() + 24);
    DROPFILES header{};
    // The header is copied out of the byte buffer rather than cast in place, so reading it does
    // not depend on the buffer's alignment.
    std::memcpy(&header, block.data(), sizeof(header));
    // pFiles gives the offset of the list, which starts right after the 20-byte header. A nonzero
    // fWide marks the names as wide characters.
    EXPECT_EQ(header.pFiles, 20u);
    EXPECT_EQ(header.pt.x, 0);
    EXPECT_EQ(header.pt.y, 0);
    EXPECT_FALSE(header.fNC);
    EXPECT_EQ(header.fWide, 1);
    // Building a wstring from the pointer stops at the first zero unit, so this checks the path
    // and its own terminator together. The accented letters must come through unchanged.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(block.data() + 20)), path);
    // The last four bytes are the path's terminator and the empty entry that ends the list.
    EXPECT_EQ(std::memcmp(block.data() + block.size() - 4, "\0\0\0\0", 4), 0);
}

}  // namespace
}  // namespace tesselora::export_pipeline
