#include "app/file_io.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "app/log.h"
#include "app/scoped_handles.h"
#include "test_support/test_files.h"

namespace tesselora::core {
namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::TemporaryFilesIn;
using testing_support::TextAddedSince;
using testing_support::WriteBytes;

// Another program (an antivirus scanner, the search indexer, a sync client) that opens a file
// without sharing it just before a write's final move, as they do with a file just written, and
// keeps it open for a while on a thread of its own.
class OtherProgramHolds {
public:
    enum class Which { Temporary, Target };

    OtherProgramHolds(Which which, DWORD holdMs) : m_which(which), m_holdMs(holdMs) {
        SetBeforeMoveHookForTests([this](const std::filesystem::path& temporary, const std::filesystem::path& target) {
            if (m_holder.joinable()) {
                return;  // held once, at the first move
            }
            const std::filesystem::path& file = m_which == Which::Temporary ? temporary : target;
            auto handle = std::make_shared<UniqueHandle>(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr,
                                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            m_opened = static_cast<bool>(*handle);
            m_holder = std::thread([this, handle] {
                if (m_holdMs == INFINITE) {
                    WaitForSingleObject(m_release.get(), INFINITE);
                } else {
                    Sleep(m_holdMs);
                }
                handle->reset();
            });
        });
    }
    ~OtherProgramHolds() {
        SetBeforeMoveHookForTests({});
        SetEvent(m_release.get());
        if (m_holder.joinable()) {
            m_holder.join();
        }
    }
    bool Opened() const { return m_opened; }

private:
    Which m_which;
    DWORD m_holdMs;
    bool m_opened = false;
    UniqueHandle m_release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread m_holder;
};

// A new file is written under its name when that is free, and under the name the caller gives
// next when another file took it meanwhile; the file that took it stays byte for byte.
TEST(FileIoTest, ANewFileNeverReplacesOneThatTookItsName) {
    TempFolder folder;
    const std::filesystem::path wanted = folder / L"shot.png";

    const WriteResult first = WriteNewFileAtomically(wanted, "first");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.path, wanted);
    EXPECT_EQ(ReadBytes(wanted), "first");

