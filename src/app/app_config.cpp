/*
 * Keeps the program's settings in a JSON file in the user's application-data folder, read at start
 * and written on save. AppConfig turns its fields into JSON and back; FromJson falls back on each
 * field's default and reports through `complete` whether every field had the right kind. Load
 * finds the file through GetAppDataFolder, which a folder given to OverrideAppDataFolder replaces,
 * and LoadFrom fills m_config. A file that cannot be read, is not a settings object, or was
 * repaired or partly wrong is marked with m_keepBeforeSave.Require, and SaveTo writes nothing
 * unless KeepBeforeWriting succeeds for that file.
 */
#include "app/app_config.h"

#include <windows.h>
#include <shlobj.h>

#include "app/file_backup.h"
#include "app/file_io.h"
#include "app/json_fields.h"
#include "app/log.h"

namespace tesselora {

namespace {

// A settings file is a few hundred bytes; anything near this is not one.
constexpr size_t kMaxConfigFileBytes = 1024 * 1024;
// Longer than any locale code or format name; a longer text is not one.
constexpr size_t kMaxConfigTextLength = 64;

// A function-local static, so the override exists on first use; an empty optional means the
// shell's folder is used.
std::optional<std::filesystem::path>& AppDataFolderOverride() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

}  // namespace

nlohmann::json AppConfig::ToJson() const {
    return nlohmann::json{
        {"interceptPrintScreen", interceptPrintScreen},
        {"showEditorAfterCapture", showEditorAfterCapture},
        {"autoStart", autoStart},
        {"customHotkeyMod", customHotkeyMod},
        {"customHotkeyVk", customHotkeyVk},
        {"imageFormat", imageFormat},
        {"imageQuality", imageQuality},
        {"language", language},
        {"printScreenSnippingTurnedOff", printScreenSnippingTurnedOff},
    };
}

// `complete` may be null, and then the field kinds are not checked at all.
AppConfig AppConfig::FromJson(const nlohmann::json& json, bool* complete) {
    static constexpr core::JsonField FIELDS[] = {
        {"interceptPrintScreen", core::JsonKind::Bool}, {"showEditorAfterCapture", core::JsonKind::Bool},
        {"autoStart", core::JsonKind::Bool},            {"customHotkeyMod", core::JsonKind::Number},
        {"customHotkeyVk", core::JsonKind::Number},     {"imageFormat", core::JsonKind::String},
        {"imageQuality", core::JsonKind::Number},       {"language", core::JsonKind::String},
        {"printScreenSnippingTurnedOff", core::JsonKind::Bool},
    };
    AppConfig config;
    // Only a JSON object can be complete; a field of the wrong kind shows up as the
    // invalid_argument that RequireFieldKinds throws.
    if (complete) {
        *complete = json.is_object();
        try {
            core::RequireFieldKinds(json, FIELDS);
        } catch (const std::invalid_argument&) {
            *complete = false;
        }
    }
    // Each read is given the member's default as its fallback, so a missing field leaves the
    // default in place.
    config.interceptPrintScreen = core::ReadBoolField(json, "interceptPrintScreen", config.interceptPrintScreen);
    config.showEditorAfterCapture = core::ReadBoolField(json, "showEditorAfterCapture", config.showEditorAfterCapture);
    config.autoStart = core::ReadBoolField(json, "autoStart", config.autoStart);
    config.printScreenSnippingTurnedOff =
        core::ReadBoolField(json, "printScreenSnippingTurnedOff", config.printScreenSnippingTurnedOff);
    // ReadIntField works in int with inclusive bounds: a modifier mask is limited to 0 through
    // kMaxHotkeyModifiers, then cast back to uint32_t.
    config.customHotkeyMod = static_cast<uint32_t>(
        core::ReadIntField(json, "customHotkeyMod", static_cast<int>(config.customHotkeyMod), 0, kMaxHotkeyModifiers));
    config.customHotkeyVk = static_cast<uint32_t>(core::ReadIntField(
        json, "customHotkeyVk", static_cast<int>(config.customHotkeyVk), kMinHotkeyKey, kMaxHotkeyKey));
    config.imageQuality =
        core::ReadIntField(json, "imageQuality", config.imageQuality, kMinImageQuality, kMaxImageQuality);
    const std::string format = core::ReadStringField(json, "imageFormat", config.imageFormat);
    // A format longer than 64 characters keeps the default; an empty one is still taken.
    if (format.size() <= kMaxConfigTextLength) {
        config.imageFormat = format;
    }
    const std::string language = core::ReadStringField(json, "language", config.language);
    // Unlike the format, an empty language is refused and the default stays.
    if (!language.empty() && language.size() <= kMaxConfigTextLength) {
        config.language = language;
    }
    return config;
}

AppConfigManager& AppConfigManager::Instance() {
    static AppConfigManager instance;
    return instance;
}

void OverrideAppDataFolder(std::optional<std::filesystem::path> folder) {
    AppDataFolderOverride() = std::move(folder);
}

// An empty path comes back when the shell's folder cannot be found; every caller reads that as
// having no folder.
std::filesystem::path GetAppDataFolder() {
    if (const auto& override = AppDataFolderOverride()) {
        return *override;
    }
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)) || !appData[0]) {
        return {};
    }
    return std::filesystem::path(appData) / L"Tesselora";
}

