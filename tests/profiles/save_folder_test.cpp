#include "profiles/save_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tesselora::profiles {
namespace {

Profile WithFolder(const std::wstring& folder) {
    return Profile(L"p", L"Name", Color4F(0.1f, 0.2f, 0.3f, 1.0f), L"1", folder, ImageFormat::PNG);
}

class SaveFolderTest : public ::testing::Test {
protected:
    void TearDown() override { OverrideDefaultSaveFolder(std::nullopt); }
};

// A profile without a folder of its own saves into the default one, and the settings page shows
// that folder marked as the default; a folder of its own is shown and used as it is. Without a
// default the profile has nowhere to save, as before.
TEST_F(SaveFolderTest, AProfileWithoutAFolderSavesIntoTheDefaultOneShownAsSuch) {
    const struct {
        const char* label;
        std::optional<std::wstring> defaultFolder;
        const wchar_t* own;
        const wchar_t* saves;
        const wchar_t* shown;
    } cases[] = {
        {"own folder", L"C:\\Users\\Ann\\Pictures\\Tesselora", L"D:\\Shots", L"D:\\Shots", L"D:\\Shots"},
        {"no folder", L"C:\\Users\\Ann\\Pictures\\Tesselora", L"", L"C:\\Users\\Ann\\Pictures\\Tesselora",
         L"C:\\Users\\Ann\\Pictures\\Tesselora (default)"},
        {"no folder, no default", L"", L"", L"", L""},
        {"own folder, no default", L"", L"D:\\Shots", L"D:\\Shots", L"D:\\Shots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        OverrideDefaultSaveFolder(c.defaultFolder);
        EXPECT_EQ(SaveFolderOf(WithFolder(c.own)), c.saves);
        EXPECT_EQ(DescribeSaveFolder(WithFolder(c.own), L"default"), c.shown);
    }
}

// The default is the user's Pictures folder as the shell knows it, and a "Tesselora" folder in it.
TEST_F(SaveFolderTest, TheDefaultIsATesseloraFolderInTheUsersPictures) {
    PWSTR pictures = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures)));
    const std::wstring expected = std::wstring(pictures) + L"\\Tesselora";
    CoTaskMemFree(pictures);
    EXPECT_EQ(DefaultSaveFolder(), expected);
    EXPECT_TRUE(IsFullFolderPath(DefaultSaveFolder()));
}

}  // namespace
}  // namespace tesselora::profiles
