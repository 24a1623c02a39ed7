// The scrolling capture's window-free rules: placement of its control panel and indicator on one
// and two monitors, the title and status lines, the panel's buttons, and when wheel steps run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/module_path.h"
#include "capture/scrolling_panel_layout.h"
#include "i18n/i18n.h"
#include "test_support/test_files.h"

namespace tesselora::ui {
namespace {

// A 1920 x 1080 primary monitor with a 40-px taskbar, and a second one of 1280 x 1024 beside it
// (to the right, to the left or above), with its own taskbar.
const RECT kPrimaryWork{0, 0, 1920, 1040};
const RECT kRightWork{1920, 0, 3200, 984};
const RECT kLeftWork{-1280, 0, 0, 984};
const RECT kAboveWork{0, -1080, 1920, -40};

struct PlacementCase {
    const char* name;
    RECT region;
    RECT workArea;
    POINT expected;
};

TEST(ControlPanelPlacementTest, BelowTheRegionWithinItsMonitorsWorkArea) {
    const PlacementCase cases[] = {
        {"centred below", {400, 200, 1200, 700}, kPrimaryWork, {570, 712}},
        {"kept off the left edge", {0, 100, 200, 400}, kPrimaryWork, {12, 412}},
        {"kept off the right edge", {1800, 100, 1920, 400}, kPrimaryWork, {1448, 412}},
        {"above when no room below", {400, 600, 1200, 1000}, kPrimaryWork, {570, 540}},
        {"at the foot when no room above either", {400, 40, 1200, 1000}, kPrimaryWork, {570, 972}},
        // On a second monitor the panel stays on that monitor, not the primary one.
        {"right monitor, right edge", {2800, 300, 3180, 900}, kRightWork, {2728, 912}},
        {"right monitor, near its bottom", {2000, 500, 2600, 960}, kRightWork, {2070, 440}},
        {"left monitor, left edge", {-1270, 100, -900, 500}, kLeftWork, {-1268, 512}},
        {"monitor above, near its bottom", {100, -800, 900, -20}, kAboveWork, {270, -860}},
        {"monitor above, whole height", {100, -1080, 900, -40}, kAboveWork, {270, -108}},
    };
    for (const auto& c : cases) {
        const POINT at = PlaceControlPanel(c.region, c.workArea);
        EXPECT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_EQ(at.y, c.expected.y) << c.name;
        // Wherever it goes, the whole panel lies on the region's monitor.
        EXPECT_GE(at.x, c.workArea.left) << c.name;
        EXPECT_LE(at.x + kControlPanelWidth, c.workArea.right) << c.name;
        EXPECT_GE(at.y, c.workArea.top) << c.name;
        EXPECT_LE(at.y + kControlPanelHeight, c.workArea.bottom) << c.name;
    }
}

TEST(ControlPanelPlacementTest, ThePanelAndItsGapsGrowWithTheMonitorsScale) {
    struct ScaleCase {
        int dpi;
        SIZE size;
        POINT below;  // for a region centred at x 800 with its bottom at 700
    };
    const ScaleCase cases[] = {
        {96, {460, 48}, {570, 712}},
        {144, {690, 72}, {455, 718}},
        {192, {920, 96}, {340, 724}},
    };
    const RECT work{0, 0, 3840, 2080};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const SIZE size = ControlPanelSize(c.dpi);
        EXPECT_EQ(size.cx, c.size.cx);
        EXPECT_EQ(size.cy, c.size.cy);
        const POINT at = PlaceControlPanel(RECT{400, 200, 1200, 700}, work, c.dpi);
        EXPECT_EQ(at.x, c.below.x);
        EXPECT_EQ(at.y, c.below.y);
        // Kept a scaled gap off the work area's right edge.
        const POINT right = PlaceControlPanel(RECT{3700, 200, 3840, 700}, work, c.dpi);
        EXPECT_EQ(right.x + size.cx, work.right - DipsToPixels(12, c.dpi));
    }
}

TEST(IndicatorPlacementTest, BesideTheRegionElseInsideItsRightEdge) {
    const PlacementCase cases[] = {
        {"right of the region", {400, 200, 1200, 700}, kPrimaryWork, {1204, 416}},
        {"exactly fits at the right", {400, 200, 1882, 700}, kPrimaryWork, {1886, 416}},
        {"left when no room at the right", {1000, 200, 1900, 700}, kPrimaryWork, {962, 416}},
        {"inside when no room on either side", {0, 200, 1920, 700}, kPrimaryWork, {1878, 416}},
        {"kept below the work area's top", {400, 0, 800, 40}, kPrimaryWork, {804, 8}},
        {"kept above the work area's foot", {400, 1000, 800, 1040}, kPrimaryWork, {804, 964}},
        {"right monitor, its right edge", {2800, 300, 3190, 900}, kRightWork, {2762, 566}},
        {"left monitor, whole width", {-1280, 100, 0, 500}, kLeftWork, {-42, 266}},
        {"monitor above", {100, -1000, 900, -60}, kAboveWork, {904, -564}},
    };
    for (const auto& c : cases) {
        const POINT at = PlaceIndicator(c.region, c.workArea);
        EXPECT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_EQ(at.y, c.expected.y) << c.name;
    }
}

TEST(IndicatorPlacementTest, ItsSizeAndGapsFollowItsMonitorsScale) {
    struct ScaledCase {
        const char* name;
        int dpi;
        RECT region;
        POINT expected;
    };
    const ScaledCase cases[] = {
        {"right of the region at 144", 144, {400, 200, 1200, 700}, {1206, 399}},
        {"right of the region at 192", 192, {400, 200, 1200, 700}, {1208, 382}},
        {"inside at 192", 192, {0, 200, 1920, 700}, {1836, 382}},
        {"kept below the top at 192", 192, {400, 0, 800, 40}, {808, 16}},
    };
    for (const auto& c : cases) {
        const POINT at = PlaceIndicator(c.region, kPrimaryWork, c.dpi);
        EXPECT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_EQ(at.y, c.expected.y) << c.name;
    }
}

TEST(IndicatorDrawingTest, EveryMeasureFollowsTheScale) {
    struct Chevrons {
        POINT points[2][3];
    };
    struct DrawingCase {
        int dpi;
        double phase;
        bool down;
        SIZE size;
        int corner;
        int outline;
        int chevron;
        Chevrons chevrons;
    };
    const DrawingCase cases[] = {
        {96, 0.5, true, {34, 68}, 14, 2, 3, {{{{11, 31}, {17, 38}, {23, 31}}, {{11, 23}, {17, 30}, {23, 23}}}}},
        {96, 0.5, false, {34, 68}, 14, 2, 3, {{{{11, 37}, {17, 30}, {23, 37}}, {{11, 45}, {17, 38}, {23, 45}}}}},
        {144, 0.5, true, {51, 102}, 21, 3, 5, {{{{16, 46}, {25, 57}, {34, 46}}, {{16, 34}, {25, 45}, {34, 34}}}}},
        {192, 0.5, true, {68, 136}, 28, 4, 6, {{{{22, 62}, {34, 76}, {46, 62}}, {{22, 46}, {34, 60}, {46, 46}}}}},
        // The bob, 6 DIPs up at the start of its cycle: 12 pixels at 192.
        {192, 0.0, true, {68, 136}, 28, 4, 6, {{{{22, 50}, {34, 64}, {46, 50}}, {{22, 34}, {34, 48}, {46, 34}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << (c.down ? " down" : " up") << " phase " << c.phase);
        const IndicatorDrawing drawing = LayOutIndicator(c.dpi, c.phase, c.down);
        EXPECT_EQ(drawing.size.cx, c.size.cx);
        EXPECT_EQ(drawing.size.cy, c.size.cy);
        EXPECT_EQ(drawing.cornerDiameter, c.corner);
        EXPECT_EQ(drawing.outlineWidth, c.outline);
        EXPECT_EQ(drawing.chevronWidth, c.chevron);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(drawing.chevrons[i][j].x, c.chevrons.points[i][j].x) << i << "," << j;
                EXPECT_EQ(drawing.chevrons[i][j].y, c.chevrons.points[i][j].y) << i << "," << j;
            }
        }
    }
}

TEST(PanelTitleTest, LongTitlesAreCutWithoutSplittingACharacter) {
    const std::wstring thirty(30, L'a');
    EXPECT_EQ(ShortenPanelTitle(thirty), thirty);
    EXPECT_EQ(ShortenPanelTitle(thirty + L"b"), std::wstring(28, L'a') + L"...");
    EXPECT_EQ(ShortenPanelTitle(L""), L"");

    // U+1F600 is two UTF-16 units. Where the cut would fall between them, the whole character
    // goes; where it falls after them, it stays.
    const std::wstring face = L"\U0001F600";
    ASSERT_EQ(face.size(), 2u);
    EXPECT_EQ(ShortenPanelTitle(std::wstring(27, L'x') + face + L"yyyy"), std::wstring(27, L'x') + L"...");
    EXPECT_EQ(ShortenPanelTitle(std::wstring(26, L'x') + face + L"yyyy"), std::wstring(26, L'x') + face + L"...");
    // A title of many such characters never ends in half of one.
    std::wstring faces;
    for (int i = 0; i < 20; ++i) faces += face;
    const std::wstring cut = ShortenPanelTitle(faces);
    EXPECT_EQ(cut, faces.substr(0, 28) + L"...");
    EXPECT_FALSE(IS_HIGH_SURROGATE(cut[cut.size() - 4]));

    EXPECT_EQ(ControlPanelTitleLine(L"", L"Scrolling capture"), L"\U0001F4DC Scrolling capture");
    EXPECT_EQ(ControlPanelTitleLine(thirty + L"b", L"unused"), L"\U0001F4DC " + std::wstring(28, L'a') + L"...");
}

class PanelStatusLineTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Leave the localisation as a fresh process has it: no table.
        testing_support::TempFolder empty;
        i18n::I18n::Instance().LoadFrom(empty.Path().wstring(), L"en-US");
    }
};

