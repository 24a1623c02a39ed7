#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tesselora {

// The user's settings, kept in config.json; the field names are the file's keys.
struct AppConfig {
    bool interceptPrintScreen = true;
    bool showEditorAfterCapture = true;
    bool autoStart = false;
    uint32_t customHotkeyMod = 6;   // MOD_CONTROL | MOD_SHIFT
    uint32_t customHotkeyVk = 83;   // 'S'
    std::string imageFormat = "png";
    int32_t imageQuality = 92;
    std::string language = "en-US";

    nlohmann::json ToJson() const;
    // Missing keys take their defaults; a value of the wrong type, or a top level that is not an
    // object, throws (the caller then keeps the previous settings whole).
    static AppConfig FromJson(const nlohmann::json& json);
};

// Holds the current settings; other code changes `m_config` in place and calls Save.
class AppConfigManager {
public:
    static AppConfigManager& Instance();

    // Replaces the settings with the file's when it can be read; otherwise keeps them.
    void Load();
    // Writes the settings, creating the folder when needed; failures are ignored.
    void Save();

    // The same two steps on a given file (the folder "Tesselora" under roaming AppData for the
    // public pair); false when nothing was read or written.
    bool LoadFrom(const std::filesystem::path& file);
    bool SaveTo(const std::filesystem::path& file) const;

    // "<roaming AppData>\Tesselora\config.json", empty when AppData is unknown.
    static std::filesystem::path GetConfigFilePath();

    AppConfig m_config;
};

// "<roaming AppData>\Tesselora", empty when the shell cannot tell where AppData is.
std::filesystem::path GetAppDataFolder();

// A data file in that folder, which is made if missing (a folder that cannot be made shows up
// when the file is written); only the bare name when AppData is unknown.
std::wstring GetAppDataFilePath(const wchar_t* name);

}  // namespace tesselora
