// The launcher bar against tesselora.exe on the virtual display: shown at a start without
// --silent and again by a second start, its capture-mode menu (whose mode Print Screen keeps),
// the delayed capture, the language and Exit. Menus are driven with real keys.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <memory>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "e2e/driver.h"
#include "test_support/image_support.h"
#include "e2e/own_windows.h"
#include "overlay/overlay_window.h"
#include "test_support/test_window.h"

namespace tesselora::e2e {
namespace {


const RECT kTargetRect{200, 150, 700, 500};  // left of the launcher, which sits mid-screen

HWND Launcher() {
    return FindWindowW(kLauncherClass, nullptr);
}

class LauncherTest : public ClipboardCaptureTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClipboardCaptureTest::SetUp());
        MoveMouseTo(POINT{1800, 1000});
    }

    // Starts the program with its launcher; the launcher once it is on the screen, or null.
    HWND StartWithLauncher() {
        m_app = std::make_unique<AppProcess>(L"");
        if (!m_app->Started() || !WaitForStartup()) return nullptr;
        HWND launcher = nullptr;
        WaitUntilPumping([&] { return (launcher = Launcher()) != nullptr && IsWindowVisible(launcher); }, 10s);
        PumpMessagesFor(300ms);
        return launcher;
    }

    // Opens one of the bar's menus with a real click at a DIP of the bar.
    static bool OpenMenuAt(HWND launcher, float x, float y) {
        ClickAt(LauncherPoint(launcher, x, y), 150ms);
        return WaitUntilPumping(MenuIsOpen, 5s);
    }

    // Waits for the overlay's first frame; null when it did not come.
    static HWND WaitForOverlay(std::chrono::milliseconds timeout = 10s) {
        HWND overlay = WaitForShownOverlay(timeout);
        PumpMessagesFor(500ms);
        return overlay;
    }

    static bool CloseOverlay() { return CloseShownOverlay(5s); }

    // A window of this test program for the overlay's window mode to pick.
    void ShowTarget() {
        m_target = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
            .className = L"TesseloraLauncherTestTarget",
            .title = L"Target",
            .rect = kTargetRect,
            .paint = testing_support::PaintingPixels([](int x, int y) { return (x * 3 + y) & 0xFF; })});
        PumpMessagesFor(200ms);
    }

    // A click on the target inside the open overlay; true when the target's own image (window
    // mode) reached the clipboard, false when nothing did (region mode takes no plain click).
    static bool ClickTargetCapturesTheWindow() {
        ClickAt(POINT{450, 300}, 300ms);
        if (!WaitForClipboardImage(4s)) return false;
        const SIZE size = ClipboardDibSize();
        return size.cx == kTargetRect.right - kTargetRect.left && size.cy == kTargetRect.bottom - kTargetRect.top;
    }

    std::unique_ptr<testing_support::TestWindow> m_target;
    std::unique_ptr<AppProcess> m_app;
};

TEST_F(LauncherTest, StartWithoutSilentShowsTheBarAndASecondStartShowsItAgain) {
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr) << "no launcher after a start without --silent";
    wchar_t title[64] = {};
    GetWindowTextW(launcher, title, 64);
    EXPECT_STREQ(title, L"Tesselora");
    RECT client{};
    GetClientRect(launcher, &client);
    core::WindowDC screen(nullptr);
    const ui::PixelSize expected = ui::LauncherClientSize(GetDeviceCaps(screen.get(), LOGPIXELSX));
    EXPECT_EQ(client.right, expected.width);
    EXPECT_EQ(client.bottom, expected.height);

    // Closing the bar only hides it: the program stays in the tray.
    PostMessageW(launcher, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(launcher); }, 5s));
    EXPECT_FALSE(m_app->HasExited());

    const size_t mark = ReadLogMessages().size();
    AppProcess second(L"");
    DWORD exitCode = 1;
    ASSERT_TRUE(second.WaitForExit(20s, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    HWND again = nullptr;
    EXPECT_TRUE(WaitUntilPumping([&] { return (again = Launcher()) != nullptr && IsWindowVisible(again); }, 10s));
    EXPECT_EQ(FirstMissingInOrder(ReadLogMessages(mark), {"App::WindowProc received Tesselora_Wakeup_Message, wParam=0",
                                                          "LauncherWindow::Show called"}),
              "");
    bool created = false;
    for (const auto& line : ReadLogMessages(mark)) created |= line.rfind("TesseloraLauncherWindow created: ", 0) == 0;
    EXPECT_TRUE(created);

    // A third start while the bar is up brings the same window forward.
    AppProcess third(L"");
    ASSERT_TRUE(third.WaitForExit(20s, &exitCode));
    EXPECT_TRUE(WaitForLogLine("LauncherWindow already existed, shown and foregrounded", 10s));
    EXPECT_EQ(Launcher(), again);
}

// The screen's colour at a DIP of the bar, as 0xRRGGBB.
uint32_t ColorAt(HWND launcher, float x, float y) {
    const POINT p = LauncherPoint(launcher, x, y);
    return testing_support::ScreenPixel(p.x, p.y);
}

constexpr uint32_t kNewButton = 0x2563EB;
constexpr uint32_t kNewButtonHovered = 0x3C77FA;

TEST_F(LauncherTest, HoverFollowsThePointerAndNeverOutlivesTheWindow) {
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr);
    // A spot of the New button below its label.
    EXPECT_EQ(ColorAt(launcher, 60.0f, 41.0f), kNewButton);
    MoveMouseTo(LauncherPoint(launcher, 60.0f, 41.0f));
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(launcher, 60.0f, 41.0f) == kNewButtonHovered; }, 3s));
    MoveMouseTo(POINT{1800, 1000});
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(launcher, 60.0f, 41.0f) == kNewButton; }, 3s))
        << "the highlight stayed after the pointer left";

    // Pressed while highlighted, the bar goes; shown again with the pointer elsewhere, nothing
    // is highlighted, and the highlight still comes and goes.
    ClickAt(LauncherPoint(launcher, 60.0f, 41.0f), 300ms);
    ASSERT_NE(WaitForOverlay(), nullptr);
    ASSERT_TRUE(CloseOverlay());
    MoveMouseTo(POINT{1800, 1000});
    PostMessageW(FindHiddenWindow(), App::kTrayCallbackMsg, 1, WM_LBUTTONDBLCLK);
    HWND shown = nullptr;
    ASSERT_TRUE(WaitUntilPumping([&] { return (shown = Launcher()) != nullptr && IsWindowVisible(shown); }, 10s));
    PumpMessagesFor(500ms);
    EXPECT_EQ(ColorAt(shown, 60.0f, 41.0f), kNewButton) << "the new window painted the old window's highlight";
    MoveMouseTo(LauncherPoint(shown, 60.0f, 41.0f));
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(shown, 60.0f, 41.0f) == kNewButtonHovered; }, 3s));
    MoveMouseTo(POINT{1800, 1000});
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(shown, 60.0f, 41.0f) == kNewButton; }, 3s))
        << "no leave notification was asked for the new window";
}

