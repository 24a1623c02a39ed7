#pragma once

namespace tesselora::profiles {

// The save profiles and profiles.json.
class ProfileManager {
public:
    static ProfileManager& Instance();
    void Initialize();

private:
    ProfileManager() = default;
};

}  // namespace tesselora::profiles
