#include <gtest/gtest.h>

#include "app/app_config.h"
#include "test_support/test_files.h"

namespace tesselora {
namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

const char kDefaultFile[] =
    "{\r\n"
    "    \"autoStart\": false,\r\n"
    "    \"customHotkeyMod\": 6,\r\n"
    "    \"customHotkeyVk\": 83,\r\n"
    "    \"imageFormat\": \"png\",\r\n"
    "    \"imageQuality\": 92,\r\n"
    "    \"interceptPrintScreen\": true,\r\n"
    "    \"language\": \"en-US\",\r\n"
    "    \"showEditorAfterCapture\": true\r\n"
    "}";

// A manager whose settings all differ from the defaults, to see what a load replaces.
AppConfigManager ChangedManager() {
    AppConfigManager manager;
    manager.m_config.interceptPrintScreen = false;
    manager.m_config.autoStart = true;
    manager.m_config.customHotkeyVk = 65;
    manager.m_config.imageQuality = 75;
    manager.m_config.language = "fr-FR";
    return manager;
}

TEST(AppConfigTest, DefaultsAreTheDocumentedOnes) {
    const AppConfig c;
    EXPECT_TRUE(c.interceptPrintScreen);
    EXPECT_TRUE(c.showEditorAfterCapture);
    EXPECT_FALSE(c.autoStart);
    EXPECT_EQ(c.customHotkeyMod, 6u);
    EXPECT_EQ(c.customHotkeyVk, 83u);
    EXPECT_EQ(c.imageFormat, "png");
    EXPECT_EQ(c.imageQuality, 92);
    EXPECT_EQ(c.language, "en-US");
}

TEST(AppConfigTest, SaveWritesSortedKeysFourSpacesCrLfNoFinalNewline) {
    TempFolder folder;
    AppConfigManager manager;
    const auto file = folder / L"nested\\Tesselora\\config.json";
    ASSERT_TRUE(manager.SaveTo(file));
    EXPECT_EQ(ReadBytes(file), kDefaultFile);

    manager.m_config.language = "ja-JP \xE6\x97\xA5\xE6\x9C\xAC";  // non-ASCII stays UTF-8, not escaped
    manager.m_config.customHotkeyMod = 4294967295u;
    ASSERT_TRUE(manager.SaveTo(file));
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("    \"language\": \"ja-JP \xE6\x97\xA5\xE6\x9C\xAC\",\r\n"), std::string::npos);
    EXPECT_NE(text.find("    \"customHotkeyMod\": 4294967295,\r\n"), std::string::npos);
}

struct LoadCase {
    const char* name;
    std::string content;
    bool fromFile;  // whether the file's settings replace the current ones
    const char* language;
    int quality;
};

TEST(AppConfigTest, LoadTable) {
    const LoadCase cases[] = {
        {"only language", R"({"language":"de-DE"})", true, "de-DE", 92},
        {"empty language", R"({"language":"","imageQuality":85})", true, "en-US", 85},
        {"unknown keys ignored", R"({"foo":1,"imageQuality":100})", true, "en-US", 100},
        {"text after the value", R"({"imageQuality":90} trailing)", true, "en-US", 90},
        {"quality as string", R"({"language":"de-DE","imageQuality":"92"})", false, "fr-FR", 75},
        {"number for a bool", R"({"autoStart":1})", false, "fr-FR", 75},
        {"null value", R"({"language":null})", false, "fr-FR", 75},
        {"top-level array", R"([{"language":"de-DE"}])", false, "fr-FR", 75},
        {"top-level null", "null", false, "fr-FR", 75},
        {"malformed", R"({"language":"de-DE")", false, "fr-FR", 75},
        {"empty file", "", false, "fr-FR", 75},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto file = folder / L"config.json";
        WriteBytes(file, c.content);
        AppConfigManager manager = ChangedManager();
        EXPECT_EQ(manager.LoadFrom(file), c.fromFile) << c.name;
        EXPECT_EQ(manager.m_config.language, c.language) << c.name;
        EXPECT_EQ(manager.m_config.imageQuality, c.quality) << c.name;
        // Either every setting comes from the file or none does.
        EXPECT_EQ(manager.m_config.interceptPrintScreen, c.fromFile) << c.name;
        EXPECT_EQ(manager.m_config.customHotkeyVk, c.fromFile ? 83u : 65u) << c.name;
    }
}

TEST(AppConfigTest, MissingFileKeepsSettingsAndCreatesNothing) {
    TempFolder folder;
    AppConfigManager manager = ChangedManager();
    EXPECT_FALSE(manager.LoadFrom(folder / L"config.json"));
    EXPECT_EQ(manager.m_config.language, "fr-FR");
    EXPECT_FALSE(std::filesystem::exists(folder / L"config.json"));
}

TEST(AppConfigTest, UnknownKeysVanishAtTheNextSave) {
    TempFolder folder;
    const auto file = folder / L"config.json";
    WriteBytes(file, R"({"extra":"x","language":"pl-PL","autoStart":true})");
    AppConfigManager manager;
    ASSERT_TRUE(manager.LoadFrom(file));
    ASSERT_TRUE(manager.SaveTo(file));
    const std::string text = ReadBytes(file);
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_NE(text.find("\"autoStart\": true,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"language\": \"pl-PL\",\r\n"), std::string::npos);

    AppConfigManager again;
    ASSERT_TRUE(again.LoadFrom(file));
    EXPECT_EQ(again.m_config.language, "pl-PL");
    EXPECT_TRUE(again.m_config.autoStart);
}

TEST(AppConfigTest, UnwritableFileFailsAndLeavesSettings) {
    TempFolder folder;
    std::filesystem::create_directories(folder / L"config.json");  // a folder where the file should be
    AppConfigManager manager = ChangedManager();
    EXPECT_FALSE(manager.SaveTo(folder / L"config.json"));
    EXPECT_EQ(manager.m_config.language, "fr-FR");
}

TEST(AppConfigTest, PublicPathIsUnderRoamingAppData) {
    const auto path = AppConfigManager::GetConfigFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.filename(), L"config.json");
    EXPECT_EQ(path.parent_path().filename(), L"Tesselora");
}

}  // namespace
}  // namespace tesselora
