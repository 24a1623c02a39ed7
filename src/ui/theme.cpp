#include "ui/theme.h"

namespace tesselora::ui {

// Not yet: no colours follow the mode.

Theme& Theme::Instance() {
    static Theme instance;
    return instance;
}

void Theme::SetMode(Mode mode) { m_mode = mode; }

}  // namespace tesselora::ui
