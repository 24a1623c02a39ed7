// The scrolling capture end to end: tesselora.exe is asked for a scrolling capture, the window of
// a separate test program (e2e/programs/scroll_test_target.cpp) is picked in the overlay and
// scrolled with real wheel input, and the stitched page must arrive on the clipboard whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "app/app.h"
#include "capture/scrolling_capture_panel.h"
#include "e2e/driver.h"
#include "e2e/real_programs.h"
#include "e2e/scrolling_session.h"
#include "test_support/image_support.h"
#include "test_support/process_support.h"
#include "e2e/scroll_document.h"
#include "editor/editor_window.h"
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
        m_process = testing_support::StartProcess(exe.c_str(), commandLine);
        if (m_process) {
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

// Lines alike but for a few digits, as a log's; and lines that all begin "Line 00", whose
// beginning looks the same in every line once the page moves by whole lines.
std::string LogLine(int n) {
    char number[8];
    std::snprintf(number, sizeof(number), "%06d", 4200 + n);
    return std::string("2026-12-13 08:15:42 INFO queue worker 3 finished batch ") + number + " in 12 ms";
}
std::string NumberedLine(int n) {
    char text[16];
    std::snprintf(text, sizeof(text), "Line %04d ", n + 1);
    return text + std::string(40 + n % 7, 'b');
}

struct NotepadCase {
    const char* name;
    std::string (*line)(int);
    int startLine;  // the first line shown when the capture starts
};

class ScrollingCaptureTest : public ScrollingSessionTest {
protected:
    // Captures Notepad over the case's file with eight wheel notches and checks the image.
    void ExpectNotepadCapture(const NotepadCase& c);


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
        return StartSessionAt(kTargetCentre);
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

// With the editor switched on, the Enter that ends the capture (the hook takes it, so the scrolled
// program keeps the input) opens the editor in the foreground, where a real key reaches it.
TEST_F(ScrollingCaptureTest, EnterOpensTheEditorInTheForegroundWithTheKeyboard) {
    WriteConfig(R"({"showEditorAfterCapture": true})");
    ASSERT_TRUE(StartSessionOnTarget());
    MoveMouseTo(kTargetCentre);
    PumpMessagesFor(200ms);
    for (int notch = 0; notch < 3; ++notch) {
        SendWheel(-WHEEL_DELTA);
        PumpMessagesFor(350ms);
    }
    SendKeyPress(VK_RETURN);
    HWND editor = WaitForVisibleWindowOfClass(editor::kEditorWindowClass, 20s);
    ASSERT_NE(editor, nullptr) << "no editor after the capture";
    EXPECT_EQ(m_target->KeysReceived(), 0) << "Enter was swallowed";
    EXPECT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == editor; }, 5s))
        << "the editor is not the foreground window";
    RECT bounds{};
    GetWindowRect(editor, &bounds);
    MoveMouseTo(POINT{(bounds.left + bounds.right) / 2, bounds.top + 10});  // X keys go under the pointer
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindowVisible(editor) || !IsWindow(editor); }, 10s))
        << "Escape did not reach the editor";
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

// A real program: Wine's Notepad picked by a click and scrolled by the wheel, from the top of the
// file and from partway down. The image grows by exactly the rows scrolled; its top is the first
// view and its bottom the last, which overlap, so every line between is checked in its place.
TEST_F(ScrollingCaptureTest, NotepadGrowsByTheRowsScrolledAndKeepsEveryColumn) {
    for (const NotepadCase& c : {NotepadCase{"log lines", LogLine, 0}, NotepadCase{"numbered lines from line 10", NumberedLine, 9}}) {
        SCOPED_TRACE(c.name);
        ClearClipboard();
        ExpectNotepadCapture(c);
        m_app.reset();
    }
}

