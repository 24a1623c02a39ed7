// Taking the foreground without hanging on a program that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/scoped_handles.h"
#include "test_support/message_pump.h"
#include "test_support/test_window.h"
#include "ui/window_support.h"

namespace tesselora::ui {
namespace {

// A window on a thread of its own that stops taking messages once it is in the foreground, as a
// hung program's window would, until the test lets it go.
class HungWindow {
public:
    HungWindow()
        : m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_made(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = std::thread([this] {
            testing_support::TestWindow window({.className = L"TesseloraHungWindow", .rect = RECT{150, 150, 450, 350}});
            m_hwnd = window.Handle();
            SetForegroundWindow(m_hwnd);
            testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
            SetEvent(m_made.get());
            WaitForSingleObject(m_release.get(), INFINITE);  // takes no message meanwhile
        });
        WaitForSingleObject(m_made.get(), 10000);
    }
    ~HungWindow() {
        SetEvent(m_release.get());
        m_thread.join();
    }
    HWND Handle() const { return m_hwnd; }

private:
    core::UniqueHandle m_release;
    core::UniqueHandle m_made;
    HWND m_hwnd = nullptr;
    std::thread m_thread;
};

TEST(TakeForegroundTest, AHungWindowDoesNotAnswerAndTheForegroundIsTakenFromItWithoutWaitingOnIt) {
    HungWindow hung;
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

}  // namespace
}  // namespace tesselora::ui
