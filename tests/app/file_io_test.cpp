#include "app/file_io.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_support/test_files.h"

namespace tesselora::core {
namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::TemporaryFilesIn;
using testing_support::WriteBytes;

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

}  // namespace
}  // namespace tesselora::core
