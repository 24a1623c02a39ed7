#include "app/module_path.h"

#include <windows.h>

namespace tesselora::core {

std::wstring GetExecutableFilePath() {
    // GetModuleFileNameW silently cuts a path that does not fit, so grow until it does.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

std::wstring GetExecutableDirectory() {
    const std::wstring path = GetExecutableFilePath();
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return {};
    }
    return path.substr(0, separator + 1);
}

}  // namespace tesselora::core
