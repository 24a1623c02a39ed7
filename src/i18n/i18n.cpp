#include "i18n/i18n.h"

#include <windows.h>

namespace tesselora::i18n {

// Not yet: the locale files are not read; every text is its key.

I18n& I18n::Instance() {
    static I18n instance;
    return instance;
}

void I18n::Initialize(const std::wstring& code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_locale = code.empty() ? L"en-US" : code;
    m_strings.clear();
}

void I18n::SetLocale(const std::wstring& code) { Initialize(code); }

std::wstring I18n::GetLocale() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_locale;
}

std::wstring I18n::Get(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_strings.find(key);
    return found != m_strings.end() ? found->second : Utf8ToWstring(key);
}

std::vector<LocaleInfo> I18n::GetAvailableLocales() const { return {{L"en-US", L"English", L"English"}}; }

std::wstring Utf8ToWstring(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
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
