/*
 * Tests the localisation layer: the I18n singleton and the free functions next to it. LoadFrom and
 * LoadLocaleTable read en-US.json from a folder and then lay the chosen locale's file over it. As
 * a result, a missing or broken translation leaves the English text, and a key found in no file
 * comes back as the key itself. Further tests cover MergeLocaleContent on damaged content,
 * IsSafeLocaleCode, FindLocaleFolder, the fixed list of available locales, FillThreeNumbers,
 * FormatScrollingStatus and UTF-8 conversion. Tests that load into the singleton reset it in
 * TearDown from an empty folder, so later tests start without texts.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "test_support/test_files.h"

namespace tesselora::i18n {
namespace {

using testing_support::TempFolder;
using testing_support::WriteBytes;

// Prefixed to file contents to check that a leading byte-order mark is skipped.
const std::string kBom = "\xEF\xBB\xBF";

// Files of one locale folder, a chosen code, and the texts that must come out.
struct LayeringCase {
    const char* name;
    std::map<std::wstring, std::string> files;
    std::wstring code;
    // The locale the singleton must report afterwards. This is the chosen code even when no file
    // for it exists, and en-US when the code is empty.
    std::wstring expectedLocale;
    // Each key to look up and the text it must give, whether taken from a file or the key itself.
    std::map<std::string, std::wstring> expectedTexts;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LayeringCase& c, std::ostream* os) { *os << c.name; }

class LayeringTest : public ::testing::TestWithParam<LayeringCase> {
protected:
    void TearDown() override {
        // Leave the singleton as a fresh process has it: no table, every text its key.
        TempFolder empty;
        I18n::Instance().LoadFrom(empty.Path().wstring(), L"en-US");
    }
};

TEST_P(LayeringTest, LoadsEnglishThenTheChosenLocaleOverIt) {
    const LayeringCase& c = GetParam();
    TempFolder root;
    // Case file names are relative to root, so entries such as kEn land in this folder, while
    // other names land above it.
    const auto folder = root.Path() / L"app" / L"resources" / L"locales";
    std::filesystem::create_directories(folder);
    for (const auto& [name, content] : c.files) {
        const auto path = root.Path() / name;
        // Each file's own parent is created, since some files lie outside the locale folder.
        std::filesystem::create_directories(path.parent_path());
        WriteBytes(path, content);
    }

    I18n& texts = I18n::Instance();
    texts.LoadFrom(folder.wstring(), c.code);

    EXPECT_EQ(texts.GetLocale(), c.expectedLocale);
    for (const auto& [key, text] : c.expectedTexts) {
        EXPECT_EQ(texts.Get(key), text) << "key " << key;
    }
    // The free loader builds the same table as the singleton.
    const StringTable table = LoadLocaleTable(folder.wstring(), c.code);
    for (const auto& [key, text] : c.expectedTexts) {
        const auto found = table.find(key);
        // A key absent from the table is compared as the key itself, matching the fallback that
        // Get gives.
        EXPECT_EQ(found != table.end() ? found->second : Utf8ToWstring(key), text) << "key " << key;
    }
}

// These names use backslashes, so the cases rely on Windows path handling when joined to root.
const std::wstring kEn = L"app\\resources\\locales\\en-US.json";
const std::wstring kDe = L"app\\resources\\locales\\de-DE.json";
const std::string kGoodEnglish = R"({"tray.show": "Show", "tray.exit": "Exit"})";
// The German file translates only tray.show, so tray.exit must still come from English.
const std::string kGoodGerman = R"({"tray.show": "Anzeigen"})";

// The cases show several rules. A German file that fails to parse as a whole adds nothing,
// including one with an extra object after it or one that is only a byte-order mark. A broken
// English file leaves its keys showing as themselves under good German. Only top-level string
// members become texts, and nested objects are not flattened into dotted keys. A code containing
// path parts is still stored as the locale but never opens a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayeringTest,
    ::testing::Values(
        LayeringCase{"KeyOnlyInEnglishShowsEnglish",
                     {{kEn, kGoodEnglish}, {kDe, kGoodGerman}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Anzeigen"}, {"tray.exit", L"Exit"}}},
        LayeringCase{"KeyInNoFileShowsTheKey",
                     {{kEn, kGoodEnglish}, {kDe, kGoodGerman}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.recent", L"tray.recent"}, {"", L""}, {"Tray.Show", L"Tray.Show"}, {" tray.show", L" tray.show"}}},
        LayeringCase{"ByteOrderMarkIsSkipped",
                     {{kEn, kBom + kGoodEnglish}, {kDe, kBom + kGoodGerman}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Anzeigen"}, {"tray.exit", L"Exit"}}},
        LayeringCase{"TwoByteFileFailsAndLeavesEnglish",
                     {{kEn, kGoodEnglish}, {kDe, "\xEF\xBB"}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Show"}}},
        LayeringCase{"FileOfOnlyAByteOrderMarkFails",
                     {{kEn, kGoodEnglish}, {kDe, kBom}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Show"}}},
        LayeringCase{"MalformedTranslationLeavesEnglish",
                     {{kEn, kGoodEnglish}, {kDe, R"({"tray.show": "Anzeigen",})"}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Show"}, {"tray.exit", L"Exit"}}},
        LayeringCase{"TrailingTextAfterTheObjectIsMalformed",
                     {{kEn, kGoodEnglish}, {kDe, kGoodGerman + " {}"}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Show"}}},
        LayeringCase{"MalformedEnglishUnderGoodGerman",
                     {{kEn, R"({"tray.show": "Show", "tray.exit": )"}, {kDe, kGoodGerman}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Anzeigen"}, {"tray.exit", L"tray.exit"}}},
        LayeringCase{"OnlyStringMembersCount",
                     {{kEn, R"({"a": "A", "n": 5, "b": true, "z": null, "list": ["x"], "group": {"inner": "I"}})"}},
                     L"en-US",
                     L"en-US",
                     {{"a", L"A"}, {"n", L"n"}, {"b", L"b"}, {"z", L"z"}, {"list", L"list"}, {"group", L"group"},
                      {"group.inner", L"group.inner"}, {"inner", L"inner"}}},
        LayeringCase{"TopLevelArrayAddsNothing",
                     {{kEn, kGoodEnglish}, {kDe, R"(["Anzeigen", "Beenden"])"}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"Show"}, {"0", L"0"}}},
        LayeringCase{"TopLevelStringAddsNothing",
                     {{kEn, R"("tray.show")"}},
                     L"en-US",
                     L"en-US",
                     {{"tray.show", L"tray.show"}}},
        LayeringCase{"TextsAreUtf8",
                     {{kEn, kGoodEnglish}, {kDe, "{\"tray.exit\": \"Schlie\xC3\x9F" "en \xE2\x9C\x93\"}"}},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.exit", L"Schlie\u00DFen \u2713"}}},
        LayeringCase{"EmptyCodeSelectsEnglish",
                     {{kEn, kGoodEnglish}, {kDe, kGoodGerman}},
                     L"",
                     L"en-US",
                     {{"tray.show", L"Show"}}},
        LayeringCase{"UnknownCodeKeepsEnglishAndIsStillStored",
                     {{kEn, kGoodEnglish}, {kDe, kGoodGerman}},
                     L"xx-XX",
                     L"xx-XX",
                     {{"tray.show", L"Show"}}},
        LayeringCase{"CodeNamingAPathIsNeverOpened",
                     {{kEn, kGoodEnglish}, {L"evil.json", R"({"tray.show": "Evil"})"},
                      {L"app\\resources\\evil.json", R"({"tray.show": "Evil"})"}},
                     L"..\\..\\..\\evil",
                     L"..\\..\\..\\evil",
                     {{"tray.show", L"Show"}}},
        LayeringCase{"CodeWithForwardSlashesIsNeverOpened",
                     {{kEn, kGoodEnglish}, {L"app\\resources\\evil.json", R"({"tray.show": "Evil"})"}},
                     L"../evil",
                     L"../evil",
                     {{"tray.show", L"Show"}}},
        LayeringCase{"NoFilesAtAllShowKeys",
                     {},
                     L"de-DE",
                     L"de-DE",
                     {{"tray.show", L"tray.show"}}}),
    [](const ::testing::TestParamInfo<LayeringCase>& info) { return std::string(info.param.name); });

// Damaged and hostile locale files: what is usable is taken, texts are capped, the rest is left
// to the English layer.
TEST(LocaleContentTest, BadFilesTable) {
    // merged is MergeLocaleContent's return value and text is k's value after the call. Together
    // they show that a failed merge changes nothing, and that a successful one keeps keys whose
    // new value is not a string.
    struct Row {
        const char* label;
        std::string content;
        bool merged;
        std::wstring text;  // "k" afterwards (it starts as "before")
    };
    // Far above the cap, so the cap must apply however long the text is.
    const std::string huge(200000, 'a');
    // An all-'a' text is cut to exactly 1024 characters.
    std::wstring capped(1024, L'a');
    // The emoji starts right after 1023 characters, so keeping it would cross the cap; it is
    // dropped whole rather than split, which leaves 1023 characters.
    std::string emojiAtTheCut = std::string(1023, 'a') + "\xF0\x9F\x98\x80" + "tail";
    const Row rows[] = {
        {"plain", R"({"k": "new"})", true, L"new"},
        {"byte-order mark", "\xEF\xBB\xBF{\"k\": \"new\"}", true, L"new"},
        {"huge text capped", "{\"k\": \"" + huge + "\"}", true, capped},
        {"never half a character", "{\"k\": \"" + emojiAtTheCut + "\"}", true, std::wstring(1023, L'a')},
        {"number instead of text", R"({"k": 5})", true, L"before"},
        {"not an object", R"(["k", "new"])", false, L"before"},
        {"broken", R"({"k": "new")", false, L"before"},
        {"empty", "", false, L"before"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row starts from a table where k holds "before", so an untouched value can be seen.
        StringTable table{{"k", L"before"}};
        EXPECT_EQ(MergeLocaleContent(row.content, table), row.merged);
        EXPECT_EQ(table["k"], row.text);
    }
}

TEST(LocaleCodeTest, OnlyPlainCodesMayNameAFile) {
    // The accepted codes use ASCII letters, hyphen and underscore, up to 31 characters. Codes of
    // 32 characters or empty ones are refused, as are codes with dots, slashes, backslashes,
    // colons, spaces, letters outside ASCII or an embedded null.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"de-DE", true},
        {L"zh_CN", true},
        {L"x", true},
        {std::wstring(31, L'a'), true},
        {std::wstring(32, L'a'), false},
        {L"", false},
        {L"..\\..\\x", false},
        {L"../x", false},
        {L"de-DE.json", false},
        {L"C:x", false},
        {L"de DE", false},
        {L"de\u00DF", false},  // letters outside ASCII could fold to dots or separators
        {std::wstring(L"de-DE") + L'\0' + L"x", false},
    };
    for (const auto& [code, safe] : cases) {
        EXPECT_EQ(IsSafeLocaleCode(code), safe) << WstringToUtf8(code);
    }
}

TEST(LocaleFolderTest, PrefersTheFolderBesideTheExecutableElseItsParents) {
    TempFolder root;
    const auto executableFolder = root.Path() / L"bin";
    std::filesystem::create_directories(executableFolder);
    std::filesystem::create_directories(root.Path() / L"resources" / L"locales");
    WriteBytes(root.Path() / L"resources" / L"locales" / L"en-US.json", R"({"tray.exit": "From parent"})");

    // The argument ends in a backslash, yet the result has no doubled separator, so both forms of
    // the folder path are accepted.
    const std::wstring fallback = FindLocaleFolder(executableFolder.wstring() + L"\\");
    EXPECT_EQ(fallback, executableFolder.wstring() + L"\\..\\resources\\locales\\");
    // Loading through the returned path shows that it reaches the parent's file.
    EXPECT_EQ(LoadLocaleTable(fallback, L"en-US").at("tray.exit"), L"From parent");

    // Once a locale folder exists beside the executable, it is chosen over the parent's.
    std::filesystem::create_directories(executableFolder / L"resources" / L"locales");
    WriteBytes(executableFolder / L"resources" / L"locales" / L"en-US.json", R"({"tray.exit": "Beside"})");
    const std::wstring beside = FindLocaleFolder(executableFolder.wstring());
    EXPECT_EQ(beside, executableFolder.wstring() + L"\\resources\\locales\\");
    EXPECT_EQ(LoadLocaleTable(beside, L"en-US").at("tray.exit"), L"Beside");
}

TEST(LocaleFolderTest, AFileNamedLikeTheFolderIsNotTheFolder) {
    TempFolder root;
    std::filesystem::create_directories(root.Path() / L"resources");
    // A plain file at resources\locales does not count, so the parent path is returned even though
    // nothing exists there either.
    WriteBytes(root.Path() / L"resources" / L"locales", "not a folder");
    EXPECT_EQ(FindLocaleFolder(root.Path().wstring()), root.Path().wstring() + L"\\..\\resources\\locales\\");
}

TEST(AvailableLocalesTest, TenLanguagesInTheirFixedOrder) {
    const auto locales = I18n::Instance().GetAvailableLocales();
    const std::vector<std::wstring> codes = {L"en-US", L"cs-CZ", L"de-DE", L"fr-FR", L"es-ES",
                                             L"it-IT", L"pl-PL", L"pt-BR", L"ja-JP", L"zh-CN"};
    ASSERT_EQ(locales.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(locales[i].code, codes[i]);
    }
    EXPECT_EQ(locales[0].nativeName + L" (" + locales[0].englishName + L")", L"English (English)");
    EXPECT_EQ(locales[1].nativeName, L"\u010Ce\u0161tina");
    EXPECT_EQ(locales[8].nativeName, L"\u65E5\u672C\u8A9E");
    EXPECT_EQ(locales[9].nativeName + L" (" + locales[9].englishName + L")",
              L"\u7B80\u4F53\u4E2D\u6587 (Chinese Simplified)");
}

TEST(ThreeNumberFormatTest, FillsOnlyWellFormedTexts) {
    struct Case {
        std::wstring format;
        std::optional<std::wstring> expected;
    };
    // A format must hold exactly three plain %d and no other conversion, and %% passes through as
    // one percent sign. A width, a length modifier, %n, %x, %s, a lone trailing % or an empty
    // format all give nullopt.
    const std::vector<Case> cases = {
        {L"%d \u00D7 %d px \u00B7 Steps: %d", L"1920 \u00D7 5400 px \u00B7 Steps: 12"},
        {L"%d%% %d %d", L"1920% 5400 12"},
        {L"%d%d%d", L"1920540012"},
        {L"%d \u00D7 %d", std::nullopt},
        {L"%d %d %d %d", std::nullopt},
        {L"%s %d %d", std::nullopt},
        {L"%d %d %n", std::nullopt},
        {L"%5d %d %d", std::nullopt},
        {L"%ld %d %d", std::nullopt},
        {L"%d %d %d %", std::nullopt},
        {L"%d %d %d %x", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillThreeNumbers(c.format, 1920, 5400, 12), c.expected) << WstringToUtf8(c.format);
    }
    // Negative, zero and INT_MAX values are printed in full.
    EXPECT_EQ(FillThreeNumbers(L"%d/%d/%d", -1, 0, 2147483647), L"-1/0/2147483647");
}

class ScrollingStatusTest : public ::testing::Test {
protected:
    void Load(const std::string& english, const std::string& german) {
        // An empty argument writes no file, leaving that layer to whatever m_folder already holds.
        if (!english.empty()) WriteBytes(m_folder / L"en-US.json", english);
        if (!german.empty()) WriteBytes(m_folder / L"de-DE.json", german);
        // Always loads de-DE, so the German file lies over the English one.
        I18n::Instance().LoadFrom(m_folder.Path().wstring(), L"de-DE");
    }
    void TearDown() override {
        TempFolder empty;
        I18n::Instance().LoadFrom(empty.Path().wstring(), L"en-US");
    }
    TempFolder m_folder;
};

TEST_F(ScrollingStatusTest, UsesTheTranslation) {
    Load(R"({"scrolling.status_format": "%d x %d px, %d steps"})",
         R"({"scrolling.status_format": "%d x %d px, %d Schritte"})");
    EXPECT_EQ(FormatScrollingStatus(800, 3000, 7), L"800 x 3000 px, 7 Schritte");
}

TEST_F(ScrollingStatusTest, MalformedTranslationFallsBackToEnglish) {
    // Each bad German format fails the three-number check, so the English format is used instead.
    for (const std::string bad : {"%s x %d px, %d Schritte", "%d x %d px", "%d %d %d %d %d", "%n%n%n"}) {
        Load(R"({"scrolling.status_format": "%d x %d px, %d steps"})",
             R"({"scrolling.status_format": ")" + bad + R"("})");
        EXPECT_EQ(FormatScrollingStatus(800, 3000, 7), L"800 x 3000 px, 7 steps") << bad;
    }
}

TEST_F(ScrollingStatusTest, WithoutAnyUsableTextTheNumbersStillShow) {
    Load(R"({"scrolling.status_format": "%s"})", "");
    // With no usable format in any file, a built-in pattern still shows all three numbers.
    EXPECT_EQ(FormatScrollingStatus(800, 3000, 7), L"800 \u00D7 3000 px \u00B7 7");
    // The English file with %s written just before stays in m_folder, so the built-in pattern is
    // checked again, this time with other numbers.
    Load("", "");
    EXPECT_EQ(FormatScrollingStatus(1, 2, 3), L"1 \u00D7 2 px \u00B7 3");
}

TEST(Utf8ConversionTest, RoundTripsAndReplacesMalformedBytes) {
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"", L""},
        {"tray.show", L"tray.show"},
        {"\xC4\x8C" "e\xC5\xA1tina", L"\u010Ce\u0161tina"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", L"\u65E5\u672C\u8A9E"},
        {"\xF0\x9F\x93\x9C", L"\U0001F4DC"},
    };
    // Each pair must convert both ways, including a character outside the basic plane.
    for (const auto& [utf8, wide] : cases) {
        EXPECT_EQ(Utf8ToWstring(utf8), wide);
        EXPECT_EQ(WstringToUtf8(wide), utf8);
    }
    // The invalid byte becomes the replacement character, and the bytes around it are kept.
    EXPECT_EQ(Utf8ToWstring("a\xFF" "b"), L"a\uFFFDb");
}

}  // namespace
}  // namespace tesselora::i18n
