#include "app/file_io.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <iterator>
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

// A well-mixed 64-bit value from a seed (splitmix64's finaliser).
std::uint64_t Mix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Tried before giving up on finding a temporary name nobody has: each try is a fresh random one.
constexpr int kTemporaryNameTries = 64;
// New names asked of the caller when the one before was taken by the time of the move.
constexpr int kNewNameTries = 1000;

// Writes `bytes` to a newly created temporary file beside `file` and flushes it. Its path, or
// empty with the thread's last error saying why.
std::filesystem::path WriteTemporaryBeside(const std::filesystem::path& file, const std::string& bytes) {
    if (file.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    if (file.has_parent_path()) {
        std::error_code ignored;  // a folder that cannot be made shows as the create's error below
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::filesystem::path temporary = TemporaryNameBeside(file);
        // CREATE_NEW: a file that is there already, the user's or another writer's, is never opened.
        UniqueHandle handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            SetLastError(error);
            return {};
        }
        if (WriteAll(handle.get(), bytes) && FlushFileBuffers(handle.get())) {
            return temporary;
        }
        const DWORD error = GetLastError();
        handle.reset();
        DeleteFileW(temporary.c_str());
        SetLastError(error);
        return {};
    }
    SetLastError(ERROR_FILE_EXISTS);
    return {};
}

// Removes the temporary file of a write that failed, keeping the failure's reason.
DWORD Abandon(const std::filesystem::path& temporary) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return error;
}

}  // namespace

std::filesystem::path TemporaryNameBeside(const std::filesystem::path& file) {
    static std::atomic<std::uint64_t> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::uint64_t seed = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
                               static_cast<std::uint64_t>(now.QuadPart) ^ (counter.fetch_add(1) << 20);
    wchar_t name[24] = {};
    swprintf_s(name, L"~tsl%08x.tmp", static_cast<unsigned>(Mix(seed)));
    return file.parent_path() / name;
}

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
    const std::filesystem::path temporary = WriteTemporaryBeside(file, bytes);
    if (temporary.empty()) {
        return false;
    }
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Abandon(temporary);
        return false;
    }
    return true;
}

WriteResult WriteNewFileAtomically(const std::filesystem::path& file, const std::string& bytes,
                                   const std::function<std::filesystem::path()>& nextName) {
    const std::filesystem::path temporary = WriteTemporaryBeside(file, bytes);
    if (temporary.empty()) {
        return WriteResult{{}, GetLastError()};
    }
    std::filesystem::path target = file;
    for (int tries = 0; tries < kNewNameTries; ++tries) {
        // No MOVEFILE_REPLACE_EXISTING: a file that took the name since it was chosen stays.
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return WriteResult{target, ERROR_SUCCESS};
        }
        const DWORD error = GetLastError();
        const bool taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        std::filesystem::path next = taken && nextName ? nextName() : std::filesystem::path();
        if (next.empty() || next == target) {
            SetLastError(taken ? ERROR_FILE_EXISTS : error);
            return WriteResult{{}, Abandon(temporary)};
        }
        target = std::move(next);
    }
    SetLastError(ERROR_FILE_EXISTS);
    return WriteResult{{}, Abandon(temporary)};
}

std::wstring DescribeSystemError(unsigned long error) {
    wchar_t text[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, static_cast<DWORD>(std::size(text)), nullptr);
    std::wstring description(text, std::min<std::size_t>(length, std::size(text)));
    for (wchar_t& c : description) {
        if (c == L'\r' || c == L'\n') {
            c = L' ';
        }
    }
    while (!description.empty() && (description.back() == L' ' || description.back() == L'.')) {
        description.pop_back();
    }
    return description.empty() ? L"error " + std::to_wstring(error) : description + L" (error " + std::to_wstring(error) + L")";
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
