/*
 * Checks ProfileManager against a profiles.json in a fresh temporary folder for each test. A first
 * start writes five default profiles, whose exact bytes DefaultFileBytes rebuilds from the current
 * locale texts. Unreadable files are kept as numbered .bak copies before defaults replace them,
 * and start-up clears old default target folders and the project-file option. Further tests cover
 * lookup order, saving after every change, changes that match nothing, failed saves, the log line
 * for relative folders, and the singleton without an application-data folder. Tests that touch the
 * I18n or ProfileManager singletons set them back before returning.
 */
#include "profiles/profile_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/log.h"
#include "i18n/i18n.h"
#include "app/scoped_handles.h"
#include "test_support/test_files.h"

namespace tesselora::profiles {
namespace {

using testing_support::ReadBytes;
using testing_support::TextAddedSince;
using testing_support::TempFolder;
using testing_support::WriteBytes;

// Puts a carriage return before every newline, since the file the program writes uses CRLF line
// ends. Text that already held CRLF would get a second carriage return.
std::string ToCrLf(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

// The default profiles' English names, which the program uses when no locale file has them.
std::string BuiltInEnglishName(const std::string& nameKey) {
    // Indexed by the key's last character less '1', so profile.default.3 gives index 2, Service.
    // Only keys ending in 1 to 5 fall inside the array.
    const char* const names[] = {"Orders", "Documentation", "Service", "Defects", "Temporary"};
    return names[nameKey.back() - '1'];
}

std::string DefaultProfileText(const char* id, const char* nameKey, const char* color, const char* shortcut,
                               const char* format) {
    // A key with no text comes back from Get as the key itself, which is what the comparison below
    // detects.
    std::string name = i18n::WstringToUtf8(i18n::I18n::Instance().Get(nameKey));
    if (name == nameKey) {
        name = BuiltInEnglishName(nameKey);  // no locale text: never the key itself
    }
    // The text mirrors the writer's output: two-space indentation, keys in alphabetical order, and
    // only colour, format, id, name and shortcut differing between the five profiles.
    return std::string(R"(  {
    "add_border": false,
    "border_color": [
      0.0,
      0.0,
      0.0,
      1.0
    ],
    "border_width": 1,
    "close_editor_after": true,
    "color": [
)") + color + R"(
    ],
    "copy_to_clipboard": true,
    "exports": {
      "annotated": true,
      "clean_original": false,
      "email_max_width": 800,
      "email_resize": false,
      "sidecar_project": false
    },
    "filename_template": "{project}_{date}_{time}_{seq:3}",
    "format": ")" + format + R"(",
    "icon": "folder",
    "id": ")" + id + R"(",
    "max_height": 0,
    "max_width": 0,
    "name": ")" + name + R"(",
    "open_folder_after": false,
    "quality": 92,
    "shortcut": ")" + shortcut + R"(",
    "target_folder": ""
  })";
}

// The exact bytes of a first start's profiles.json.
std::string DefaultFileBytes() {
    // Each colour is four ready-indented lines holding the exact digits the file is expected to
    // contain.
    const std::string colors[] = {
        "      0.14499999582767487,\n      0.3880000114440918,\n      0.921999990940094,\n      1.0",
        "      0.0860000029206276,\n      0.6389999985694885,\n      0.28999999165534973,\n      1.0",
        "      0.8510000109672546,\n      0.46700000762939453,\n      0.024000000208616257,\n      1.0",
        "      0.8629999756813049,\n      0.14900000393390656,\n      0.14900000393390656,\n      1.0",
        "      0.41999998688697815,\n      0.44699999690055847,\n      0.5019999742507935,\n      1.0",
    };
    // Profiles are joined with commas and the list ends at the closing bracket, with no newline
    // after it.
    std::string text = "[\n";
    text += DefaultProfileText("prof_1", "profile.default.1", colors[0].c_str(), "1", "png") + ",\n";
    text += DefaultProfileText("prof_2", "profile.default.2", colors[1].c_str(), "2", "png") + ",\n";
    text += DefaultProfileText("prof_3", "profile.default.3", colors[2].c_str(), "3", "png") + ",\n";
    text += DefaultProfileText("prof_4", "profile.default.4", colors[3].c_str(), "4", "png") + ",\n";
    text += DefaultProfileText("prof_5", "profile.default.5", colors[4].c_str(), "5", "jpeg") + "\n]";
    return ToCrLf(text);
}

std::vector<std::wstring> Ids(const ProfileManager& manager) {
    std::vector<std::wstring> ids;
    for (const Profile& profile : manager.GetProfiles()) {
        ids.push_back(profile.id);
    }
    return ids;
}

// The ids of the five defaults in the order a first start writes them.
const std::vector<std::wstring> DEFAULT_IDS = {L"prof_1", L"prof_2", L"prof_3", L"prof_4", L"prof_5"};

// Each test gets its own TempFolder; File and Backup name the profiles file and its first backup
// inside it.
class ProfileManagerTest : public testing::Test {
protected:
    std::filesystem::path File() const { return m_folder / L"profiles.json"; }
    std::filesystem::path Backup() const { return m_folder / L"profiles.json.bak"; }
    bool FileExists() const { return std::filesystem::exists(File()); }

