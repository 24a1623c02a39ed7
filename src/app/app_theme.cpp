#include "app/app.h"
#include "app/system_integration.h"

namespace tesselora {

// An unreadable setting (older systems, a fresh profile) means the light colours.
bool App::IsLightTheme() const {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, core::SystemIntegration::kPersonalizeKey,
                                        core::SystemIntegration::kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value,
                                        &size);
    return status != ERROR_SUCCESS || value == 1;
}

}  // namespace tesselora
