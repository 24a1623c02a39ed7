#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tesselora::core {

// Where a write put the bytes, or the system's reason (a Win32 error code) why it put them
// nowhere.
struct WriteResult {
    std::filesystem::path path;  // empty on failure
    unsigned long error = 0;     // ERROR_DISK_FULL, ERROR_BAD_NETPATH, ...; 0 on success

    explicit operator bool() const { return !path.empty(); }
};

// Replaces `file` whole with `bytes`, for the program's own settings files. The bytes go to a
// temporary file of a name of its own in the same folder (created new, so no file of the user's
// is ever opened for it), are flushed to disk, then moved over the target in one step (replace,
// write through). A crash or a full disk at any point leaves either the old file or the new one,
// never half of either; the temporary file is removed on every failure. Creates missing parent
// folders. On failure the thread's last error is the reason.
//
// A file just written is often opened for a moment by an antivirus scanner, the search indexer
// or a cloud folder's client, and the target may be held the same way: a move refused for
// sharing or access is tried again, with short waits, for about two seconds (each retry logged)
// before the write fails. Both writers may run on any thread.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes);

// Writes `bytes` as a new file, never over one that exists: the same steps, but the final move
// refuses to replace. When `file` was taken meanwhile (another program saved under the name while
// the image was being encoded), `nextName` is asked for another name, and so on while it gives
// new ones; without it the write fails with ERROR_FILE_EXISTS.
WriteResult WriteNewFileAtomically(const std::filesystem::path& file, const std::string& bytes,
                                   const std::function<std::filesystem::path()>& nextName = {});

// The temporary file the writers use beside `file`: "~tsl" + 8 hex digits + ".tmp", no longer
// than the reserve that file names leave for derived names. Different on every call.
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& file);

// Whether `name` (a file name without its folder) is one of those temporary names.
bool IsTemporaryFileName(const std::wstring& name);

// How old a temporary file must be before the start-up clean-up takes it for a crash's leftover:
// far longer than any write takes, so a write of another running copy is never disturbed.
constexpr long long kLeftoverTemporaryFileAgeSeconds = 5 * 60;

// Deletes the writers' temporary files in `folder` (not in its sub-folders) last written
// kLeftoverTemporaryFileAgeSeconds or more before `now`: what a crash in the middle of a write
// left. Nothing else is touched. The names removed, each logged; a folder that cannot be read
// gives none.
std::vector<std::wstring> RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder,
                                                       std::filesystem::file_time_type now);

// For tests: called with the temporary file and the target just before each write's final move
// (another program may open either at that moment). An empty function removes it.
void SetBeforeMoveHookForTests(std::function<void(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& target)> hook);

// The system's text for a Win32 error code, on one line, or "error N" when it has none.
std::wstring DescribeSystemError(unsigned long error);

// Why a write of `file` failed with `error`, for the log: when a folder stands where the file
// should be, that (the system only says "access denied"); otherwise DescribeSystemError.
std::wstring DescribeWriteFailure(const std::filesystem::path& file, unsigned long error);

// The whole of a regular file on disk as bytes. False when it cannot be opened or read, when it
// is not a file on disk (a device name such as "COM1" opens a port whose read may never end), or
// when it is larger than `maxBytes`.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes,
                   std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace tesselora::core
