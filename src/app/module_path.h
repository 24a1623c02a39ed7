#pragma once

#include <string>

namespace tesselora::core {

// The full path of the running executable, however long the install path is; empty when the
// system cannot tell.
std::wstring GetExecutableFilePath();

// The executable's folder including its trailing separator; empty when the path has none.
std::wstring GetExecutableDirectory();

}  // namespace tesselora::core
