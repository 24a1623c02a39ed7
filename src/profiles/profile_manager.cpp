/*
 * Keeps the program's list of save profiles in memory and mirrors it to a JSON file. Initialize
 * must run first. It loads the file, or builds the five built-in profiles when the file is missing
 * or unreadable, and tidies what it loaded. Each change method edits the list and then calls Save,
 * which writes the whole list at once, but only after m_keepBeforeSave has set aside a user file
 * that could not be read. Lookups return pointers into the list.
 */
#include "profiles/profile_manager.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "app/app_config.h"
#include "app/file_backup.h"
#include "app/file_io.h"
#include "app/json_fields.h"
#include "app/log.h"
#include "i18n/i18n.h"

namespace tesselora::profiles {

// The first five entries start with a separator and match as the end of a folder path; the last
// matches only as the whole path.
const wchar_t* const OBSOLETE_FOLDER_TEXTS[6] = {
    L"\\Tesselora\\Zakazky", L"\\Tesselora\\Dokumentace", L"\\Tesselora\\Servis",
    L"\\Tesselora\\Zavady",  L"\\Tesselora\\Docasne",     L"C:\\Screenshots",
};

namespace {

// True when `folder` is one of the old default folders itself (a trailing separator aside): the
// old defaults were a "\Tesselora\<name>" folder under any root, and "C:\Screenshots". A folder the
// user chose inside one of them is theirs and stays.
bool IsObsoleteDefaultFolder(std::wstring_view folder) {
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.remove_suffix(1);
    }
    for (const wchar_t* obsolete : OBSOLETE_FOLDER_TEXTS) {
        const std::wstring_view text(obsolete);
        // The comparison is case-sensitive, so a folder spelled with different letter case is left
        // alone.
        if (text.front() == L'\\' ? folder.ends_with(text) : folder == text) {
            return true;
        }
    }
    return false;
}

struct DefaultProfile {
    const wchar_t* id;
    const char* nameKey;
    const wchar_t* englishName;  // used when no locale file has the text
    float r, g, b;
    const wchar_t* shortcut;
    ImageFormat format;
};

// Shortcuts run 1 to 5 in list order, and only the last entry saves as JPEG. CreateDefaultProfiles
// gives each entry an empty target folder, so each uses the default folder.
const DefaultProfile DEFAULT_PROFILES[] = {
    {L"prof_1", "profile.default.1", L"Orders", 0.145f, 0.388f, 0.922f, L"1", ImageFormat::PNG},
    {L"prof_2", "profile.default.2", L"Documentation", 0.086f, 0.639f, 0.29f, L"2", ImageFormat::PNG},
    {L"prof_3", "profile.default.3", L"Service", 0.851f, 0.467f, 0.024f, L"3", ImageFormat::PNG},
    {L"prof_4", "profile.default.4", L"Defects", 0.863f, 0.149f, 0.149f, L"4", ImageFormat::PNG},
    {L"prof_5", "profile.default.5", L"Temporary", 0.42f, 0.447f, 0.502f, L"5", ImageFormat::JPEG},
};

enum class ProfileFileContent { Profiles, NotAList, Unreadable };

// Reads every element of the file's list; one element that is not a readable profile makes the
// whole file unreadable, so a half-read list never replaces the user's.
ProfileFileContent ReadProfileFile(const std::filesystem::path& file, std::vector<Profile>& profiles) {
    try {
        std::string bytes;
        if (!core::ReadWholeFile(file, bytes)) {
            return ProfileFileContent::Unreadable;
        }
        // A parse error throws and ends in the catch below as Unreadable; valid JSON of another
        // shape returns NotAList.
        const nlohmann::json document = nlohmann::json::parse(bytes);
        if (!document.is_array()) {
            return ProfileFileContent::NotAList;
        }
        // An empty array is a valid result and returns Profiles with an empty list.
        profiles.clear();
        profiles.reserve(document.size());
        for (const nlohmann::json& element : document) {
            profiles.push_back(Profile::FromJson(element));
        }
        return ProfileFileContent::Profiles;
    } catch (...) {
        // Emptied so that a throw partway through never leaves some profiles in the caller's
        // vector.
        profiles.clear();
        return ProfileFileContent::Unreadable;
    }
}

}  // namespace

