#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/history_manager.h"
#include "i18n/i18n.h"
#include "test_support/test_files.h"

namespace tesselora::core {
namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

std::string Utf8(const std::filesystem::path& path) { return i18n::WstringToUtf8(path.wstring()); }

// The JSON string form of a Windows path (backslashes escaped).
std::string JsonPath(const std::filesystem::path& path) {
    std::string text;
    for (char c : Utf8(path)) {
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return text;
}

class HistoryManagerTest : public ::testing::Test {
protected:
    std::filesystem::path Image(const std::wstring& name) {
        const auto path = m_folder / name;
        WriteBytes(path, "png");
        return path;
    }

    TempFolder m_folder;
    std::filesystem::path m_file = m_folder / L"history.json";
};

TEST_F(HistoryManagerTest, TwentyOneSavesKeepTheNewestTwentyInListAndFile) {
    HistoryManager history(m_file);
    for (int i = 1; i <= 21; ++i) {
        history.AddItem(Image(L"shot" + std::to_wstring(i) + L".png").wstring(), i, 2 * i);
    }
    ASSERT_EQ(history.GetItems().size(), 20u);
    EXPECT_EQ(history.GetItems().front().fileName, L"shot21.png");
    EXPECT_EQ(history.GetItems().front().width, 21);
    EXPECT_EQ(history.GetItems().front().height, 42);
    EXPECT_EQ(history.GetItems().back().fileName, L"shot2.png");
    EXPECT_TRUE(std::regex_match(i18n::WstringToUtf8(history.GetItems().front().time),
                                 std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));

    HistoryManager reloaded(m_file);
    reloaded.Initialize();
    ASSERT_EQ(reloaded.GetItems().size(), 20u);
    EXPECT_EQ(reloaded.GetItems().front().path, history.GetItems().front().path);
    EXPECT_EQ(reloaded.GetItems().back().fileName, L"shot2.png");

    // The same image saved again is a second entry; an empty path is no entry.
    reloaded.AddItem(history.GetItems().front().path, 1, 1);
    reloaded.AddItem(L"", 1, 1);
    EXPECT_EQ(reloaded.GetItems()[0].path, reloaded.GetItems()[1].path);
    EXPECT_EQ(reloaded.GetItems().size(), 20u);
}

TEST_F(HistoryManagerTest, LoadingDropsMissingImagesAndSkipsBadEntries) {
    const auto kept = Image(L"kept.png");
    const auto later = Image(L"l\u00E4ter.png");
    WriteBytes(m_file, "[{\"path\": \"" + JsonPath(kept) + "\", \"time\": \"09:15:00\"},"
                       " {\"path\": \"" + JsonPath(m_folder / L"gone.png") + "\", \"width\": 5, \"height\": 5},"
                       " {\"width\": 7},"
                       " {\"path\": 42},"
                       " \"not an object\","
                       " {\"path\": \"" + JsonPath(later) + "\", \"width\": 3, \"height\": 4}] trailing text");
    HistoryManager history(m_file);
    history.Initialize();
    ASSERT_EQ(history.GetItems().size(), 2u);
    const HistoryItem& first = history.GetItems()[0];
    EXPECT_EQ(first.path, kept.wstring());
    EXPECT_EQ(first.fileName, L"kept.png");
    EXPECT_EQ(first.width, 0);  // missing sizes read as 0
    EXPECT_EQ(first.height, 0);
    EXPECT_EQ(first.time, L"09:15:00");
    EXPECT_EQ(history.GetItems()[1].fileName, L"l\u00E4ter.png");
    EXPECT_EQ(history.GetItems()[1].height, 4);

    // The dropped entries leave the file at the next addition.
    history.AddItem(kept.wstring(), 1, 1);
    HistoryManager reloaded(m_file);
    reloaded.Initialize();
    EXPECT_EQ(reloaded.GetItems().size(), 3u);
    EXPECT_EQ(ReadBytes(m_file).find("gone.png"), std::string::npos);
}

TEST_F(HistoryManagerTest, UnreadableFilesLeaveTheListAlone) {
    HistoryManager history(m_file);
    history.AddItem(Image(L"a.png").wstring(), 1, 1);
    for (const char* content : {"{\"path\": \"x\"}", "[{\"path\": ", "", "\xEF\xBB\xBF garbage"}) {
        WriteBytes(m_file, content);
        history.Initialize();
        EXPECT_EQ(history.GetItems().size(), 1u) << content;
    }
    std::filesystem::remove(m_file);
    history.Initialize();
    EXPECT_EQ(history.GetItems().size(), 1u);
}

// A file edited to hold more loads whole, but the list never grows past its limit again: a
// history of any length comes back to the newest 20 at the next save.
TEST_F(HistoryManagerTest, ALongerFileLoadsWholeAndAnAdditionKeepsTheNewestTwenty) {
    std::string json = "[";
    for (int i = 0; i < 30; ++i) {
        if (i > 0) {
            json += ",";
        }
        json += "{\"path\": \"";
        json += JsonPath(Image(L"f" + std::to_wstring(i) + L".png"));
        json += "\"}";
    }
    WriteBytes(m_file, json + "]");
    HistoryManager history(m_file);
    history.Initialize();
    ASSERT_EQ(history.GetItems().size(), 30u);
    history.AddItem(Image(L"new.png").wstring(), 1, 1);
    ASSERT_EQ(history.GetItems().size(), 20u);
    EXPECT_EQ(history.GetItems().front().fileName, L"new.png");
    EXPECT_EQ(history.GetItems().back().fileName, L"f18.png");
    HistoryManager reloaded(m_file);
    reloaded.Initialize();
    EXPECT_EQ(reloaded.GetItems().size(), 20u);
}

TEST_F(HistoryManagerTest, FileIsSortedTwoSpaceJsonWithCrLfAndNoFinalLineBreak) {
    const auto image = Image(L"caf\u00E9.png");
    WriteBytes(m_file, "[{\"width\": 800, \"time\": \"12:34:56\", \"path\": \"" + JsonPath(image) +
                           "\", \"height\": 600}]");
    HistoryManager history(m_file);
    history.Initialize();
    const auto copy = m_folder / L"copy.json";
    ASSERT_TRUE(history.SaveTo(copy));
    const std::string expected = "[\r\n  {\r\n    \"height\": 600,\r\n    \"path\": \"" + JsonPath(image) +
                                 "\",\r\n    \"time\": \"12:34:56\",\r\n    \"width\": 800\r\n  }\r\n]";
    EXPECT_EQ(ReadBytes(copy), expected);

    HistoryManager empty(m_folder / L"empty.json");
    empty.Save();
    EXPECT_EQ(ReadBytes(m_folder / L"empty.json"), "[]");
}

// Hostile and unlucky history files: only images the program could have saved are offered
// (the tray opens them with the shell), and texts are held to menu size.
TEST_F(HistoryManagerTest, OnlyExistingImageFilesAreOfferedAndTextsAreCapped) {
    struct Row {
        const char* label;
        std::filesystem::path path;
        bool kept;
    };
    std::filesystem::create_directories(m_folder / L"folder.png");
    const std::vector<Row> rows = {
        {"png", Image(L"a.png"), true},
        {"upper-case JPG", Image(L"b.JPG"), true},
        {"jpeg", Image(L"c.jpeg"), true},
        {"bmp", Image(L"d.bmp"), true},
        {"webp", Image(L"e.webp"), true},
        {"batch file", Image(L"run.bat"), false},
        {"program", Image(L"tool.exe"), false},
        {"no extension", Image(L"png"), false},
        {"image name inside", Image(L"shot.png.cmd"), false},
        {"folder named like an image", m_folder / L"folder.png", false},
        {"missing image", m_folder / L"gone.png", false},
    };
    std::string json = "[";
    for (const Row& row : rows) {
        json += "{\"path\": \"" + JsonPath(row.path) + "\", \"time\": \"10:00:00\"},";
    }
    // A "time" far beyond a time of day, and a path longer than any the system accepts.
    json += "{\"path\": \"" + JsonPath(Image(L"long.png")) + "\", \"time\": \"" + std::string(1000000, '9') + "\"},";
    json += "{\"path\": \"C:\\\\" + std::string(40000, 'x') + ".png\"}]";
    WriteBytes(m_file, json);

    HistoryManager history(m_file);
    history.Initialize();
    std::vector<std::wstring> names;
    for (const HistoryItem& item : history.GetItems()) {
        names.push_back(item.fileName);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.png", L"b.JPG", L"c.jpeg", L"d.bmp", L"e.webp", L"long.png"}));
    ASSERT_FALSE(history.GetItems().empty());
    EXPECT_EQ(history.GetItems().back().time, std::wstring(16, L'9'));

    // Checked again before opening: an entry whose file became something else is not opened.
    const std::wstring listed = history.GetItems().front().path;
    EXPECT_TRUE(IsOpenableCapture(listed));
    std::filesystem::remove(listed);
    std::filesystem::create_directories(listed);
    EXPECT_FALSE(IsOpenableCapture(listed));
}

TEST_F(HistoryManagerTest, FileIsReplacedWholeNeverTruncated) {
    HistoryManager history(m_file);
    history.AddItem(Image(L"a.png").wstring(), 1, 1);
    const std::string before = ReadBytes(m_file);
    // A folder where the file should be: the save fails and leaves no temporary file behind.
    std::filesystem::remove(m_file);
    std::filesystem::create_directories(m_file);
    EXPECT_FALSE(history.SaveTo(m_file));
    EXPECT_TRUE(testing_support::TemporaryFilesIn(m_folder.Path()).empty());
    std::filesystem::remove(m_file);
    ASSERT_TRUE(history.SaveTo(m_file));
    EXPECT_EQ(ReadBytes(m_file), before);
}

// A history file that is not taken as it stands is kept aside, byte for byte, before the next
// save writes the list over it; the list still gets what could be read.
TEST_F(HistoryManagerTest, AFileNotTakenAsItStandsIsKeptBeforeTheNextSave) {
    const std::string good = "{\"path\": \"" + JsonPath(Image(L"kept.png")) + "\"}";
    struct Row {
        const char* label;
        std::string bytes;
        size_t loaded;  // entries in the list before the save
    };
    const std::vector<Row> rows = {
        {"truncated", "[" + good + ", {\"path\": \"C:\\\\sh", 0},
        {"larger than any history", "[" + good + "," + std::string(17 * 1024 * 1024, ' ') + "]", 0},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), 0},
        {"not a list", "{\"items\": [" + good + "]}", 0},
        {"an entry that is no saved image", "[" + good + ", 3, {\"path\": 7}]", 1},
        {"broken text", "[" + good + ", {\"path\": \"C:\\\\\xFF.png\"}]", 1},
        {"notes after the list", "[" + good + "]\r\n-- my notes", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::error_code ignored;
        std::filesystem::remove(m_folder / L"history.json.bak", ignored);
        WriteBytes(m_file, row.bytes);
        HistoryManager history(m_file);
        history.Initialize();
        EXPECT_EQ(history.GetItems().size(), row.loaded);
        history.AddItem(Image(L"new.png").wstring(), 1, 1);
        EXPECT_EQ(ReadBytes(m_folder / L"history.json.bak"), row.bytes) << "the user's file was not kept";
        HistoryManager reloaded(m_file);
        reloaded.Initialize();
        EXPECT_EQ(reloaded.GetItems().size(), row.loaded + 1);
        // Kept once: the next save has nothing more to keep.
        std::filesystem::remove(m_folder / L"history.json.bak");
        history.AddItem(Image(L"newer.png").wstring(), 1, 1);
        EXPECT_FALSE(std::filesystem::exists(m_folder / L"history.json.bak"));
    }
    // A file read whole (entries of images that are gone are only dropped) needs no copy.
    WriteBytes(m_file, "[" + good + ", {\"path\": \"" + JsonPath(m_folder / L"gone.png") + "\"}]");
    HistoryManager whole(m_file);
    whole.Initialize();
    whole.AddItem(Image(L"new.png").wstring(), 1, 1);
    EXPECT_FALSE(std::filesystem::exists(m_folder / L"history.json.bak"));
}

TEST(HistoryFileNameTest, LastComponentOfEitherSeparator) {
    EXPECT_EQ(FileNameOfPath(L"C:\\shots\\a.png"), L"a.png");
    EXPECT_EQ(FileNameOfPath(L"C:/shots/b.png"), L"b.png");
    EXPECT_EQ(FileNameOfPath(L"plain.png"), L"plain.png");
    EXPECT_EQ(FileNameOfPath(L"C:\\shots\\"), L"");
}

}  // namespace
}  // namespace tesselora::core
