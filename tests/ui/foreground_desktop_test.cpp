// Taking the foreground without hanging on a program that does not answer, and, under a stand-in
// for Windows' foreground lock, the editor coming forward at the end of the capture roads whose
// last key the program's hook swallowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "capture/scrolling_capture_panel.h"
#include "editor/editor_window.h"
#include "overlay/overlay_window.h"
#include "ui/launcher_window.h"
#include "ui/settings_dialog.h"
#include "test_support/foreground_lock.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "test_support/test_window.h"
#include "ui/window_support.h"

namespace tesselora::ui {
namespace {

using namespace std::chrono_literals;

// Dispatches this thread's messages until `release` is set; `take` sees each one first and keeps
// those it handles itself.
void PumpUntilReleased(HANDLE release, const std::function<bool(const MSG&)>& take) {
    while (MsgWaitForMultipleObjects(1, &release, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (take(msg)) {
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// A thread of its own, which plays another program: `body` runs there, calls `made` once its
// windows are up (the constructor waits for that), and returns once `release` is set, which the
// destructor does.
class ProgramThread {
public:
    using Body = std::function<void(HANDLE release, const std::function<void()>& made)>;
    explicit ProgramThread(Body body)
        : m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_made(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = std::thread([this, body = std::move(body)] {
            body(m_release.get(), [this] { SetEvent(m_made.get()); });
        });
        WaitForSingleObject(m_made.get(), 10000);
    }
    ~ProgramThread() {
        SetEvent(m_release.get());
        m_thread.join();
    }
    ProgramThread(const ProgramThread&) = delete;
    ProgramThread& operator=(const ProgramThread&) = delete;

private:
    core::UniqueHandle m_release;
    core::UniqueHandle m_made;
    std::thread m_thread;
};

// A window of another program: it takes the foreground when made and then either answers its
// messages until the test lets it go, or, as a hung program's window, takes none. It counts the
// keys that reach it.
class OtherProgramWindow {
public:
    OtherProgramWindow(bool answers, const RECT& rect)
        : m_program([this, answers, rect](HANDLE release, const std::function<void()>& made) {
              m_threadId = GetCurrentThreadId();
              testing_support::TestWindow window(
                  {.className = answers ? L"TesseloraOtherProgramWindow" : L"TesseloraHungWindow",
                   .title = L"Another program",
                   .rect = rect,
                   .paint = testing_support::PaintingPixels(testing_support::TestPattern)});
              m_hwnd = window.Handle();
              SetForegroundWindow(m_hwnd);
              testing_support::PumpMessagesFor(200ms);
              made();
              if (!answers) {
                  WaitForSingleObject(release, INFINITE);  // takes no message meanwhile
                  return;
              }
              PumpUntilReleased(release, [this](const MSG& msg) {
                  if (msg.message == WM_KEYDOWN && msg.hwnd == m_hwnd) {
                      ++m_keys;
                  }
                  return false;
              });
          }) {}
    HWND Handle() const { return m_hwnd; }
    DWORD Thread() const { return m_threadId; }
    int KeysReceived() const { return m_keys.load(); }

private:
    HWND m_hwnd = nullptr;
    DWORD m_threadId = 0;
    std::atomic<int> m_keys{0};
    ProgramThread m_program;  // last: its thread uses the members above
};

void PressKey(WORD key) {
    INPUT press[2]{};
    for (INPUT& input : press) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
    }
    press[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, press, sizeof(INPUT));
}

// A real key, typed with the pointer over `window` (the X server gives keys to the window under
// the pointer where no window manager runs), reaches `window`'s program.
void PressKeyOver(HWND window, WORD key) {
    RECT rect{};
    GetWindowRect(window, &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    testing_support::PumpMessagesFor(100ms);
    PressKey(key);
}

TEST(TakeForegroundTest, AHungWindowDoesNotAnswerAndTheForegroundIsTakenFromItWithoutWaitingOnIt) {
    OtherProgramWindow hung(false, RECT{150, 150, 450, 350});
    ASSERT_NE(hung.Handle(), nullptr);
    EXPECT_FALSE(WindowAnswers(hung.Handle(), 100)) << "a thread that takes no message answered";
    EXPECT_FALSE(WindowAnswers(nullptr, 100));

    testing_support::TestWindow own({.className = L"TesseloraForegroundTaker", .rect = RECT{500, 150, 800, 350}});
    EXPECT_TRUE(WindowAnswers(own.Handle(), 100));
    // The hung window's thread is left alone: this thread's input is never tied to it.
    EXPECT_TRUE(TakeForeground(own.Handle()));
    EXPECT_EQ(GetForegroundWindow(), own.Handle());
    EXPECT_EQ(GetFocus(), own.Handle());
}

// Under the lock, with a hung program in front that had the last input: the input of its thread
// is never borrowed (on Windows this thread would hang with it), and the request, refused, returns.
TEST(TakeForegroundTest, UnderTheForegroundLockTheInputOfAHungProgramIsNeverBorrowed) {
    OtherProgramWindow hung(false, RECT{150, 150, 450, 350});
    ASSERT_NE(hung.Handle(), nullptr);
    testing_support::TestWindow own({.className = L"TesseloraForegroundTaker", .rect = RECT{500, 150, 800, 350}});
    testing_support::ForegroundLock lock(hung.Handle(), hung.Thread());
    EXPECT_FALSE(TakeForeground(own.Handle())) << "the lock granted a program without the last input";
    EXPECT_EQ(std::count(lock.AttachedTo().begin(), lock.AttachedTo().end(), hung.Thread()), 0)
        << "this thread's input was tied to a hung program's";
    EXPECT_EQ(lock.GetForegroundWindow(), hung.Handle());
}

// The editor at the end of a capture road, opened while another program holds the foreground and
// had the user's last input (the key that ended the capture went to the program's hook, which
// swallowed it): under the lock it still comes forward, by borrowing that program's input for
// the moment of the request.
class EditorForegroundTest : public ::testing::Test {
protected:
    const RECT kOtherRect{200, 150, 700, 550};

    void ExpectTheEditorInFront(testing_support::ForegroundLock& lock, const OtherProgramWindow& other) {
        ASSERT_NE(m_editor.GetHwnd(), nullptr);
        EXPECT_EQ(lock.Refusals(), 0) << "the editor asked for the foreground without the user's input";
        EXPECT_EQ(lock.GetForegroundWindow(), m_editor.GetHwnd()) << "the editor opened behind another program";
        EXPECT_EQ(GetFocus(), m_editor.GetHwnd());
        EXPECT_EQ(std::count(lock.AttachedTo().begin(), lock.AttachedTo().end(), other.Thread()), 1);
        // The input borrowed for the request is given back.
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        EXPECT_TRUE(GetGUIThreadInfo(other.Thread(), &info));
        EXPECT_NE(info.hwndFocus, m_editor.GetHwnd());
    }

    core::ScopedComInit m_com;
    editor::EditorWindow m_editor;
};

TEST_F(EditorForegroundTest, AfterAFullScreenCaptureByPrintScreen) {
    OtherProgramWindow other(true, kOtherRect);
    ASSERT_NE(other.Handle(), nullptr);
    testing_support::ForegroundLock lock(other.Handle(), other.Thread());
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(m_editor.Show(testing_support::MakeScreenCompatibleBitmap(width, height, testing_support::TestPattern),
                              RECT{0, 0, width, height}, L""));
    ExpectTheEditorInFront(lock, other);
    m_editor.Hide();
}

TEST_F(EditorForegroundTest, AfterAScrollingCaptureEndedByEnter) {
    OtherProgramWindow other(true, kOtherRect);
    ASSERT_NE(other.Handle(), nullptr);
    ScrollingCapturePanel panel;
    ASSERT_TRUE(panel.StartSession(
        kOtherRect, other.Handle(),
        [this](HBITMAP bitmap, RECT region) { m_editor.Show(bitmap, region, L"Another program"); }, [] {}));
    testing_support::PumpMessagesFor(300ms);
    // The user scrolls in the other program, which has the input, and presses Enter.
    testing_support::ForegroundLock lock(other.Handle(), other.Thread());
    INPUT enter[2]{};
    for (INPUT& key : enter) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_RETURN;
    }
    enter[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, enter, sizeof(INPUT)), 2u);
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return m_editor.GetHwnd() != nullptr; }, 10000ms))
        << "Enter did not end the scrolling capture";
    ExpectTheEditorInFront(lock, other);
    m_editor.Hide();
}

// The overlay open over the whole screen, as after Print Screen.
bool ShowOverTheScreen(overlay::OverlayWindow& overlay) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return overlay.ShowWithBitmap(
        testing_support::MakeScreenCompatibleBitmap(screen.right, screen.bottom, testing_support::TestPattern), screen);
}

