#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace tesselora::profiles {

// Turns a profile's file-name template ("{project}_{date}_{time}_{seq:3}") into a safe file name
// for one save. Tokens, matched exactly: {project} (the source title, or "Capture"), {date}
// (YYYY-MM-DD), {time} (HHMMSS), {year}, {month}, {day}, {hour}, {minute}, {second}, and the
// first {seq} / {seq:N}: the next running number among the folder's files, zero-padded to 3 or N
// digits.
class FileNamer {
public:
    // The finished name (no folder): never empty, never a device name, short enough for the
    // folder, and with a running number never one of an existing entry of the folder.
    static std::wstring FormatFileName(const std::wstring& nameTemplate, const std::wstring& project,
                                       const std::wstring& targetFolder, const std::wstring& extension);
    // The same at a given local time (the clock seam).
    static std::wstring FormatFileName(const std::wstring& nameTemplate, const std::wstring& project,
                                       const std::wstring& targetFolder, const std::wstring& extension,
                                       const std::tm& localTime);

    // `name` itself when no entry of `folder` has it; otherwise the first free "stem (2).ext",
    // "stem (3).ext", ...: a file a save derives from the image's name (the "orig_" copy) never
    // takes a name that a file of the user's has.
    static std::wstring FreeName(const std::wstring& folder, const std::wstring& name);

    // Reserved characters and control codes become "_", trailing blanks and dots go, a device
    // name (CON, NUL, COM1, ...) gets "_" after it, and an empty result becomes "Capture".
    static std::wstring SanitizeFileName(const std::wstring& name);

    // One more than the highest number that follows `prefix` (any case) at the start of the
    // stem of a regular file in `folder`; 1 for a missing or unreadable folder.
    static int GetNextSequenceNumber(const std::wstring& folder, const std::wstring& prefix);
};

// Replaces every occurrence of `from` in `text`; a replacement that contains `from` is not
// searched again.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);

// Longest width a "{seq:N}" token pads to; hand-edited templates may ask for any number.
constexpr int kMaxSequenceWidth = 32;
// Longest source title that goes into a name, in UTF-16 units.
constexpr std::size_t kMaxProjectLength = 100;

}  // namespace tesselora::profiles

namespace tesselora::export_pipeline {
using profiles::FileNamer;
}  // namespace tesselora::export_pipeline
