/*
 * End-to-end tests of what a start does to the files in the application-data folder. A first start
 * writes five default profiles named from the shipped locale file, a readable user file stays byte
 * for byte, and an unparsable one is copied to profiles.json.bak and replaced by the defaults. Old
 * temporary files from interrupted writes are removed and logged. Each test starts the program
 * through FreshStartTest's helpers and reads back what it wrote.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/driver.h"
#include "export_pipeline/clipboard_manager.h"
#include "test_support/test_files.h"

namespace tesselora::e2e {
namespace {

using testing_support::ReadBytes;

// Parent folders are created first, so a file can be planted in a folder the program has not made
// yet.
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    testing_support::WriteBytes(file, bytes);
}

// The text the shipped locale file gives a key, or the key itself when it has none (the program
// shows a key it cannot translate).
std::string ShippedText(const char* locale, const char* key) {
    const auto file = std::filesystem::path(AppDirectory()) / L"resources" / L"locales" / locale;
    // Parsing without exceptions gives a discarded value on a missing or broken file, which fails
    // is_object, so the key itself is returned.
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
        // Only the fifth profile (i == 4) defaults to JPEG.
        EXPECT_EQ(profiles[i].at("format"), i == 4 ? "jpeg" : "png");
        EXPECT_EQ(profiles[i].at("name"), ShippedText("de-DE.json", ("profile.default." + digit).c_str()));
    }
}

TEST_F(ProfilesStartupTest, UserFileSurvivesStartsAndAnUnreadableOneIsKept) {
    const std::string userFile = R"([{"id":"mine","name":"Mine","target_folder":"D:\\Shots"}])";
    WriteFile(ProfilesFile(), userFile);
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent"));
    // The check is byte for byte, so even a reformatted rewrite of the user's file fails it.
    EXPECT_EQ(ReadBytes(ProfilesFile()), userFile);

    // Dropping the last five characters cuts the string inside target_folder along with the
    // closing brace and bracket, so the file cannot be parsed.
    const std::string broken = userFile.substr(0, userFile.size() - 5);
    WriteFile(ProfilesFile(), broken);
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent"));
    // The unreadable file is kept whole under .bak, and a fresh default list of five replaces it.
    EXPECT_EQ(ReadBytes(AppDataFolder() / L"profiles.json.bak"), broken);
    const nlohmann::json profiles = nlohmann::json::parse(ReadBytes(ProfilesFile()), nullptr, false);
    ASSERT_TRUE(profiles.is_array());
    EXPECT_EQ(profiles.size(), 5u);
}

// A crash in the middle of a write left the writers' temporary files in the settings folder, the
// clipboard's folder and a profile's folder: the next start removes them (the old ones only) and says so; the user's
// files there stay.
TEST_F(ProfilesStartupTest, TheStartRemovesTheTemporaryFilesACrashLeft) {
    testing_support::TempFolder target;
    const std::string profiles =
        nlohmann::json::array({{{"id", "mine"}, {"name", "Mine"}, {"target_folder", target.Path().string()}}}).dump();
    WriteFile(ProfilesFile(), profiles);
    const auto now = std::filesystem::file_time_type::clock::now();
    const std::filesystem::path clipboardFolder(export_pipeline::ClipboardManager::GetClipboardFolder());
    // Every leftover matches ~tsl….tmp and is dated an hour back. kept[0] matches the name but is
    // fresh, so it passes as a write under way. kept[1] is old but has another name.
    const std::filesystem::path leftovers[] = {AppDataFolder() / L"~tsl0000abcd.tmp", target / L"~tsl1111abcd.tmp",
                                               clipboardFolder / L"~tsl3333abcd.tmp"};
    const std::filesystem::path kept[] = {target / L"~tsl2222abcd.tmp", target / L"notes.tmp"};
    for (const auto& file : leftovers) {
        WriteFile(file, "half an image");
        std::filesystem::last_write_time(file, now - std::chrono::hours(1));
    }
    WriteFile(kept[0], "a write under way");
    WriteFile(kept[1], "the user's");
    std::filesystem::last_write_time(kept[1], now - std::chrono::hours(1));

    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    // Waiting for start-up first means the removals below are checked against a running program.
    ASSERT_NE(WaitForStartup(), nullptr);
    for (const auto& file : leftovers) {
        // Removal may happen after start-up, so each file gets up to ten seconds to go before its
        // log line is awaited.
        EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(file); }, 10s)) << file.string();
        EXPECT_TRUE(WaitForLogLine("Start-up: removed " + file.string() + ", a temporary file an interrupted write left",
                                   5s))
            << file.string();
    }
    for (const auto& file : kept) {
        EXPECT_TRUE(std::filesystem::exists(file)) << file.string();
    }
    // Cleaning the profile's folder must not rewrite the profile file that names it.
    EXPECT_EQ(ReadBytes(ProfilesFile()), profiles);
}

}  // namespace
}  // namespace tesselora::e2e
