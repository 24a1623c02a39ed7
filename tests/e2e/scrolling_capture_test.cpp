// The scrolling capture end to end: tesselora.exe is asked for a scrolling capture, the window of
// a separate test program (e2e/programs/scroll_test_target.cpp) is picked in the overlay and
// scrolled with real wheel input, and the stitched page must arrive on the clipboard whole.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "app/app.h"
#include "capture/scrolling_capture_panel.h"
#include "e2e/driver.h"
#include "test_support/image_support.h"
#include "e2e/scroll_document.h"
#include "overlay/overlay_window.h"

namespace tesselora::e2e {
namespace {

namespace doc = scroll_document;

// Left of the panel's place below it and of the indicator's at its right, so that where the
// helper windows cannot be kept out of screen grabs (Wine) they never stand in the region.
constexpr POINT kTargetAt{300, 100};
const RECT kTargetRect{kTargetAt.x, kTargetAt.y, kTargetAt.x + doc::kWidth, kTargetAt.y + doc::kWindowHeight};
const POINT kTargetCentre{kTargetAt.x + doc::kWidth / 2, kTargetAt.y + doc::kWindowHeight / 2};

// The test document's window in a process of its own, ended when the object goes.
class ScrollTarget {
public:
    explicit ScrollTarget(doc::Mode mode) {
        const std::wstring exe = AppDirectory() + SCROLL_TEST_TARGET_EXE_NAME;
        std::wstring commandLine = L"\"" + exe + L"\" " + std::to_wstring(kTargetAt.x) + L" " +
                                   std::to_wstring(kTargetAt.y) + L" " + doc::kModeNames[static_cast<int>(mode)];
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            const core::UniqueHandle thread(info.hThread);
            m_process.reset(info.hProcess);
            m_window = WaitForWindowOfClass(doc::kWindowClass, 10s);
        }
    }
    ~ScrollTarget() {
        if (m_process) {
            TerminateProcess(m_process.get(), 0);
            WaitForSingleObject(m_process.get(), 5000);
        }
    }
    ScrollTarget(const ScrollTarget&) = delete;
    ScrollTarget& operator=(const ScrollTarget&) = delete;

