#include "app/system_integration.h"

#include "app/module_path.h"

namespace tesselora::core {

// Not yet: the system's Print Screen setting is neither read nor changed.

std::wstring SystemIntegration::GetExecutablePath() { return GetExecutableFilePath(); }

bool SystemIntegration::IsWindowsSnippingToolHooked() { return false; }

bool SystemIntegration::DisableWindowsSnippingToolHook() { return false; }

}  // namespace tesselora::core