TEST_F(LauncherTest, NewMenuWindowModeStaysPrintScreensUntilTheBarShowsAgain) {
    ShowTarget();
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr);

    // The New button's menu part, then its second entry: Window.
    ASSERT_TRUE(OpenMenuAt(launcher, 105.0f, 26.0f)) << "the capture-mode menu did not open";
    ChooseMenuEntry(1);
    ASSERT_NE(WaitForOverlay(), nullptr);
    EXPECT_FALSE(IsWindow(launcher)) << "the bar leaves before the screen is frozen";
    EXPECT_TRUE(ClickTargetCapturesTheWindow()) << "the overlay did not open in window mode";

    // Print Screen now captures windows too.
    ClearClipboard();
    SendKeyPress(VK_SNAPSHOT);
    ASSERT_NE(WaitForOverlay(), nullptr);
    EXPECT_TRUE(ClickTargetCapturesTheWindow()) << "Print Screen forgot the launcher's mode";

    // Showing the bar again gives Print Screen back to region capture: a plain click selects
    // nothing there.
    ClearClipboard();
    PostMessageW(FindHiddenWindow(), App::kTrayCallbackMsg, 1, WM_LBUTTONDBLCLK);
    HWND shown = nullptr;
    ASSERT_TRUE(WaitUntilPumping([&] { return (shown = Launcher()) != nullptr && IsWindowVisible(shown); }, 10s));
    PostMessageW(shown, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(shown); }, 5s));
    SendKeyPress(VK_SNAPSHOT);
    ASSERT_NE(WaitForOverlay(), nullptr);
    EXPECT_FALSE(ClickTargetCapturesTheWindow());
    EXPECT_TRUE(CloseOverlay());
}

// The keyboard alone: Tab reaches the New button's menu part, Enter opens the capture-mode menu,
// Up and Enter choose its last entry, Full screen, and the whole screen reaches the clipboard.
// Escape hides a bar shown again. A screen reader in another process finds each button by the
// name it shows.
TEST_F(LauncherTest, TheKeyboardAloneStartsACaptureAndEscapeHidesTheBar) {
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(AccessibleNames(launcher), (std::vector<std::wstring>{L"New", L"Capture mode", L"Delay", L"Scrolling",
                                                                    L"Settings", L"More"}));
    ASSERT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == launcher; }, 5s));
    // The pointer rests on the bar and presses nothing: with no window manager (the tests' X
    // server) keys reach only the window under the pointer.
    MoveMouseTo(LauncherPoint(launcher, 226.0f, 4.0f));

    SendKeyPress(VK_TAB);
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitUntilPumping(MenuIsOpen, 5s)) << "Tab and Enter opened no capture-mode menu";
    SendKeyPress(VK_UP);
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitForClipboardImage(15s)) << "no capture reached the clipboard";
    const SIZE size = ClipboardDibSize();
    EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(size.cy, GetSystemMetrics(SM_CYVIRTUALSCREEN));

    PostMessageW(FindHiddenWindow(), App::kTrayCallbackMsg, 1, WM_LBUTTONDBLCLK);
    HWND shown = nullptr;
    ASSERT_TRUE(WaitUntilPumping([&] { return (shown = Launcher()) != nullptr && IsWindowVisible(shown); }, 10s));
    ASSERT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == shown; }, 5s));
    MoveMouseTo(LauncherPoint(shown, 226.0f, 4.0f));
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(shown); }, 10s)) << "Escape left the bar up";
    EXPECT_FALSE(m_app->HasExited());
}

