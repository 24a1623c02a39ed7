#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_backup.h"
#include "profiles/profile.h"

namespace tesselora::profiles {

// The process's save profiles, kept in profiles.json. Every change is written at once; nothing
// is saved at exit. Look-ups take the first match in list order (ids and shortcuts are not
// checked for uniqueness).
class ProfileManager {
public:
    static ProfileManager& Instance();

    // A manager bound to one file instead of "<roaming AppData>\Tesselora\profiles.json", so that
    // tests never touch the user's profiles.
    explicit ProfileManager(std::filesystem::path file);
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    // Loads the file, or creates and saves the five defaults when there is no usable one. A file
    // that cannot be read is first copied to a free backup name ("profiles.json.bak", ".bak1",
    // ...), so the user's folders can be recovered; without a copy it is not replaced. Valid JSON
    // that is not an array leaves the list empty, and is copied the same way before the first
    // change is saved over it. Profiles whose target folder is not a full path are logged.
    void Initialize();
    // Writes the whole list through a temporary file moved over the target; false when the file
    // could not be written, or when a file that was not loaded could not be kept aside first (the
    // list in memory is kept either way).
    bool Save();
    // The bound file, or the AppData one (its folder created when missing); empty when AppData is
    // unknown, and then nothing is read or written.
    std::wstring GetConfigFilePath() const;

    // Replaces the list by the five defaults, named in the current language; does not save.
    void CreateDefaultProfiles();

    // The live list; pointers into it stay valid only until the next change.
    std::vector<Profile>& GetProfiles() { return m_profiles; }
    const std::vector<Profile>& GetProfiles() const { return m_profiles; }
    const Profile* GetProfileByShortcut(const std::wstring& shortcut) const;
    const Profile* GetProfileById(const std::wstring& id) const;

    void AddProfile(const Profile& profile);
    // Both change nothing (and save nothing) for an id that is not in the list.
    void UpdateProfile(const Profile& profile);
    void DeleteProfile(const std::wstring& id);

    // The first profile's format and quality (PNG and 92 for an empty list).
    ImageFormat GetGlobalFormat() const;
    int GetGlobalQuality() const;
    // Set in every profile; saved even when the list is empty.
    void SetGlobalFormat(ImageFormat format);
    void SetGlobalQuality(int quality);

    // By list index; an index at or past the end changes and saves nothing.
    void UpdateProfileName(std::size_t index, const std::wstring& name);
    void UpdateProfileTargetFolder(std::size_t index, const std::wstring& folder);
    void ClearProfileTargetFolder(std::size_t index);

private:
    ProfileManager() = default;

    // Start-up clean-up: empties target folders left over from old builds and switches off the
    // project-file option. True when any profile changed.
    bool CleanUpLoadedProfiles();
    void LogFoldersThatCannotBeUsed() const;

    std::vector<Profile> m_profiles;
    core::BackupBeforeWrite m_keepBeforeSave{L"ProfileManager"};  // a file that was not loaded
    std::filesystem::path m_file;  // empty: the AppData file
};

// The old default target folders that the start-up clean-up empties: a folder that is one of them
// (exact case; those starting with a separator under any root), never one inside them.
extern const wchar_t* const OBSOLETE_FOLDER_TEXTS[6];

}  // namespace tesselora::profiles
