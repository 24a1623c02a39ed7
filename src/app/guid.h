#pragma once

#include <string>

namespace tesselora {

// A new GUID in braced registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters),
// or an empty string when the system cannot make one.
std::wstring GenerateGUIDString();

}  // namespace tesselora
