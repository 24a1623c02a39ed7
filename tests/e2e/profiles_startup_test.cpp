#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/driver.h"
#include "test_support/test_files.h"

namespace tesselora::e2e {
namespace {

using testing_support::ReadBytes;

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    testing_support::WriteBytes(file, bytes);
}

// The text the shipped locale file gives a key, or the key itself when it has none (the program
// shows a key it cannot translate).
std::string ShippedText(const char* locale, const char* key) {
    const auto file = std::filesystem::path(AppDirectory()) / L"resources" / L"locales" / locale;
    const nlohmann::json table = nlohmann::json::parse(ReadBytes(file), nullptr, false);
    if (table.is_object() && table.contains(key) && table[key].is_string()) {
        return table[key].get<std::string>();
    }
    return key;
}

class ProfilesStartupTest : public FreshStartTest {
protected:
    std::filesystem::path ProfilesFile() const { return AppDataFolder() / L"profiles.json"; }
};

TEST_F(ProfilesStartupTest, FirstStartWritesTheDefaultsInTheChosenLanguage) {
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent --lang=de-DE"));

    const nlohmann::json profiles = nlohmann::json::parse(ReadBytes(ProfilesFile()), nullptr, false);
    ASSERT_TRUE(profiles.is_array());
    ASSERT_EQ(profiles.size(), 5u);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const std::string digit = std::to_string(i + 1);
        SCOPED_TRACE(digit);
        EXPECT_EQ(profiles[i].at("id"), "prof_" + digit);
        EXPECT_EQ(profiles[i].at("shortcut"), digit);
        EXPECT_EQ(profiles[i].at("target_folder"), "");
        EXPECT_EQ(profiles[i].at("format"), i == 4 ? "jpeg" : "png");
        EXPECT_EQ(profiles[i].at("name"), ShippedText("de-DE.json", ("profile.default." + digit).c_str()));
    }
}

TEST_F(ProfilesStartupTest, UserFileSurvivesStartsAndAnUnreadableOneIsKept) {
    const std::string userFile = R"([{"id":"mine","name":"Mine","target_folder":"D:\\Shots"}])";
    WriteFile(ProfilesFile(), userFile);
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent"));
    EXPECT_EQ(ReadBytes(ProfilesFile()), userFile);

    const std::string broken = userFile.substr(0, userFile.size() - 5);
    WriteFile(ProfilesFile(), broken);
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent"));
    EXPECT_EQ(ReadBytes(AppDataFolder() / L"profiles.json.bak"), broken);
    const nlohmann::json profiles = nlohmann::json::parse(ReadBytes(ProfilesFile()), nullptr, false);
    ASSERT_TRUE(profiles.is_array());
    EXPECT_EQ(profiles.size(), 5u);
}

}  // namespace
}  // namespace tesselora::e2e
