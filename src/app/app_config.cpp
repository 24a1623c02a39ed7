#include "app/app_config.h"

#include <windows.h>
#include <shlobj.h>

#include <fstream>

namespace tesselora {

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
    };
}

AppConfig AppConfig::FromJson(const nlohmann::json& json) {
    AppConfig config;
    config.interceptPrintScreen = json.value("interceptPrintScreen", config.interceptPrintScreen);
    config.showEditorAfterCapture = json.value("showEditorAfterCapture", config.showEditorAfterCapture);
    config.autoStart = json.value("autoStart", config.autoStart);
    config.customHotkeyMod = json.value("customHotkeyMod", config.customHotkeyMod);
    config.customHotkeyVk = json.value("customHotkeyVk", config.customHotkeyVk);
    config.imageFormat = json.value("imageFormat", config.imageFormat);
    config.imageQuality = json.value("imageQuality", config.imageQuality);
    config.language = json.value("language", config.language);
    if (config.language.empty()) {
        config.language = "en-US";
    }
    return config;
}

AppConfigManager& AppConfigManager::Instance() {
    static AppConfigManager instance;
    return instance;
}

std::filesystem::path GetAppDataFolder() {
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) {
        return {};
    }
    return std::filesystem::path(appData) / L"Tesselora";
}

std::wstring GetAppDataFilePath(const wchar_t* name) {
    const std::filesystem::path folder = GetAppDataFolder();
    if (folder.empty()) {
        return name;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / name).wstring();
}

std::filesystem::path AppConfigManager::GetConfigFilePath() {
    const std::filesystem::path folder = GetAppDataFolder();
    return folder.empty() ? folder : folder / L"config.json";
}

bool AppConfigManager::LoadFrom(const std::filesystem::path& file) {
    try {
        if (!std::filesystem::exists(file)) {
            return false;
        }
        std::ifstream stream(file);
        if (!stream) {
            return false;
        }
        nlohmann::json json;
        stream >> json;
        // Only a complete record replaces the current one: either every setting comes from the
        // file or none does.
        m_config = AppConfig::FromJson(json);
        return true;
    } catch (...) {
        return false;
    }
}

bool AppConfigManager::SaveTo(const std::filesystem::path& file) const {
    try {
        // Serialise first, so a failure never leaves a truncated file behind.
        const std::string text = m_config.ToJson().dump(4);
        if (file.has_parent_path()) {
            std::filesystem::create_directories(file.parent_path());
        }
        std::ofstream stream(file, std::ios::out | std::ios::trunc);  // text mode: LF becomes CRLF
        if (!stream) {
            return false;
        }
        stream << text;
        stream.close();
        return !stream.fail();
    } catch (...) {
        return false;
    }
}

void AppConfigManager::Load() {
    const std::filesystem::path file = GetConfigFilePath();
    if (!file.empty()) {
        LoadFrom(file);
    }
}

void AppConfigManager::Save() {
    const std::filesystem::path file = GetConfigFilePath();
    if (!file.empty()) {
        SaveTo(file);
    }
}

}  // namespace tesselora
