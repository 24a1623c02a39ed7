#include "app/file_io.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "app/scoped_handles.h"

namespace tesselora::core {

namespace {

bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + offset, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        offset += written;
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
    if (file.empty()) {
        return false;
    }
    std::filesystem::path temporary = file;
    temporary += L".tmp";
    if (file.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    bool written = false;
    {
        UniqueHandle handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) {
            return false;
        }
        written = WriteAll(handle.get(), bytes) && FlushFileBuffers(handle.get());
    }
    if (!written ||
        !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::size_t maxBytes) {
    UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle || GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        return false;
    }
    std::string content;
    try {
        content.reserve(static_cast<std::size_t>(size.QuadPart));
    } catch (...) {
        return false;
    }
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(handle.get(), buffer, sizeof(buffer), &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            break;
        }
        if (content.size() + read > maxBytes) {
            return false;  // grew while being read
        }
        content.append(buffer, read);
    }
    bytes = std::move(content);
    return true;
}

}  // namespace tesselora::core
