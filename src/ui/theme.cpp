/*
 * Holds one process-wide theme, made on first use, whose mode picks the dark or the light colour
 * set. SetMode stores the mode and recomputes the colours through IsDark and Fill. In System mode
 * IsDark asks the app whether its theme is light, so the colours follow a later system change only
 * when SetMode or UpdateColors runs again.
 */
#include "ui/theme.h"

#include "app/app.h"

namespace tesselora::ui {

namespace {

Color4F Grey(float level) { return Color4F(level, level, level, 1.0f); }

}  // namespace

Theme& Theme::Instance() {
    static Theme instance;
    return instance;
}

void Theme::SetMode(Mode mode) {
    m_mode = mode;
    UpdateColors();
}

// The current colours are passed in so the four slots Fill does not set keep whatever they already
// held.
void Theme::UpdateColors() { m_colors = Fill(m_colors, IsDark()); }

bool Theme::IsDark() const {
    switch (m_mode) {
        case Mode::Dark:
            return true;
        case Mode::Light:
            return false;
        default:
            return DetectSystemTheme();
    }
}

bool Theme::DetectSystemTheme() const { return !App::GetInstance().IsLightTheme(); }

ThemeColors Theme::Fill(ThemeColors base, bool dark) {
    if (dark) {
        base.background = Grey(0.102f);
        base.surface = Grey(0.176f);
        base.text = Grey(0.961f);
        base.accent = Color4F(0.231f, 0.51f, 0.965f, 1.0f);
        base.border = Grey(0.251f);
    } else {
        base.background = Grey(0.98f);
        base.surface = Grey(1.0f);
        base.text = Grey(0.102f);
        base.accent = Color4F(0.145f, 0.388f, 0.922f, 1.0f);
        base.border = Color4F(0.898f, 0.906f, 0.914f, 1.0f);
    }
    return base;
}

}  // namespace tesselora::ui