TEST_F(PanelStatusLineTest, SizeAndStepsInTheLanguageUnlessAStatusReplacesThem) {
    const std::wstring folder = i18n::FindLocaleFolder(core::GetExecutableDirectory());
    i18n::I18n::Instance().LoadFrom(folder, L"en-US");
    EXPECT_EQ(ControlPanelStatusLine(L"", 784, 2456, 12), L"784 \u00D7 2456 px \u00B7 Steps: 12");
    EXPECT_EQ(ControlPanelStatusLine(L"End of the page reached", 784, 2456, 12), L"End of the page reached");
    // A translation asking printf for a string must never be used as a format.
    testing_support::TempFolder broken;
    testing_support::WriteBytes(broken.Path() / L"en-US.json", R"({"scrolling.status_format": "%s %d %d %d"})");
    i18n::I18n::Instance().LoadFrom(broken.Path().wstring(), L"en-US");
    EXPECT_EQ(ControlPanelStatusLine(L"", 784, 2456, 12), L"784 \u00D7 2456 px \u00B7 12");
}

TEST_F(PanelStatusLineTest, MissingStretchesAreToldInThePanelAndTheLog) {
    const std::wstring folder = i18n::FindLocaleFolder(core::GetExecutableDirectory());
    i18n::I18n::Instance().LoadFrom(folder, L"en-US");
    EXPECT_EQ(MissingStretchesStatus({}, 2456), L"");
    EXPECT_EQ(MissingStretchesStatus({699, 1402}, 2456), L"Rows missing: 2 gaps, 1st after row 699 \u00B7 2456 px");
    EXPECT_EQ(MissingStretchesLogLine({}, 784, 2456),
              L"Scrolling capture: the image is 784 x 2456 px; no stretch of the page is missing");
    EXPECT_EQ(MissingStretchesLogLine({699}, 784, 2456),
              L"Scrolling capture: the image is 784 x 2456 px; 1 stretch of the page is missing, after image row 699");
    EXPECT_EQ(MissingStretchesLogLine({699, 1402}, 784, 2456),
              L"Scrolling capture: the image is 784 x 2456 px; 2 stretches of the page are missing, after image rows "
              L"699, 1402");
}

