/*
 * Reads the running executable's full path by retrying GetModuleFileNameW with ever larger
 * buffers, and takes its folder by cutting after the last backslash or slash.
 */
#include "app/module_path.h"

#include <windows.h>

namespace tesselora::core {

std::wstring ReadWholePath(const std::function<unsigned long(wchar_t*, unsigned long)>& query) {
    // GetModuleFileNameW silently cuts a path that does not fit, so grow until it does.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const unsigned long length = query(path.data(), static_cast<unsigned long>(path.size()));
        if (length == 0) {
            return {};
        }
        // A length below the buffer size means the path fit; a length equal to it means the path
        // was cut.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Starting at 260 and doubling, 33280 is the last size tried; a path still cut there
        // yields an empty string.
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

std::wstring GetExecutableFilePath() {
    return ReadWholePath([](wchar_t* buffer, unsigned long size) { return GetModuleFileNameW(nullptr, buffer, size); });
}

std::wstring GetExecutableDirectory() {
    const std::wstring path = GetExecutableFilePath();
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return {};
    }
    // The separator is kept so a file name can be appended directly.
    return path.substr(0, separator + 1);
}

}  // namespace tesselora::core
