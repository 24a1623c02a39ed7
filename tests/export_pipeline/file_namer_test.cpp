/*
 * Pins down how FileNamer forms a save name from a template. Date and time tokens come from a
 * fixed clock, the title fills {project}, and {seq} continues from numbers already used in the
 * target folder. Reserved characters and device names are sanitised, a taken name gets a " (N)"
 * suffix, and long names are shortened to keep the whole path savable. Each table row gets a fresh
 * temporary folder, seeded with its files and sub-folders before the call, so the folder's
 * contents drive the numbering. The multi-save tests write each name they get so that the next
 * call sees it.
 */
#include "export_pipeline/file_namer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/test_files.h"

namespace tesselora::profiles {
namespace {

using testing_support::TempFolder;
using testing_support::WriteBytes;

// 5 March 2024, 14:07:09 local time.
std::tm FixedClock() {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean 2024 and March.
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    return time;
}

struct NameCase {
    const char* label;
    std::vector<std::wstring> files;    // prepared in the target folder
    std::vector<std::wstring> folders;  // sub-folders prepared in the target folder
    std::wstring nameTemplate;
    std::wstring title;
    std::wstring extension;
    std::wstring expected;
};

// Traces from the rows. Numbering takes the highest number after the prefix among files of any
// extension, ignores folders, and reads numbers the way stoi does. So "s_ 20x" counts as 20 and
// "s_12_b" as 12, giving 21, padded to 021. With an empty prefix, "2024-03-05_1" reads as 2024, so
// the next is 2025. The prefix is sanitised before matching, so scan: looks for scan_. An empty,
// text or out-of-range width falls back to three digits, and zero or negative means no padding.
const std::vector<NameCase> NAME_CASES = {
    {"default template", {}, {}, L"{project}_{date}_{time}_{seq:3}", L"Quarterly report", L".png",
     L"Quarterly report_2024-03-05_140709_001.png"},
    {"every date and time token", {}, {}, L"{year}|{month}|{day}|{hour}|{minute}|{second}", L"", L".png",
     L"2024_03_05_14_07_09.png"},
    {"empty title", {}, {}, L"{project}_{date}", L"", L".png", L"Capture_2024-03-05.png"},
    {"title of blanks and dots", {}, {}, L"{project}_{date}", L" . . ", L".png", L"Capture_2024-03-05.png"},
    {"reserved characters in the title", {}, {}, L"{project}", L"a/b: c?", L".png", L"a_b_ c_.png"},
    {"title tokens are replaced too", {}, {}, L"{project}", L"{year}", L".png", L"2024.png"},
    {"unknown tokens and case pass through", {}, {}, L"{Date}{foo}", L"", L".png", L"{Date}{foo}.png"},
    {"numbering skips other files and folders", {L"shot_001.png", L"shot_007.jpg", L"shot_x.png"}, {L"shot_500"},
     L"shot_{seq}", L"", L".png", L"shot_008.png"},
    {"numbering counts other-case names", {L"shot_003.png", L"SHOT_012.bmp"}, {}, L"shot_{seq}", L"", L".png",
     L"shot_013.png"},
    {"numbering with gaps", {L"n1.png", L"n2.png", L"n40.png"}, {}, L"n{seq:2}", L"", L".png", L"n41.png"},
    {"numbering reads stoi-like numbers", {L"s_12_b.png", L"s_007.png", L"s_ 20x.png"}, {}, L"s_{seq}", L"", L".png",
     L"s_021.png"},
    {"empty prefix matches every stem", {L"2024-03-05_1.png"}, {}, L"{seq}", L"", L".png", L"2025.png"},
    {"reserved character in the prefix", {L"scan_001.png", L"scan_002.png"}, {}, L"scan:{seq}", L"", L".png",
     L"scan_003.png"},
    {"existing entry with the formed name", {L"shot_001.png"}, {L"shot_002.png"}, L"shot_{seq}", L"", L".png",
     L"shot_003.png"},
    {"width five", {}, {}, L"{seq:5}", L"", L".png", L"00001.png"},
    {"empty width", {}, {}, L"{seq:}", L"", L".png", L"001.png"},
    {"text width", {}, {}, L"{seq:abc}", L"", L".png", L"001.png"},
    {"width zero", {}, {}, L"{seq:0}", L"", L".png", L"1.png"},
    {"negative width", {}, {}, L"{seq:-4}", L"", L".png", L"1.png"},
    {"width out of the int range", {}, {}, L"{seq:99999999999}", L"", L".png", L"001.png"},
    {"huge width is capped", {}, {}, L"{seq:2000000000}", L"", L".png",
     L"00000000000000000000000000000001.png"},
    {"other text after seq", {}, {}, L"{seqXY}", L"", L".png", L"001.png"},
    {"only the first number token", {}, {}, L"{seq}-{seq:5}", L"", L".png", L"001-{seq_5}.png"},
    {"no closing brace", {}, {}, L"a{seq:4", L"", L".png", L"a{seq_4.png"},
    {"number longer than the width", {L"x999.png"}, {}, L"x{seq}", L"", L".png", L"x1000.png"},
    {"extension without a dot", {}, {}, L"a", L"", L"png", L"a.png"},
    {"empty extension", {}, {}, L"a", L"", L"", L"a"},
    {"trailing blanks and dots", {}, {}, L"report. . .", L"", L".png", L"report.png"},
    {"only dots", {}, {}, L"...", L"", L".png", L"Capture.png"},
    {"empty template", {}, {}, L"", L"", L".png", L"Capture.png"},
    {"device name as the title", {}, {}, L"{project}", L"NUL", L".png", L"NUL_.png"},
    {"device name with its own extension", {}, {}, L"{project}", L"com1.txt", L".png", L"com1_.txt.png"},
};

TEST(FileNamerTest, FormsNamesFromTemplates) {
    // SCOPED_TRACE tags any failure with the row's label. Each row's TempFolder is gone before the
    // next row, so no row sees another's files.
    for (const NameCase& row : NAME_CASES) {
        SCOPED_TRACE(row.label);
        TempFolder folder;
        for (const std::wstring& file : row.files) {
            WriteBytes(folder / file, "x");
        }
        for (const std::wstring& sub : row.folders) {
            std::filesystem::create_directory(folder / sub);
        }
        // The fixed clock makes every date and time token deterministic.
        EXPECT_EQ(FileNamer::FormatFileName(row.nameTemplate, row.title, folder.Path().wstring(), row.extension,
                                            FixedClock()),
                  row.expected);
    }
}

TEST(FileNamerTest, NumberingContinuesAcrossSaves) {
    TempFolder folder;
    // Each formed name is written back, so the next call finds it. The reserved colon becomes an
    // underscore both in the name and in the prefix that numbering looks for.
    for (const wchar_t* expected : {L"scan_001.png", L"scan_002.png", L"scan_003.png"}) {
        const std::wstring name =
            FileNamer::FormatFileName(L"scan:{seq}", L"", folder.Path().wstring(), L".png", FixedClock());
        EXPECT_EQ(name, expected);
        WriteBytes(folder / name, "x");
    }
}

// A template without a number that names a file already there gets one: a save never replaces
// an earlier capture.
TEST(FileNamerTest, ANameWithoutANumberThatIsTakenGetsOne) {
    TempFolder folder;
    // A template without {seq} gets " (2)", " (3)" and so on before the extension once its plain
    // name exists. With another extension, or with no folder to check, the plain name is returned.
    for (const wchar_t* expected : {L"shot.png", L"shot (2).png", L"shot (3).png"}) {
        const std::wstring name = FileNamer::FormatFileName(L"shot", L"", folder.Path().wstring(), L".png", FixedClock());
        EXPECT_EQ(name, expected);
        WriteBytes(folder / name, "x");
    }
    // Another extension is another name.
    EXPECT_EQ(FileNamer::FormatFileName(L"shot", L"", folder.Path().wstring(), L".jpg", FixedClock()), L"shot.jpg");
    // Without a folder nothing can be looked at.
    EXPECT_EQ(FileNamer::FormatFileName(L"shot", L"", L"", L".png", FixedClock()), L"shot.png");
}

// A name a save derives from the image's (the "orig_" copy, the project file) takes the same
// numbered form when a file of the user's has it, and keeps its extension.
TEST(FileNamerTest, DerivedNamesTakeAFreeName) {
    TempFolder folder;
    const std::wstring path = folder.Path().wstring();
    EXPECT_EQ(FileNamer::FreeName(path, L"orig_dup.png"), L"orig_dup.png");
    WriteBytes(folder / L"orig_dup.png", "kept");
    // FreeName puts the counter before the last extension only: "dup.png.tesselora" becomes
    // "dup.png (2).tesselora", and a name without a dot just gets the suffix. A folder of that
    // name counts as taken.
    EXPECT_EQ(FileNamer::FreeName(path, L"orig_dup.png"), L"orig_dup (2).png");
    std::filesystem::create_directories(folder / L"orig_dup (2).png");  // a folder counts as taken
    EXPECT_EQ(FileNamer::FreeName(path, L"orig_dup.png"), L"orig_dup (3).png");
    WriteBytes(folder / L"dup.png.tesselora", "kept");
    EXPECT_EQ(FileNamer::FreeName(path, L"dup.png.tesselora"), L"dup.png (2).tesselora");
    WriteBytes(folder / L"noext", "kept");
    EXPECT_EQ(FileNamer::FreeName(path, L"noext"), L"noext (2)");
    // A name as long as the folder allows keeps its number and extension and still fits.
    const size_t room = std::min<size_t>(255, MAX_PATH - 1 - (path.size() + 1));
    const std::wstring longest = std::wstring(room - 4, L'a') + L".png";
    WriteBytes(folder / longest, "x");
    ASSERT_TRUE(std::filesystem::exists(folder / longest));
    const std::wstring freed = FileNamer::FreeName(path, longest);
    EXPECT_TRUE(freed.ends_with(L" (2).png")) << freed;
    EXPECT_LE(path.size() + 1 + freed.size(), static_cast<size_t>(MAX_PATH - 1));
}

TEST(FileNamerTest, HighestPossibleNumberStillHasASuccessor) {
    TempFolder folder;
    WriteBytes(folder / L"n_2147483647.png", "x");
    // GetNextSequenceNumber stops at INT_MAX rather than wrapping. The formed name still goes one
    // past it, so the existing file is not chosen again.
    EXPECT_EQ(FileNamer::GetNextSequenceNumber(folder.Path().wstring(), L"n_"), INT_MAX);
    EXPECT_EQ(FileNamer::FormatFileName(L"n_{seq}", L"", folder.Path().wstring(), L".png", FixedClock()),
              L"n_2147483648.png");
}

TEST(FileNamerTest, MissingFolderNumbersFromOne) {
    TempFolder folder;
    // An empty folder, a missing one and a path that is a file all number from 1.
    EXPECT_EQ(FileNamer::GetNextSequenceNumber(L"", L"a"), 1);
    EXPECT_EQ(FileNamer::GetNextSequenceNumber((folder / L"missing").wstring(), L"a"), 1);
    WriteBytes(folder / L"file", "x");
    EXPECT_EQ(FileNamer::GetNextSequenceNumber((folder / L"file").wstring(), L""), 1);
}

TEST(FileNamerTest, LongTitlesAndFoldersKeepThePathSavable) {
    const std::wstring longTitle(400, L'w');
    const std::wstring name = FileNamer::FormatFileName(L"{project}_{seq}", longTitle, L"", L".png", FixedClock());
    EXPECT_EQ(name, std::wstring(kMaxProjectLength, L'w') + L"_001.png");

    // A surrogate pair is never cut in half: the limit falls between the two halves of the
    // fiftieth emoji, which goes whole.
    std::wstring emoji = L"x";
    for (int i = 0; i < 60; ++i) {
        emoji += L"\U0001F600";
    }
    const std::wstring emojiName = FileNamer::FormatFileName(L"{project}", emoji, L"", L".png", FixedClock());
    // Each emoji is two UTF-16 units after the leading "x". The cut would split a pair, so the
    // name is one unit short of kMaxProjectLength and drops that emoji whole.
    EXPECT_EQ(emojiName, emoji.substr(0, kMaxProjectLength - 1) + L".png");

    // A deep folder and a long template: the name shrinks around the number, which stays whole.
    TempFolder folder;
    const std::wstring deepFolder = folder.Path().wstring() + L"\\" + std::wstring(150, L'd');
    const std::wstring longTemplate = std::wstring(300, L't') + L"{seq}";
    const std::wstring shortened = FileNamer::FormatFileName(longTemplate, L"", deepFolder, L".png", FixedClock());
    // The check adds the length of ".tesselora.tmp", so the name must leave room for that suffix
    // after the folder. The last seven characters show the number and extension survive the
    // shortening. The deep folder is never created.
    EXPECT_LE(deepFolder.size() + 1 + shortened.size() + std::wstring(L".tesselora.tmp").size(),
              static_cast<std::size_t>(MAX_PATH - 1));
    EXPECT_EQ(shortened.substr(shortened.size() - 7), L"001.png");
}

struct SanitizeCase {
    std::wstring input;
    std::wstring expected;
};

TEST(FileNamerTest, SanitizesNames) {
    // The cases fix the rules. Reserved punctuation and control characters below 0x20 become
    // underscores, while DEL and a lone surrogate stay. Trailing dots and blanks are trimmed but
    // leading ones are not, and an empty result becomes Capture. Device names match
    // case-insensitively, including COM and LPT with a superscript digit and CONOUT$, even with an
    // extension or a blank after the base. They get an underscore right after the device part, so
    // "nul .txt" becomes "nul_ .txt". COM10, CONSOLE and xNUL are not device names.
    const std::vector<SanitizeCase> cases = {
        {L"a\\b/c:d*e?f\"g<h>i|j", L"a_b_c_d_e_f_g_h_i_j"},
        {std::wstring(L"x\x01y\x1Fz\tq"), L"x_y_z_q"},
        {std::wstring(L"del\x7F"), std::wstring(L"del\x7F")},
        {std::wstring(L"lone\xD800"), std::wstring(L"lone\xD800")},
        {L"name. . ", L"name"},
        {L"  lead", L"  lead"},
        {L".hidden", L".hidden"},
        {L"", L"Capture"},
        {L" .", L"Capture"},
        {L"CON", L"CON_"},
        {L"con", L"con_"},
        {L"Aux.tar.gz", L"Aux_.tar.gz"},
        {L"nul .txt", L"nul_ .txt"},
        {L"LPT9", L"LPT9_"},
        {L"COM\u00B9", L"COM\u00B9_"},
        {L"CONOUT$", L"CONOUT$_"},
        {L"COM10", L"COM10"},
        {L"CONSOLE", L"CONSOLE"},
        {L"xNUL", L"xNUL"},
    };
    for (const SanitizeCase& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        EXPECT_EQ(FileNamer::SanitizeFileName(row.input), row.expected);
    }
}

TEST(FileNamerTest, ReplaceAllDoesNotRescanItsReplacement) {
    std::wstring text = L"a-a-a";
    // The search resumes after each inserted replacement, so "a" to "aa" ends instead of growing
    // forever. An empty search text changes nothing, and an empty replacement deletes.
    ReplaceAll(text, L"a", L"aa");
    EXPECT_EQ(text, L"aa-aa-aa");
    ReplaceAll(text, L"", L"x");
    EXPECT_EQ(text, L"aa-aa-aa");
    ReplaceAll(text, L"-", L"");
    EXPECT_EQ(text, L"aaaaaa");
}

TEST(FileNamerTest, RealClockFormsADatedName) {
    const std::wstring name = FileNamer::FormatFileName(L"{date}_{time}", L"", L"", L".jpg");
    // With the real clock, only the shape can be checked: the length of a date_time name, the dash
    // after the year, and the extension.
    ASSERT_EQ(name.size(), std::wstring(L"2024-03-05_140709.jpg").size());
    EXPECT_EQ(name[4], L'-');
    EXPECT_EQ(name.substr(name.size() - 4), L".jpg");
}

}  // namespace
}  // namespace tesselora::profiles