ProfileManager& ProfileManager::Instance() {
    // Built on the first call and shared for the rest of the run.
    static ProfileManager instance;
    return instance;
}

ProfileManager::ProfileManager(std::filesystem::path file) : m_file(std::move(file)) {}

std::wstring ProfileManager::GetConfigFilePath() const {
    if (!m_file.empty()) {
        return m_file.wstring();
    }
    // May be empty when there is no application-data folder; Initialize and Save both treat an
    // empty path as memory only.
    return GetAppDataFilePath(L"profiles.json");
}

void ProfileManager::CreateDefaultProfiles() {
    m_profiles.clear();
    const i18n::I18n& texts = i18n::I18n::Instance();
    for (const DefaultProfile& entry : DEFAULT_PROFILES) {
        // A missing text comes back as its key, which must never become a stored name.
        std::wstring name = texts.Get(entry.nameKey);
        // Example: with no locale text for "profile.default.2", Get returns that key, so the name
        // becomes "Documentation".
        if (name.empty() || name == i18n::Utf8ToWstring(entry.nameKey)) {
            name = entry.englishName;
        }
        m_profiles.emplace_back(entry.id, name, Color4F(entry.r, entry.g, entry.b, 1.0f),
                                entry.shortcut, L"", entry.format);
    }
}

void ProfileManager::Initialize() {
    const std::filesystem::path file = GetConfigFilePath();
    if (file.empty()) {
        // No application-data folder: the defaults serve this run, nothing is read or written.
        CreateDefaultProfiles();
        return;
    }
    std::error_code existsError;
    const bool exists = std::filesystem::exists(file, existsError);
    // A failed existence check is not taken as a missing file. It is treated as unreadable, so a
    // file that may exist is not replaced without the backup rule.
    if (!existsError && !exists) {
        CreateDefaultProfiles();
        Save();
        return;
    }

    std::vector<Profile> loaded;
    const ProfileFileContent content = existsError ? ProfileFileContent::Unreadable : ReadProfileFile(file, loaded);
    if (content == ProfileFileContent::NotAList) {
        // Nothing is loaded, and the file is not the program's to replace without a copy: the
        // first change writes the list only after the file is kept aside.
        m_keepBeforeSave.Require(file);
        core::Log(L"ProfileManager: " + file.wstring() +
                  L" is JSON but not a list of profiles; no profiles loaded. It is kept as a backup before the "
                  L"first change is saved");
        LogFoldersThatCannotBeUsed();
        return;
    }
    if (content == ProfileFileContent::Unreadable) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(file, sizeError);
        // An empty file holds nothing worth keeping.
        if (sizeError || size > 0) {
            m_keepBeforeSave.Require(file);
        }
        core::Log(L"ProfileManager: " + file.wstring() +
                  L" could not be read as a list of profiles; the five default profiles are used");
        CreateDefaultProfiles();
        // Saved only after the user's file was copied aside; without a copy it stays as it is.
        Save();
        return;
    }
    m_profiles = std::move(loaded);
    // Saves only when the clean-up changed something, so a normal start does not rewrite the file.
    if (CleanUpLoadedProfiles()) {
        Save();
    }
    LogFoldersThatCannotBeUsed();
}

void ProfileManager::LogFoldersThatCannotBeUsed() const {
    for (const Profile& profile : m_profiles) {
        // An empty folder means the default and is fine. Only a non-empty folder that is not a
        // full path is logged, and nothing is changed.
        if (!profile.targetFolder.empty() && !IsFullFolderPath(profile.targetFolder)) {
            core::Log(L"ProfileManager: profile \"" + profile.name + L"\" cannot save: its target folder \"" +
                      profile.targetFolder + L"\" is not a full path (a drive or a share and its folders)");
        }
    }
}