// Print Screen, swallowed by the program's hook, shows the overlay while another program holds the
// foreground and had the last input: under the lock the overlay still comes forward.
TEST(OverlayForegroundTest, AfterPrintScreenTheOverlayComesForward) {
    OtherProgramWindow other(true, RECT{200, 150, 700, 550});
    ASSERT_NE(other.Handle(), nullptr);
    overlay::OverlayWindow overlay;
    testing_support::ForegroundLock lock(other.Handle(), other.Thread());
    ASSERT_TRUE(ShowOverTheScreen(overlay));
    EXPECT_EQ(lock.Refusals(), 0);
    EXPECT_EQ(lock.GetForegroundWindow(), overlay.GetHwnd()) << "the overlay opened behind another program";
    EXPECT_EQ(GetFocus(), overlay.GetHwnd());
    overlay.Hide();
    testing_support::PumpMessagesFor(300ms);
}

// Hidden again, the overlay gives the foreground back to the window the user was in, and the
// keyboard with it.
TEST(OverlayForegroundTest, HiddenTheOverlayGivesTheForegroundBackToTheWindowThatHadIt) {
    OtherProgramWindow other(true, RECT{200, 150, 700, 550});
    ASSERT_NE(other.Handle(), nullptr);
    overlay::OverlayWindow overlay;
    testing_support::ForegroundLock lock(other.Handle(), other.Thread());
    ASSERT_TRUE(ShowOverTheScreen(overlay));
    ASSERT_EQ(lock.GetForegroundWindow(), overlay.GetHwnd());
    overlay.Hide();
    EXPECT_EQ(lock.Refusals(), 0);
    EXPECT_EQ(lock.GetForegroundWindow(), other.Handle()) << "the foreground was not given back";
    PressKeyOver(other.Handle(), 'K');
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return other.KeysReceived() > 0; }, 5000ms))
        << "a key after the overlay did not reach the window the user was in";
}

