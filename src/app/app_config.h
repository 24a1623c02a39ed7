#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/file_backup.h"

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
    // The program switched Windows' own Print Screen snipping off and owes it back: kept in the
    // file so that a run after a crash still gives it back when interception ends.
    bool printScreenSnippingTurnedOff = false;

    // The ranges a hand-edited file is held to when read (the system's hotkey modifier flags with
    // MOD_NOREPEAT, a virtual-key code, an encoder quality).
    static constexpr int kMaxHotkeyModifiers = 0x400F;
    static constexpr int kMinHotkeyKey = 1;
    static constexpr int kMaxHotkeyKey = 254;
    static constexpr int kMinImageQuality = 1;
    static constexpr int kMaxImageQuality = 100;

    nlohmann::json ToJson() const;
    // Every key is read on its own: a missing key, or one of the wrong type, takes its default
    // and the others are kept; numbers are held inside the ranges above. `complete` (when given)
    // tells whether every key present could be taken as it stands. A top level that is not an
    // object gives the defaults and counts as incomplete.
    static AppConfig FromJson(const nlohmann::json& json, bool* complete = nullptr);
};

// Holds the current settings; other code changes `m_config` in place and calls Save.
class AppConfigManager {
public:
    static AppConfigManager& Instance();

    // Takes the file's settings key by key; a file that cannot be parsed at all leaves them as
    // they were.
    void Load();
    // Writes the settings atomically, creating the folder when needed; a failure is logged.
    void Save();

    // The same two steps on a given file (the folder "Tesselora" under roaming AppData for the
    // public pair). Load returns false when nothing was read. A file that was not read as it
    // stands (unparsable, a wrong key, broken text) is copied to a free backup name
    // ("config.json.bak", ".bak1", ...) by the next SaveTo before it is replaced.
    bool LoadFrom(const std::filesystem::path& file);
    bool SaveTo(const std::filesystem::path& file);

    // "<roaming AppData>\Tesselora\config.json", empty when AppData is unknown.
    static std::filesystem::path GetConfigFilePath();

    AppConfig m_config;

private:
    core::BackupBeforeWrite m_keepBeforeSave{L"AppConfigManager"};  // a file read with losses
};

// "<roaming AppData>\Tesselora", empty when the shell cannot tell where AppData is (then no data
// file is read or written and the program runs on its defaults).
std::filesystem::path GetAppDataFolder();

// A data file in that folder, which is made if missing (a folder that cannot be made shows up
// when the file is written); empty when AppData is unknown.
std::wstring GetAppDataFilePath(const wchar_t* name);

// Tests point the application-data folder elsewhere, or (an empty path) nowhere, as when the shell
// cannot tell; std::nullopt gives the shell's folder back.
void OverrideAppDataFolder(std::optional<std::filesystem::path> folder);

}  // namespace tesselora