    // The name is taken now, as by a program that saved there while the image was encoded.
    int asked = 0;
    const WriteResult second = WriteNewFileAtomically(wanted, "second", [&] {
        ++asked;
        return folder / (L"shot (" + std::to_wstring(asked + 1) + L").png");
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(second.path, folder / L"shot (2).png");
    EXPECT_EQ(ReadBytes(second.path), "second");
    EXPECT_EQ(ReadBytes(wanted), "first");

    // Every next name taken as well: asked again until one is free.
    WriteBytes(folder / L"shot (3).png", "third, the user's");
    asked = 0;
    const WriteResult fourth = WriteNewFileAtomically(wanted, "fourth", [&] {
        ++asked;
        return folder / (L"shot (" + std::to_wstring(asked + 1) + L").png");
    });
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth.path, folder / L"shot (4).png");
    EXPECT_EQ(ReadBytes(folder / L"shot (3).png"), "third, the user's");

    // Without another name, or with the same one again, it fails and says why.
    const WriteResult refused = WriteNewFileAtomically(wanted, "refused");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, static_cast<unsigned long>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(WriteNewFileAtomically(wanted, "refused", [&] { return wanted; }));
    EXPECT_EQ(ReadBytes(wanted), "first");
    EXPECT_TRUE(TemporaryFilesIn(folder.Path()).empty());
}

TEST(FileIoTest, FailuresCarryTheSystemsReasonAndLeaveNothingBehind) {
    TempFolder folder;
    WriteBytes(folder / L"plain", "a file where a folder should be");
    const WriteResult underAFile = WriteNewFileAtomically(folder / L"plain" / L"shot.png", "x");
    EXPECT_FALSE(underAFile);
    EXPECT_NE(underAFile.error, 0u);
    EXPECT_FALSE(WriteNewFileAtomically({}, "x"));

    const std::wstring reason = DescribeSystemError(ERROR_DISK_FULL);
    EXPECT_NE(reason.find(L"112"), std::wstring::npos) << reason;
    EXPECT_EQ(reason.find(L'\n'), std::wstring::npos);
    EXPECT_GT(reason.size(), 12u) << "no text for a full disk";
    EXPECT_EQ(DescribeSystemError(0xE0001234u).find(L"error "), 0u);
    EXPECT_TRUE(TemporaryFilesIn(folder.Path()).empty());
}

// Temporary names are the writers' own: new every time, short, beside the target, and never the
// target's name plus ".tmp" (which may be a file of the user's).
TEST(FileIoTest, TemporaryNamesAreUniqueAndTheirOwn) {
    TempFolder folder;
    const std::filesystem::path target = folder / L"config.json";
    std::set<std::wstring> names;
    for (int i = 0; i < 1000; ++i) {
        const std::filesystem::path temporary = TemporaryNameBeside(target);
        EXPECT_EQ(temporary.parent_path(), folder.Path());
        EXPECT_EQ(temporary.filename().wstring().size(), 16u);
        names.insert(temporary.filename().wstring());
    }
    EXPECT_EQ(names.size(), 1000u);

    WriteBytes(folder / L"config.json.tmp", "the user's");
    ASSERT_TRUE(WriteFileAtomically(target, "one"));
    ASSERT_TRUE(WriteFileAtomically(target, "two"));  // settings files are replaced
    EXPECT_EQ(ReadBytes(target), "two");
    EXPECT_EQ(ReadBytes(folder / L"config.json.tmp"), "the user's");
    EXPECT_TRUE(TemporaryFilesIn(folder.Path()).empty());
}

// A file held for half a second by another program right before the move: the write waits for
// it and succeeds, and the log shows each try. Held longer than the writers wait, the write fails
// with the system's reason as before, leaving the old file and no temporary one.
TEST(FileIoTest, AMoveRefusedWhileAnotherProgramHoldsAFileIsTriedAgain) {
    using Which = OtherProgramHolds::Which;
    struct Case {
        const char* name;
        bool replaces;  // WriteFileAtomically (settings files, image files); else WriteNewFileAtomically
        Which held;
        DWORD holdMs;
        bool written;
    };
    const Case cases[] = {
        {"the new settings file, held by a scanner", true, Which::Temporary, 500, true},
        {"the settings file being replaced, held by a sync client", true, Which::Target, 500, true},
        {"a new image, held by the indexer", false, Which::Temporary, 500, true},
        {"the file being replaced, held for good", true, Which::Target, INFINITE, false},
        {"a new image, held for good", false, Which::Temporary, INFINITE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::filesystem::path file = folder / L"settings.json";
        if (c.replaces) {
            WriteBytes(file, "old");
        }
        const std::string logBefore = ReadBytes(GetLogFilePath());
        bool written = false;
        DWORD error = 0;
        {
            OtherProgramHolds holder(c.held, c.holdMs);
            written = c.replaces ? WriteFileAtomically(file, "new") : static_cast<bool>(WriteNewFileAtomically(file, "new"));
            error = GetLastError();
            EXPECT_TRUE(holder.Opened()) << "the other program could not open the file";
        }
        const std::string added = TextAddedSince(GetLogFilePath(), logBefore);
        EXPECT_EQ(written, c.written);
        // Other test programs write to the same log: only lines naming this file count.
        EXPECT_NE(added.find("File: moving the new file into place as " + file.string() + " was refused"),
                  std::string::npos)
            << added;
        if (c.written) {
            EXPECT_EQ(ReadBytes(file), "new");
            EXPECT_NE(added.find("File: " + file.string() + " written at attempt "), std::string::npos) << added;
        } else {
            EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
            EXPECT_EQ(std::filesystem::exists(file), c.replaces);
            if (c.replaces) {
                EXPECT_EQ(ReadBytes(file), "old");
            }
            EXPECT_NE(added.find("File: " + file.string() + " still held after "), std::string::npos) << added;
        }
        // A temporary file held for good cannot be removed either: it is left for the next
        // start's clean-up. Every other failure leaves none.
        EXPECT_EQ(TemporaryFilesIn(folder.Path()).size(), !c.written && c.held == Which::Temporary ? 1u : 0u);
    }
}

// A refusal that waiting cannot mend (a folder where the file should go) fails at once, untried.
TEST(FileIoTest, AFolderAtTheTargetIsNotWaitedFor) {
    TempFolder folder;
    std::filesystem::create_directory(folder / L"config.json");
    const std::string logBefore = ReadBytes(GetLogFilePath());
    EXPECT_FALSE(WriteFileAtomically(folder / L"config.json", "x"));
    EXPECT_EQ(TextAddedSince(GetLogFilePath(), logBefore).find((folder / L"config.json").string() + " was refused"),
              std::string::npos);
    EXPECT_TRUE(TemporaryFilesIn(folder.Path()).empty());
}

// At start the program removes the temporary files a crash left in the middle of a write: only
// its own names, only those old enough that no running write can own them.
TEST(FileIoTest, TheStartRemovesOnlyTheWritersOwnOldTemporaryFiles) {
    TempFolder folder;
    struct Entry {
        const wchar_t* name;
        long long ageSeconds;
        bool removed;
    };
    const Entry entries[] = {
        {L"~tsl0123abcd.tmp", 3600, true},                // a crash's leftover, an hour old
        {L"~tsl89ef4567.tmp", kLeftoverTemporaryFileAgeSeconds, true},
        {L"~tslfedcba98.tmp", 10, false},                 // a write under way in another copy
        {L"~tsl4567ABCD.tmp", 3600, false},               // not the writers' own (upper-case digits)
        {L"~tsl0123abc.tmp", 3600, false},                // too short
        {L"~tsl0123abcde.tmp", 3600, false},              // too long
        {L"~tsl0123abcz.tmp", 3600, false},               // not hexadecimal
        {L"shot.png.tmp", 3600, false},                   // the user's
        {L"~tsl0123abcd.tmp.txt", 3600, false},
    };
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const Entry& entry : entries) {
        WriteBytes(folder / entry.name, "partial");
        std::filesystem::last_write_time(folder / entry.name, now - std::chrono::seconds(entry.ageSeconds));
    }
    std::filesystem::create_directory(folder / L"~tsl00000000.tmp.d");
    // A folder of that name is not a file, however old.
    std::filesystem::create_directory(folder / L"~tsl11111111.tmp");
    {
        UniqueHandle directory(CreateFileW((folder / L"~tsl11111111.tmp").c_str(), FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        FILETIME twoHoursAgo{};
        GetSystemTimeAsFileTime(&twoHoursAgo);
        ULARGE_INTEGER ticks{{twoHoursAgo.dwLowDateTime, twoHoursAgo.dwHighDateTime}};
        ticks.QuadPart -= 2ull * 3600ull * 10000000ull;
        twoHoursAgo = {ticks.LowPart, ticks.HighPart};
        ASSERT_TRUE(directory && SetFileTime(directory.get(), nullptr, nullptr, &twoHoursAgo));
    }

    const std::string logBefore = ReadBytes(GetLogFilePath());
    std::vector<std::wstring> removed = RemoveLeftoverTemporaryFiles(folder.Path(), now);
    std::sort(removed.begin(), removed.end());
    const std::string added = TextAddedSince(GetLogFilePath(), logBefore);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(testing::PrintToString(std::filesystem::path(entry.name).string()));
        EXPECT_EQ(!std::filesystem::exists(folder / entry.name), entry.removed);
        EXPECT_EQ(added.find(std::filesystem::path(entry.name).string() + ", a temporary file") != std::string::npos,
                  entry.removed)
            << added;
    }
    EXPECT_EQ(removed, (std::vector<std::wstring>{L"~tsl0123abcd.tmp", L"~tsl89ef4567.tmp"}));
    EXPECT_TRUE(std::filesystem::is_directory(folder / L"~tsl11111111.tmp"));
    EXPECT_TRUE(RemoveLeftoverTemporaryFiles(folder / L"missing", now).empty());
}

}  // namespace
}  // namespace tesselora::core