    HWND Window() const { return m_window; }
    // The number after `key` + "=" in the window's title ("scroll", "keys"); -1 when unreadable.
    int TitleNumber(const std::wstring& key) const {
        wchar_t title[128] = {};
        GetWindowTextW(m_window, title, 128);
        const std::wstring text = title;
        const size_t at = text.find(key + L"=");
        return at == std::wstring::npos ? -1 : _wtoi(text.c_str() + at + key.size() + 1);
    }
    int Scroll() const { return TitleNumber(L"scroll"); }
    int KeysReceived() const { return TitleNumber(L"keys"); }

private:
    core::UniqueHandle m_process;
    HWND m_window = nullptr;
};

bool ScreenShowsTargetHeader() {
    return testing_support::ScreenPixel(kTargetAt.x + 2, kTargetAt.y + 2) == (doc::HeaderPixel(2, 2) & 0xFFFFFFu);
}

bool AnyCaptureWindowLeft() {
    for (const wchar_t* name : {ui::kScrollingPanelClass, ui::kScrollingDimClass, ui::kScrollingBorderClass,
                                ui::kScrollingIndicatorClass}) {
        if (FindWindowW(name, nullptr)) return true;
    }
    return false;
}

// Compares a delivered image with the page as `mode` shows it: the header once, document rows 0
// to `documentRows` - 1 each once and in order, the footer once, all without the scrollbar. Empty
// when they match pixel for pixel, else what is wrong first.
std::string CompareWithPage(const std::vector<uint32_t>& pixels, SIZE size, int documentRows, doc::Mode mode) {
    std::ostringstream fault;
    if (size.cx != doc::kPageWidth) {
        fault << "width " << size.cx << " instead of " << doc::kPageWidth;
        return fault.str();
    }
    auto rowOf = [&](int y) { return pixels.data() + static_cast<size_t>(y) * size.cx; };
    for (int y = 0; y < std::min<int>(doc::kHeaderRows, size.cy); ++y) {
        for (int x = 0; x < size.cx; ++x) {
            if (rowOf(y)[x] != doc::HeaderPixel(x, y)) {
                fault << "header row " << y << " differs at column " << x;
                return fault.str();
            }
        }
    }
    const int shownRows = static_cast<int>(size.cy) - doc::kHeaderRows - doc::kFooterRows;
    for (int i = 0; i < std::min(shownRows, documentRows); ++i) {
        const uint32_t* row = rowOf(doc::kHeaderRows + i);
        for (int x = 0; x < size.cx; ++x) {
            if (row[x] != doc::PagePixel(mode, x, i)) {
                fault << "image row " << doc::kHeaderRows + i << " should be document row " << i << " but shows row code "
                      << doc::DecodeRow(row[0]) << " (first wrong column " << x << "); codes around it:";
                for (int j = std::max(0, i - 3); j < std::min(shownRows, i + 4); ++j) {
                    fault << " " << doc::DecodeRow(rowOf(doc::kHeaderRows + j)[0]);
                }
                return fault.str();
            }
        }
    }
    if (shownRows != documentRows) {
        fault << shownRows << " document rows instead of " << documentRows;
        return fault.str();
    }
    for (int y = 0; y < doc::kFooterRows; ++y) {
        const uint32_t* row = rowOf(doc::kHeaderRows + documentRows + y);
        for (int x = 0; x < size.cx; ++x) {
            if (row[x] != doc::FooterPixel(x, y)) {
                fault << "footer row " << y << " differs at column " << x;
                return fault.str();
            }
        }
    }
    return {};
}

class ScrollingCaptureTest : public ClipboardCaptureTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClipboardCaptureTest::SetUp());
        MoveMouseTo(POINT{1800, 1000});
    }

    // Shows the target, starts the program, asks it for a scrolling capture and picks the target
    // in the overlay; true once the capture's control panel is up.
    bool StartSessionOnTarget(doc::Mode mode = doc::Mode::Plain) {
        m_mode = mode;
        m_target = std::make_unique<ScrollTarget>(mode);
        if (!m_target->Window()) {
            ADD_FAILURE() << "the scroll target did not start";
            return false;
        }
        if (!WaitUntil(ScreenShowsTargetHeader, 10s)) {
            ADD_FAILURE() << "the scroll target is not on the screen";
            return false;
        }
        m_app = std::make_unique<AppProcess>(L"--silent");
        HWND hidden = m_app->Started() ? WaitForHiddenWindow(10s) : nullptr;
        if (!hidden) {
            ADD_FAILURE() << "tesselora.exe did not start";
            return false;
        }
        PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Scrolling), 0);
        HWND overlay = nullptr;
        if (!WaitUntil([&] { return (overlay = FindShownOverlay()) != nullptr; },
                       10s)) {
            ADD_FAILURE() << "no overlay";
            return false;
        }
        PumpMessagesFor(500ms);  // its first frame
        ClickAt(kTargetCentre, 400ms, 50ms);
        m_panel = nullptr;
        if (!WaitUntil([&] { return (m_panel = FindWindowW(ui::kScrollingPanelClass, nullptr)) && IsWindowVisible(m_panel); },
                       10s)) {
            ADD_FAILURE() << "the scrolling capture's panel did not come";
            return false;
        }
        PumpMessagesFor(300ms);
        return true;
    }

    // After the session: no window of it is left, and no hook of it: Space reaches the target
    // again.
    void ExpectNothingLeftBehind() {
        EXPECT_TRUE(WaitUntil([] { return !AnyCaptureWindowLeft(); }, 15s)) << "a window of the capture is left";
        const int keysBefore = m_target->KeysReceived();
        ClickAt(kTargetCentre, 200ms, 50ms);
        PumpMessagesFor(200ms);
        SendKeyPress(VK_SPACE);
        EXPECT_TRUE(WaitUntil([&] { return m_target->KeysReceived() == keysBefore + 1; }, 3s))
            << "Space is still taken from other programs";
        EXPECT_FALSE(m_app->HasExited());
    }

    // `notches` wheel notches towards the page's end, one step each.
    void ScrollSlowly(int notches) {
        MoveMouseTo(kTargetCentre);
        PumpMessagesFor(200ms);
        for (int notch = 0; notch < notches; ++notch) {
            SendWheel(-WHEEL_DELTA);
            PumpMessagesFor(350ms);
        }
    }

    // A press on one of the panel's buttons, where it is on the screen now.
    void ClickPanelButton(const RECT& button) {
        RECT panel{};
        GetWindowRect(m_panel, &panel);
        ClickAt(POINT{panel.left + (button.left + button.right) / 2, panel.top + (button.top + button.bottom) / 2},
                200ms, 50ms);
    }

    // The clipboard holds the page as far as the target has scrolled it, pixel for pixel.
    void ExpectThePageOnTheClipboard() {
        ASSERT_TRUE(WaitForClipboardImage(20s));
        SIZE size{};
        const std::vector<uint32_t> pixels = ClipboardDibPixels(&size);
        EXPECT_EQ(CompareWithPage(pixels, size, doc::kViewRows + m_target->Scroll(), m_mode), "")
            << size.cx << " x " << size.cy;
    }

    // `slow` notches one step each, then `fast` notches 40 ms apart; then, once the page has come
    // to rest, Enter. The clipboard must hold the page down to where it rests, each row once.
    void SlowThenFastThenEnter(int slow, int fast) {
        MoveMouseTo(kTargetCentre);
        PumpMessagesFor(200ms);
        for (int notch = 0; notch < slow; ++notch) {
            SendWheel(-WHEEL_DELTA);
            PumpMessagesFor(400ms);
        }
        for (int notch = 0; notch < fast; ++notch) {
            SendWheel(-WHEEL_DELTA);
            PumpMessagesFor(40ms);
        }
        PumpMessagesFor(std::chrono::milliseconds(doc::kEaseMs + 450));
        EXPECT_EQ(m_target->Scroll(), (slow + fast) * doc::RowsPerNotch(m_mode)) << "the wheel reached the target";
        SendKeyPress(VK_RETURN);
        ExpectThePageOnTheClipboard();
        EXPECT_EQ(m_target->KeysReceived(), 0) << "Enter was swallowed";
    }

    doc::Mode m_mode = doc::Mode::Plain;
    std::unique_ptr<ScrollTarget> m_target;
    std::unique_ptr<AppProcess> m_app;
    HWND m_panel = nullptr;
};

