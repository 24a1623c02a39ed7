#pragma once

#include "app/geometry.h"

namespace tesselora::ui {

// The theme's colours. Five slots are filled from the light or dark set; the others stay opaque
// black until something needs them.
struct ThemeColors {
    Color4F background{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F surface{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F text{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F textSecondary{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F accent{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F border{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F success{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F warning{0.0f, 0.0f, 0.0f, 1.0f};
    Color4F danger{0.0f, 0.0f, 0.0f, 1.0f};
};

// Light or dark colours for the program's own drawing, chosen once when the mode is set (the
// System mode follows the user's app theme as it is at that moment).
class Theme {
public:
    enum class Mode : int { Light = 0, Dark = 1, System = 2 };

    static Theme& Instance();

    void SetMode(Mode mode);
    Mode GetMode() const { return m_mode; }
    void UpdateColors();
    const ThemeColors& GetColors() const { return m_colors; }
    bool IsDark() const;
    bool DetectSystemTheme() const;

    // `base` with its five themed slots set to the dark or the light set.
    static ThemeColors Fill(ThemeColors base, bool dark);

private:
    Theme() = default;

    Mode m_mode = Mode::System;
    ThemeColors m_colors;
};

}  // namespace tesselora::ui
