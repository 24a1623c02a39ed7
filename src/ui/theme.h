#pragma once

namespace tesselora::ui {

class Theme {
public:
    enum class Mode : int { Light = 0, Dark = 1, System = 2 };

    static Theme& Instance();
    void SetMode(Mode mode);

private:
    Mode m_mode = Mode::System;
};

}  // namespace tesselora::ui
