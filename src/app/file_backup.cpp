#include "app/file_backup.h"

#include <windows.h>

#include <string>

#include "app/log.h"

namespace tesselora::core {

namespace {

// Enough numbered names for any real history of broken files; beyond them nothing is copied
// rather than one of them overwritten.
constexpr int kMaxBackupNumber = 999;

}  // namespace

std::filesystem::path KeepBackupCopy(const std::filesystem::path& file) {
    for (int number = 0; number <= kMaxBackupNumber; ++number) {
        std::filesystem::path backup = file;
        backup += number == 0 ? std::wstring(L".bak") : L".bak" + std::to_wstring(number);
        // Failing when the name exists is what keeps every earlier backup.
        if (CopyFileW(file.c_str(), backup.c_str(), TRUE)) {
            return backup;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

bool BackupBeforeWrite::KeepBeforeWriting(const std::filesystem::path& file) {
    if (m_file.empty() || m_file != file) {
        return true;
    }
    std::error_code error;
    if ((!std::filesystem::exists(file, error) && !error) || std::filesystem::is_directory(file, error)) {
        // Gone meanwhile, or a folder, which no write replaces: nothing to keep. A write into a
        // folder's place fails and says so itself.
        m_file.clear();
        return true;
    }
    const std::filesystem::path backup = KeepBackupCopy(file);
    if (backup.empty()) {
        Log(m_owner + L": could not back up " + file.filename().wstring() + L"; not saved, so it stays as it is");
        return false;
    }
    Log(m_owner + L": the earlier " + file.filename().wstring() + L" is kept as " + backup.wstring());
    m_file.clear();
    return true;
}

}  // namespace tesselora::core
