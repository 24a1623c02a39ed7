#include "app/file_backup.h"

#include <windows.h>

#include <string>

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

}  // namespace tesselora::core