TEST(ControlPanelHitTest, ButtonsIncludeTheirEdgesAndEverythingElseDrags) {
    const struct {
        POINT point;
        ControlPanelHit expected;
    } cases[] = {
        {{295, 8}, ControlPanelHit::Finish},   {{410, 40}, ControlPanelHit::Finish},
        {{350, 24}, ControlPanelHit::Finish},  {{294, 24}, ControlPanelHit::None},
        {{411, 24}, ControlPanelHit::None},    {{418, 8}, ControlPanelHit::Close},
        {{450, 40}, ControlPanelHit::Close},   {{434, 7}, ControlPanelHit::None},
        {{434, 41}, ControlPanelHit::None},    {{451, 24}, ControlPanelHit::None},
        {{100, 20}, ControlPanelHit::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HitTestControlPanel(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
    // Painting uses the same rectangles.
    const ControlPanelLayout& layout = GetControlPanelLayout();
    EXPECT_EQ(HitTestControlPanel(POINT{layout.finishButton.left, layout.finishButton.top}), ControlPanelHit::Finish);
    EXPECT_EQ(HitTestControlPanel(POINT{layout.closeButton.right, layout.closeButton.bottom}), ControlPanelHit::Close);
}

// The scheduler driven as the panel drives it: the step timer is armed for the delay a notch
// returns (or the timer asks for), and fires once that time has come.
class StepSchedulingTest : public ::testing::Test {
protected:
    void Notch() {
        m_timerDue = m_now + m_scheduler.OnNotch();
        m_timerArmed = true;
    }
    // Advances the clock by 1 ms at a time for `ms`, firing the timer when it is due; the times at
    // which steps ran are kept.
    void RunFor(uint64_t ms) {
        for (uint64_t i = 0; i < ms; ++i) {
            ++m_now;
            if (m_timerArmed && m_now >= m_timerDue) {
                m_timerArmed = false;
                uint32_t rearm = 0;
                if (m_scheduler.OnStepTimer(&rearm)) {
                    m_wheelSteps.push_back(m_now);
                } else if (m_scheduler.IsPending()) {
                    m_timerDue = m_now + rearm;
                    m_timerArmed = true;
                }
            }
        }
    }

    uint64_t m_now = 1000;  // on a whole poll period
    ScrollStepScheduler m_scheduler{[this] { return m_now; }};
    bool m_timerArmed = false;
    uint64_t m_timerDue = 0;
    std::vector<uint64_t> m_wheelSteps;
};

TEST_F(StepSchedulingTest, ANotchArmsOneStepAfterAQuietPause) {
    RunFor(10);
    Notch();
    EXPECT_TRUE(m_scheduler.IsPending());
    EXPECT_FALSE(m_scheduler.OnPoll()) << "a poll while a step is pending does nothing";
    RunFor(129);
    EXPECT_TRUE(m_wheelSteps.empty());
    RunFor(1);
    ASSERT_EQ(m_wheelSteps.size(), 1u);
    EXPECT_EQ(m_wheelSteps[0], 1140u);
    EXPECT_FALSE(m_scheduler.IsPending());
    EXPECT_TRUE(m_scheduler.OnPoll());
    // A burst within 80 ms is one step, 80 ms after its first notch.
    Notch();
    RunFor(30);
    Notch();
    RunFor(30);
    Notch();
    RunFor(300);
    ASSERT_EQ(m_wheelSteps.size(), 2u);
    EXPECT_EQ(m_wheelSteps[1], 1140u + 80u);
    // A longer burst is cut 80 ms after its first notch; the rest is the next step.
    Notch();
    for (int i = 0; i < 5; ++i) {
        RunFor(50);
        Notch();
    }
    RunFor(300);
    ASSERT_EQ(m_wheelSteps.size(), 5u);
    EXPECT_EQ(m_wheelSteps[2], 1500u + 80u);
    EXPECT_EQ(m_wheelSteps[3], 1600u + 80u);
    EXPECT_EQ(m_wheelSteps[4], 1700u + 80u);
    // A lone notch still waits its 130 ms.
    Notch();
    RunFor(300);
    ASSERT_EQ(m_wheelSteps.size(), 6u);
    EXPECT_EQ(m_wheelSteps[5], 2050u + 130u);
}

TEST_F(StepSchedulingTest, ASteadySpinStepsAtLeastEvery80Milliseconds) {
    const uint64_t start = m_now;
    for (int notch = 0; notch < 50; ++notch) {  // two seconds of notches 40 ms apart
        Notch();
        RunFor(40);
    }
    const uint64_t lastNotch = m_now - 40;
    RunFor(400);
    ASSERT_GE(m_wheelSteps.size(), 10u);
    uint64_t previous = start;
    for (uint64_t at : m_wheelSteps) {
        EXPECT_LE(at - previous, 120u) << "a step at " << at - start << " ms";
        previous = at;
    }
    // The spin's last notches are taken in too, and nothing is left waiting.
    EXPECT_GE(m_wheelSteps.back(), lastNotch);
    EXPECT_FALSE(m_scheduler.IsPending());
}

TEST_F(StepSchedulingTest, NotchesArrivingAfterADueStepMakeItRunAtOnce) {
    // On a busy machine the timer's message comes late, after further notches.
    EXPECT_EQ(m_scheduler.OnNotch(), 130u);
    m_now += 50;
    EXPECT_EQ(m_scheduler.OnNotch(), 30u) << "80 ms after the first of two";
    m_now += 40;
    EXPECT_EQ(m_scheduler.OnNotch(), 0u) << "due 10 ms ago";
    m_now += 45;
    EXPECT_EQ(m_scheduler.OnNotch(), 0u);
    uint32_t rearm = 99;
    EXPECT_TRUE(m_scheduler.OnStepTimer(&rearm));
    EXPECT_EQ(rearm, 99u);
}

TEST_F(StepSchedulingTest, TheStepTimerDoesNothingWithoutANotchAndResetDropsAPendingStep) {
    uint32_t rearm = 7;
    EXPECT_FALSE(m_scheduler.OnStepTimer(&rearm));
    EXPECT_EQ(rearm, 7u);
    EXPECT_EQ(m_scheduler.SinceLastNotch(), UINT64_MAX);
    Notch();
    RunFor(60);
    EXPECT_EQ(m_scheduler.SinceLastNotch(), 60u);
    m_scheduler.Reset();
    EXPECT_FALSE(m_scheduler.IsPending());
    RunFor(300);
    EXPECT_TRUE(m_wheelSteps.empty());
}

}  // namespace
}  // namespace tesselora::ui
