// Whatever window the user was in when a capture was asked for, the program's window that waits
// for the user next (the overlay, the editor) comes to the foreground and a real key reaches it.
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "e2e/driver.h"
#include "editor/editor_window.h"
#include "test_support/test_window.h"

namespace tesselora::e2e {
namespace {

class ForegroundTest : public FreshStartTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        MoveMouseTo(POINT{1800, 1000});
        // Another program's window in front of everything: this test's own, to the program.
        m_front = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
            .className = L"TesseloraForegroundFront", .title = L"In front", .rect = RECT{100, 100, 700, 500}});
        m_app = std::make_unique<AppProcess>(L"--silent");
        ASSERT_TRUE(m_app->Started());
        ASSERT_NE(m_hidden = WaitForStartup(), nullptr);
    }

    // The user works in the other program's window.
    bool PutTheOtherWindowInFront() const {
        SetForegroundWindow(m_front->Handle());
        return WaitUntilPumping([&] { return GetForegroundWindow() == m_front->Handle(); }, 5s);
    }

    std::unique_ptr<testing_support::TestWindow> m_front;
    std::unique_ptr<AppProcess> m_app;
    HWND m_hidden = nullptr;
};

TEST_F(ForegroundTest, TheOverlayAfterPrintScreenAndTheEditorAfterACaptureTakeTheKeyboard) {
    // Print Screen, which the program's hook takes from the window in front: the overlay.
    ASSERT_TRUE(PutTheOtherWindowInFront());
    SendKeyPress(VK_SNAPSHOT);
    HWND overlay = WaitForShownOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == overlay; }, 5s))
        << "the overlay is not the foreground window";
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !testing_support::ShowsOnScreen(overlay); }, 5s))
        << "Escape did not reach the overlay";

    // A full-screen capture opens the editor over the window in front.
    ASSERT_TRUE(PutTheOtherWindowInFront());
    PostMessageW(m_hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::FullScreen), 0);
    HWND editor = WaitForVisibleWindowOfClass(editor::kEditorWindowClass, 15s);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == editor; }, 5s))
        << "the editor is not the foreground window";
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindowVisible(editor) || !IsWindow(editor); }, 10s))
        << "Escape did not reach the editor";

    // A second start, asked for by the user in the window in front, shows the launcher in front.
    ASSERT_TRUE(PutTheOtherWindowInFront());
    AppProcess second(L"");
    DWORD exitCode = 1;
    ASSERT_TRUE(second.WaitForExit(20s, &exitCode));
    HWND launcher = WaitForVisibleWindowOfClass(L"TesseloraLauncherWindow", 10s);
    ASSERT_NE(launcher, nullptr);
    EXPECT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == launcher; }, 5s))
        << "the launcher is not the foreground window";
    RECT bar{};
    GetWindowRect(launcher, &bar);
    MoveMouseTo(POINT{(bar.left + bar.right) / 2, bar.bottom - 3});  // X keys go under the pointer
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(launcher); }, 10s)) << "Escape did not reach the launcher";
    EXPECT_FALSE(m_app->HasExited());
}

}  // namespace
}  // namespace tesselora::e2e