void ScrollingCaptureTest::ExpectNotepadCapture(const NotepadCase& c) {
    const std::filesystem::path file = WriteLinesFile(L"tesselora-scroll-lines.txt", c.line);
    Notepad notepad(file, RECT{300, 60, 1000, 660});
    ASSERT_TRUE(notepad.Window()) << "Notepad did not start";
    PumpMessagesFor(800ms);
    if (c.startLine > 0) {
        SendMessageW(notepad.Edit(), EM_LINESCROLL, 0, c.startLine);
        PumpMessagesFor(300ms);
    }
    ASSERT_EQ(notepad.FirstVisibleLine(), c.startLine);
    RECT edit{};
    GetWindowRect(notepad.Edit(), &edit);
    ASSERT_TRUE(StartSessionAt(POINT{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2}));
    const RECT region = CapturedRegion();
    const int regionWidth = region.right - region.left;
    const int regionHeight = region.bottom - region.top;
    ASSERT_GT(regionHeight, 300);
    const std::vector<uint32_t> firstView = testing_support::ScreenPixels(region);

    MoveMouseTo(POINT{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
    PumpMessagesFor(200ms);
    for (int notch = 0; notch < 8; ++notch) {
        SendWheel(-WHEEL_DELTA);
        PumpMessagesFor(400ms);
    }
    const int lines = notepad.FirstVisibleLine() - c.startLine;
    const int lineHeight = notepad.LineHeight();
    EXPECT_EQ(lines, 24) << "three lines a notch";
    ASSERT_GT(lineHeight, 0);
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitForClipboardImage(20s));
    EXPECT_TRUE(WaitUntil([] { return !AnyCaptureWindowLeft(); }, 15s)) << "a window of the capture is left";
    EXPECT_EQ(notepad.FirstVisibleLine(), c.startLine + lines) << "Enter reached Notepad";
    PumpMessagesFor(300ms);
    const std::vector<uint32_t> lastView = testing_support::ScreenPixels(region);

    SIZE size{};
    const std::vector<uint32_t> image = ClipboardDibPixels(&size);
    ASSERT_EQ(size.cy, regionHeight + lines * lineHeight) << "the capture grows by exactly the rows scrolled";
    EXPECT_LE(size.cx, regionWidth);
    EXPECT_GE(size.cx, regionWidth - 40) << "no more than the scrollbar and the frame is cut";
    // The text's rows run from the top of the edit control's client area down to its last whole
    // line. Below that the control leaves a blank strip whatever it scrolls: the image's top
    // holds the first view's text, and the strip shows only once, at the end of the text.
    RECT client{};
    GetClientRect(notepad.Edit(), &client);
    MapWindowPoints(notepad.Edit(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const int textTop = client.top - region.top;
    const int textBottom = textTop + (client.bottom - client.top) / lineHeight * lineHeight;
    const auto top = FirstDifference(image, size, 0, firstView, regionWidth, 0, textBottom);
    EXPECT_EQ(top.first, -1) << "the image's top differs from the first view at row " << top.first << ", column "
                             << top.second;
    const int editBottom = edit.bottom - region.top;
    const int lastViewAt = static_cast<int>(size.cy) - regionHeight;  // the image row of the last view's top
    const auto bottom = FirstDifference(image, size, lastViewAt + textTop, lastView, regionWidth, textTop, editBottom);
    EXPECT_EQ(bottom.first, -1) << "the image's bottom differs from the last view at its row " << bottom.first
                                << ", column " << bottom.second;
    // Below the text control, the status bar as the capture began: Notepad updates it once it has
    // the keyboard again.
    const auto foot = FirstDifference(image, size, lastViewAt + editBottom, firstView, regionWidth, editBottom, regionHeight);
    EXPECT_EQ(foot.first, -1) << "the image's foot differs from the first view at its row " << foot.first << ", column "
                              << foot.second;
    EXPECT_FALSE(m_app->HasExited());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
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
    EXPECT_TRUE(WaitUntil([&] { return !testing_support::ShowsOnScreen(overlay); }, 10s));
    PumpMessagesFor(300ms);
    EXPECT_EQ(ClipboardDibSize().cx, 0);
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace tesselora::e2e
