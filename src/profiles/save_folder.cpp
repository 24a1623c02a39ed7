/*
 * Works out the folder a profile saves into: its own target folder, or the default one under the
 * user's Pictures folder. The shell is asked for the default at most once and its answer is
 * cached, unless a test override is set. One mutex guards both the override and the cached answer.
 */
#include "profiles/save_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <mutex>

namespace tesselora::profiles {

namespace {

constexpr wchar_t kDefaultSubfolder[] = L"Tesselora";

std::mutex s_lock;
// Checked before the shell's answer. An engaged empty text makes the default folder empty, as when
// the shell cannot tell.
std::optional<std::wstring> s_override;
// The shell's answer, asked once: the save bar and the settings page look at it on every change.
std::optional<std::wstring> s_shellFolder;

std::wstring AskTheShell() {
    PWSTR pictures = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &pictures)) && pictures &&
        pictures[0]) {
        folder = pictures;
        // A separator is added only when Pictures does not already end in one, so "D:\Pics" and
        // "D:\Pics\" both become "D:\Pics\Tesselora".
        if (folder.back() != L'\\' && folder.back() != L'/') {
            folder += L'\\';
        }
        folder += kDefaultSubfolder;
    }
    CoTaskMemFree(pictures);  // set to null on failure, and freeing null is allowed
    return folder;
}

}  // namespace

std::wstring DefaultSaveFolder() {
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_override) {
        return *s_override;
    }
    // A failed query caches an empty text as well, so the shell is not asked again while the
    // process runs.
    if (!s_shellFolder) {
        s_shellFolder = AskTheShell();
    }
    return *s_shellFolder;
}

void OverrideDefaultSaveFolder(std::optional<std::wstring> folder) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_override = std::move(folder);
}

std::wstring SaveFolderOf(const Profile& profile) {
    return profile.targetFolder.empty() ? DefaultSaveFolder() : profile.targetFolder;
}

std::wstring DescribeSaveFolder(const Profile& profile, const std::wstring& defaultMark) {
    if (!profile.targetFolder.empty()) {
        return profile.targetFolder;
    }
    const std::wstring folder = DefaultSaveFolder();
    return folder.empty() ? folder : folder + L" (" + defaultMark + L")";
}

}  // namespace tesselora::profiles
