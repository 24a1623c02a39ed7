/*
 * Loads the interface texts from JSON locale files and serves them by key. LoadFrom builds an
 * English table, copies it as the base of the current table, then merges the chosen locale's file
 * over it, so any key the translation lacks keeps its English text. Both tables and the stored
 * code are guarded by one mutex, so a lookup on another thread sees either the old tables or the
 * new ones whole. The free functions behind it read and merge locale content, keep locale codes
 * from naming arbitrary paths, fill three-number status texts with fallbacks, and convert between
 * UTF-8 and UTF-16.
 */
#include "i18n/i18n.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include "app/file_io.h"
#include "app/module_path.h"

namespace tesselora::i18n {

namespace {

// The base layer's file name and the locale stored when an empty code is given.
constexpr wchar_t kEnglishCode[] = L"en-US";
constexpr size_t kMaxLocaleCodeLength = 31;
// The longest shipped text is under a hundred characters; a text far beyond that (a damaged or
// hostile locale file) is cut so that no menu or label has to lay out a book.
constexpr size_t kMaxLocaleTextLength = 1024;

// Adds a backslash only when the folder lacks a trailing separator; an empty folder yields `name`
// alone, relative to the current directory.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') {
        return folder + name;
    }
    return folder + L'\\' + name;
}

// False for a missing path or one that cannot be queried, as well as for a plain file.
bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

StringTable LoadEnglishLayer(const std::wstring& folder) {
    StringTable table;
    MergeLocaleFile(JoinPath(folder, std::wstring(kEnglishCode) + L".json"), table);
    return table;
}

void AddLocaleLayer(const std::wstring& folder, const std::wstring& code, StringTable& table) {
    // An unsafe code keeps the English texts; it is still the stored locale.
    if (code != kEnglishCode && IsSafeLocaleCode(code)) {
        // English is already the base layer, so en-US is never merged a second time.
        MergeLocaleFile(JoinPath(folder, code + L".json"), table);
    }
}

}  // namespace

I18n& I18n::Instance() {
    static I18n instance;
    return instance;
}

// The folder is resolved from the executable's directory on every call, so a locale switch rereads
// every file.
void I18n::Initialize(const std::wstring& code) { LoadFrom(FindLocaleFolder(core::GetExecutableDirectory()), code); }

void I18n::SetLocale(const std::wstring& code) { Initialize(code); }

void I18n::LoadFrom(const std::wstring& folder, const std::wstring& code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The requested code is stored even when it is unsafe or its file is missing; GetLocale then
    // reports it while the texts stay English.
    m_locale = code.empty() ? kEnglishCode : code;
    // English is reread on each call, so a reload picks up edited files; a missing English file
    // leaves the base empty, and Get then returns keys for anything the locale lacks.
    m_englishStrings = LoadEnglishLayer(folder);
    m_strings = m_englishStrings;
    AddLocaleLayer(folder, m_locale, m_strings);
}

std::wstring I18n::GetLocale() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_locale;
}

std::wstring I18n::Get(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_strings.find(key);
    // Returned by value, so the caller's text stays valid after another thread reloads the tables.
    return found != m_strings.end() ? found->second : Utf8ToWstring(key);
}

std::wstring I18n::GetEnglish(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_englishStrings.find(key);
    return found != m_englishStrings.end() ? found->second : Utf8ToWstring(key);
}

// A fixed list rather than a scan of the locale folder; a listed locale whose file is absent shows
// the English texts.
std::vector<LocaleInfo> I18n::GetAvailableLocales() const {
    return {
        {L"en-US", L"English", L"English"},
        {L"cs-CZ", L"\u010Ce\u0161tina", L"Czech"},
        {L"de-DE", L"Deutsch", L"German"},
        {L"fr-FR", L"Fran\u00E7ais", L"French"},
        {L"es-ES", L"Espa\u00F1ol", L"Spanish"},
        {L"it-IT", L"Italiano", L"Italian"},
        {L"pl-PL", L"Polski", L"Polish"},
        {L"pt-BR", L"Portugu\u00EAs", L"Portuguese"},
        {L"ja-JP", L"\u65E5\u672C\u8A9E", L"Japanese"},
        {L"zh-CN", L"\u7B80\u4F53\u4E2D\u6587", L"Chinese Simplified"},
    };
}

std::wstring FindLocaleFolder(const std::wstring& executableFolder) {
    // The trailing separator lets JoinPath append file names directly.
    const std::wstring beside = JoinPath(executableFolder, L"resources\\locales\\");
    if (IsDirectory(beside)) {
        return beside;
    }
    // A build tree keeps the executable one level below the repository's resources.
    return JoinPath(executableFolder, L"..\\resources\\locales\\");
}

