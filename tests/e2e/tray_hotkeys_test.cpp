// The Print Screen hook, the hotkeys and the tray menu against tesselora.exe on the virtual
// display. There is no notification area to click under Wine: the tray's callback message is
// posted to the hidden window as the shell would send it, and the menu is driven with keys.
#include <gtest/gtest.h>

#include "app/app.h"
#include "e2e/driver.h"
#include "e2e/own_windows.h"
#include "overlay/overlay_window.h"

namespace tesselora::e2e {
namespace {

constexpr wchar_t kMenuClass[] = L"#32768";

class TrayHotkeysTest : public FreshStartTest {
protected:
    // Opens the tray menu as the shell does when `buttonUp` comes from the icon (id 1).
    static HWND OpenTrayMenu(HWND hidden, UINT buttonUp) {
        PostMessageW(hidden, App::kTrayCallbackMsg, 1, buttonUp);
        return WaitForWindowOfClass(kMenuClass, 5s);
    }

    // Closes an open overlay with its Escape key and waits until it is gone. (The real key is
    // tested with the overlay's own tests; here only the road that opens it matters.)
    static bool CloseOverlay() { return CloseShownOverlay(5s); }

    static bool MenuShown() { return IsWindowVisible(FindWindowW(kMenuClass, nullptr)) != FALSE; }
};

// The system's double-click time for the programs started while it lives (they read it at start),
// put back afterwards.
class ScopedDoubleClickTime {
public:
    explicit ScopedDoubleClickTime(UINT ms) : m_previous(GetDoubleClickTime()) { Set(ms); }
    ~ScopedDoubleClickTime() { Set(m_previous); }
    ScopedDoubleClickTime(const ScopedDoubleClickTime&) = delete;
    ScopedDoubleClickTime& operator=(const ScopedDoubleClickTime&) = delete;

private:
    static void Set(UINT ms) { SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, ms, nullptr, SPIF_UPDATEINIFILE); }
    UINT m_previous;
};

// A window of this test program stands for the program the user works in.
class ForegroundWindow {
public:
    ForegroundWindow() {
        m_hwnd = CreateWindowExW(0, L"STATIC", L"Work", WS_POPUP | WS_VISIBLE, 1500, 700, 300, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        Activate();
    }
    ~ForegroundWindow() { DestroyWindow(m_hwnd); }
    void Activate() {
        SetForegroundWindow(m_hwnd);
        PumpMessagesFor(200ms);
    }

private:
    HWND m_hwnd = nullptr;
};

TEST_F(TrayHotkeysTest, PrintScreenOpensTheOverlay) {
    ForegroundWindow work;
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    ASSERT_NE(WaitForStartup(10s), nullptr);

    SendKeyPress(VK_SNAPSHOT);
    EXPECT_NE(WaitForShownOverlay(10s), nullptr);
    EXPECT_TRUE(CloseOverlay());

    // The configured hotkey (Control+Shift+S by default) leads to the same request, also after
    // an overlay has come and gone and the user is back in their window.
    work.Activate();
    SendKeyPress('S', {VK_CONTROL, VK_SHIFT});
    EXPECT_NE(WaitForShownOverlay(10s), nullptr);
    EXPECT_TRUE(CloseOverlay());
}

TEST_F(TrayHotkeysTest, WithInterceptionOffPrintScreenIsLeftAloneButTheHotkeyCaptures) {
    WriteConfig(R"({"interceptPrintScreen": false})");
    ForegroundWindow work;
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    ASSERT_NE(WaitForStartup(10s), nullptr);

    SendKeyPress(VK_SNAPSHOT);
    EXPECT_FALSE(WaitUntil([] { return FindShownOverlay() != nullptr; }, 2s));

    SendKeyPress('S', {VK_CONTROL, VK_SHIFT});
    EXPECT_NE(WaitForShownOverlay(10s), nullptr);
    EXPECT_TRUE(CloseOverlay());
}

// Another program holds both capture keys before the program starts (this test program, here).
// Each refusal is logged; the user is told once, in the tray, that a capture key is taken (the
// settings page says so beside the Print Screen switch). Print Screen itself still captures,
// through the hook.
TEST_F(TrayHotkeysTest, KeysTakenByAnotherProgramAreLoggedAndToldOnce) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_SHIFT, 'S'));
    ASSERT_TRUE(RegisterHotKey(nullptr, 2, 0, VK_SNAPSHOT));
    ForegroundWindow work;
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup(10s);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(LogLinesContaining("The hotkey Ctrl+Shift+S could not be registered"), 1u);
    EXPECT_EQ(LogLinesContaining("The hotkey Print Screen could not be registered"), 1u);
    EXPECT_EQ(LogLinesContaining("The user was told in the tray that a capture key is taken"), 1u);
    // The icon added again after a restart of the shell does not tell it again.
    PostMessageW(hidden, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_TRUE(WaitUntil([] { return LogLinesContaining("The tray icon was added") >= 2; }, 10s));
    EXPECT_EQ(LogLinesContaining("a capture key is taken"), 1u);

    work.Activate();
    SendKeyPress(VK_SNAPSHOT);
    EXPECT_NE(WaitForShownOverlay(10s), nullptr);
    EXPECT_TRUE(CloseOverlay());
    UnregisterHotKey(nullptr, 1);
    UnregisterHotKey(nullptr, 2);
}

