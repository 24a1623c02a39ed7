#include "app/file_io.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <system_error>

#include "app/log.h"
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

// How long a final move is tried again while another program holds the file, and the waits
// between tries (doubling from the first to the longest).
constexpr ULONGLONG kMoveRetryWindowMs = 2000;
constexpr DWORD kMoveFirstWaitMs = 25;
constexpr DWORD kMoveLongestWaitMs = 250;

using BeforeMoveHook = std::function<void(const std::filesystem::path&, const std::filesystem::path&)>;

std::mutex s_hookLock;
BeforeMoveHook s_beforeMoveHook;

void RunBeforeMoveHook(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    BeforeMoveHook hook;
    {
        std::lock_guard<std::mutex> guard(s_hookLock);
        hook = s_beforeMoveHook;
    }
    if (hook) {
        hook(temporary, target);
    }
}

// Whether a refused move may succeed a moment later: the file is held by another program
// (sharing, a lock, or access refused while it is open or being deleted). A target that is a
// folder or read-only refuses access for good and is not waited for.
bool MayPassSoon(DWORD error, const std::filesystem::path& target) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return true;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Moves the written temporary file onto `target` (MoveFileExW with `flags`), trying again while
// another program holds either file. On failure the thread's last error is the move's reason.
bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& target, DWORD flags) {
    RunBeforeMoveHook(temporary, target);
    const ULONGLONG start = GetTickCount64();
    DWORD wait = kMoveFirstWaitMs;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
            if (attempt > 1) {
                Log(L"File: " + target.wstring() + L" written at attempt " + std::to_wstring(attempt) + L", after " +
                    std::to_wstring(GetTickCount64() - start) + L" ms");
            }
            return true;
        }
        const DWORD error = GetLastError();
        if (!MayPassSoon(error, target)) {
            SetLastError(error);
            return false;
        }
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= kMoveRetryWindowMs) {
            Log(L"File: " + target.wstring() + L" still held after " + std::to_wstring(elapsed) + L" ms and " +
                std::to_wstring(attempt) + L" attempts (" + DescribeSystemError(error) + L"); not written");
            SetLastError(error);
            return false;
        }
        const DWORD pause = static_cast<DWORD>(std::min<ULONGLONG>(wait, kMoveRetryWindowMs - elapsed));
        Log(L"File: moving the new file into place as " + target.wstring() + L" was refused (" +
            DescribeSystemError(error) + L"), another program may hold it; trying again in " +
            std::to_wstring(pause) + L" ms");
        Sleep(pause);
        wait = std::min(wait * 2, kMoveLongestWaitMs);
    }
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
    if (!MoveIntoPlace(temporary, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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
        if (MoveIntoPlace(temporary, target, MOVEFILE_WRITE_THROUGH)) {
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

bool IsTemporaryFileName(const std::wstring& name) {
    constexpr std::size_t kHexDigits = 8;
    if (name.size() != 4 + kHexDigits + 4 || !name.starts_with(L"~tsl") || !name.ends_with(L".tmp")) {
        return false;
    }
    return std::all_of(name.begin() + 4, name.begin() + 4 + kHexDigits, [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
    });
}

std::vector<std::wstring> RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder,
                                                       std::filesystem::file_time_type now) {
    std::vector<std::wstring> removed;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code entryError;
        if (!IsTemporaryFileName(entry.path().filename().wstring()) || !entry.is_regular_file(entryError)) {
            continue;
        }
        const auto written = entry.last_write_time(entryError);
        if (entryError || now - written < std::chrono::seconds(kLeftoverTemporaryFileAgeSeconds)) {
            continue;  // a write of another running copy may still be under way
        }
        if (DeleteFileW(entry.path().c_str())) {
            removed.push_back(entry.path().filename().wstring());
            Log(L"Start-up: removed " + entry.path().wstring() + L", a temporary file an interrupted write left");
        } else {
            Log(L"Start-up: could not remove " + entry.path().wstring() + L", a temporary file an interrupted "
                L"write left: " + DescribeSystemError(GetLastError()));
        }
    }
    return removed;
}

void SetBeforeMoveHookForTests(std::function<void(const std::filesystem::path&, const std::filesystem::path&)> hook) {
    std::lock_guard<std::mutex> guard(s_hookLock);
    s_beforeMoveHook = std::move(hook);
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

std::wstring DescribeWriteFailure(const std::filesystem::path& file, unsigned long error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        return file.filename().wstring() + L" is a folder, not a file";
    }
    return DescribeSystemError(error);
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