TEST_F(ScrollingCaptureTest, SlowThenFastWheelThenEnterDeliversTheWholePageOnce) {
    ASSERT_TRUE(StartSessionOnTarget());
    RECT panel{};
    GetWindowRect(m_panel, &panel);
    EXPECT_GE(panel.top, kTargetRect.bottom) << "the panel goes below the region";

    MoveMouseTo(kTargetCentre);
    PumpMessagesFor(200ms);
    for (int notch = 0; notch < 8; ++notch) {  // slowly: one step per notch
        SendWheel(-WHEEL_DELTA);
        PumpMessagesFor(350ms);
    }
    for (int notch = 0; notch < 40; ++notch) {  // a fast spin, notches 40 ms apart
        SendWheel(-WHEEL_DELTA);
        PumpMessagesFor(40ms);
    }
    const int scroll = m_target->Scroll();
    EXPECT_EQ(scroll, 48 * doc::kRowsPerNotch) << "the wheel reached the target through the mask";
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitForClipboardImage(20s));
    EXPECT_EQ(m_target->KeysReceived(), 0) << "Enter was swallowed";
    SIZE size{};
    const std::vector<uint32_t> pixels = ClipboardDibPixels(&size);
    EXPECT_EQ(CompareWithPage(pixels, size, doc::kViewRows + scroll, m_mode), "") << size.cx << " x " << size.cy;
    ExpectNothingLeftBehind();
}

// Every notch eased out over a quarter of a second: the steps catch the page in the middle of its
// moves, which end in moves of a row or two.
TEST_F(ScrollingCaptureTest, EasedNotchesSlowThenFastDeliverTheWholePageOnce) {
    ASSERT_TRUE(StartSessionOnTarget(doc::Mode::Eased));
    SlowThenFastThenEnter(12, 12);
    ExpectNothingLeftBehind();
}