bool IsSafeLocaleCode(const std::wstring& code) {
    if (code.empty() || code.size() > kMaxLocaleCodeLength) {
        return false;
    }
    for (const wchar_t c : code) {
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        const bool digit = c >= L'0' && c <= L'9';
        // No dot, slash, backslash, colon or space passes, so a code cannot climb out of the
        // folder or name a drive.
        if (!letter && !digit && c != L'-' && c != L'_') {
            return false;
        }
    }
    return true;
}

bool MergeLocaleContent(const std::string& content, StringTable& table) {
    // A file of two bytes or less keeps whatever it holds and simply fails to parse.
    size_t start = 0;
    // Requires at least three bytes, so content[2] is never read past the end.
    if (content.size() > 2 && static_cast<unsigned char>(content[0]) == 0xEF &&
        static_cast<unsigned char>(content[1]) == 0xBB && static_cast<unsigned char>(content[2]) == 0xBF) {
        start = 3;
    }
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(content.begin() + static_cast<std::ptrdiff_t>(start), content.end());
    } catch (...) {
        return false;
    }
    if (!parsed.is_object()) {
        return false;
    }
    // Members that are not strings are ignored rather than failing the whole file; a later file
    // overwrites an earlier file's text for the same key.
    for (const auto& [key, value] : parsed.items()) {
        if (value.is_string()) {
            std::wstring text = Utf8ToWstring(value.get_ref<const std::string&>());
            if (text.size() > kMaxLocaleTextLength) {
                // Example: a 2000-unit text is cut to 1024 units; if the last kept unit is the
                // first half of a surrogate pair, it is dropped too, leaving 1023.
                text.resize(kMaxLocaleTextLength);
                if (IS_HIGH_SURROGATE(text.back())) {
                    text.pop_back();  // never half a character
                }
            }
            table[key] = std::move(text);
        }
    }
    return true;
}

bool MergeLocaleFile(const std::wstring& path, StringTable& table) {
    std::string content;
    if (!core::ReadWholeFile(path, content)) {
        return false;
    }
    return MergeLocaleContent(content, table);
}

StringTable LoadLocaleTable(const std::wstring& folder, const std::wstring& code) {
    StringTable table = LoadEnglishLayer(folder);
    // The same layering as LoadFrom, but into a standalone table, without touching the shared
    // instance or its lock.
    AddLocaleLayer(folder, code.empty() ? kEnglishCode : code, table);
    return table;
}

// Walks the format once: "%%" emits one percent sign, each "%d" takes the next number, and
// anything else after '%' fails. Example: "%d x %d, %d%%" with 1, 2, 3 gives "1 x 2, 3%"; "%d %d"
// fails at the end because only two numbers were used.
std::optional<std::wstring> FillThreeNumbers(const std::wstring& format, int first, int second, int third) {
    const int numbers[3] = {first, second, third};
    size_t used = 0;
    std::wstring result;
    result.reserve(format.size() + 24);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            result += format[i];
            continue;
        }
        if (i + 1 >= format.size()) {
            return std::nullopt;  // a lone percent sign at the end
        }
        const wchar_t conversion = format[++i];
        if (conversion == L'%') {
            result += L'%';
        } else if (conversion == L'd' && used < 3) {
            result += std::to_wstring(numbers[used++]);
        } else {
            return std::nullopt;
        }
    }
    if (used != 3) {
        return std::nullopt;
    }
    return result;
}

namespace {

// A locale text with three numbers, the English one when the translation is malformed, or
// `fallback` when neither is usable (no locale files at all).
std::wstring FormatThreeNumbers(const char* key, int first, int second, int third, const std::wstring& fallback) {
    // A missing key comes back from Get as the key itself, which holds no "%d" and so fails to
    // fill; the lookup then moves on to English and finally to the fallback.
    const I18n& texts = I18n::Instance();
    if (auto line = FillThreeNumbers(texts.Get(key), first, second, third)) {
        return *line;
    }
    if (auto line = FillThreeNumbers(texts.GetEnglish(key), first, second, third)) {
        return *line;
    }
    return fallback;
}

}  // namespace

std::wstring FormatScrollingStatus(int width, int height, int steps) {
    // Without any text the bare numbers still inform.
    return FormatThreeNumbers("scrolling.status_format", width, height, steps,
                              std::to_wstring(width) + L" \u00D7 " + std::to_wstring(height) + L" px \u00B7 " +
                                  std::to_wstring(steps));
}

std::wstring FormatScrollingGaps(int stretches, int firstAfterRow, int height) {
    return FormatThreeNumbers("scrolling.gaps_format", stretches, firstAfterRow, height,
                              L"! " + std::to_wstring(stretches) + L" \u00B7 " + std::to_wstring(firstAfterRow) +
                                  L" \u00B7 " + std::to_wstring(height) + L" px");
}

std::wstring Utf8ToWstring(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    // First call measures the UTF-16 length, second fills a buffer of exactly that size; a failed
    // measure returns an empty string instead of throwing.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string WstringToUtf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    // Same two-step measure and fill as Utf8ToWstring, in the other direction.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

}  // namespace tesselora::i18n
