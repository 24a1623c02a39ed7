/*
 * Splits the program's arguments at blanks and picks out the silent, capture and language
 * switches. StripProgramName removes the program token first, so ParseCommandLine sees only the
 * arguments. A language value is taken only when it matches an offered locale, ignoring case, and
 * it is then returned in that locale's own spelling.
 */
#include "app/command_line.h"

#include <cwctype>
#include <vector>

#include "i18n/i18n.h"

namespace tesselora {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Runs of spaces or tabs separate words, so leading, trailing and repeated blanks give no empty
// words; an empty or all-blank text gives no words at all.
std::vector<std::wstring> SplitAtBlanks(const std::wstring& text) {
    std::vector<std::wstring> words;
    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && IsBlank(text[position])) {
            ++position;
        }
        const size_t start = position;
        while (position < text.size() && !IsBlank(text[position])) {
            ++position;
        }
        if (position > start) {
            words.push_back(text.substr(start, position - start));
        }
    }
    return words;
}

// The match is exact and case-sensitive, with a "--", "-" or "/" prefix.
bool IsSwitch(const std::wstring& word, const wchar_t* name) {
    return word == std::wstring(L"--") + name || word == std::wstring(L"-") + name || word == std::wstring(L"/") + name;
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) {
            return false;
        }
    }
    return true;
}

// The language switch's value when it is one of the offered languages (in its own spelling),
// otherwise empty: the value is stored in config.json, so nothing else may get through.
std::wstring OfferedLanguage(const std::wstring& value) {
    for (const i18n::LocaleInfo& locale : i18n::I18n::Instance().GetAvailableLocales()) {
        if (EqualsIgnoringCase(value, locale.code)) {
            return locale.code;
        }
    }
    return {};
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::wstring& arguments) {
    CommandLineOptions options;
    const std::vector<std::wstring> words = SplitAtBlanks(arguments);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::wstring& word = words[i];
        options.silent |= IsSwitch(word, L"silent");
        options.capture |= IsSwitch(word, L"capture");

        // "--lang" or "-lang", then blanks or '=' signs, then the value.
        const size_t dashes = word.rfind(L"--lang", 0) == 0 ? 2 : (word.rfind(L"-lang", 0) == 0 ? 1 : 0);
        // The word passes only as exactly "--lang" or "-lang", or followed directly by '='. For
        // "--lang=de", dashes is 2 and word[6] is '='. A "/lang" gets dashes 0 and is skipped.
        if (dashes == 0 || (word.size() > dashes + 4 && word[dashes + 4] != L'=')) {
            continue;  // not the switch, or a longer word such as "--language"
        }
        std::wstring value = word.substr(dashes + 4);
        size_t next = i + 1;
        // While the value is empty or only '=' signs, the following words are taken. "--lang = fr"
        // takes "=" and then "fr", and next ends one past "fr".
        while (value.find_first_not_of(L'=') == std::wstring::npos && next < words.size()) {
            value = words[next++];  // the value follows as a word of its own
        }
        // Leading '=' signs are dropped, so "--lang==fr" gives "fr".
        const size_t start = value.find_first_not_of(L'=');
        const std::wstring language =
            start == std::wstring::npos ? std::wstring() : OfferedLanguage(value.substr(start));
        if (!language.empty()) {
            options.language = language;
            // The consumed words are skipped only when the language is accepted. Otherwise they
            // are read again as switches.
            i = next - 1;
        }
    }
    return options;
}

std::wstring StripProgramName(const std::wstring& commandLine) {
    size_t position = 0;
    // A quoted token ends at the next quote. An unclosed quote takes the whole line, so no
    // arguments remain.
    if (!commandLine.empty() && commandLine[0] == L'"') {
        const size_t closing = commandLine.find(L'"', 1);
        position = closing == std::wstring::npos ? commandLine.size() : closing + 1;
    } else {
        while (position < commandLine.size() && !IsBlank(commandLine[position])) {
            ++position;
        }
    }
    while (position < commandLine.size() && IsBlank(commandLine[position])) {
        ++position;
    }
    return commandLine.substr(position);
}

}  // namespace tesselora
