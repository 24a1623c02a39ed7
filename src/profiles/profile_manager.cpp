#include "profiles/profile_manager.h"

namespace tesselora::profiles {

// Not yet: no profiles are loaded.

ProfileManager& ProfileManager::Instance() {
    static ProfileManager instance;
    return instance;
}

void ProfileManager::Initialize() {}

}  // namespace tesselora::profiles
