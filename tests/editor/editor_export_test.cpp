// The editor's save through a profile, on real files: where it writes, what it never replaces,
// and what it says when it cannot save.
#include "editor/editor_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/scoped_handles.h"
#include "test_support/image_support.h"
#include "test_support/test_files.h"

namespace tesselora::editor {
namespace {

using namespace testing_support;

profiles::Profile SaveProfile(const std::wstring& folder, const std::wstring& nameTemplate, bool cleanOriginal) {
    profiles::Profile profile(L"p", L"P", Color4F(0, 0, 0, 1), L"1", folder, profiles::ImageFormat::PNG);
    profile.filenameTemplate = nameTemplate;
    profile.exports.cleanOriginal = cleanOriginal;
    return profile;
}

class EditorExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_capture.reset(MakeScreenCompatibleBitmap(64, 48, TestPattern));
        ASSERT_TRUE(m_capture);
    }

    ProfileSaveResult Save(const profiles::Profile& profile) {
        return SaveThroughProfile(m_capture.get(), m_annotations, profile, L"Title");
    }

    core::ScopedComInit m_com;
    TempFolder m_folder;
    core::UniqueBitmap m_capture;
    AnnotationList m_annotations;
};

// The user kept an earlier original as "orig_dup.png": the next save's copy without annotations
// takes "orig_dup (2).png", as the image takes "dup (2).png", and both files of the user's stay.
TEST_F(EditorExportTest, TheCopyWithoutAnnotationsTakesAFreeName) {
    WriteBytes(m_folder / L"orig_dup.png", "the user's earlier original");
    const profiles::Profile profile = SaveProfile(m_folder.Path().wstring(), L"dup", true);

    const ProfileSaveResult first = Save(profile);
    ASSERT_TRUE(first) << first.failure;
    EXPECT_EQ(std::filesystem::path(first.path), m_folder / L"dup.png");
    EXPECT_EQ(ReadBytes(m_folder / L"orig_dup.png"), "the user's earlier original");
    const DecodedImage original = DecodeImageFile(m_folder / L"orig_dup (2).png");
    ASSERT_TRUE(original.ok);
    EXPECT_EQ(original.At(10, 20), TestPattern(10, 20) | 0xFF000000u);

    const ProfileSaveResult second = Save(profile);
    ASSERT_TRUE(second) << second.failure;
    EXPECT_EQ(std::filesystem::path(second.path), m_folder / L"dup (2).png");
    EXPECT_TRUE(DecodeImageFile(m_folder / L"orig_dup (2) (2).png").ok);
    EXPECT_EQ(ReadBytes(m_folder / L"orig_dup.png"), "the user's earlier original");
    EXPECT_TRUE(TemporaryFilesIn(m_folder.Path()).empty());
}

// A folder that cannot take the save fails it before anything is written, and the failure names
// the folder and why.
TEST_F(EditorExportTest, AFolderThatCannotTakeTheSaveSaysWhy) {
    WriteBytes(m_folder / L"blocker", "a file where the folder should be");
    const struct {
        const char* label;
        std::wstring folder;
        const wchar_t* reason;
    } rows[] = {
        {"relative", L"relout", L"is not a full path"},
        {"outside any chosen folder", L"..\\..\\", L"is not a full path"},
        {"rooted without a drive", L"\\shots", L"is not a full path"},
        {"a file", (m_folder / L"blocker").wstring(), L"is a file, not a folder"},
        {"under a file", (m_folder / L"blocker" / L"sub").wstring(), L"cannot be reached or made"},
        {"an unreachable share", L"\\\\tesselora-no-such-host\\share", L"cannot be reached or made"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const ProfileSaveResult result = Save(SaveProfile(row.folder, L"x", true));
        EXPECT_FALSE(result);
        EXPECT_NE(result.failure.find(row.folder), std::wstring::npos) << result.failure;
        EXPECT_NE(result.failure.find(row.reason), std::wstring::npos) << result.failure;
    }
    EXPECT_FALSE(std::filesystem::exists(L"relout"));
    EXPECT_EQ(ReadBytes(m_folder / L"blocker"), "a file where the folder should be");
}

}  // namespace
}  // namespace tesselora::editor