std::wstring GetAppDataFilePath(const wchar_t* name) {
    const std::filesystem::path folder = GetAppDataFolder();
    if (folder.empty()) {
        return {};
    }
    // A failure to create the folder is not reported here; the later read or write of the file
    // reports it.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / name).wstring();
}

std::filesystem::path AppConfigManager::GetConfigFilePath() {
    const std::filesystem::path folder = GetAppDataFolder();
    return folder.empty() ? folder : folder / L"config.json";
}

// True only when m_config was filled from the file; on false, m_config keeps whatever it held
// before.
bool AppConfigManager::LoadFrom(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return false;
    }
    std::string bytes;
    if (!core::ReadWholeFile(file, bytes, kMaxConfigFileBytes)) {
        // Taken at once, before the filesystem calls below can overwrite the error code.
        const DWORD readError = GetLastError();
        if (std::filesystem::is_directory(file, error)) {
            // Nothing to keep or read; each save that fails for it says so.
            core::Log(L"AppConfigManager: " + file.wstring() +
                      L" is a folder, not a settings file; the defaults are used and changes last for this run only");
            return false;
        }
        // Kept as it is: a later save may not be able to read it either.
        m_keepBeforeSave.Require(file);
        // The size only picks the message: if it cannot be read, the open-error text is logged
        // instead.
        const auto size = std::filesystem::file_size(file, error);
        core::Log(!error && size > kMaxConfigFileBytes
                      ? L"AppConfigManager: " + file.wstring() + L" holds " + std::to_wstring(size) +
                            L" bytes, more than a settings file can; the defaults are used and the file is kept as "
                            L"a backup at the next save"
                      : L"AppConfigManager: " + file.wstring() + L" could not be opened (" +
                            core::DescribeSystemError(readError) +
                            L"); the defaults are used and the file is kept as a backup at the next save");
        return false;
    }
    // An empty file is not marked for keeping, so the next save writes over it.
    if (bytes.empty()) {
        return false;  // nothing worth keeping
    }
    bool repaired = false;
    bool trailingText = false;
    const std::optional<nlohmann::json> json = core::ParseUserJson(bytes, &repaired, &trailingText);
    if (!json || !json->is_object()) {
        m_keepBeforeSave.Require(file);
        core::Log(L"AppConfigManager: " + file.wstring() +
                  (json ? L" is JSON but not an object of settings" : L" is not JSON") +
                  L"; the defaults are used and the file is kept as a backup at the next save");
        return false;
    }
    bool complete = true;
    m_config = AppConfig::FromJson(*json, &complete);
    // Only one reason is logged, in this order: replaced characters, then trailing text, then
    // fields of the wrong kind.
    if (repaired || !complete || trailingText) {
        m_keepBeforeSave.Require(file);
        core::Log(L"AppConfigManager: " +
                  (repaired       ? file.wstring() + L" holds characters that are not valid text; they were replaced"
                   : trailingText ? file.wstring() + L" holds text after its settings, which a save would drop"
                                  : L"some settings in " + file.wstring() +
                                        L" have values of the wrong kind and took their defaults") +
                  L"; the file is kept as a backup at the next save");
    }
    return true;
}

bool AppConfigManager::SaveTo(const std::filesystem::path& file) {
    std::string text;
    try {
        // A failure to serialize returns before the file is touched, so the file on disk stays as
        // it was.
        text = core::SerializeJsonText(m_config.ToJson(), 4);
    } catch (...) {
        return false;
    }
    // The mark set by LoadFrom is honoured before anything is written; if that step fails, the old
    // file is not replaced.
    if (!m_keepBeforeSave.KeepBeforeWriting(file)) {
        return false;
    }
    return core::WriteFileAtomically(file, text);
}

void AppConfigManager::Load() {
    const std::filesystem::path file = GetConfigFilePath();
    if (!file.empty()) {
        LoadFrom(file);
    }
}

void AppConfigManager::Save() {
    const std::filesystem::path file = GetConfigFilePath();
    // With no folder, nothing is written and nothing is logged.
    if (file.empty()) {
        return;  // no application-data folder: the settings live for this run only
    }
    if (!SaveTo(file)) {
        // GetLastError here holds whatever the failed step in SaveTo left; a serialization failure
        // sets no error code of its own.
        core::Log(L"AppConfigManager: saving the settings to " + file.wstring() + L" failed: " +
                  core::DescribeWriteFailure(file, GetLastError()));
    }
}

}  // namespace tesselora
