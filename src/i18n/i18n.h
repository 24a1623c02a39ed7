#pragma once

#include <mutex>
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

// The interface texts, looked up by dotted UTF-8 keys such as "tray.settings".
class I18n {
public:
    static I18n& Instance();

    void Initialize(const std::wstring& code);
    void SetLocale(const std::wstring& code);
    std::wstring GetLocale() const;
    // The key's text, or the key itself when no locale file has it.
    std::wstring Get(const std::string& key) const;
    std::vector<LocaleInfo> GetAvailableLocales() const;

private:
    I18n() = default;

    std::wstring m_locale = L"en-US";
    std::unordered_map<std::string, std::wstring> m_strings;
    mutable std::mutex m_mutex;
};

// UTF-8 <-> UTF-16; a malformed sequence becomes the replacement character.
std::wstring Utf8ToWstring(const std::string& utf8);
std::string WstringToUtf8(const std::wstring& wide);

}  // namespace tesselora::i18n
