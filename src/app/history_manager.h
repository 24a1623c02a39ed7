#pragma once

namespace tesselora::core {

// The list of recent saves and history.json.
class HistoryManager {
public:
    static HistoryManager& Instance();
    void Initialize();
};

}  // namespace tesselora::core
