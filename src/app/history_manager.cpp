#include "app/history_manager.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/file_io.h"
#include "app/json_fields.h"
#include "app/log.h"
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

// history.json holds twenty short entries; a file far beyond that is not the program's.
constexpr size_t kMaxHistoryFileBytes = 16 * 1024 * 1024;
// The longest path the system accepts; a longer "path" is not one.
constexpr size_t kMaxPathLength = 32767;
// A time of day is "HH:MM:SS"; a longer text is cut so the tray menu stays a menu.
constexpr size_t kMaxTimeLength = 16;

const wchar_t* const CAPTURE_EXTENSIONS[] = {L".png", L".jpg", L".jpeg", L".bmp", L".webp"};

bool HasCaptureExtension(const std::wstring& path) {
    const size_t dot = path.find_last_of(L".\\/");
    if (dot == std::wstring::npos || path[dot] != L'.') {
        return false;
    }
    std::wstring extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return std::find_if(std::begin(CAPTURE_EXTENSIONS), std::end(CAPTURE_EXTENSIONS),
                        [&extension](const wchar_t* known) { return extension == known; }) !=
           std::end(CAPTURE_EXTENSIONS);
}

}  // namespace

bool IsOpenableCapture(const std::wstring& path) {
    if (path.empty() || path.size() > kMaxPathLength || !HasCaptureExtension(path)) {
        return false;
    }
    // A file on disk, not a folder or a device. (Files a cloud folder keeps online are reparse
    // points and still images, so those are not refused.)
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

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

void HistoryManager::Initialize() {
    const std::wstring file = GetHistoryFilePath();
    if (!file.empty()) {
        LoadFrom(file);
    }
}

bool HistoryManager::LoadFrom(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return false;
    }
    // A file that is not taken as it stands is the user's to recover: it is kept aside before the
    // next save writes the list over it, and the log says why.
    const auto notRead = [&](const std::wstring& why) {
        m_keepBeforeSave.Require(file);
        Log(L"HistoryManager: " + file.wstring() + L" " + why + L"; it is kept as a backup at the next save");
    };
    std::string bytes;
    if (!ReadWholeFile(file, bytes, kMaxHistoryFileBytes)) {
        const DWORD readError = GetLastError();
        if (std::filesystem::is_directory(file, error)) {
            // Nothing to keep or read; each save that fails for it says so.
            Log(L"HistoryManager: " + file.wstring() +
                L" is a folder, not a list of saved images; the list lasts for this run only");
            return false;
        }
        const auto size = std::filesystem::file_size(file, error);
        notRead(!error && size > kMaxHistoryFileBytes
                    ? L"holds " + std::to_wstring(size) + L" bytes, more than a history of saves can; it was not read"
                    : L"could not be opened (" + DescribeSystemError(readError) + L")");
        return false;
    }
    if (bytes.empty()) {
        return false;  // nothing worth keeping
    }
    bool repaired = false;
    bool trailingText = false;
    const std::optional<nlohmann::json> json = ParseUserJson(bytes, &repaired, &trailingText);
    if (!json || !json->is_array()) {
        notRead(json ? L"is JSON but not a list of saved images" : L"is not JSON");
        return false;
    }
    m_items.clear();
    size_t unreadable = 0;
    for (const auto& entry : *json) {
        // One damaged entry must not cost the user the entries after it; only images the program
        // itself could have saved are offered, since the tray opens them with the shell.
        if (!FindFieldOfKind(entry, "path", JsonKind::String)) {
            ++unreadable;
            continue;
        }
        HistoryItem item;
        item.path = i18n::Utf8ToWstring(ReadStringField(entry, "path", std::string()));
        if (!IsOpenableCapture(item.path)) {
            continue;  // an image deleted or moved since: dropped, as the tray cannot open it
        }
        item.fileName = FileNameOfPath(item.path);
        item.width = ReadIntField(entry, "width", 0);
        item.height = ReadIntField(entry, "height", 0);
        item.time = i18n::Utf8ToWstring(ReadStringField(entry, "time", std::string()));
        if (item.time.size() > kMaxTimeLength) {
            item.time.resize(kMaxTimeLength);
        }
        m_items.push_back(std::move(item));
    }
    if (unreadable > 0 || repaired || trailingText) {
        notRead(unreadable > 0 ? L"has " + std::to_wstring(unreadable) + L" entries that are not saved images"
                : repaired     ? std::wstring(L"holds characters that are not valid text")
                               : std::wstring(L"holds text after its list, which a save would drop"));
    }
    return true;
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
    // A loaded file may hold any number of entries; the list the tray offers stays at its limit.
    if (m_items.size() > m_maxItems) {
        m_items.resize(m_maxItems);
    }
    Save();
}

void HistoryManager::Save() {
    const std::wstring file = GetHistoryFilePath();
    if (!file.empty() && !SaveTo(file)) {
        Log(L"HistoryManager: saving " + file + L" failed: " + DescribeWriteFailure(file, GetLastError()));
    }
}

bool HistoryManager::SaveTo(const std::filesystem::path& file) {
    try {
        nlohmann::json json = nlohmann::json::array();
        for (const auto& item : m_items) {
            json.push_back({{"path", i18n::WstringToUtf8(item.path)},
                            {"time", i18n::WstringToUtf8(item.time)},
                            {"width", item.width},
                            {"height", item.height}});
        }
        const std::string text = SerializeJsonText(json, 2);
        return m_keepBeforeSave.KeepBeforeWriting(file) && WriteFileAtomically(file, text);
    } catch (...) {
        return false;
    }
}

}  // namespace tesselora::core
