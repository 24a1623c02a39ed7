#include <gtest/gtest.h>

#include <optional>

#include "app/app.h"
#include "app/system_integration.h"
#include "test_support/registry_value.h"
#include "ui/theme.h"

namespace tesselora::ui {
namespace {

using core::SystemIntegration;
using testing_support::ScopedRegistryValue;

void ExpectColor(const Color4F& actual, float r, float g, float b, const char* slot) {
    EXPECT_FLOAT_EQ(actual.r, r) << slot;
    EXPECT_FLOAT_EQ(actual.g, g) << slot;
    EXPECT_FLOAT_EQ(actual.b, b) << slot;
    EXPECT_FLOAT_EQ(actual.a, 1.0f) << slot;
}

void ExpectDarkSet(const ThemeColors& colors) {
    ExpectColor(colors.background, 0.102f, 0.102f, 0.102f, "background");
    ExpectColor(colors.surface, 0.176f, 0.176f, 0.176f, "surface");
    ExpectColor(colors.text, 0.961f, 0.961f, 0.961f, "text");
    ExpectColor(colors.accent, 0.231f, 0.51f, 0.965f, "accent");
    ExpectColor(colors.border, 0.251f, 0.251f, 0.251f, "border");
}

void ExpectLightSet(const ThemeColors& colors) {
    ExpectColor(colors.background, 0.98f, 0.98f, 0.98f, "background");
    ExpectColor(colors.surface, 1.0f, 1.0f, 1.0f, "surface");
    ExpectColor(colors.text, 0.102f, 0.102f, 0.102f, "text");
    ExpectColor(colors.accent, 0.145f, 0.388f, 0.922f, "accent");
    ExpectColor(colors.border, 0.898f, 0.906f, 0.914f, "border");
}

class ThemeTest : public ::testing::Test {
protected:
    ScopedRegistryValue m_appsUseLightTheme{SystemIntegration::kPersonalizeKey, SystemIntegration::kLightThemeValue};
};

TEST_F(ThemeTest, FixedModesIgnoreTheSystemSetting) {
    ASSERT_TRUE(m_appsUseLightTheme.SetDword(1));
    Theme& theme = Theme::Instance();
    theme.SetMode(Theme::Mode::Dark);
    EXPECT_TRUE(theme.IsDark());
    ExpectDarkSet(theme.GetColors());

    ASSERT_TRUE(m_appsUseLightTheme.SetDword(0));
    theme.SetMode(Theme::Mode::Light);
    EXPECT_FALSE(theme.IsDark());
    ExpectLightSet(theme.GetColors());
}

TEST_F(ThemeTest, SystemModeFollowsTheAppThemeSetting) {
    struct Case {
        const char* name;
        std::optional<DWORD> value;  // nothing: the value is absent
        bool dark;
    };
    const Case cases[] = {
        {"dark apps", 0, true},
        {"light apps", 1, false},
        {"absent", std::nullopt, false},
        {"unexpected number", 2, true},
    };
    Theme& theme = Theme::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            ASSERT_TRUE(m_appsUseLightTheme.SetDword(*c.value));
        } else {
            m_appsUseLightTheme.Delete();
        }
        EXPECT_EQ(App::GetInstance().IsLightTheme(), !c.dark);
        theme.SetMode(Theme::Mode::System);
        EXPECT_EQ(theme.IsDark(), c.dark);
        if (c.dark) {
            ExpectDarkSet(theme.GetColors());
        } else {
            ExpectLightSet(theme.GetColors());
        }
    }
}

TEST_F(ThemeTest, AValueOfTheWrongTypeReadsAsLight) {
    ASSERT_TRUE(m_appsUseLightTheme.SetString(L"0"));
    EXPECT_TRUE(App::GetInstance().IsLightTheme());
}

TEST_F(ThemeTest, SystemSettingIsReadOnlyWhenTheModeIsSet) {
    Theme& theme = Theme::Instance();
    ASSERT_TRUE(m_appsUseLightTheme.SetDword(0));
    theme.SetMode(Theme::Mode::System);
    ASSERT_TRUE(m_appsUseLightTheme.SetDword(1));
    ExpectDarkSet(theme.GetColors());
    theme.UpdateColors();
    ExpectLightSet(theme.GetColors());
}

TEST(ThemeColorsTest, UnthemedSlotsStayOpaqueBlack) {
    for (const bool dark : {false, true}) {
        const ThemeColors colors = Theme::Fill(ThemeColors{}, dark);
        ExpectColor(colors.textSecondary, 0, 0, 0, "textSecondary");
        ExpectColor(colors.success, 0, 0, 0, "success");
        ExpectColor(colors.warning, 0, 0, 0, "warning");
        ExpectColor(colors.danger, 0, 0, 0, "danger");
    }
}

}  // namespace
}  // namespace tesselora::ui
