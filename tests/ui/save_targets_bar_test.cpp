/*
 * Tests the bar of save-target buttons drawn over the editor. ComputeSaveTargetsBarLayout turns
 * measured name widths into a centred panel with a row of buttons. SaveTargetsBar keeps the
 * profiles, lays them out through a measuring callback, tracks hover and calls back on a press. A
 * new profile list clears every rectangle and the hover, so nothing can be hit until Layout, or a
 * Render with DirectWrite, runs again. Profiles with an empty folder get no button, and when none
 * remain there is no bar.
 */
#include "ui/save_targets_bar.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support/offscreen_target.h"

namespace tesselora::ui {
namespace {

using profiles::ImageFormat;
using profiles::Profile;

// Compares all four edges exactly, and names the rectangle through what when one fails.
void ExpectRect(const Rect2F& actual, float left, float top, float right, float bottom, const std::string& what) {
    EXPECT_FLOAT_EQ(actual.left, left) << what;
    EXPECT_FLOAT_EQ(actual.top, top) << what;
    EXPECT_FLOAT_EQ(actual.right, right) << what;
    EXPECT_FLOAT_EQ(actual.bottom, bottom) << what;
}

// Builds a PNG profile with a fixed colour and an empty first argument. An empty folder makes the
// bar leave the profile out.
Profile WithFolder(const std::wstring& name, const std::wstring& shortcut, const std::wstring& folder = L"C:\\out") {
    return Profile(L"", name, Color4F(0.2f, 0.4f, 0.6f, 1.0f), shortcut, folder, ImageFormat::PNG);
}

// Each button is max(85, name + 54) × scale wide, where 54 is 24 + 30 of padding around the name.
// The panel adds 14 × scale on each side and 8 × scale between buttons, is centred horizontally,
// and is 50 × scale tall. At scale 2, names 10 and 100 give 170 and (100 + 54) × 2 = 308.
TEST(SaveTargetsBarLayout, ButtonWidthsPanelAndPlacement) {
    struct Case {
        std::vector<float> names;
        float width;
        float height;
        float scale;
        std::vector<float> buttonWidths;
    };
    const Case cases[] = {
        // Short names give the minimum width: 3 x 85 + 2 x 8 + 2 x 14 = 299.
        {{10.0f, 30.9f, 0.0f}, 1000.0f, 700.0f, 1.0f, {85.0f, 85.0f, 85.0f}},
        // 31 is where a name starts to widen its button: 31 + 24 + 30 = 85.
        {{31.0f, 32.0f}, 800.0f, 600.0f, 1.0f, {85.0f, 86.0f}},
        {{100.0f}, 800.0f, 600.0f, 1.0f, {154.0f}},
        {{10.0f, 100.0f}, 1600.0f, 1200.0f, 2.0f, {170.0f, 308.0f}},
        // Wider than the window: centred all the same, running past both edges.
        {{600.0f, 600.0f}, 500.0f, 400.0f, 1.0f, {654.0f, 654.0f}},
    };
    for (const Case& c : cases) {
        const float s = c.scale;
        const std::string at = "width " + std::to_string(c.width) + " scale " + std::to_string(s);
        const SaveTargetsBarLayout layout = ComputeSaveTargetsBarLayout(c.names, c.width, c.height, s);
        // Recomputes the expected panel width from that rule. For the two 654-wide buttons: 28 + 8
        // + 1308 = 1344, so left is (500 − 1344) / 2 = −422.
        float panelWidth = 2 * 14 * s + 8 * s * static_cast<float>(c.buttonWidths.size() - 1);
        for (float w : c.buttonWidths) {
            panelWidth += w;
        }
        const float left = (c.width - panelWidth) * 0.5f;
        // The panel ends 18 × scale above the window's bottom. Buttons run from top + 8s to top +
        // 42s, so they are 34s tall inside the 50s panel.
        const float top = c.height - 18 * s - 50 * s;
        ExpectRect(layout.bar, left, top, left + panelWidth, c.height - 18 * s, "bar " + at);
        ASSERT_EQ(layout.buttons.size(), c.buttonWidths.size()) << at;
        float x = left + 14 * s;
        for (size_t i = 0; i < c.buttonWidths.size(); ++i) {
            ExpectRect(layout.buttons[i], x, top + 8 * s, x + c.buttonWidths[i], top + 42 * s,
                       "button " + std::to_string(i) + " " + at);
            x += c.buttonWidths[i] + 8 * s;
        }
    }
    // Names of 10, 20 and 30 are all under 31, so each button is 85 wide: 3 × 85 + 2 × 8 + 2 × 14
    // = 299.
    const SaveTargetsBarLayout three = ComputeSaveTargetsBarLayout({10.0f, 20.0f, 30.0f}, 1000.0f, 700.0f, 1.0f);
    EXPECT_FLOAT_EQ(three.bar.Width(), 299.0f);
    EXPECT_FLOAT_EQ(three.bar.Height(), 50.0f);
    EXPECT_TRUE(ComputeSaveTargetsBarLayout({}, 1000.0f, 700.0f, 1.0f).buttons.empty());
}

// A bar laid out with names measured by a table, as the tests give widths instead of fonts.
class SaveBarFixture : public ::testing::Test {
protected:
    // Records clicked names in order, so a test can check which presses landed and how many did.
    SaveBarFixture() {
        m_bar.SetOnProfileClicked([this](const Profile& profile) { m_clicked.push_back(profile.name); });
    }

