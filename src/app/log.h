#pragma once

#include <string>

struct _SYSTEMTIME;

namespace tesselora::core {

// Writes one debug line: "[Tesselora] " + message to the debugger, and a time-stamped line to
// "tesselora_debug.log" beside the executable, or, when that file cannot be written (an install
// under Program Files for a standard user), to GetFallbackLogFilePath. Never fails visibly.
void Log(const std::wstring& message);

// The file line for a message at a given local time: "[hh:mm:ss.mmm] message\r\n" in UTF-8.
std::string FormatLogLine(const _SYSTEMTIME& localTime, const std::wstring& message);

// Appends the line for `message` at the current local time to `logFilePath`, creating the file
// when missing; false when the file could not be opened or written.
bool AppendLogLine(const std::wstring& logFilePath, const std::wstring& message);

// Where Log writes: the executable's folder + "tesselora_debug.log"; empty when unknown.
std::wstring GetLogFilePath();

// "%LOCALAPPDATA%\Tesselora\tesselora_debug.log" (the folder made when missing); empty when the
// local application-data folder is unknown.
std::wstring GetFallbackLogFilePath();

}  // namespace tesselora::core