// The page repeats every 256 rows one level less blue: a shift by a repetition fits all but that
// level, and only the exact one is the move.
TEST_F(ScrollingCaptureTest, DriftingRepetitionsSlowThenFastDeliverTheWholePageOnce) {
    ASSERT_TRUE(StartSessionOnTarget(doc::Mode::Drifting));
    SlowThenFastThenEnter(12, 12);
    ExpectNothingLeftBehind();
}

TEST_F(ScrollingCaptureTest, ThePanelsFinishButtonDeliversThePage) {
    ASSERT_TRUE(StartSessionOnTarget());
    ScrollSlowly(6);
    ClickPanelButton(ui::GetControlPanelLayout().finishButton);
    ExpectThePageOnTheClipboard();
    EXPECT_EQ(m_target->Scroll(), 6 * doc::kRowsPerNotch);
    ExpectNothingLeftBehind();
}

TEST_F(ScrollingCaptureTest, SpaceFinishesAndIsSwallowed) {
    ASSERT_TRUE(StartSessionOnTarget());
    ScrollSlowly(5);
    SendKeyPress(VK_SPACE);
    ExpectThePageOnTheClipboard();
    EXPECT_EQ(m_target->KeysReceived(), 0) << "Space was swallowed";
    ExpectNothingLeftBehind();
}

TEST_F(ScrollingCaptureTest, AKeyboardScrollRightBeforeEnterIsTakenIn) {
    ASSERT_TRUE(StartSessionOnTarget());
    ScrollSlowly(3);
    // The target has the keyboard since it was picked: Page Down and two arrows, then Enter at
    // once, before any step could have seen them.
    SendKeyPress(VK_NEXT);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RETURN);
    ExpectThePageOnTheClipboard();
    EXPECT_EQ(m_target->Scroll(), 3 * doc::kRowsPerNotch + doc::kRowsPerPage + 2 * doc::kRowsPerKey)
        << "the keys reached the target";
    EXPECT_EQ(m_target->KeysReceived(), 0);
    ExpectNothingLeftBehind();
}

TEST_F(ScrollingCaptureTest, ThePanelsCloseButtonAbandonsTheCapture) {
    ASSERT_TRUE(StartSessionOnTarget());
    ScrollSlowly(3);
    ClickPanelButton(ui::GetControlPanelLayout().closeButton);
    EXPECT_TRUE(WaitUntil([] { return !FindWindowW(ui::kScrollingPanelClass, nullptr); }, 15s));
    PumpMessagesFor(1000ms);
    EXPECT_EQ(ClipboardDibSize().cx, 0) << "Close delivers nothing";
    ExpectNothingLeftBehind();
    EXPECT_EQ(ClipboardDibSize().cx, 0);
}

TEST_F(ScrollingCaptureTest, EscapeAbandonsTheCaptureAndDeliversNothing) {
    ASSERT_TRUE(StartSessionOnTarget());
    MoveMouseTo(kTargetCentre);
    PumpMessagesFor(200ms);
    for (int notch = 0; notch < 4; ++notch) {
        SendWheel(-WHEEL_DELTA);
        PumpMessagesFor(200ms);
    }
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([] { return !FindWindowW(ui::kScrollingPanelClass, nullptr); }, 15s));
    PumpMessagesFor(1000ms);
    EXPECT_EQ(ClipboardDibSize().cx, 0) << "Escape delivers nothing";
    EXPECT_EQ(m_target->KeysReceived(), 0) << "Escape was swallowed";
    ExpectNothingLeftBehind();
    EXPECT_EQ(ClipboardDibSize().cx, 0);
}

TEST_F(ScrollingCaptureTest, ANewCaptureRequestAbandonsTheScrollingCapture) {
    ASSERT_TRUE(StartSessionOnTarget());
    PostMessageW(FindHiddenWindow(), App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region), 0);
    HWND overlay = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return (overlay = FindShownOverlay()) != nullptr; }, 15s));
    EXPECT_FALSE(AnyCaptureWindowLeft());
    PumpMessagesFor(500ms);
    // Escape now belongs to the overlay again.
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(overlay); }, 10s));
    PumpMessagesFor(300ms);
    EXPECT_EQ(ClipboardDibSize().cx, 0);
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace tesselora::e2e