// The rest of the bar's keys, each by what it does: Shift+Tab from New wraps to More and Space
// presses it; Escape closes the menu and leaves the focus on More; the arrows move along the
// bar both ways, and Enter presses the button they reached.
TEST_F(LauncherTest, ShiftTabSpaceAndTheArrowsReachTheButtonsBothWays) {
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr);
    ASSERT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == launcher; }, 5s));
    MoveMouseTo(LauncherPoint(launcher, 226.0f, 4.0f));  // keys reach the window under the pointer

    SendKeyPress(VK_TAB, {VK_SHIFT});
    SendKeyPress(VK_SPACE);
    ASSERT_TRUE(WaitUntilPumping(MenuIsOpen, 5s)) << "Shift+Tab and Space opened no More menu";
    SendKeyPress(VK_ESCAPE);
    ASSERT_TRUE(WaitUntilPumping([] { return !MenuIsOpen(); }, 5s));
    EXPECT_TRUE(IsWindowVisible(launcher)) << "the Escape that closed the menu also hid the bar";

    SendKeyPress(VK_LEFT);   // Settings
    SendKeyPress(VK_UP);     // Scrolling
    SendKeyPress(VK_RIGHT);  // Settings
    SendKeyPress(VK_DOWN);   // More
    SendKeyPress(VK_LEFT);   // Settings
    SendKeyPress(VK_RETURN);
    EXPECT_NE(WaitForVisibleWindowOfClass(kSettingsClass, 10s), nullptr) << "the arrows and Enter opened no settings";
    EXPECT_FALSE(m_app->HasExited());
}

TEST_F(LauncherTest, DelayFiveSecondsHidesTheBarAtOnceAndCapturesNotBeforeTheDelay) {
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr);
    ASSERT_TRUE(OpenMenuAt(launcher, 170.0f, 26.0f)) << "the Delay menu did not open";
    // No delay, 3 s, 5 s, 10 s.
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_DOWN);
    const auto chosen = std::chrono::steady_clock::now();
    SendKeyPress(VK_RETURN);

    // (Wine takes about 2 s to destroy a shown window without a window manager.)
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindowVisible(launcher); }, 4s))
        << "the bar stays up during the delay";
    HWND overlay = nullptr;
    ASSERT_TRUE(WaitUntilPumping([&] { return (overlay = FindShownOverlay()) != nullptr; }, 15s));
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(opened - chosen).count(), 5000)
        << "the overlay came before the delay was over";
    EXPECT_TRUE(CloseOverlay());
}

// Print Screen while the More menu is open: the menu closes first, then the overlay opens; the
// capture never runs inside the menu's loop with the menu still on the screen.
TEST_F(LauncherTest, PrintScreenWithTheMoreMenuOpenClosesItThenCaptures) {
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr);
    ASSERT_TRUE(OpenMenuAt(launcher, 424.0f, 26.0f)) << "the More menu did not open";
    SendKeyPress(VK_SNAPSHOT);
    ASSERT_NE(WaitForOverlay(15s), nullptr);
    EXPECT_FALSE(MenuIsOpen()) << "the overlay opened under the open menu";
    const std::vector<std::string> log = ReadLogMessages();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Capture request (region) held: it is taken once the open menu has closed"),
              log.end());
    EXPECT_TRUE(CloseOverlay());
}

TEST_F(LauncherTest, MoreMenuSwitchesTheLanguageAndExitEndsTheProgramWithZero) {
    HWND launcher = StartWithLauncher();
    ASSERT_NE(launcher, nullptr);

    // More: Settings, Language (submenu), separator, Exit. The language list's second entry
    // is Czech.
    ASSERT_TRUE(OpenMenuAt(launcher, 424.0f, 26.0f)) << "the More menu did not open";
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RIGHT);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("language") == "cs-CZ"; }, 5s)) << ReadConfigText();
    EXPECT_TRUE(IsWindowVisible(launcher)) << "the bar stays open after a More-menu choice";

    // Settings from the same menu opens the settings window beside the bar.
    ASSERT_TRUE(OpenMenuAt(launcher, 424.0f, 26.0f));
    ChooseMenuEntry(0);
    HWND settings = WaitForWindowOfClass(kSettingsClass, 5s);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(IsWindow(launcher));
    // The settings window opens over the bar's middle.
    PostMessageW(settings, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 5s));

    ASSERT_TRUE(OpenMenuAt(launcher, 424.0f, 26.0f));
    ChooseMenuEntry(2);  // Exit
    DWORD exitCode = 1;
    ASSERT_TRUE(m_app->WaitForExit(15s, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(LogContains("App message loop ended"));
}

}  // namespace
}  // namespace tesselora::e2e
