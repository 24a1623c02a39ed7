#include <gtest/gtest.h>

#include "app/app_config.h"
#include "app/history_manager.h"
#include "app/log.h"
#include "i18n/i18n.h"
#include "test_support/test_files.h"

namespace tesselora {
namespace {

using testing_support::ReadBytes;
using testing_support::TextAddedSince;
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
    "    \"printScreenSnippingTurnedOff\": false,\r\n"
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
    manager.m_config.printScreenSnippingTurnedOff = true;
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
    EXPECT_FALSE(c.printScreenSnippingTurnedOff);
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
    bool read;          // whether the file's settings replaced the current ones (key by key)
    const char* language;
    int quality;
    bool backupAtSave;  // the file was not taken as it stands, so the next save keeps a copy
};

// Bad files, key by key: a wrong key takes its default and the other keys are kept; a file that
// is no JSON object leaves the settings as they were; whatever was not read as it stands is
// kept as a backup when a save replaces it.
TEST(AppConfigTest, LoadTable) {
    const LoadCase cases[] = {
        {"only language", R"({"language":"de-DE"})", true, "de-DE", 92, false},
        {"the Print Screen debt", R"({"printScreenSnippingTurnedOff":true,"imageQuality":90})", true, "en-US", 90, false},
        {"empty language", R"({"language":"","imageQuality":85})", true, "en-US", 85, false},
        {"unknown keys ignored", R"({"foo":1,"imageQuality":100})", true, "en-US", 100, false},
        // Read, and kept before a save would drop what follows.
        {"text after the value", R"({"imageQuality":90} trailing)", true, "en-US", 90, true},
        {"byte-order mark", "\xEF\xBB\xBF{\"language\":\"it-IT\"}", true, "it-IT", 92, false},
        {"quality as string", R"({"language":"de-DE","imageQuality":"92"})", true, "de-DE", 92, true},
        {"number for a bool", R"({"autoStart":1,"imageQuality":85})", true, "en-US", 85, true},
        {"null value", R"({"language":null,"imageQuality":95})", true, "en-US", 95, true},
        {"quality out of range", R"({"imageQuality":1e300,"language":"pl-PL"})", true, "pl-PL", 100, false},
        {"negative quality", R"({"imageQuality":-2147483649})", true, "en-US", 1, false},
        // Read whole: a UTF-16 file needs no backup.
        {"UTF-16 with a mark",
         std::string("\xFF\xFE{\0\"\0l\0a\0n\0g\0u\0a\0g\0e\0\"\0:\0\"\0d\0e\0-\0D\0E\0\"\0}\0", 42), true, "de-DE",
         92, false},
        {"UTF-16 without a mark", std::string("{\0\"\0l\0a\0n\0g\0u\0a\0g\0e\0\"\0:\0\"\0c\0s\0-\0C\0Z\0\"\0}\0", 40),
         true, "cs-CZ", 92, false},
        {"broken UTF-8 in one value", "{\"imageFormat\":\"p\xFFng\",\"language\":\"ja-JP\",\"imageQuality\":85}", true,
         "ja-JP", 85, true},
        {"huge text", R"({"language":")" + std::string(100000, 'x') + R"(","imageQuality":85})", true, "en-US", 85,
         false},
        {"top-level array", R"([{"language":"de-DE"}])", false, "fr-FR", 75, true},
        {"top-level null", "null", false, "fr-FR", 75, true},
        {"malformed", R"({"language":"de-DE")", false, "fr-FR", 75, true},
        {"empty file", "", false, "fr-FR", 75, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = folder / L"config.json";
        WriteBytes(file, c.content);
        AppConfigManager manager = ChangedManager();
        EXPECT_EQ(manager.LoadFrom(file), c.read);
        EXPECT_EQ(manager.m_config.language, c.language);
        EXPECT_EQ(manager.m_config.imageQuality, c.quality);
        // Keys the file does not hold take their defaults; nothing is taken from an unread file.
        EXPECT_EQ(manager.m_config.interceptPrintScreen, c.read);
        EXPECT_EQ(manager.m_config.customHotkeyVk, c.read ? 83u : 65u);
        EXPECT_EQ(manager.m_config.printScreenSnippingTurnedOff,
                  !c.read || c.content.find("\"printScreenSnippingTurnedOff\":true") != std::string::npos);

        ASSERT_TRUE(manager.SaveTo(file));
        EXPECT_EQ(std::filesystem::exists(folder / L"config.json.bak"), c.backupAtSave);
        if (c.backupAtSave) {
            EXPECT_EQ(ReadBytes(folder / L"config.json.bak"), c.content);
        }
        EXPECT_TRUE(testing_support::TemporaryFilesIn(folder.Path()).empty());
        AppConfigManager again;
        EXPECT_TRUE(again.LoadFrom(file));
    }
}

TEST(AppConfigTest, HotkeyNumbersAreHeldInTheirRanges) {
    struct Row {
        const char* content;
        uint32_t modifiers;
        uint32_t key;
    };
    const Row rows[] = {
        {R"({"customHotkeyMod":-1,"customHotkeyVk":1e30})", 0u, 254u},
        {R"({"customHotkeyMod":4294967295,"customHotkeyVk":-7})", 0x400Fu, 1u},
        {R"({"customHotkeyMod":3.9,"customHotkeyVk":65.5})", 3u, 65u},
        {R"({"customHotkeyMod":"6","customHotkeyVk":true})", 6u, 83u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        const AppConfig config = AppConfig::FromJson(nlohmann::json::parse(row.content));
        EXPECT_EQ(config.customHotkeyMod, row.modifiers);
        EXPECT_EQ(config.customHotkeyVk, row.key);
    }
}

TEST(AppConfigTest, BackupsAreNumberedAndNeverOverwritten) {
    TempFolder folder;
    const auto file = folder / L"config.json";
    const std::string broken[] = {"{first", "[\"second\"]", "{\"autoStart\":\"third\"}"};
    const wchar_t* names[] = {L"config.json.bak", L"config.json.bak1", L"config.json.bak2"};
    for (size_t i = 0; i < std::size(broken); ++i) {
        WriteBytes(file, broken[i]);
        AppConfigManager manager;
        manager.LoadFrom(file);
        ASSERT_TRUE(manager.SaveTo(file));
        // A second save of the same run has nothing more to keep.
        ASSERT_TRUE(manager.SaveTo(file));
    }
    for (size_t i = 0; i < std::size(broken); ++i) {
        EXPECT_EQ(ReadBytes(folder / names[i]), broken[i]) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / L"config.json.bak3"));
    EXPECT_EQ(ReadBytes(file), kDefaultFile);

    // A damaged file the user removed before the save leaves nothing to keep.
    WriteBytes(file, "{gone");
    AppConfigManager manager;
    manager.LoadFrom(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(manager.SaveTo(file));
    ASSERT_TRUE(manager.SaveTo(file));
    EXPECT_FALSE(std::filesystem::exists(folder / L"config.json.bak3"));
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

TEST(AppConfigTest, WithoutAnAppDataFolderNothingIsReadOrWritten) {
    TempFolder folder;
    const auto current = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    OverrideAppDataFolder(std::filesystem::path());
    WriteBytes(folder / L"config.json", R"({"language":"de-DE"})");
    WriteBytes(folder / L"history.json", "[]");

    EXPECT_TRUE(AppConfigManager::GetConfigFilePath().empty());
    EXPECT_EQ(GetAppDataFilePath(L"profiles.json"), L"");
    AppConfigManager manager = ChangedManager();
    manager.Load();
    EXPECT_EQ(manager.m_config.language, "fr-FR") << "nothing was read from the current folder";
    manager.Save();
    core::HistoryManager history;
    history.Initialize();
    history.AddItem((folder / L"shot.png").wstring(), 1, 1);
    EXPECT_EQ(history.GetHistoryFilePath(), L"");

    OverrideAppDataFolder(std::nullopt);
    std::filesystem::current_path(current);
    EXPECT_EQ(ReadBytes(folder / L"config.json"), R"({"language":"de-DE"})");
    EXPECT_EQ(ReadBytes(folder / L"history.json"), "[]");
    EXPECT_FALSE(std::filesystem::exists(folder / L"profiles.json"));
}

// A folder where a settings file should be: the start says so once, and each save that fails
// for it names the file and that reason, never another one (a backup that cannot be made of a
// folder, or the log's own file).
TEST(AppConfigTest, AFolderInTheFilesPlaceIsTheReasonGiven) {
    TempFolder folder;
    const std::filesystem::path config = folder / L"config.json";
    const std::filesystem::path historyFile = folder / L"history.json";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(historyFile);
    OverrideAppDataFolder(folder.Path());
    const std::string before = ReadBytes(core::GetLogFilePath());
    AppConfigManager manager;
    manager.Load();
    manager.Save();
    core::HistoryManager history;
    history.Initialize();
    history.AddItem((folder / L"shot.png").wstring(), 1, 1);
    OverrideAppDataFolder(std::nullopt);
    const std::string added = TextAddedSince(core::GetLogFilePath(), before);

    const std::string configName = i18n::WstringToUtf8(config.wstring());
    const std::string historyName = i18n::WstringToUtf8(historyFile.wstring());
    const std::string expected[] = {
        "AppConfigManager: " + configName + " is a folder, not a settings file",
        "AppConfigManager: saving the settings to " + configName + " failed: config.json is a folder, not a file\r\n",
        "HistoryManager: " + historyName + " is a folder, not a list of saved images",
        "HistoryManager: saving " + historyName + " failed: history.json is a folder, not a file\r\n",
    };
    for (const std::string& line : expected) {
        EXPECT_NE(added.find(line), std::string::npos) << line << "\n" << added;
    }
    // Only lines about these files count: other tests may write to the log meanwhile.
    size_t lines = 0;
    for (size_t at = 0; (at = added.find(i18n::WstringToUtf8(folder.Path().wstring()), at)) != std::string::npos;
         ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, 4u) << added;
    EXPECT_EQ(added.find("error 183"), std::string::npos) << added;
    EXPECT_EQ(added.find("could not back up"), std::string::npos) << added;
}

// Each file the program does not take as it stands gets one log line at start that says what
// was wrong with it; a file read whole (UTF-16 included) gets none.
TEST(AppConfigTest, TheLogSaysWhatWasWrongWithTheFile) {
    const struct {
        const char* label;
        std::string content;
        const char* line;  // the part of the log line that tells; null: no line
    } rows[] = {
        {"too large", "{\"language\":\"de-DE\"}" + std::string(2 * 1024 * 1024, ' '),
         "{file} holds 2097172 bytes, more than a settings file can"},
        {"not JSON", "settings", "{file} is not JSON"},
        {"not an object", "[1, 2]", "{file} is JSON but not an object of settings"},
        {"a value of the wrong kind", R"({"imageQuality":"85"})", "some settings in {file} have values of the wrong kind"},
        {"broken text", "{\"language\":\"d\xFF\"}", "{file} holds characters that are not valid text"},
        {"notes after the settings", "{\"language\":\"de-DE\"}\r\n{\"mine\": \"keep me\"}\r\n",
         "{file} holds text after its settings, which a save would drop"},
        {"UTF-16", std::string("\xFF\xFE{\0}\0", 6), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        TempFolder folder;
        WriteBytes(folder / L"config.json", row.content);
        const std::string before = ReadBytes(core::GetLogFilePath());
        AppConfigManager manager;
        manager.LoadFrom(folder / L"config.json");
        // Other tests may write to the log meanwhile: only lines about this file count.
        const std::string file = i18n::WstringToUtf8((folder / L"config.json").wstring());
        const std::string added = TextAddedSince(core::GetLogFilePath(), before);
        if (row.line) {
            std::string line = row.line;
            line.replace(line.find("{file}"), 6, file);
            EXPECT_NE(added.find(line), std::string::npos) << added;
            ASSERT_TRUE(manager.SaveTo(folder / L"config.json"));
            EXPECT_EQ(ReadBytes(folder / L"config.json.bak"), row.content);
        } else {
            EXPECT_EQ(added.find(file), std::string::npos) << added;
        }
    }
}

}  // namespace
}  // namespace tesselora