// With the keys free nothing is said.
TEST_F(TrayHotkeysTest, FreeKeysAreRegisteredWithoutAWord) {
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    ASSERT_NE(WaitForStartup(10s), nullptr);
    EXPECT_EQ(LogLinesContaining("could not be registered"), 0u);
    EXPECT_EQ(LogLinesContaining("a capture key is taken"), 0u);
}

TEST_F(TrayHotkeysTest, LanguagePickedFromTheTrayMenuIsStoredInConfig) {
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup(10s);
    ASSERT_NE(hidden, nullptr);

    ASSERT_NE(OpenTrayMenu(hidden, WM_RBUTTONUP), nullptr) << "the tray menu did not open";
    // Without history: show, the four capture modes, then the language submenu (6th entry).
    // Its second language is Czech.
    for (int i = 0; i < 6; ++i) SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RIGHT);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntil([] { return ReadConfigText().find("\"language\": \"cs-CZ\"") != std::string::npos; }, 5s))
        << ReadConfigText();

    // A left click opens the menu too; Escape dismisses it and nothing happens.
    ASSERT_NE(OpenTrayMenu(hidden, WM_LBUTTONUP), nullptr);
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([] { return !IsWindowVisible(FindWindowW(kMenuClass, nullptr)); }, 5s));
    EXPECT_FALSE(app.HasExited());
    EXPECT_EQ(FindShownOverlay(), nullptr);
}

// The test plays the shell: the icon's callbacks are posted as it sends them. A second click
// within the double-click time reaches the icon only while no menu of the program has taken the
// mouse (a menu's loop takes the click, and it closes the menu); then the shell reports a
// double-click and the release that ends it.
TEST_F(TrayHotkeysTest, ADoubleClickOnTheIconShowsTheLauncherAndASingleClickOpensTheMenu) {
    // Long, so that the second click comes well within it however busy the machine is.
    const ScopedDoubleClickTime doubleClickTime(3000);
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup(10s);
    ASSERT_NE(hidden, nullptr);
    const auto launcherShown = [] {
        HWND launcher = FindWindowW(kLauncherClass, nullptr);
        return launcher && IsWindowVisible(launcher);
    };
    ASSERT_FALSE(launcherShown());

    PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_LBUTTONDOWN);
    PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_LBUTTONUP);
    PumpMessagesFor(400ms);  // the hand between the two clicks
    const bool menuTookTheSecondClick = MenuShown();
    if (menuTookTheSecondClick) {
        SendKeyPress(VK_ESCAPE);  // the click outside the menu closes it and goes no further
    } else {
        PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_LBUTTONDBLCLK);
        PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_LBUTTONUP);
    }
    EXPECT_FALSE(menuTookTheSecondClick) << "the first click's menu was open when the second click came";
    EXPECT_TRUE(WaitUntil(launcherShown, 10s)) << "the double-click did not show the launcher";
    // Nor does a menu open once the double-click time is over.
    EXPECT_FALSE(WaitUntil([] { return MenuShown(); }, 4s));

    // A single click opens the menu once the double-click time has passed without a second one.
    PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_LBUTTONDOWN);
    PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_LBUTTONUP);
    EXPECT_TRUE(WaitUntil([] { return MenuShown(); }, 10s)) << "a single click opened no menu";
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([] { return !MenuShown(); }, 5s));
    EXPECT_FALSE(app.HasExited());
}

TEST_F(TrayHotkeysTest, TrayMenuCaptureEntryOpensTheOverlay) {
    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup(10s);
    ASSERT_NE(hidden, nullptr);

    ASSERT_NE(OpenTrayMenu(hidden, WM_RBUTTONUP), nullptr);
    SendKeyPress(VK_DOWN);  // show
    SendKeyPress(VK_DOWN);  // region
    SendKeyPress(VK_RETURN);
    EXPECT_NE(WaitForShownOverlay(10s), nullptr);
    EXPECT_TRUE(CloseOverlay());
}

}  // namespace
}  // namespace tesselora::e2e