    // Names missing from the table measure 10, which is under 31, so their buttons are 85 wide.
    // Wide measures 100, so its button is 154.
    void Show(const std::vector<Profile>& profiles) {
        m_bar.SetProfiles(profiles);
        m_bar.Layout([this](const std::wstring& name) { return m_widths.count(name) ? m_widths[name] : 10.0f; },
                     1000.0f, 700.0f, 1.0f);
    }

    SaveTargetsBar m_bar;
    std::map<std::wstring, float> m_widths{{L"Wide", 100.0f}};
    std::vector<std::wstring> m_clicked;
};

TEST_F(SaveBarFixture, ProfilesWithoutAFolderAreNotShown) {
    Show({WithFolder(L"A", L"1"), WithFolder(L"Nowhere", L"2", L""), WithFolder(L"Wide", L"3")});
    // Nowhere, which has no folder, is dropped, and the two remaining buttons keep their list
    // order.
    ASSERT_EQ(m_bar.GetButtons().size(), 2u);
    EXPECT_EQ(m_bar.GetButtons()[0].profile.name, L"A");
    EXPECT_EQ(m_bar.GetButtons()[1].profile.name, L"Wide");
    EXPECT_FLOAT_EQ(m_bar.GetButtons()[1].rect.Width(), 154.0f);

    // Without any folder there is no bar: nothing drawn, nothing hit, the press goes to the editor.
    Show({WithFolder(L"Nowhere", L"2", L"")});
    // With no button left there is no bar: its rectangle is empty, and a press returns false even
    // at the origin, where an empty rectangle sits.
    EXPECT_TRUE(m_bar.GetButtons().empty());
    ExpectRect(m_bar.GetBarRect(), 0, 0, 0, 0, "bar");
    EXPECT_FALSE(m_bar.HandleMouseDown(Point2F(500.0f, 650.0f)));
    EXPECT_FALSE(m_bar.HandleMouseDown(Point2F(0.0f, 0.0f)));
}

// HandleMouseMove returns true only when the hover index changes. Button edges count as inside on
// every side.
TEST_F(SaveBarFixture, HoverAndClickIncludeTheEdges) {
    Show({WithFolder(L"A", L"1"), WithFolder(L"B", L"2"), WithFolder(L"C", L"3")});
    const Rect2F first = m_bar.GetButtons()[0].rect;
    const Rect2F second = m_bar.GetButtons()[1].rect;
    // The panel is 299 wide at x 350.5; buttons at 364.5, 457.5 and 550.5, 85 wide, y 640 to 674.
    ExpectRect(first, 364.5f, 640.0f, 449.5f, 674.0f, "first");

    EXPECT_TRUE(m_bar.HandleMouseMove(Point2F(first.left, first.top)));
    EXPECT_EQ(m_bar.GetHoverIndex(), 0);
    // Moving to the opposite corner of the same button leaves the hover at 0, so the call reports
    // no change.
    EXPECT_FALSE(m_bar.HandleMouseMove(Point2F(first.right, first.bottom)));  // same button
    EXPECT_TRUE(m_bar.HandleMouseMove(Point2F(second.left, second.bottom)));  // the next one
    EXPECT_EQ(m_bar.GetHoverIndex(), 1);
    EXPECT_TRUE(m_bar.HandleMouseMove(Point2F(second.left - 0.01f, 650.0f)));  // the gap
    EXPECT_EQ(m_bar.GetHoverIndex(), -1);
    // The hover is already −1 in the gap, so moving to another gap point changes nothing.
    EXPECT_FALSE(m_bar.HandleMouseMove(Point2F(first.right + 4.0f, 650.0f)));

    // A press on any edge of a button hits it and hands that button's profile to the callback.
    EXPECT_TRUE(m_bar.HandleMouseDown(Point2F(first.right, first.top)));
    EXPECT_TRUE(m_bar.HandleMouseDown(Point2F(m_bar.GetButtons()[2].rect.right, 674.0f)));
    EXPECT_FALSE(m_bar.HandleMouseDown(Point2F(first.right + 4.0f, 650.0f)));  // between two buttons
    // A gap between buttons misses every button even though it lies inside the panel rectangle.
    EXPECT_TRUE(m_bar.GetBarRect().Contains(Point2F(first.right + 4.0f, 650.0f)));  // yet on the panel
    // A point 0.01 below a button's bottom misses it.
    EXPECT_FALSE(m_bar.HandleMouseDown(Point2F(first.left, first.bottom + 0.01f)));
    // Only the presses on A and on C's corner reached the callback.
    EXPECT_EQ(m_clicked, (std::vector<std::wstring>{L"A", L"C"}));
}

// After SetProfiles, the hover is −1 and the bar and button rectangles are empty until Layout is
// called again.
TEST_F(SaveBarFixture, ANewProfileListClearsRectanglesAndHoverUntilTheNextDrawing) {
    Show({WithFolder(L"A", L"1")});
    const Rect2F button = m_bar.GetButtons()[0].rect;
    const Point2F inside(button.left + 5.0f, button.top + 5.0f);
    m_bar.HandleMouseMove(inside);
    ASSERT_EQ(m_bar.GetHoverIndex(), 0);

    m_bar.SetProfiles({WithFolder(L"Renamed", L"1")});
    EXPECT_EQ(m_bar.GetHoverIndex(), -1);
    ExpectRect(m_bar.GetBarRect(), 0, 0, 0, 0, "bar");
    // The old button's interior no longer hits, and the callback stays silent.
    EXPECT_FALSE(m_bar.HandleMouseDown(inside));
    EXPECT_FALSE(m_bar.HandleMouseDown(Point2F(0.0f, 0.0f)));
    EXPECT_TRUE(m_clicked.empty());

    // Laid out again at the same size, the single 85-wide button takes the same place, so the same
    // point hits Renamed.
    m_bar.Layout([](const std::wstring&) { return 10.0f; }, 1000.0f, 700.0f, 1.0f);
    EXPECT_TRUE(m_bar.HandleMouseDown(inside));
    EXPECT_EQ(m_clicked, (std::vector<std::wstring>{L"Renamed"}));
}

// Render with a null DirectWrite factory draws nothing and lays nothing out, while the same target
// with the factory draws the bar. A press with no callback set still returns true.
TEST(SaveTargetsBar, AClickWithoutACallbackStillHitsAndRenderNeedsDirectWrite) {
    editor::testing::OffscreenTarget canvas(1000, 700);
    ASSERT_TRUE(canvas.Ready());
    SaveTargetsBar bar;
    bar.SetProfiles({WithFolder(L"A", L"1")});
    ASSERT_TRUE(canvas.DrawWith([&](ID2D1RenderTarget* target) { bar.Render(target, nullptr, 1000.0f, 700.0f, 1.0f); }));
    EXPECT_EQ(canvas.CountNotWhite(), 0) << "nothing drawn without DirectWrite";
    ExpectRect(bar.GetBarRect(), 0, 0, 0, 0, "bar before drawing");
    ASSERT_TRUE(canvas.DrawWith(
        [&](ID2D1RenderTarget* target) { bar.Render(target, canvas.DWrite(), 1000.0f, 700.0f, 1.0f); }));
    EXPECT_GT(canvas.CountNotWhite(), 1000) << "the same target with the factory shows the bar";
    // Names measured as zero still get the 85-wide minimum button.
    bar.Layout([](const std::wstring&) { return 0.0f; }, 1000.0f, 700.0f, 1.0f);
    const Rect2F r = bar.GetButtons()[0].rect;
    EXPECT_TRUE(bar.HandleMouseDown(Point2F(r.left + 1.0f, r.top + 1.0f)));
}

// The profile handed to the callback is the bar's copy, intact even when the save rebuilds the bar.
TEST(SaveTargetsBar, TheCallbackMayRebuildTheBar) {
    SaveTargetsBar bar;
    std::wstring folder;
    // The callback empties the bar's list first and only then reads the profile, so the folder
    // must still be D:\shots after the clear.
    bar.SetOnProfileClicked([&](const Profile& profile) {
        bar.SetProfiles({});
        folder = profile.targetFolder;
    });
    bar.SetProfiles({WithFolder(L"A", L"1", L"D:\\shots")});
    bar.Layout([](const std::wstring&) { return 0.0f; }, 1000.0f, 700.0f, 1.0f);
    const Rect2F r = bar.GetButtons()[0].rect;
    EXPECT_TRUE(bar.HandleMouseDown(Point2F(r.left + 1.0f, r.top + 1.0f)));
    EXPECT_EQ(folder, L"D:\\shots");
}

}  // namespace
}  // namespace tesselora::ui