// The settings window, opened by the user (who clicked the tray's menu: this program has the
// last input) over another program, comes up in front with the keyboard, whether it is made or
// only shown again.
TEST(SettingsForegroundTest, TheSettingsWindowComesForwardOverAnotherProgramAndTakesTheKeyboard) {
    core::ScopedComInit com;
    for (const bool madeBefore : {false, true}) {
        SCOPED_TRACE(madeBefore ? "shown again" : "made");
        SettingsDialog settings;
        if (madeBefore) {
            ASSERT_TRUE(settings.Show(nullptr));
            testing_support::PumpMessagesFor(200ms);
        }
        OtherProgramWindow other(true, RECT{300, 200, 900, 700});  // the user went on in it
        ASSERT_NE(other.Handle(), nullptr);
        testing_support::ForegroundLock lock(other.Handle(), GetCurrentThreadId());
        ASSERT_TRUE(settings.Show(nullptr));
        EXPECT_EQ(lock.Refusals(), 0);
        EXPECT_EQ(lock.GetForegroundWindow(), settings.GetHwnd()) << "the settings window opened behind";
        PressKeyOver(settings.GetHwnd(), VK_ESCAPE);
        EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return settings.GetHwnd() == nullptr; }, 5000ms))
            << "Escape did not reach the settings window";
        EXPECT_EQ(other.KeysReceived(), 0);
    }
}

