#include "app/history_manager.h"

namespace tesselora::core {

// Not yet: history.json is not read.

HistoryManager& HistoryManager::Instance() {
    static HistoryManager instance;
    return instance;
}

void HistoryManager::Initialize() {}

}  // namespace tesselora::core
