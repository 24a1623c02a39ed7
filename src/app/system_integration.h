#pragma once

#include <windows.h>

#include <string>

namespace tesselora::core {

// Registry and shell integration.
class SystemIntegration {
public:
    static std::wstring GetExecutablePath();
    static bool IsWindowsSnippingToolHooked();
    static bool DisableWindowsSnippingToolHook();
};

}  // namespace tesselora::core