// The running instance, on a thread of its own (the lock counts each thread as a program): a
// hidden window that, woken by a second start, shows the launcher.
class RunningInstanceThread {
public:
    RunningInstanceThread()
        : m_program([this](HANDLE release, const std::function<void()>& made) {
              const core::ScopedComInit com;
              const UINT wakeup = RegisterWindowMessageW(kWakeupMessageName);
              testing_support::TestWindow hidden({.className = L"TesseloraRunningInstanceStandIn", .shown = false});
              LauncherWindow launcher;
              m_hidden = hidden.Handle();
              made();
              PumpUntilReleased(release, [&](const MSG& msg) {
                  if (msg.message != wakeup || msg.hwnd != m_hidden || msg.wParam != 0) {
                      return false;
                  }
                  launcher.Show();
                  m_launcher = launcher.GetHwnd();
                  return true;
              });
          }) {}
    HWND Hidden() const { return m_hidden; }
    HWND Launcher() const { return m_launcher.load(); }

private:
    HWND m_hidden = nullptr;
    std::atomic<HWND> m_launcher{nullptr};
    ProgramThread m_program;  // last: its thread uses the members above
};

// A second start, which has the user's input (the user just started it), wakes the running
// instance: its launcher comes up in front and takes the keyboard. The running instance has no
// input of its own, so it may take the foreground only as the starter allows: when the program in
// front does not answer, nothing else lets it.
TEST(SecondStartForegroundTest, TheLauncherShownForASecondStartIsInFrontAndTakesTheKeyboard) {
    for (const bool frontAnswers : {true, false}) {
        SCOPED_TRACE(frontAnswers ? "the program in front answers" : "the program in front is hung");
        OtherProgramWindow other(frontAnswers, RECT{200, 150, 700, 550});
        ASSERT_NE(other.Handle(), nullptr);
        RunningInstanceThread running;
        ASSERT_NE(running.Hidden(), nullptr);
        testing_support::ForegroundLock lock(other.Handle(), GetCurrentThreadId());
        WakeRunningInstanceWindow(running.Hidden(), false);
        ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return running.Launcher() != nullptr; }, 10000ms))
            << "the running instance showed no launcher";
        const HWND launcher = running.Launcher();
        EXPECT_EQ(lock.Refusals(), 0);
        EXPECT_EQ(lock.GetForegroundWindow(), launcher) << "the launcher came up behind the program in front";
        PressKeyOver(launcher, VK_ESCAPE);
        EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return !IsWindow(launcher); }, 5000ms))
            << "Escape did not reach the launcher";
    }
}

// A scrolling capture started on another program's window (the user clicked it in the overlay,
// and went back to the window they were in): the target takes the foreground and the keyboard, so
// the user's keys and wheel reach it.
TEST(ScrollingForegroundTest, TheScrollingCapturesTargetTakesTheForegroundAndTheKeyboard) {
    OtherProgramWindow before(true, RECT{900, 150, 1300, 550});
    OtherProgramWindow target(true, RECT{200, 150, 700, 550});
    ASSERT_NE(before.Handle(), nullptr);
    ASSERT_NE(target.Handle(), nullptr);
    testing_support::ForegroundLock lock(before.Handle(), GetCurrentThreadId());
    ScrollingCapturePanel panel;
    ASSERT_TRUE(panel.StartSession(RECT{200, 150, 700, 550}, target.Handle(), [](HBITMAP, RECT) {}, [] {}));
    EXPECT_EQ(lock.Refusals(), 0);
    EXPECT_EQ(lock.GetForegroundWindow(), target.Handle()) << "the target was not brought to the foreground";
    PressKeyOver(target.Handle(), 'K');
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return target.KeysReceived() > 0; }, 5000ms))
        << "a key did not reach the target";
    EXPECT_EQ(before.KeysReceived(), 0);
    panel.Close();
    testing_support::PumpMessagesFor(300ms);
}

}  // namespace
}  // namespace tesselora::ui
