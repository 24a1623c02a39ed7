#pragma once

#include <optional>
#include <string>

#include "profiles/profile.h"

namespace tesselora::profiles {

// Where a profile saves: its own target folder, or, for a profile without one (an empty
// "target_folder", as every profile starts), the default folder. Empty only when the profile has
// no folder and the system cannot tell where the default one is; such a profile stays off the save
// bar and its digit key.
std::wstring SaveFolderOf(const Profile& profile);

// "<the user's Pictures folder>\Tesselora": a folder every Windows user has, so that the first
// capture can be saved with a digit before anything is set up. It is made at the first save into
// it. Empty when the shell cannot tell where Pictures is.
std::wstring DefaultSaveFolder();

// What the settings page shows for a profile's folder: its own folder; for a profile without one,
// the default folder followed by " (" + `defaultMark` + ")" (the interface's word for "default");
// empty when there is neither, and the page then offers to choose one.
std::wstring DescribeSaveFolder(const Profile& profile, const std::wstring& defaultMark);

// Tests point the default folder elsewhere, or (an empty text) nowhere, as when the shell cannot
// tell; std::nullopt gives the shell's folder back.
void OverrideDefaultSaveFolder(std::optional<std::wstring> folder);

}  // namespace tesselora::profiles