    TempFolder m_folder;
};

TEST_F(ProfileManagerTest, FirstStartWritesTheFiveDefaults) {
    ProfileManager manager(File());
    manager.Initialize();

    EXPECT_EQ(Ids(manager), DEFAULT_IDS);
    // Compares byte for byte, so any change in key order, number digits, indentation or line ends
    // fails here.
    EXPECT_EQ(ReadBytes(File()), DefaultFileBytes());
    // The locale's text, or the built-in English name where no locale file has it.
    const std::wstring text = i18n::I18n::Instance().Get("profile.default.1");
    EXPECT_EQ(manager.GetProfiles()[0].name, text == L"profile.default.1" ? L"Orders" : text);
    // A first start has nothing to keep aside and leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(Backup()));
    EXPECT_TRUE(testing_support::TemporaryFilesIn(m_folder.Path()).empty());
    // No folder is set, so no digit key saves yet; the profiles are there to be looked up.
    ASSERT_NE(manager.GetProfileByShortcut(L"5"), nullptr);
    EXPECT_TRUE(manager.GetProfileByShortcut(L"5")->targetFolder.empty());
    // Only shortcuts 1 to 5 exist among the defaults, so 6 finds nothing.
    EXPECT_EQ(manager.GetProfileByShortcut(L"6"), nullptr);
}

// A profiles file that holds one profile with a folder the user chose.
const std::string USER_FILE = R"([{"id":"mine","name":"Mine","target_folder":"D:\\Shots","quality":80}])";

TEST_F(ProfileManagerTest, BadFilesFallBackWithoutLosingTheUsersFile) {
    enum class After { Defaults, Unchanged };
    struct Row {
        const char* label;
        std::optional<std::string> content;  // nothing: no file at all
        std::vector<std::wstring> ids;       // the list afterwards
        After file;
        bool backup;  // the original kept as profiles.json.bak
    };
    // Missing and empty files simply get the defaults. Files that do not parse, or hold an element
    // of the wrong kind, are copied to the backup first. Out-of-range numbers and a leading
    // byte-order mark still load the profile and leave the file untouched. A valid object, number
    // or empty list loads no profiles and is not rewritten.
    const std::vector<Row> rows = {
        {"missing", std::nullopt, DEFAULT_IDS, After::Defaults, false},
        {"empty", "", DEFAULT_IDS, After::Defaults, false},
        {"truncated", USER_FILE.substr(0, USER_FILE.size() / 2), DEFAULT_IDS, After::Defaults, true},
        {"invalid", "profiles, please", DEFAULT_IDS, After::Defaults, true},
        {"an element that is a number", R"([{"id":"mine","target_folder":"D:\\Shots"}, 3])", DEFAULT_IDS,
         After::Defaults, true},
        {"wrong field type", R"([{"id":"mine","quality":"90"}])", DEFAULT_IDS, After::Defaults, true},
        {"truth value for a number", R"([{"id":"mine","quality":true}])", DEFAULT_IDS, After::Defaults, true},
        {"absurd numbers", R"([{"id":"mine","quality":1e30,"border_width":-1e30}])", {L"mine"}, After::Unchanged,
         false},
        {"top-level object", "{}", {}, After::Unchanged, false},
        {"top-level number", "42", {}, After::Unchanged, false},
        {"empty list", "[]", {}, After::Unchanged, false},
        {"byte-order mark", "\xEF\xBB\xBF" + USER_FILE, {L"mine"}, After::Unchanged, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Both files are removed first so no row sees the previous row's file or backup.
        std::filesystem::remove(Backup());
        std::filesystem::remove(File());
        if (row.content) {
            WriteBytes(File(), *row.content);
        }

        ProfileManager manager(File());
        manager.Initialize();

        EXPECT_EQ(Ids(manager), row.ids);
        // Every row that keeps the file has content, so the dereference always has a value.
        EXPECT_EQ(ReadBytes(File()), row.file == After::Defaults ? DefaultFileBytes() : *row.content);
        EXPECT_EQ(std::filesystem::exists(Backup()), row.backup);
        if (row.backup) {
            EXPECT_EQ(ReadBytes(Backup()), *row.content);
        }
    }
}

// Each unreadable file goes to the next unused backup name, .bak, then .bak1, then .bak2, so the
// earlier backups stay as they were.
TEST_F(ProfileManagerTest, EveryUnreadableFileKeepsABackupOfItsOwn) {
    const std::string broken[] = {"first broken", "[{\"id\": 1}]", "[{\"quality\": \"x\"}]"};
    for (const std::string& content : broken) {
        WriteBytes(File(), content);
        ProfileManager manager(File());
        manager.Initialize();
        EXPECT_EQ(Ids(manager), DEFAULT_IDS);
    }
    EXPECT_EQ(ReadBytes(m_folder / L"profiles.json.bak"), broken[0]);
    EXPECT_EQ(ReadBytes(m_folder / L"profiles.json.bak1"), broken[1]);
    EXPECT_EQ(ReadBytes(m_folder / L"profiles.json.bak2"), broken[2]);
    EXPECT_EQ(ReadBytes(File()), DefaultFileBytes());
}

TEST_F(ProfileManagerTest, DefaultNamesAreEnglishWhenTheLocaleTextIsMissing) {
    // No locale file at all, as with a missing or broken en-US.json.
    i18n::I18n& texts = i18n::I18n::Instance();
    const std::wstring locale = texts.GetLocale();
    // Loading from a folder that does not exist leaves no locale texts, so each key lookup comes
    // back as the key.
    texts.LoadFrom((m_folder / L"no-locales").wstring(), L"en-US");
    ProfileManager manager(File());
    manager.Initialize();
    std::vector<std::wstring> names;
    for (const Profile& profile : manager.GetProfiles()) {
        names.push_back(profile.name);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Orders", L"Documentation", L"Service", L"Defects", L"Temporary"}));
    // No key text reaches the file, only the English names.
    EXPECT_EQ(ReadBytes(File()).find("profile.default"), std::string::npos);
    // The shared I18n instance is set back to its former locale for the tests that follow.
    texts.Initialize(locale);
}

TEST(ProfileManagerWithoutAppDataTest, NothingIsReadOrWritten) {
    TempFolder folder;
    // The override points the singleton at a folder inside the temporary one, just long enough to
    // read the path it derives.
    OverrideAppDataFolder(folder / L"Tesselora");
    const std::wstring appDataFile = ProfileManager::Instance().GetConfigFilePath();
    // An empty path means no application-data folder at all; std::nullopt at the end removes the
    // override.
    OverrideAppDataFolder(std::filesystem::path());
    EXPECT_EQ(appDataFile, (folder / L"Tesselora" / L"profiles.json").wstring());

    // With no application-data folder the defaults serve the run, and no file appears anywhere.
    ProfileManager& manager = ProfileManager::Instance();
    EXPECT_EQ(manager.GetConfigFilePath(), L"");
    const auto current = std::filesystem::current_path();
    // The working folder moves to the temporary one, so a write through a relative or empty path
    // would land where the checks below look.
    std::filesystem::current_path(folder.Path());
    manager.Initialize();
    EXPECT_EQ(Ids(manager), DEFAULT_IDS);
    // With no file bound, Save reports failure, and the rename below writes nothing either.
    EXPECT_FALSE(manager.Save());
    manager.UpdateProfileName(0, L"Renamed");
    std::filesystem::current_path(current);
    OverrideAppDataFolder(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / L"profiles.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / L"Tesselora" / L"profiles.json"));
}

TEST_F(ProfileManagerTest, StartUpCleanUpRewritesTheFile) {
    struct Row {
        const char* folder;
        bool cleared;
    };
    // The doubled backslashes are JSON escapes, so each folder reaches the program with single
    // ones. Only the exact old default folders, with or without a trailing backslash, are cleared.
    // Other letter case, subfolders and longer names are kept.
    const std::vector<Row> rows = {
        {R"(D:\\Pictures\\Tesselora\\Servis)", true},
        {R"(E:\\Tesselora\\Zakazky)", true},
        {R"(E:\\Tesselora\\Zakazky\\)", true},
        {R"(\\\\nas\\Tesselora\\Dokumentace)", true},
        {R"(C:\\Data\\Tesselora\\Zavady)", true},
        {R"(C:\\Tesselora\\Docasne)", true},
        {R"(C:\\Screenshots)", true},
        {R"(C:\\Screenshots\\)", true},
        // Folders the user chose inside or beside the old defaults are theirs.
        {R"(C:\\Screenshots\\Work)", false},
        {R"(D:\\Pictures\\Tesselora\\Servis\\2024)", false},
        {R"(\\\\nas\\Tesselora\\Dokumentace\\x)", false},
        {R"(D:\\Old C:\\Screenshots)", false},
        {R"(D:\\Tesselora\\Zavady old)", false},
        {R"(D:\\Pictures\\tesselora\\servis)", false},
        {R"(c:\\screenshots)", false},
        {R"(D:\\Pictures\\Servis)", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        // Builds a one-profile file holding the row's folder.
        const std::string content = std::string(R"([{"id":"a","target_folder":")") + row.folder + R"("}])";
        WriteBytes(File(), content);
        ProfileManager manager(File());
        manager.Initialize();
        ASSERT_EQ(manager.GetProfiles().size(), 1u);
        EXPECT_EQ(manager.GetProfiles()[0].targetFolder.empty(), row.cleared);
        // Rewritten (in the program's own form) only when something was cleared.
        EXPECT_EQ(ReadBytes(File()) != content, row.cleared);
        if (row.cleared) {
            // The rewritten file carries the cleared folder as an empty string in the writer's
            // spacing.
            EXPECT_NE(ReadBytes(File()).find("\"target_folder\": \"\""), std::string::npos);
        }
    }
}

TEST_F(ProfileManagerTest, ProjectFileOptionIsSwitchedOffAtStart) {
    // A stored true for the project-file option must come back false, while the folder beside it
    // is kept.
    WriteBytes(File(), R"([{"id":"a","target_folder":"D:\\x","exports":{"sidecar_project":true}}])");
    ProfileManager manager(File());
    manager.Initialize();
    ASSERT_EQ(manager.GetProfiles().size(), 1u);
    EXPECT_FALSE(manager.GetProfiles()[0].exports.sidecarProject);
    EXPECT_EQ(manager.GetProfiles()[0].targetFolder, L"D:\\x");
    // The switch-off is written back to the file at start.
    EXPECT_NE(ReadBytes(File()).find("\"sidecar_project\": false"), std::string::npos);
}

TEST_F(ProfileManagerTest, LookupsTakeTheFirstMatch) {
    WriteBytes(File(), R"([{"id":"a","shortcut":"2","name":"first"},{"id":"b","shortcut":"2","name":"second"},
                           {"id":"a","shortcut":"3","name":"third"}])");
    ProfileManager manager(File());
    manager.Initialize();
    // With two profiles on shortcut 2 and two with id a, each lookup returns the earlier one in
    // file order.
    ASSERT_NE(manager.GetProfileByShortcut(L"2"), nullptr);
    EXPECT_EQ(manager.GetProfileByShortcut(L"2")->name, L"first");
    ASSERT_NE(manager.GetProfileById(L"a"), nullptr);
    EXPECT_EQ(manager.GetProfileById(L"a")->name, L"first");
    // Id lookup is case-sensitive, and an empty shortcut matches nothing.
    EXPECT_EQ(manager.GetProfileById(L"A"), nullptr);
    EXPECT_EQ(manager.GetProfileByShortcut(L""), nullptr);

    // Deleting by id removes only the first match, leaving b and the later a named third.
    manager.DeleteProfile(L"a");
    EXPECT_EQ(Ids(manager), (std::vector<std::wstring>{L"b", L"a"}));
    EXPECT_EQ(manager.GetProfileById(L"a")->name, L"third");
}

TEST_F(ProfileManagerTest, EveryChangeIsSaved) {
    ProfileManager manager(File());
    manager.Initialize();

    // Setting the global format changes every profile present; the profile added afterwards keeps
    // its own BMP, as the loop below checks.
    manager.SetGlobalFormat(ImageFormat::JPEG);
    manager.SetGlobalQuality(75);
    manager.UpdateProfileName(1, L"Straße");
    manager.UpdateProfileTargetFolder(2, L"C:\\Users\\Ä\\Shots");
    manager.UpdateProfileTargetFolder(3, L"D:\\x");
    manager.ClearProfileTargetFolder(3);
    Profile added(L"new", L"Added", Color4F(1, 1, 1, 1), L"9", L"E:\\y", ImageFormat::BMP);
    manager.AddProfile(added);
    added.name = L"Changed";
    manager.UpdateProfile(added);
    // After deleting prof_1 the list is prof_2..prof_5 then new. The renamed index 1 and the
    // folder at index 2 now sit at 0 and 1, the cleared index 3 at 2, and new at 4.
    manager.DeleteProfile(L"prof_1");

    // A fresh manager reads back exactly what the first one holds.
    ProfileManager reread(File());
    reread.Initialize();
    ASSERT_EQ(reread.GetProfiles().size(), 5u);
    for (std::size_t i = 0; i < reread.GetProfiles().size(); ++i) {
        // Comparing each profile's ToJson covers every field, not just those checked by name
        // below.
        EXPECT_EQ(reread.GetProfiles()[i].ToJson(), manager.GetProfiles()[i].ToJson());
    }
    EXPECT_EQ(reread.GetProfiles()[0].name, L"Straße");
    EXPECT_EQ(reread.GetProfiles()[1].targetFolder, L"C:\\Users\\Ä\\Shots");
    EXPECT_TRUE(reread.GetProfiles()[2].targetFolder.empty());
    EXPECT_EQ(reread.GetProfiles()[4].name, L"Changed");
    EXPECT_EQ(reread.GetGlobalQuality(), 75);
    for (const Profile& profile : reread.GetProfiles()) {
        EXPECT_EQ(profile.format, profile.id == L"new" ? ImageFormat::BMP : ImageFormat::JPEG);
    }
    const std::string bytes = ReadBytes(File());
    // The literal is split because a hex escape would otherwise swallow the following e; the name
    // must appear as raw UTF-8 bytes.
    EXPECT_NE(bytes.find("Stra\xC3\x9F" "e"), std::string::npos);
    // The saved file ends at the closing bracket, as DefaultFileBytes does.
    EXPECT_NE(bytes.back(), '\n');
}

TEST_F(ProfileManagerTest, ChangesThatMatchNothingWriteNothing) {
    ProfileManager manager(File());
    manager.Initialize();
    // With the file gone, any save would recreate it, which the check below would catch.
    std::filesystem::remove(File());

    const std::size_t count = manager.GetProfiles().size();
    // An index equal to the count is one past the end and must change nothing.
    manager.UpdateProfileName(count, L"x");
    manager.UpdateProfileTargetFolder(count, L"C:\\x");
    manager.ClearProfileTargetFolder(count);
    manager.UpdateProfile(Profile(L"unknown", L"x", Color4F(0, 0, 0, 1), L"1", L"", ImageFormat::PNG));
    manager.DeleteProfile(L"unknown");

    EXPECT_FALSE(FileExists());
    EXPECT_EQ(Ids(manager), DEFAULT_IDS);
}

TEST_F(ProfileManagerTest, EmptyListStillAnswersAndSaves) {
    WriteBytes(File(), "{}");
    ProfileManager manager(File());
    manager.Initialize();
    // With no profiles, the global getters answer the defaults PNG and 92.
    EXPECT_EQ(manager.GetGlobalFormat(), ImageFormat::PNG);
    EXPECT_EQ(manager.GetGlobalQuality(), 92);
    // The first change writes the empty list and keeps the unloaded {} as the backup.
    manager.SetGlobalQuality(85);
    EXPECT_EQ(ReadBytes(File()), "[]");
    EXPECT_EQ(ReadBytes(Backup()), "{}") << "the file that was not loaded was not kept";
}

// A file that parses but is not the list the program writes (an older or hand-made form) loads
// nothing, and stays as it is until the first change; that change keeps it aside, byte for byte,
// before writing the list over it, and only once.
TEST_F(ProfileManagerTest, AFileThatIsNotAListIsKeptBeforeTheFirstChange) {
    const std::string wrapped = "{\"profiles\": " + USER_FILE + "}";
    WriteBytes(File(), wrapped);
    ProfileManager manager(File());
    manager.Initialize();
    EXPECT_TRUE(manager.GetProfiles().empty());
    EXPECT_EQ(ReadBytes(File()), wrapped);
    EXPECT_FALSE(std::filesystem::exists(Backup()));

    manager.AddProfile(Profile(L"new", L"New", Color4F(0, 0, 0, 1), L"7", L"E:\\New", ImageFormat::PNG));
    // The first change moves the wrapped file aside unchanged before the list replaces it.
    EXPECT_EQ(ReadBytes(Backup()), wrapped);
    EXPECT_EQ(Ids(manager), std::vector<std::wstring>{L"new"});
    manager.UpdateProfileName(0, L"Renamed");
    EXPECT_FALSE(std::filesystem::exists(m_folder / L"profiles.json.bak1")) << "kept more than once";
    // A fresh manager reads the list the second change wrote.
    ProfileManager reloaded(File());
    reloaded.Initialize();
    ASSERT_EQ(reloaded.GetProfiles().size(), 1u);
    EXPECT_EQ(reloaded.GetProfiles()[0].name, L"Renamed");
}

TEST_F(ProfileManagerTest, FailedSaveKeepsTheOldFile) {
    ProfileManager manager(File());
    manager.Initialize();
    const std::string before = ReadBytes(File());

    // Files of the user's named like the old temporary file are no business of the writer's.
    std::filesystem::create_directory(m_folder / L"profiles.json.tmp");
    WriteBytes(m_folder / L"profiles.json.tmp" / L"inside", "mine");
    manager.UpdateProfileName(0, L"Saved");
    // The save succeeds although that name is taken, and the user's file inside stays.
    EXPECT_TRUE(manager.Save());
    EXPECT_EQ(ReadBytes(m_folder / L"profiles.json.tmp" / L"inside"), "mine");
    const std::string saved = ReadBytes(File());

    // The target held open without sharing cannot be replaced: it must stay whole.
    {
        // Opened with share mode 0, the file cannot be replaced while this handle lives, so the
        // save fails.
        core::UniqueHandle held(CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        manager.UpdateProfileName(0, L"Lost");
        EXPECT_FALSE(manager.Save());
    }
    // The failed save left the earlier saved bytes whole, while the manager still holds Lost in
    // memory.
    EXPECT_EQ(ReadBytes(File()), saved);
    EXPECT_NE(saved, before);
    EXPECT_EQ(manager.GetProfiles()[0].name, L"Lost");

    // A folder where the file should be: nothing is written, nothing is left behind.
    std::filesystem::remove(File());
    // A folder at the file's path makes the save fail, and no temporary file is left in the
    // folder.
    std::filesystem::create_directory(File());
    EXPECT_FALSE(manager.Save());
    EXPECT_TRUE(testing_support::TemporaryFilesIn(m_folder.Path()).empty());
}

// A folder that is not a full path cannot be saved into; the start says which profile has one.
TEST_F(ProfileManagerTest, RelativeTargetFoldersAreNamedInTheLogAtStart) {
    // The first name carries a JSON escape that must reach the log as UTF-8; the second profile
    // has a full path and must not be named.
    WriteBytes(File(), R"([{"id":"a","name":"Relative \u00c4","target_folder":"relout"},)"
                       R"({"id":"b","name":"Full","target_folder":"D:\\Shots"}])");
    // Only log text added after this point is searched, so lines from earlier tests cannot match.
    const std::string before = ReadBytes(core::GetLogFilePath());
    ProfileManager manager(File());
    manager.Initialize();
    const std::string added = TextAddedSince(core::GetLogFilePath(), before);
    EXPECT_NE(added.find("profile \"Relative \xC3\x84\" cannot save: its target folder \"relout\" is not a full path"),
              std::string::npos)
        << added;
    EXPECT_EQ(added.find("\"Full\" cannot save"), std::string::npos);
    EXPECT_EQ(manager.GetProfiles()[0].targetFolder, L"relout") << "the user's setting is kept as it is";
}

TEST_F(ProfileManagerTest, ConfigFilePathIsTheBoundFile) {
    ProfileManager manager(File());
    // The bound path is reported as given, before Initialize has run.
    EXPECT_EQ(manager.GetConfigFilePath(), File().wstring());
}

}  // namespace
}  // namespace tesselora::profiles
