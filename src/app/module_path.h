#pragma once

#include <functional>
#include <string>

namespace tesselora::core {

// The full path of the running executable, however long the install path is; empty when the
// system cannot tell.
std::wstring GetExecutableFilePath();

// The executable's folder including its trailing separator; empty when the path has none.
std::wstring GetExecutableDirectory();

// Calls `query` (a GetModuleFileNameW-like function: writes into the buffer, returns the length,
// or the buffer size when the path was cut) with ever larger buffers until the path fits.
std::wstring ReadWholePath(const std::function<unsigned long(wchar_t*, unsigned long)>& query);

}  // namespace tesselora::core
