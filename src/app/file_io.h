#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

namespace tesselora::core {

// Replaces `file` whole with `bytes`: written to `file` + ".tmp" in the same folder, flushed to
// disk, then moved over the target in one step (replace, write through). A crash or a full disk
// at any point leaves either the old file or the new one, never half of either; the temporary
// file is removed on every failure. Creates missing parent folders.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes);

// The whole of a regular file on disk as bytes. False when it cannot be opened or read, when it
// is not a file on disk (a device name such as "COM1" opens a port whose read may never end), or
// when it is larger than `maxBytes`.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes,
                   std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace tesselora::core
