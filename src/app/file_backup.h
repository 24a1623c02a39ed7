#pragma once

#include <filesystem>

namespace tesselora::core {

// Copies `file` to the first free name of `file` + ".bak", ".bak1", ".bak2", ...: a user file
// that could not be read is kept before the program saves over it, and a later backup never
// replaces an earlier one. The backup's path, or empty when no copy could be made.
std::filesystem::path KeepBackupCopy(const std::filesystem::path& file);

}  // namespace tesselora::core
