/*
 * Checks how the program reads its command line: StripProgramName cuts the program's path, quoted
 * or not, from the whole line, and ParseCommandLine reads what is left for the silent and capture
 * switches and a language. The second test feeds the first's result to the second, as a start
 * would, so that a word inside the path never turns a switch on.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "i18n/i18n.h"

namespace tesselora {
namespace {

// One row: the arguments after the program's name and the options expected of them; an empty
// language means none was taken.
struct SwitchCase {
    std::wstring arguments;
    bool silent;
    bool capture;
    std::wstring language;
};

TEST(CommandLineTest, SwitchTable) {
    // Too long to be a language, so "--lang=" followed by it yields none.
    const std::wstring forty(40, L'x');
    const SwitchCase cases[] = {
        {L"", false, false, L""},
        {L"--silent", true, false, L""},
        {L"-silent", true, false, L""},
        {L"/silent", true, false, L""},
        {L"--capture", false, true, L""},
        {L"-capture", false, true, L""},
        {L"/capture", false, true, L""},
        {L"--silent --capture", true, true, L""},
        {L"--lang=de-DE", false, false, L"de-DE"},
        {L"--lang de-DE", false, false, L"de-DE"},
        {L"-lang de-DE", false, false, L"de-DE"},
        {L"-lang=ja-JP --silent", true, false, L"ja-JP"},
        {L"--lang = =fr-FR", false, false, L"fr-FR"},
        {L"--lang\t\tcs-CZ", false, false, L"cs-CZ"},
        {L"--lang=", false, false, L""},
        {L"--lang", false, false, L""},
        {L"--lang=" + forty, false, false, L""},
        // Only one of the ten offered languages is taken, in its own spelling.
        {L"--lang=xx-XX --capture", false, true, L""},
        {L"--lang=de-de", false, false, L"de-DE"},
        {L"--lang=..\\..\\x", false, false, L""},
        {L"--lang --capture", false, true, L""},
        {L"--lang --silent de-DE", true, false, L""},
        // Switches are case-sensitive whole words.
        {L"--Silent --CAPTURE", false, false, L""},
        {L"--silently", false, false, L""},
        {L"x-capturex", false, false, L""},
        {L"--language=pl-PL", false, false, L""},
        {L"--langde-DE", false, false, L""},
        {L"a-langb --lang=it-IT", false, false, L"it-IT"},
        {L"--capture-lang=fr-FR", false, false, L""},
    };
    for (const auto& c : cases) {
        // Each row's arguments go into the failure message as UTF-8, so that a failing row can be
        // told apart.
        const CommandLineOptions options = ParseCommandLine(c.arguments);
        const std::string shown = i18n::WstringToUtf8(c.arguments);
        EXPECT_EQ(options.silent, c.silent) << shown;
        EXPECT_EQ(options.capture, c.capture) << shown;
        EXPECT_EQ(options.language, c.language) << shown;
    }
}

TEST(CommandLineTest, ProgramPathNeverTurnsOnASwitch) {
    struct Case {
        std::wstring commandLine;
        std::wstring arguments;
    };
    // Each path hides "-silent" or "-capture" inside a folder's name; only what follows the path
    // may count, and an unterminated quote leaves no arguments at all.
    const Case cases[] = {
        {L"\"C:\\Tools\\screen-capture\\tesselora.exe\"", L""},
        {L"\"C:\\Tools\\screen-capture -silent\\tesselora.exe\" --lang de-DE", L"--lang de-DE"},
        {L"C:\\Tools\\my-capture\\tesselora.exe   --silent", L"--silent"},
        {L"tesselora.exe", L""},
        {L"", L""},
        {L"\"unterminated -capture", L""},
    };
    for (const auto& c : cases) {
        const std::wstring arguments = StripProgramName(c.commandLine);
        EXPECT_EQ(arguments, c.arguments) << i18n::WstringToUtf8(c.commandLine);
        const CommandLineOptions options = ParseCommandLine(arguments);
        EXPECT_FALSE(options.capture);
    }
    // A real "--silent" after a path holding "screen-capture" turns silent on and capture off.
    EXPECT_TRUE(ParseCommandLine(StripProgramName(L"\"C:\\screen-capture\\t.exe\" --silent")).silent);
    EXPECT_FALSE(ParseCommandLine(StripProgramName(L"\"C:\\screen-capture\\t.exe\" --silent")).capture);
}

}  // namespace
}  // namespace tesselora
