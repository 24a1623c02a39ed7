#pragma once

#include <filesystem>
#include <string>

namespace tesselora::core {

// Copies `file` to the first free name of `file` + ".bak", ".bak1", ".bak2", ...: a user file
// that could not be read is kept before the program saves over it, and a later backup never
// replaces an earlier one. The backup's path, or empty when no copy could be made.
std::filesystem::path KeepBackupCopy(const std::filesystem::path& file);

// A settings file of the user's that the program did not take as it stands (it could not be
// read, was too large, or held something else): it is copied aside before the program first
// writes over it, so whatever the user had can be recovered.
class BackupBeforeWrite {
public:
    // `owner` begins the log lines ("AppConfigManager").
    explicit BackupBeforeWrite(std::wstring owner) : m_owner(std::move(owner)) {}

    // `file` is kept before the next write to it.
    void Require(const std::filesystem::path& file) { m_file = file; }
    bool IsRequired() const { return !m_file.empty(); }

    // Called before every write to `file`: when it was marked and is still there, copies it to a
    // free backup name and logs where. False when a copy was needed and could not be made; the
    // caller must then not write, so the user's file stays as it is.
    bool KeepBeforeWriting(const std::filesystem::path& file);

private:
    std::wstring m_owner;
    std::filesystem::path m_file;
};

}  // namespace tesselora::core
