#include "app/history_manager.h"

#include <windows.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "i18n/i18n.h"

namespace tesselora::core {

namespace {

std::wstring CurrentTimeOfDay() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[16] = {};
    swprintf_s(text, L"%02u:%02u:%02u", static_cast<unsigned>(now.wHour), static_cast<unsigned>(now.wMinute),
               static_cast<unsigned>(now.wSecond));
    return text;
}

bool FileExists(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

}  // namespace

std::wstring FileNameOfPath(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

HistoryManager& HistoryManager::Instance() {
    static HistoryManager instance;
    return instance;
}

HistoryManager::HistoryManager(std::filesystem::path file) : m_file(std::move(file)) {}

std::wstring HistoryManager::GetHistoryFilePath() const {
    if (!m_file.empty()) {
        return m_file.wstring();
    }
    return GetAppDataFilePath(L"history.json");
}

void HistoryManager::Initialize() { LoadFrom(GetHistoryFilePath()); }

bool HistoryManager::LoadFrom(const std::filesystem::path& file) {
    try {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            return false;
        }
        std::ifstream stream(file);
        if (!stream) {
            return false;
        }
        nlohmann::json json;
        stream >> json;  // one value; anything after it is not read
        if (!json.is_array()) {
            return false;
        }
        m_items.clear();
        for (const auto& entry : json) {
            // One damaged entry must not cost the user the entries after it.
            try {
                HistoryItem item;
                item.path = i18n::Utf8ToWstring(entry.value("path", std::string()));
                if (!item.path.empty()) {
                    item.fileName = FileNameOfPath(item.path);
                }
                item.width = entry.value("width", 0);
                item.height = entry.value("height", 0);
                item.time = i18n::Utf8ToWstring(entry.value("time", std::string()));
                if (FileExists(item.path)) {
                    m_items.push_back(std::move(item));
                }
            } catch (...) {
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

void HistoryManager::AddItem(const std::wstring& path, int width, int height) {
    if (path.empty()) {
        return;
    }
    HistoryItem item;
    item.path = path;
    item.fileName = FileNameOfPath(path);
    item.width = width;
    item.height = height;
    item.time = CurrentTimeOfDay();
    m_items.insert(m_items.begin(), std::move(item));
    if (m_items.size() > m_maxItems) {
        m_items.pop_back();
    }
    Save();
}

void HistoryManager::Save() { SaveTo(GetHistoryFilePath()); }

bool HistoryManager::SaveTo(const std::filesystem::path& file) const {
    try {
        nlohmann::json json = nlohmann::json::array();
        for (const auto& item : m_items) {
            json.push_back({{"path", i18n::WstringToUtf8(item.path)},
                            {"time", i18n::WstringToUtf8(item.time)},
                            {"width", item.width},
                            {"height", item.height}});
        }
        const std::string text = json.dump(2);
        std::ofstream stream(file, std::ios::trunc);  // text mode: line feeds become CR LF
        if (!stream) {
            return false;
        }
        stream << text;
        return static_cast<bool>(stream);
    } catch (...) {
        return false;
    }
}

}  // namespace tesselora::core