bool ProfileManager::CleanUpLoadedProfiles() {
    bool changed = false;
    for (Profile& profile : m_profiles) {
        if (IsObsoleteDefaultFolder(profile.targetFolder)) {
            core::Log(L"ProfileManager: profile \"" + profile.name + L"\" no longer saves to the old default folder " +
                      profile.targetFolder);
            profile.targetFolder.clear();
            changed = true;
        }
        // Always off after loading, whatever the file says; a stored true counts as a change, so
        // the file is rewritten.
        if (profile.exports.sidecarProject) {
            profile.exports.sidecarProject = false;
            changed = true;
        }
    }
    return changed;
}

bool ProfileManager::Save() {
    try {
        // Built before the path is checked, and inside the try, so a serialisation throw and a
        // missing path both end in false; the callers here ignore the result.
        nlohmann::json document = nlohmann::json::array();
        for (const Profile& profile : m_profiles) {
            document.push_back(profile.ToJson());
        }
        const std::filesystem::path file = GetConfigFilePath();
        if (file.empty()) {
            return false;  // no application-data folder: the profiles live for this run only
        }
        const std::string text = core::SerializeJsonText(document, 2);
        // When KeepBeforeWriting reports false, the file is not written, and the list in memory
        // keeps the change for this run only.
        if (!m_keepBeforeSave.KeepBeforeWriting(file)) {
            return false;
        }
        if (!core::WriteFileAtomically(file, text)) {
            core::Log(L"ProfileManager: saving the profiles to " + file.wstring() + L" failed: " +
                      core::DescribeWriteFailure(file, GetLastError()));
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

const Profile* ProfileManager::GetProfileByShortcut(const std::wstring& shortcut) const {
    for (const Profile& profile : m_profiles) {
        // With duplicate shortcuts, the first profile in list order wins. The pointer stays valid
        // only until the list is next added to or erased from.
        if (profile.shortcut == shortcut) {
            return &profile;
        }
    }
    return nullptr;
}

const Profile* ProfileManager::GetProfileById(const std::wstring& id) const {
    for (const Profile& profile : m_profiles) {
        if (profile.id == id) {
            return &profile;
        }
    }
    return nullptr;
}

void ProfileManager::AddProfile(const Profile& profile) {
    m_profiles.push_back(profile);
    Save();
}

void ProfileManager::UpdateProfile(const Profile& profile) {
    for (Profile& existing : m_profiles) {
        // Matched by id; an id that is not in the list changes nothing and saves nothing.
        if (existing.id == profile.id) {
            existing = profile;
            Save();
            return;
        }
    }
}

void ProfileManager::DeleteProfile(const std::wstring& id) {
    for (auto it = m_profiles.begin(); it != m_profiles.end(); ++it) {
        if (it->id == id) {
            m_profiles.erase(it);
            Save();
            return;
        }
    }
}

ImageFormat ProfileManager::GetGlobalFormat() const {
    // The first profile stands for all of them, because SetGlobalFormat writes the same value into
    // each. An empty list reports PNG, and GetGlobalQuality likewise reports 92.
    return m_profiles.empty() ? ImageFormat::PNG : m_profiles.front().format;
}

int ProfileManager::GetGlobalQuality() const {
    return m_profiles.empty() ? 92 : m_profiles.front().quality;
}

void ProfileManager::SetGlobalFormat(ImageFormat format) {
    for (Profile& profile : m_profiles) {
        profile.format = format;
    }
    // Saves even when the list is empty.
    Save();
}

void ProfileManager::SetGlobalQuality(int quality) {
    for (Profile& profile : m_profiles) {
        profile.quality = quality;
    }
    Save();
}

void ProfileManager::UpdateProfileName(std::size_t index, const std::wstring& name) {
    // An index past the end is ignored, and nothing is saved.
    if (index < m_profiles.size()) {
        m_profiles[index].name = name;
        Save();
    }
}

void ProfileManager::UpdateProfileTargetFolder(std::size_t index, const std::wstring& folder) {
    if (index < m_profiles.size()) {
        m_profiles[index].targetFolder = folder;
        Save();
    }
}

void ProfileManager::ClearProfileTargetFolder(std::size_t index) {
    if (index < m_profiles.size()) {
        m_profiles[index].targetFolder.clear();
        Save();
    }
}

}  // namespace tesselora::profiles
