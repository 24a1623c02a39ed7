#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesselora::i18n {

// One of the languages the program offers.
struct LocaleInfo {
    std::wstring code;
    std::wstring nativeName;
    std::wstring englishName;
};

// UTF-8 key -> interface text.
using StringTable = std::unordered_map<std::string, std::wstring>;

// The interface texts, looked up by dotted UTF-8 keys such as "tray.settings". English is the
// base layer; the chosen language is loaded over it.
class I18n {
public:
    static I18n& Instance();

    // Both store the code ("en-US" when empty) and rebuild the table from the locale folder
    // beside the executable.
    void Initialize(const std::wstring& code);
    void SetLocale(const std::wstring& code);
    // The same, from the locale files in `folder` (a path ending in a separator or not).
    void LoadFrom(const std::wstring& folder, const std::wstring& code);

    std::wstring GetLocale() const;
    // The key's text, or the key itself when no locale file has it.
    std::wstring Get(const std::string& key) const;
    // The key's text in the English layer alone, or the key itself.
    std::wstring GetEnglish(const std::string& key) const;
    std::vector<LocaleInfo> GetAvailableLocales() const;

private:
    I18n() = default;

    std::wstring m_locale = L"en-US";
    StringTable m_strings;
    StringTable m_englishStrings;
    mutable std::mutex m_mutex;
};

// The folder that holds the locale files for an executable in `executableFolder`:
// "resources\locales\" inside it, or inside its parent when the first does not exist.
std::wstring FindLocaleFolder(const std::wstring& executableFolder);

// True when `code` can name a locale file: 1 to 31 letters, digits, '-' or '_'. Anything else
// (a path, a drive, dots) must never reach the file system.
bool IsSafeLocaleCode(const std::wstring& code);

// Adds the string members of one locale file's content to `table`, replacing earlier texts.
// A leading byte-order mark is skipped; content that is not one JSON object adds nothing; a text
// longer than 1024 characters is cut there. True when the content was such an object.
bool MergeLocaleContent(const std::string& content, StringTable& table);
bool MergeLocaleFile(const std::wstring& path, StringTable& table);

// "en-US.json" from `folder`, then `code` + ".json" over it (only for a safe code other than
// "en-US").
StringTable LoadLocaleTable(const std::wstring& folder, const std::wstring& code);

// Fills a translated "%d ... %d ... %d" text with three numbers in order ("%%" is a percent sign).
// Nothing when the text has any other conversion or not exactly three: such a text is never
// handed to printf.
std::optional<std::wstring> FillThreeNumbers(const std::wstring& format, int first, int second, int third);

// The scrolling capture's status line: composite width and height in pixels and the step count,
// in the current language, falling back to English when the translation is malformed.
std::wstring FormatScrollingStatus(int width, int height, int steps);

// The scrolling capture's warning that the image lacks stretches of the page: how many, the
// image row after which the first belongs, and the image's height, in the current language,
// falling back to English when the translation is malformed.
std::wstring FormatScrollingGaps(int stretches, int firstAfterRow, int height);

// UTF-8 <-> UTF-16; a malformed sequence becomes the replacement character.
std::wstring Utf8ToWstring(const std::string& utf8);
std::string WstringToUtf8(const std::wstring& wide);

}  // namespace tesselora::i18n
