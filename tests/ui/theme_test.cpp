/*
 * Checks how the theme singleton picks its dark or light colour set. It does so either from a
 * fixed mode or, in System mode, from the personalize value in the registry, which each test
 * writes through a fixture member. Setting the mode reads the value and fills the colours, and
 * GetColors keeps returning that result until UpdateColors reads the value again. Because
 * Theme::Instance is shared between tests, each test sets the mode itself before it reads the
 * colours.
 */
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

// Checks the three channels by float equality, and alpha against 1.0. The slot name labels a
// failure.
void ExpectColor(const Color4F& actual, float r, float g, float b, const char* slot) {
    EXPECT_FLOAT_EQ(actual.r, r) << slot;
    EXPECT_FLOAT_EQ(actual.g, g) << slot;
    EXPECT_FLOAT_EQ(actual.b, b) << slot;
    EXPECT_FLOAT_EQ(actual.a, 1.0f) << slot;
}

// Red, green and blue of the five themed slots of one set.
struct ThemedSlots {
    float background[3];
    float surface[3];
    float text[3];
    float accent[3];
    float border[3];
};

constexpr ThemedSlots DARK_SET{{0.102f, 0.102f, 0.102f},
                               {0.176f, 0.176f, 0.176f},
                               {0.961f, 0.961f, 0.961f},
                               {0.231f, 0.51f, 0.965f},
                               {0.251f, 0.251f, 0.251f}};
constexpr ThemedSlots LIGHT_SET{{0.98f, 0.98f, 0.98f},
                                {1.0f, 1.0f, 1.0f},
                                {0.102f, 0.102f, 0.102f},
                                {0.145f, 0.388f, 0.922f},
                                {0.898f, 0.906f, 0.914f}};

void ExpectColor(const Color4F& actual, const float (&rgb)[3], const char* slot) {
    ExpectColor(actual, rgb[0], rgb[1], rgb[2], slot);
}

void ExpectSet(const ThemeColors& colors, const ThemedSlots& set) {
    ExpectColor(colors.background, set.background, "background");
    ExpectColor(colors.surface, set.surface, "surface");
    ExpectColor(colors.text, set.text, "text");
    ExpectColor(colors.accent, set.accent, "accent");
    ExpectColor(colors.border, set.border, "border");
}

class ThemeTest : public ::testing::Test {
protected:
    // The fixture holds the AppsUseLightTheme-style value under the personalize key, and tests
    // write or delete it through this member.
    ScopedRegistryValue m_appsUseLightTheme{SystemIntegration::kPersonalizeKey, SystemIntegration::kLightThemeValue};
};

TEST_F(ThemeTest, FixedModesIgnoreTheSystemSetting) {
    ASSERT_TRUE(m_appsUseLightTheme.SetDword(1));
    Theme& theme = Theme::Instance();
    theme.SetMode(Theme::Mode::Dark);
    EXPECT_TRUE(theme.IsDark());
    ExpectSet(theme.GetColors(), DARK_SET);

    ASSERT_TRUE(m_appsUseLightTheme.SetDword(0));
    theme.SetMode(Theme::Mode::Light);
    EXPECT_FALSE(theme.IsDark());
    ExpectSet(theme.GetColors(), LIGHT_SET);
}

TEST_F(ThemeTest, SystemModeFollowsTheAppThemeSetting) {
    struct Case {
        const char* name;
        std::optional<DWORD> value;  // nothing: the value is absent
        bool dark;
    };
    // Only a stored 1 reads as light. A 0 or any other number reads as dark, while an absent value
    // reads as light. App::IsLightTheme must agree with Theme in every case.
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
        ExpectSet(theme.GetColors(), c.dark ? DARK_SET : LIGHT_SET);
    }
}

TEST_F(ThemeTest, AValueOfTheWrongTypeReadsAsLight) {
    // A string holding "0" is not read as a number, so the result is light rather than the dark a
    // DWORD 0 would give.
    ASSERT_TRUE(m_appsUseLightTheme.SetString(L"0"));
    EXPECT_TRUE(App::GetInstance().IsLightTheme());
}

// The value is changed after SetMode, so the colours still show dark. Only the explicit
// UpdateColors call picks up the new light setting.
TEST_F(ThemeTest, SystemSettingIsReadOnlyWhenTheModeIsSet) {
    Theme& theme = Theme::Instance();
    ASSERT_TRUE(m_appsUseLightTheme.SetDword(0));
    theme.SetMode(Theme::Mode::System);
    ASSERT_TRUE(m_appsUseLightTheme.SetDword(1));
    ExpectSet(theme.GetColors(), DARK_SET);
    theme.UpdateColors();
    ExpectSet(theme.GetColors(), LIGHT_SET);
}

TEST(ThemeColorsTest, UnthemedSlotsStayOpaqueBlack) {
    for (const bool dark : {false, true}) {
        // Fill sets only the five themed slots. The four other slots of a default ThemeColors are
        // expected to read as opaque black in both sets.
        const ThemeColors colors = Theme::Fill(ThemeColors{}, dark);
        ExpectColor(colors.textSecondary, 0, 0, 0, "textSecondary");
        ExpectColor(colors.success, 0, 0, 0, "success");
        ExpectColor(colors.warning, 0, 0, 0, "warning");
        ExpectColor(colors.danger, 0, 0, 0, "danger");
    }
}

}  // namespace
}  // namespace tesselora::ui
