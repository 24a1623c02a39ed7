// The scrolling capture judged by the truth. A real program shows a document in a window of
// ordinary height and is captured while it scrolls; then the same program shows the same
// document in a window tall enough to hold all of it, on a screen 16,000 pixels tall, and the
// screen there is the truth. The text's columns are compared row for row.
//
// These run on their own tall screen (label "judge"; scripts/test.sh starts it); on an ordinary
// screen they are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <windows.h>

#include <commctrl.h>

#include "e2e/driver.h"
#include "e2e/real_programs.h"
#include "test_support/row_judgement.h"
#include "e2e/scrolling_session.h"
#include "test_support/image_support.h"
#include "test_support/registry_value.h"

namespace tesselora::e2e {
namespace {

using testing_support::ColumnSpan;
using testing_support::JudgeRows;
using testing_support::PixelRows;
using testing_support::RowJudgement;

constexpr int kTallScreen = 12000;
// Where both windows stand: left of the panel's place below the captured one.
constexpr int kWindowLeft = 40;
constexpr int kWindowTop = 60;
constexpr int kWindowWidth = 900;
constexpr int kWindowHeight = 700;

std::string ProseLine(int n) {
    static const char* const WORDS[] = {"the", "capture", "scrolls", "while", "a", "page", "of", "text", "moves",
                                        "under", "its", "window", "and", "every", "line", "must", "come", "back"};
    std::string line;
    for (int k = 0; k < 6 + (n * 7) % 9; ++k) {
        if (k > 0) {
            line += ' ';
        }
        line += WORDS[(n * 5 + k * 3) % 18];
    }
    return n % 11 == 10 ? std::string() : line + ".";  // paragraphs: an empty line now and then
}

std::string SharedPrefixLogLine(int n) {
    char text[160];
    std::snprintf(text, sizeof(text),
                  "2026-12-13 05:12:%02d.%03d [INFO] worker-3 processed request #%05d status=OK queue=idle", 7 + n / 100,
                  (37 + n * 13) % 1000, n + 2);
    return text;
}

// Long lines for a wide window: a sentence and a table of numbers, all past 1,400 pixels.
std::string LongLine(int n) {
    char numbers[96];
    std::snprintf(numbers, sizeof(numbers), "%6d %8.3f %6d %8.3f %6d", n * 17, n * 0.125, n * n % 9973, n / 7.0,
                  (n * 31) % 1000);
    return ProseLine(n) + " | " + ProseLine(n + 3) + " | " + numbers + " | " + ProseLine(n + 5) + " " + ProseLine(n + 8);
}

enum class Scroller { Wheel, DownArrow, PageDown };

struct JudgeCase {
    const char* name;
    std::string (*line)(int);
    int lines;
    Scroller scroller;
    std::chrono::milliseconds interval;  // between two notches or key presses
    int windowWidth = kWindowWidth;
    int windowHeight = kWindowHeight;
};

std::string CaseName(const ::testing::TestParamInfo<JudgeCase>& info) { return info.param.name; }
void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.name; }

class TallScreenJudge : public ScrollingSessionTest {
protected:
    void SetUp() override {
        if (GetSystemMetrics(SM_CYVIRTUALSCREEN) < kTallScreen) {
            GTEST_SKIP() << "needs a screen at least " << kTallScreen << " pixels tall (label judge, scripts/test.sh)";
        }
        ASSERT_NO_FATAL_FAILURE(ScrollingSessionTest::SetUp());
    }

    // `steps` scrolling inputs (`step`: a wheel notch or a key) every `interval` with the mouse
    // over `at`, until the view rests (`position` no longer changes); then Enter, and the image
    // from the clipboard.
    std::vector<uint32_t> CaptureWhileScrolling(POINT at, int steps, std::chrono::milliseconds interval,
                                                const std::function<void()>& step, const std::function<int()>& position,
                                                SIZE* size) {
        MoveMouseTo(at);
        PumpMessagesFor(200ms);
        for (int k = 0; k < steps; ++k) {
            step();
            PumpMessagesFor(interval);
        }
        for (int last = -1; position() != last;) {
            last = position();
            PumpMessagesFor(500ms);
        }
        PumpMessagesFor(600ms);
        SendKeyPress(VK_RETURN);
        if (!WaitForClipboardImage(30s)) {
            ADD_FAILURE() << "no image on the clipboard";
            return {};
        }
        EXPECT_TRUE(WaitUntil([] { return !AnyCaptureWindowLeft(); }, 15s)) << "a window of the capture is left";
        return ClipboardDibPixels(size);
    }

    // The image's rows of `control` against the truth (`truthRows` rows `truthWidth` wide, from
    // the control's top): from where the first view showed the control's top down to
    // `lastViewRows` rows below it in the last view, over the columns both show, the caret's
    // `masked` aside. With `barAtTheRight`, the image must also end where the control's client
    // area does (its scrollbar cut). Says the sizes and the judgement on "[judge] name" lines.
    RowJudgement JudgeControlRows(const std::string& name, HWND control, const RECT& region,
                                  const std::vector<uint32_t>& image, SIZE size, int lastViewRows,
                                  const std::vector<uint32_t>& truth, int truthWidth, int truthRows,
                                  bool barAtTheRight, const std::vector<ColumnSpan>& masked = {},
                                  const std::string& detail = {}) {
        RECT client{};
        GetClientRect(control, &client);
        const int clientWidth = client.right;
        MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&client), 2);
        const int textTop = client.top - region.top;
        const int left = client.left - region.left;
        const int lastViewAt = static_cast<int>(size.cy) - (region.bottom - region.top);
        const int textEnd = std::min<int>(lastViewAt + textTop + lastViewRows, size.cy);
        const int width = std::min({truthWidth, clientWidth, static_cast<int>(size.cx) - left});
        std::printf("[judge] %s: image %ld x %ld, region %ld x %ld%s\n", name.c_str(), size.cx, size.cy,
                    region.right - region.left, region.bottom - region.top, detail.c_str());
        if (barAtTheRight) {
            EXPECT_LE(size.cx, client.right - region.left) << "the scrollbar is kept";
        }
        if (width <= 100) {
            ADD_FAILURE() << "the image shows too little of the control: image " << size.cx << " x " << size.cy;
            RowJudgement none;
            none.firstDifference = 0;
            return none;
        }
        const PixelRows got{image.data() + static_cast<size_t>(textTop) * size.cx + left, static_cast<int>(size.cx),
                            std::max(0, textEnd - textTop)};
        const RowJudgement judgement = JudgeRows(PixelRows{truth.data(), truthWidth, truthRows}, got, width, masked);
        std::printf("[judge] %s: %s\n", name.c_str(), judgement.Describe().c_str());
        return judgement;
    }
};

// A case name for a wheel that turns a notch every 300 ms or every 20 ms.
std::string WheelSpeedName(const ::testing::TestParamInfo<std::chrono::milliseconds>& info) {
    return info.param.count() == 300 ? "SlowWheel" : "FastWheel";
}

class ScrollingJudge : public TallScreenJudge, public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(ScrollingJudge, TheCaptureIsTheDocumentShownWhole) {
    const JudgeCase& c = GetParam();
    const std::filesystem::path file = WriteLinesFile(L"tesselora-judge.txt", c.line, c.lines);
    // Long lines stay long: a line wrapped at the window's edge would wrap elsewhere in the tall
    // window, whose client area has no scrollbar to make room for.
    testing_support::ScopedRegistryValue wrap(L"Software\\Microsoft\\Notepad", L"fWrap");
    ASSERT_TRUE(wrap.SetDword(0));

    // The truth: the document whole, in a window of the same width.
    int lineHeight = 0;
    int clientWidth = 0;
    std::vector<uint32_t> truth;
    {
        Notepad whole(file, RECT{kWindowLeft, 0, kWindowLeft + c.windowWidth, 0});
        ASSERT_TRUE(whole.Window()) << "Notepad did not start";
        PumpMessagesFor(300ms);
        lineHeight = whole.LineHeight();
        ASSERT_GT(lineHeight, 0);
        const int tall = c.lines * lineHeight + 200;
        SetWindowPos(whole.Window(), HWND_TOP, kWindowLeft, 0, c.windowWidth, tall, SWP_SHOWWINDOW);
        SendMessageW(whole.Edit(), WM_VSCROLL, SB_TOP, 0);
        PumpMessagesFor(800ms);
        ASSERT_EQ(whole.FirstVisibleLine(), 0);
        RECT client{};
        GetClientRect(whole.Edit(), &client);
        ASSERT_GE(client.bottom, c.lines * lineHeight) << "the tall window shows the whole document";
        clientWidth = client.right;
        truth = GrabClientRows(whole.Edit(), clientWidth, c.lines * lineHeight);
    }

    Notepad notepad(file, RECT{kWindowLeft, kWindowTop, kWindowLeft + c.windowWidth, kWindowTop + c.windowHeight});
    ASSERT_TRUE(notepad.Window()) << "Notepad did not start";
    if (c.scroller != Scroller::Wheel) {
        SendMessageW(notepad.Edit(), EM_SETSEL, 0, 0);  // keys move the caret from the top
    }
    PumpMessagesFor(800ms);
    ASSERT_EQ(notepad.LineHeight(), lineHeight);
    RECT edit{};
    GetWindowRect(notepad.Edit(), &edit);
    const POINT centre{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2};
    ASSERT_TRUE(StartSessionAt(centre));
    const RECT region = CapturedRegion();

    // Enough notches or presses to reach the document's end from its top, and a few more.
    const int steps = c.scroller == Scroller::Wheel ? c.lines / 3 + 8 : c.scroller == Scroller::DownArrow ? c.lines + 8 : 12;
    const auto step = [&] {
        switch (c.scroller) {
        case Scroller::Wheel: SendWheel(-WHEEL_DELTA); break;
        case Scroller::DownArrow: SendKeyPress(VK_DOWN); break;
        case Scroller::PageDown: SendKeyPress(VK_NEXT); break;
        }
    };
    SIZE size{};
    const std::vector<uint32_t> image =
        CaptureWhileScrolling(centre, steps, c.interval, step, [&] { return notepad.FirstVisibleLine(); }, &size);
    ASSERT_FALSE(image.empty());
    const int firstVisible = notepad.FirstVisibleLine();
    // The caret blinks while the capture runs: after the last character when the wheel scrolled,
    // at the start of a line when keys did.
    const int caretX = notepad.PositionOf(c.scroller == Scroller::Wheel ? notepad.TextLength() : 0).x;

    // The image's text rows: from where the first view's text began to where the last view's
    // last line ended. The edit control's client area ends where its scrollbar begins.
    const RowJudgement judgement = JudgeControlRows(
        c.name, notepad.Edit(), region, image, size, (c.lines - firstVisible) * lineHeight, truth, clientWidth,
        c.lines * lineHeight, true, {{caretX - 2, caretX + 3}}, ", the last view at line " + std::to_string(firstVisible));
    EXPECT_TRUE(judgement.Exact()) << judgement.Describe();
    EXPECT_FALSE(m_app->HasExited());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Notepad, ScrollingJudge,
    ::testing::Values(JudgeCase{"ProseSlowWheel", ProseLine, 300, Scroller::Wheel, 300ms},
                      JudgeCase{"ProseFastWheel", ProseLine, 300, Scroller::Wheel, 20ms},
                      JudgeCase{"LogSlowWheel", SharedPrefixLogLine, 400, Scroller::Wheel, 300ms},
                      JudgeCase{"LogFastWheel", SharedPrefixLogLine, 400, Scroller::Wheel, 20ms},
                      // Shorter than the view's 50 lines once more: a notch moves 3 of the
                      // 10 lines left to show.
                      JudgeCase{"ShortProseTallWindow", ProseLine, 60, Scroller::Wheel, 300ms, kWindowWidth, 742},
                      JudgeCase{"WideDownArrow", LongLine, 150, Scroller::DownArrow, 150ms, 1500},
                      // Wine's Notepad pages by every whole line in view: all that stays of the last
                      // view is the blank top of a line cut by the window's edge, and the edit
                      // control's own position tells each move to the row.
                      JudgeCase{"WidePageDown", LongLine, 150, Scroller::PageDown, 400ms, 1500},
                      // The caret from the start of a 400-line log: the first press only moves the
                      // caret to the view's last line, each later one pages by the whole view.
                      JudgeCase{"LogPageDownFromStart", SharedPrefixLogLine, 400, Scroller::PageDown, 700ms}),
    CaseName);

// An RTF document of `sections` sections: a heading, paragraphs in two typefaces and three
// sizes, and a table of tab-separated columns. No line reaches the window's edge, so the text
// wraps alike in both windows.
std::string RichDocument(int sections) {
    auto shortLine = [](int n) { return ProseLine(n).substr(0, 56); };
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}\n";
    for (int s = 0; s < sections; ++s) {
        char row[160];
        rtf += "\\pard\\f0\\b\\fs36 " + std::to_string(s + 1) + ". " + shortLine(s * 3).substr(0, 24) + "\\b0\\par\n";
        rtf += "\\pard\\f1\\fs20 " + shortLine(s * 7 + 1) + "\\par\n";
        rtf += "\\fs28 " + shortLine(s * 5 + 2) + "\\par\n";
        rtf += "\\f0\\fs20 " + shortLine(s * 11 + 4) + "\\par\n";
        rtf += "\\pard\\tx1800\\tx3600\\tx5400\\b Item\\tab Count\\tab Share\\tab Status\\b0\\par\n";
        for (int r = 0; r < 3; ++r) {
            const int n = s * 3 + r;
            std::snprintf(row, sizeof(row), "row %03d\\tab %d\\tab %d.%02d %%\\tab %s\\par\n", n, n * 37 % 1000,
                          n % 100, n * 7 % 100, n % 4 == 0 ? "late" : "OK");
            rtf += row;
        }
        rtf += "\\pard\\par\n";
    }
    return rtf + "}";
}

// WordPad over a document of headings, sizes and tab-separated columns, with a notch every
// 300 ms and every 20 ms: its rich edit control's text rows, from its top to its last line's.
class ScrollingJudgeWordPad : public TallScreenJudge,
                              public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(ScrollingJudgeWordPad, TheCaptureIsTheDocumentShownWhole) {
    const std::filesystem::path file = WriteTextFile(L"tesselora-judge.rtf", RichDocument(40));
    // The truth: where the last line (the document's closing empty paragraph) begins, every
    // line above it shown in a window as tall as the screen allows.
    int documentRows = 0;
    int truthWidth = 0;
    std::vector<uint32_t> truth;
    {
        WordPad whole(file, RECT{kWindowLeft, 0, kWindowLeft + kWindowWidth, kTallScreen});
        ASSERT_TRUE(whole.Window()) << "WordPad did not start";
        PumpMessagesFor(1500ms);
        SendMessageW(whole.Control(), WM_VSCROLL, SB_TOP, 0);
        PumpMessagesFor(500ms);
        documentRows = whole.PositionOf(whole.TextLength()).y;
        RECT client{};
        GetClientRect(whole.Control(), &client);
        ASSERT_GT(documentRows, 2000) << "the document is laid out";
        ASSERT_LT(documentRows, client.bottom) << "the tall window shows the whole document";
        truthWidth = client.right;
        truth = GrabClientRows(whole.Control(), truthWidth, documentRows);
    }

    WordPad wordpad(file, RECT{kWindowLeft, kWindowTop, kWindowLeft + kWindowWidth, kWindowTop + kWindowHeight});
    ASSERT_TRUE(wordpad.Window()) << "WordPad did not start";
    PumpMessagesFor(1500ms);
    SendMessageW(wordpad.Control(), WM_VSCROLL, SB_TOP, 0);
    PumpMessagesFor(500ms);
    RECT edit{};
    GetWindowRect(wordpad.Control(), &edit);
    const POINT centre{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2};
    ASSERT_TRUE(StartSessionAt(centre));
    const RECT region = CapturedRegion();
    const auto lastLineTop = [&] { return static_cast<int>(wordpad.PositionOf(wordpad.TextLength()).y); };
    // Enough notches to pass the document at three lines a notch, and a few more.
    SIZE size{};
    const std::vector<uint32_t> image = CaptureWhileScrolling(
        centre, documentRows / 40 + 8, GetParam(), [] { SendWheel(-WHEEL_DELTA); }, lastLineTop, &size);
    ASSERT_FALSE(image.empty());

    const RowJudgement judgement =
        JudgeControlRows("WordPad" + std::to_string(GetParam().count()) + "ms", wordpad.Control(), region, image, size,
                         lastLineTop(), truth, truthWidth, documentRows, true);
    EXPECT_TRUE(judgement.Exact()) << judgement.Describe();
    EXPECT_FALSE(m_app->HasExited());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

INSTANTIATE_TEST_SUITE_P(WordPad, ScrollingJudgeWordPad, ::testing::Values(300ms, 20ms), WheelSpeedName);

// Wine's console after cmd printed 500 lines that begin alike, with a notch every 300 ms and
// every 20 ms: the text rows of the 500 lines, from the first to the last.
class ScrollingJudgeConsole : public TallScreenJudge,
                              public ::testing::WithParamInterface<std::chrono::milliseconds> {};

constexpr int kConsoleLines = 500;
constexpr int kConsoleBufferRows = 520;  // the lines, the prompt and a few empty rows
constexpr int kConsoleRows = 40;

// A hash of what a window's client area shows, to see when its view rests.
int ViewHash(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    uint32_t hash = 2166136261u;
    for (const uint32_t pixel : GrabClientRows(window, client.right, client.bottom)) {
        hash = (hash ^ pixel) * 16777619u;
    }
    return static_cast<int>(hash & 0x7FFFFFFF);
}

// Spins the wheel (`delta` a notch) with the mouse at `at` until `window`'s view no longer moves.
void SpinUntilStill(HWND window, POINT at, int delta) {
    MoveMouseTo(at);
    for (int last = -1; ViewHash(window) != last;) {
        last = ViewHash(window);
        for (int notch = 0; notch < 20; ++notch) {
            SendWheel(delta);
            PumpMessagesFor(10ms);
        }
        PumpMessagesFor(300ms);
    }
}

TEST_P(ScrollingJudgeConsole, TheCaptureIsTheOutputShownWhole) {
    const std::wstring command =
        L"for /L %i in (1,1," + std::to_wstring(kConsoleLines) + L") do @echo Record %i of the run: done, 0 errors";
    int cellHeight = 0;
    int truthWidth = 0;
    std::vector<uint32_t> truth;
    {
        ConsoleWindow whole(command, kConsoleBufferRows, kConsoleBufferRows, POINT{kWindowLeft, 0});
        ASSERT_TRUE(whole.Window()) << "the console did not start";
        PumpMessagesFor(500ms);
        RECT client{};
        GetClientRect(whole.Window(), &client);
        cellHeight = client.bottom / kConsoleBufferRows;
        ASSERT_GE(cellHeight, 8) << "client " << client.right << " x " << client.bottom;
        truthWidth = client.right;
        truth = GrabClientRows(whole.Window(), truthWidth, kConsoleLines * cellHeight);
    }

    ConsoleWindow console(command, kConsoleRows, kConsoleBufferRows, POINT{kWindowLeft, kWindowTop});
    ASSERT_TRUE(console.Window()) << "the console did not start";
    RECT client{};
    GetClientRect(console.Window(), &client);
    ASSERT_EQ(client.bottom, kConsoleRows * cellHeight);
    MapWindowPoints(console.Window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const POINT centre{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    // Its output ran to the bottom: the wheel takes it back to the first line, as a user would
    // (the console's scrollbar takes no SB_TOP).
    SpinUntilStill(console.Window(), centre, WHEEL_DELTA);
    ASSERT_TRUE(StartSessionAt(centre));
    const RECT region = CapturedRegion();
    SIZE size{};
    const std::vector<uint32_t> image = CaptureWhileScrolling(
        centre, kConsoleBufferRows / 3 + 8, GetParam(), [] { SendWheel(-WHEEL_DELTA); },
        [&] { return ViewHash(console.Window()); }, &size);
    ASSERT_FALSE(image.empty());

    // The last view shows the buffer's last rows.
    const RowJudgement judgement = JudgeControlRows(
        "Console" + std::to_string(GetParam().count()) + "ms", console.Window(), region, image, size,
        (kConsoleLines - (kConsoleBufferRows - kConsoleRows)) * cellHeight, truth, truthWidth, kConsoleLines * cellHeight,
        true);
    EXPECT_TRUE(judgement.Exact()) << judgement.Describe();
    EXPECT_FALSE(m_app->HasExited());
}

INSTANTIATE_TEST_SUITE_P(Console, ScrollingJudgeConsole, ::testing::Values(300ms, 20ms), WheelSpeedName);

// Wine's Registry Editor at a key of 500 subkeys alike but for their counter, with a notch every
// 300 ms: the rows of its tree view, from the top to its last item.
class ScrollingJudgeTreeView : public TallScreenJudge {};

constexpr wchar_t kTreeKey[] = L"Software\\TesseloraJudgeTree";
constexpr int kTreeItems = 500;

// The rows of a grab `width` wide down to its last one that is not all the colour of its last
// row's first pixel (the control's background below its last item).
int RowsDownToTheLastDrawn(const std::vector<uint32_t>& grab, int width) {
    const int rows = static_cast<int>(grab.size()) / width;
    const uint32_t background = grab[static_cast<size_t>(rows - 1) * width] & 0xFFFFFFu;
    for (int y = rows - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            if ((grab[static_cast<size_t>(y) * width + x] & 0xFFFFFFu) != background) {
                return y + 1;
            }
        }
    }
    return 0;
}

TEST_F(ScrollingJudgeTreeView, TheCaptureIsTheTreeShownWhole) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kTreeKey);
    for (int n = 1; n <= kTreeItems; ++n) {
        wchar_t name[64];
        std::swprintf(name, 64, L"%ls\\item %05d", kTreeKey, n);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    struct Cleanup {
        ~Cleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, kTreeKey); }
    } cleanup;
    testing_support::ScopedRegistryValue lastKey(L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit",
                                                 L"LastKey");
    ASSERT_TRUE(lastKey.SetString(L"HKEY_CURRENT_USER\\" + std::wstring(kTreeKey) + L"\\item 00001"));

    int documentRows = 0;
    int truthWidth = 0;
    std::vector<uint32_t> truth;
    {
        RegistryEditor whole(RECT{kWindowLeft, 0, kWindowLeft + kWindowWidth, kTallScreen});
        ASSERT_TRUE(whole.Window()) << "the Registry Editor did not start";
        PumpMessagesFor(1500ms);
        SendMessageW(whole.Control(), WM_VSCROLL, SB_TOP, 0);
        PumpMessagesFor(500ms);
        RECT client{};
        GetClientRect(whole.Control(), &client);
        truthWidth = client.right;
        documentRows = RowsDownToTheLastDrawn(GrabClientRows(whole.Control(), truthWidth, client.bottom), truthWidth);
        ASSERT_GT(documentRows, kTreeItems * 10) << "the tree lists the key's subkeys";
        ASSERT_LT(documentRows, client.bottom - 20) << "the tall window shows the whole tree";
        truth = GrabClientRows(whole.Control(), truthWidth, documentRows);
    }

    RegistryEditor editor(RECT{kWindowLeft, kWindowTop, kWindowLeft + kWindowWidth, kWindowTop + kWindowHeight});
    ASSERT_TRUE(editor.Window()) << "the Registry Editor did not start";
    PumpMessagesFor(1500ms);
    SendMessageW(editor.Control(), WM_VSCROLL, SB_TOP, 0);
    PumpMessagesFor(500ms);
    RECT tree{};
    GetWindowRect(editor.Control(), &tree);
    const POINT centre{(tree.left + tree.right) / 2, (tree.top + tree.bottom) / 2};
    ASSERT_TRUE(StartSessionAt(centre));
    const RECT region = CapturedRegion();
    SIZE size{};
    const std::vector<uint32_t> image = CaptureWhileScrolling(
        centre, documentRows / 40 + 8, 300ms, [] { SendWheel(-WHEEL_DELTA); },
        [&] { return ViewHash(editor.Control()); }, &size);
    ASSERT_FALSE(image.empty());

    // The last view's tree ends, as the truth does, at its last drawn row; the tree's scrollbar
    // stands in the middle of the window.
    RECT client{};
    GetClientRect(editor.Control(), &client);
    const int lastViewRows =
        RowsDownToTheLastDrawn(GrabClientRows(editor.Control(), client.right, client.bottom), client.right);
    const RowJudgement judgement = JudgeControlRows("TreeView300ms", editor.Control(), region, image, size,
                                                    lastViewRows, truth, truthWidth, documentRows, false);
    EXPECT_TRUE(judgement.Exact()) << judgement.Describe();
    EXPECT_FALSE(m_app->HasExited());
}

// The sweep: every program above and a few more views, each scrolled by every way a user
// scrolls, in two window heights. No fixed set of cases can be passed by tuning to it. Each run
// ends in a verdict (row_judgement.h): exact; in order with every missing stretch told (in the
// program's log, with where it is missing); or wrong. Wrong fails. scripts/test.sh runs a sample
// chosen by the commit, scripts/judge-sweep.sh all of it.
enum class SweepProgram {
    NotepadProse,
    NotepadLog,
    Notepad8pt,
    Notepad24pt,
    WordPad,
    Console,
    RegistryTree,
    RegistryList,
    NotepadRepeats,  // blocks of lines the same but for a heading now and then
};
enum class SweepInput {
    Wheel20,
    Wheel60,
    Wheel120,
    Wheel300,
    WheelIrregular,  // gaps of 10 to 350 ms from a seed
    DownArrow,
    PageDownCaretAtStart,
    PageDownCaretAtEnd,
    CtrlEnd,
    WheelUpFromEnd,
    WheelFromMiddle,
};

struct SweepProgramInfo {
    SweepProgram program;
    const char* name;
    bool caret;  // keys move a caret that scrolls the view
};
constexpr SweepProgramInfo SWEEP_PROGRAMS[] = {
    {SweepProgram::NotepadProse, "NotepadProse", true}, {SweepProgram::NotepadLog, "NotepadLog", true},
    {SweepProgram::Notepad8pt, "Notepad8pt", true},     {SweepProgram::Notepad24pt, "Notepad24pt", true},
    {SweepProgram::WordPad, "WordPad", true},           {SweepProgram::Console, "Console", false},
    {SweepProgram::RegistryTree, "RegistryTree", false}, {SweepProgram::RegistryList, "RegistryList", false},
    // Later programs go here, at the end: a case's name and place in the sweep stay as they were.
    {SweepProgram::NotepadRepeats, "NotepadRepeats", true},
};

struct SweepInputInfo {
    SweepInput input;
    const char* name;
    bool key;
};
constexpr SweepInputInfo SWEEP_INPUTS[] = {
    {SweepInput::Wheel20, "Wheel20", false},
    {SweepInput::Wheel60, "Wheel60", false},
    {SweepInput::Wheel120, "Wheel120", false},
    {SweepInput::Wheel300, "Wheel300", false},
    {SweepInput::WheelIrregular, "WheelIrregular", false},
    {SweepInput::DownArrow, "DownArrow", true},
    {SweepInput::PageDownCaretAtStart, "PageDownCaretAtStart", true},
    {SweepInput::PageDownCaretAtEnd, "PageDownCaretAtEnd", true},
    {SweepInput::CtrlEnd, "CtrlEnd", true},
    {SweepInput::WheelUpFromEnd, "WheelUpFromEnd", false},
    {SweepInput::WheelFromMiddle, "WheelFromMiddle", false},
};
constexpr int SWEEP_HEIGHTS[] = {700, 460};

struct SweepCase {
    SweepProgramInfo program;
    SweepInputInfo input;
    int windowHeight = kWindowHeight;
    std::string name;
};
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

std::vector<SweepCase> AllSweepCases() {
    // One window height after the other, so that a part of the sweep covers every program.
    std::vector<SweepCase> cases;
    for (const int height : SWEEP_HEIGHTS) {
        for (const SweepProgramInfo& program : SWEEP_PROGRAMS) {
            for (const SweepInputInfo& input : SWEEP_INPUTS) {
                if (input.key && !program.caret) {
                    continue;  // the console's keys go to its command line, a tree's and a list's move a highlight
                }
                cases.push_back(SweepCase{program, input, height,
                                          std::string(program.name) + "_" + input.name + "_H" + std::to_string(height)});
            }
        }
    }
    return cases;
}

constexpr int kSweepLines = 200;
constexpr int kSweepConsoleLines = 300;
constexpr int kSweepConsoleBufferRows = 320;
constexpr int kSweepRegistryItems = 300;
constexpr wchar_t kSweepTreeKey[] = L"Software\\TesseloraJudgeSweepTree";
constexpr wchar_t kSweepListKey[] = L"Software\\TesseloraJudgeSweepList";

// The rows a registry key's subkeys or values make, created once for all runs of the process.
void CreateSweepRegistryKeys() {
    static bool created = false;
    if (created) {
        return;
    }
    created = true;
    static struct Cleanup {
        ~Cleanup() {
            RegDeleteTreeW(HKEY_CURRENT_USER, kSweepTreeKey);
            RegDeleteTreeW(HKEY_CURRENT_USER, kSweepListKey);
        }
    } cleanup;
    RegDeleteTreeW(HKEY_CURRENT_USER, kSweepTreeKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kSweepListKey);
    for (int n = 1; n <= kSweepRegistryItems; ++n) {
        wchar_t name[96];
        std::swprintf(name, 96, L"%ls\\job-%05d-ab", kSweepTreeKey, n);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegCloseKey(key);
        }
    }
    HKEY list = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSweepListKey, 0, nullptr, 0, KEY_WRITE, nullptr, &list, nullptr) ==
        ERROR_SUCCESS) {
        for (int n = 1; n <= kSweepRegistryItems; ++n) {
            wchar_t name[64];
            std::swprintf(name, 64, L"setting-%05d", n);
            const DWORD value = static_cast<DWORD>(n % 7);
            RegSetValueExW(list, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        }
        RegCloseKey(list);
    }
}

// A settings file in blocks of 24 lines: a heading with its number, then 23 lines the same in
// every block. Only a view that holds a heading tells where it is.
std::string SweepRepeatsLine(int n) {
    static const char* const BODY[] = {"enabled = true", "retries = 3", "timeout = 30", "mode = fast", "", "# end"};
    if (n % 24 == 0) {
        char heading[48];
        std::snprintf(heading, sizeof(heading), "[worker %03d]", n / 24 + 1);
        return heading;
    }
    return BODY[(n % 24) % 6];
}

std::string SweepLogLine(int n) {
    char text[160];
    std::snprintf(text, sizeof(text), "2026-12-13 05:12:%02d [INFO] worker-%d job %05d finished: 0 errors, 0 warnings",
                  n % 60, n % 3, 40000 + n / 2);  // two lines a job: pairs alike but for the worker
    return text;
}

// One program of the sweep, shown in a window: the control that scrolls and how its document is
// moved to a place before the capture.
class SweepSubject {
public:
    SweepSubject(SweepProgram program, const std::filesystem::path& file, const RECT& placement) : m_program(program) {
        switch (program) {
        case SweepProgram::WordPad: m_window = std::make_unique<WordPad>(file, placement); break;
        case SweepProgram::Console: {
            // 40 rows of text for a window 700 pixels tall, and never more than the buffer holds.
            const int rows = std::min<int>(kSweepConsoleBufferRows, (placement.bottom - placement.top) * 40 / 700);
            m_console = std::make_unique<ConsoleWindow>(ConsoleCommand(), rows, kSweepConsoleBufferRows,
                                                        POINT{placement.left, placement.top});
            break;
        }
        case SweepProgram::RegistryTree: m_window = std::make_unique<RegistryEditor>(placement); break;
        case SweepProgram::RegistryList: m_window = std::make_unique<RegistryEditor>(placement, L"SysListView32"); break;
        default: m_window = std::make_unique<Notepad>(file, placement); break;
        }
    }

    static std::wstring ConsoleCommand() {
        return L"for /L %i in (1,1," + std::to_wstring(kSweepConsoleLines) +
               L") do @echo Record %i of the sweep: done, 0 errors, 0 warnings";
    }

    bool Started() const { return Control() != nullptr; }
    HWND Control() const { return m_console ? m_console->Window() : m_window ? m_window->Control() : nullptr; }
    ProgramWindow* Program() const { return m_window.get(); }
    bool IsConsole() const { return m_console != nullptr; }

    // The control's list header, which stays at its top: rows of the client area that never scroll.
    int HeadRows() const {
        HWND header = m_program == SweepProgram::RegistryList ? FindWindowExW(Control(), nullptr, L"SysHeader32", nullptr)
                                                                : nullptr;
        RECT place{};
        return header && IsWindowVisible(header) && GetWindowRect(header, &place) ? place.bottom - place.top : 0;
    }

    POINT Centre() const {
        RECT place{};
        GetWindowRect(Control(), &place);
        return POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    }

    // Moves the view to the document's top or bottom (the console only by the wheel, with the
    // mouse over it), and waits for it to rest.
    void ViewToTop() {
        if (m_console) {
            SpinUntilStill(Control(), Centre(), WHEEL_DELTA);
        } else {
            SendMessageW(Control(), WM_VSCROLL, SB_TOP, 0);
            PumpMessagesFor(500ms);
        }
    }
    void ViewToBottom() {
        if (m_console) {
            SpinUntilStill(Control(), Centre(), -WHEEL_DELTA);
        } else if (m_program == SweepProgram::RegistryList) {
            // Wine's list view leaves a scroll to the bottom unanswered: its last item is shown.
            const LRESULT items = SendMessageW(Control(), LVM_GETITEMCOUNT, 0, 0);
            SendMessageW(Control(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(items - 1), FALSE);
            PumpMessagesFor(500ms);
        } else {
            SendMessageW(Control(), WM_VSCROLL, SB_BOTTOM, 0);
            PumpMessagesFor(500ms);
        }
    }
    void RestFor(std::chrono::milliseconds wait) {
        for (int last = -1; ViewHash(Control()) != last;) {
            last = ViewHash(Control());
            PumpMessagesFor(wait);
        }
    }

private:
    SweepProgram m_program;
    std::unique_ptr<ProgramWindow> m_window;
    std::unique_ptr<ConsoleWindow> m_console;
};

// A program's document shown whole: its rows `width` wide from its control's top (a list
// header's `head` rows first), `rows` in all.
struct SweepTruth {
    std::vector<uint32_t> pixels;
    int width = 0;
    int rows = 0;
    int head = 0;
};

// With TESSELORA_JUDGE_KEEP naming a folder, an image the judge did not find exact is kept
// there beside the truth it was judged by, as NAME.ppm (the judged rows), NAME-truth.ppm and
// NAME-whole.ppm (the image as the program made it, bars and all).
void KeepForInspection(const std::string& name, const PixelRows& rows, int width) {
    const char* folder = std::getenv("TESSELORA_JUDGE_KEEP");
    if (!folder || !*folder) {
        return;
    }
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(rows.count) + "\n255\n";
    for (int y = 0; y < rows.count; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = rows.first[static_cast<size_t>(y) * rows.stride + x];
            bytes += static_cast<char>((pixel >> 16) & 0xFF);
            bytes += static_cast<char>((pixel >> 8) & 0xFF);
            bytes += static_cast<char>(pixel & 0xFF);
        }
    }
    WriteTextFile((std::filesystem::path(folder) / (name + ".ppm")).c_str(), bytes);
}

// Where a view stands in the truth: the document row its first row below the head shows, by
// the rows both show alike (a blinking caret's columns aside); -1 when it cannot be told.
int ViewOffsetInTruth(HWND control, int head, const SweepTruth& truth, const std::vector<ColumnSpan>& masked) {
    RECT client{};
    GetClientRect(control, &client);
    const int width = std::min<int>(truth.width, client.right);
    const std::vector<uint32_t> view = GrabClientRows(control, client.right, client.bottom);
    std::unordered_map<uint64_t, std::vector<int>> where;
    for (int y = truth.head; y < truth.rows; ++y) {
        where[testing_support::HashRow(truth.pixels.data() + static_cast<size_t>(y) * truth.width, width, masked)]
            .push_back(y - truth.head);
    }
    std::unordered_map<int, int> votes;
    for (int y = head; y < client.bottom; ++y) {
        const auto found =
            where.find(testing_support::HashRow(view.data() + static_cast<size_t>(y) * client.right, width, masked));
        if (found == where.end() || found->second.size() > 40) {
            continue;  // plain background and the like tell nothing
        }
        for (const int at : found->second) {
            ++votes[at - (y - head)];
        }
    }
    int best = -1;
    int bestVotes = 0;
    for (const auto& [offset, count] : votes) {
        if (count > bestVotes || (count == bestVotes && offset < best)) {
            best = offset;
            bestVotes = count;
        }
    }
    return bestVotes >= 8 ? best : -1;
}

// How many rows of a view that stands at document row `offset` show the truth's rows there,
// from its first below the head: the rows a text control painted (it leaves a line its view
// cuts blank), or the document's rest where the view shows its end.
int RowsShownAt(HWND control, int head, const SweepTruth& truth, int offset, const std::vector<ColumnSpan>& masked) {
    RECT client{};
    GetClientRect(control, &client);
    const int width = std::min<int>(truth.width, client.right);
    const std::vector<uint32_t> view = GrabClientRows(control, client.right, client.bottom);
    int rows = 0;
    while (head + rows < client.bottom && truth.head + offset + rows < truth.rows &&
           testing_support::HashRow(view.data() + static_cast<size_t>(head + rows) * client.right, width, masked) ==
               testing_support::HashRow(
                   truth.pixels.data() + static_cast<size_t>(truth.head + offset + rows) * truth.width, width, masked)) {
        ++rows;
    }
    return rows;
}

class ScrollingJudgeSweep : public TallScreenJudge, public ::testing::WithParamInterface<SweepCase> {
protected:
    static std::filesystem::path DocumentFile(SweepProgram program) {
        switch (program) {
        case SweepProgram::WordPad: return WriteTextFile(L"tesselora-sweep.rtf", RichDocument(40));
        case SweepProgram::NotepadLog: return WriteLinesFile(L"tesselora-sweep-log.txt", SweepLogLine, kSweepLines);
        case SweepProgram::NotepadRepeats:
            return WriteLinesFile(L"tesselora-sweep-repeats.txt", SweepRepeatsLine, kSweepLines);
        default: return WriteLinesFile(L"tesselora-sweep.txt", ProseLine, kSweepLines);
        }
    }

    // The document whole, in a window as wide as the captured one and as tall as the screen: shown
    // again when `fresh`, else as the last run of the program showed it. (The first program to
    // start in a new Wine prefix may find its fonts not yet settled and show the text in another
    // typeface than the programs after it.)
    static bool Truth(SweepProgram program, const std::filesystem::path& file, SweepTruth& truth, bool fresh = false) {
        static std::map<SweepProgram, SweepTruth> known;
        if (const auto found = known.find(program); found != known.end() && !fresh) {
            truth = found->second;
            return true;
        }
        SweepSubject whole(program, file, RECT{kWindowLeft, 0, kWindowLeft + kWindowWidth, kTallScreen});
        if (!whole.Started()) {
            return false;
        }
        PumpMessagesFor(1500ms);
        if (!whole.IsConsole()) {
            whole.ViewToTop();
        }
        RECT client{};
        GetClientRect(whole.Control(), &client);
        truth.width = client.right;
        truth.head = whole.HeadRows();
        switch (program) {
        case SweepProgram::WordPad:
            truth.rows = whole.Program()->PositionOf(whole.Program()->TextLength()).y;
            break;
        case SweepProgram::Console:
            truth.rows = client.bottom / kSweepConsoleBufferRows * kSweepConsoleLines;
            break;
        case SweepProgram::RegistryTree:
        case SweepProgram::RegistryList:
            truth.rows = RowsDownToTheLastDrawn(GrabClientRows(whole.Control(), truth.width, client.bottom), truth.width);
            break;
        default: {
            const auto* notepad = static_cast<const Notepad*>(whole.Program());
            truth.rows = kSweepLines * notepad->LineHeight();
            break;
        }
        }
        if (truth.rows <= truth.head + 200 || truth.rows >= client.bottom - 2) {
            ADD_FAILURE() << "the tall window does not show the whole document: " << truth.rows << " rows of "
                          << client.bottom;
            return false;
        }
        truth.pixels = GrabClientRows(whole.Control(), truth.width, truth.rows);
        known[program] = truth;
        return true;
    }
};

TEST_P(ScrollingJudgeSweep, TheCaptureIsTheDocumentOrItsGapsAreTold) {
    const SweepCase& c = GetParam();
    const SweepProgram program = c.program.program;
    const SweepInput input = c.input.input;
    CreateSweepRegistryKeys();
    testing_support::ScopedRegistryValue wrap(L"Software\\Microsoft\\Notepad", L"fWrap");
    ASSERT_TRUE(wrap.SetDword(0));
    testing_support::ScopedRegistryValue pointSize(L"Software\\Microsoft\\Notepad", L"iPointSize");
    if (program == SweepProgram::Notepad8pt || program == SweepProgram::Notepad24pt) {
        ASSERT_TRUE(pointSize.SetDword(program == SweepProgram::Notepad8pt ? 80 : 240));  // tenths of a point
    }
    testing_support::ScopedRegistryValue lastKey(L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit",
                                                 L"LastKey");
    if (program == SweepProgram::RegistryTree) {
        ASSERT_TRUE(lastKey.SetString(L"HKEY_CURRENT_USER\\" + std::wstring(kSweepTreeKey) + L"\\job-00001-ab"));
    } else if (program == SweepProgram::RegistryList) {
        ASSERT_TRUE(lastKey.SetString(L"HKEY_CURRENT_USER\\" + std::wstring(kSweepListKey)));
    }
    const std::filesystem::path file = DocumentFile(program);
    SweepTruth truth;
    ASSERT_TRUE(Truth(program, file, truth)) << "the truth of " << c.program.name;

    SweepSubject subject(program, file,
                         RECT{kWindowLeft, kWindowTop, kWindowLeft + kWindowWidth, kWindowTop + c.windowHeight});
    ASSERT_TRUE(subject.Started()) << c.program.name << " did not start";
    PumpMessagesFor(1500ms);
    HWND control = subject.Control();
    const int head = subject.HeadRows();
    ASSERT_EQ(head, truth.head);
    RECT client{};
    GetClientRect(control, &client);
    const int viewRows = client.bottom - head;
    // A notch moves three lines of text, or rows of about 16 pixels.
    const int rowsPerNotch = program == SweepProgram::Notepad24pt ? 96 : program == SweepProgram::Notepad8pt ? 33 : 48;
    const int notches = (truth.rows - truth.head) / rowsPerNotch + 8;
    // The caret: where keys start from, and masked in the comparison where it blinks (at a line's
    // start, and after the text's end).
    std::vector<ColumnSpan> masked;
    if (ProgramWindow* window = subject.Program(); window && c.program.caret) {
        for (const LRESULT at : {LRESULT{0}, window->TextLength()}) {
            const int x = window->PositionOf(at).x;
            masked.push_back(ColumnSpan{x - 2, x + 3});
        }
        const bool caretAtStart = input != SweepInput::PageDownCaretAtEnd && c.input.key;
        if (caretAtStart) {
            SendMessageW(control, EM_SETSEL, 0, 0);
        }
    }
    switch (input) {
    case SweepInput::WheelUpFromEnd: subject.ViewToBottom(); break;
    case SweepInput::WheelFromMiddle:
        subject.ViewToTop();
        MoveMouseTo(subject.Centre());
        for (int k = 0; k < notches / 2; ++k) {
            SendWheel(-WHEEL_DELTA);
            PumpMessagesFor(40ms);
        }
        break;
    default: subject.ViewToTop(); break;
    }
    subject.RestFor(400ms);
    int firstOffset = ViewOffsetInTruth(control, head, truth, masked);
    if (firstOffset < 0) {
        // The truth kept from an earlier run may show another typeface: it is shown again.
        ASSERT_TRUE(Truth(program, file, truth, true)) << "the truth of " << c.program.name;
        SetForegroundWindow(subject.Program() ? subject.Program()->Window() : control);
        PumpMessagesFor(500ms);
        firstOffset = ViewOffsetInTruth(control, head, truth, masked);
    }
    ASSERT_GE(firstOffset, 0) << "the first view is not found in the truth";
    // Notepad scrolls by whole lines and says which line is first in view: where lines alike in
    // their shown columns leave the pixels in doubt (24 pt lines cut at the window's edge), that
    // line tells where the view stands.
    const auto* notepad = program == SweepProgram::WordPad || subject.IsConsole() || !c.program.caret
                              ? nullptr
                              : static_cast<const Notepad*>(subject.Program());
    const auto byLine = [&](int byPixels, const char* which) {
        const int offset = notepad->FirstVisibleLine() * notepad->LineHeight();
        if (offset != byPixels) {
            std::printf("[judge] %s: the %s view stands at row %d by its first line, at row %d by its pixels\n",
                        c.name.c_str(), which, offset, byPixels);
        }
        return offset;
    };
    int firstShown = 0;
    if (notepad) {
        firstOffset = byLine(firstOffset, "first");
        firstShown = RowsShownAt(control, head, truth, firstOffset, masked);
    }

    const POINT centre = subject.Centre();
    ASSERT_TRUE(StartSessionAt(centre));
    const RECT region = CapturedRegion();
    // The inputs, as a user gives them.
    uint32_t seed = 2166136261u;
    for (const char ch : c.name) {
        seed = (seed ^ static_cast<uint8_t>(ch)) * 16777619u;
    }
    int steps = notches;
    std::function<void()> step = [] { SendWheel(-WHEEL_DELTA); };
    std::function<std::chrono::milliseconds()> gap = [] { return 120ms; };
    switch (input) {
    case SweepInput::Wheel20: gap = [] { return 20ms; }; break;
    case SweepInput::Wheel60: gap = [] { return 60ms; }; break;
    case SweepInput::Wheel300: gap = [] { return 300ms; }; break;
    case SweepInput::WheelIrregular:
        gap = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return std::chrono::milliseconds(10 + static_cast<int>((seed >> 8) % 341));
        };
        break;
    case SweepInput::WheelUpFromEnd: step = [] { SendWheel(WHEEL_DELTA); }; break;
    case SweepInput::DownArrow:
        steps = (truth.rows - truth.head) / 12 + 8;  // enough for lines of 12 rows or more
        step = [] { SendKeyPress(VK_DOWN); };
        gap = [] { return 60ms; };
        break;
    case SweepInput::PageDownCaretAtStart:
    case SweepInput::PageDownCaretAtEnd:
        steps = (truth.rows - truth.head) / std::max(1, viewRows - 40) + 4;
        step = [] { SendKeyPress(VK_NEXT); };
        gap = [] { return 700ms; };
        break;
    case SweepInput::CtrlEnd:
        steps = 1;
        step = [] { SendKeyPress(VK_END, {VK_CONTROL}); };
        gap = [] { return 700ms; };
        break;
    default: break;
    }
    MoveMouseTo(centre);
    PumpMessagesFor(200ms);
    for (int k = 0; k < steps; ++k) {
        step();
        PumpMessagesFor(gap());
    }
    subject.RestFor(500ms);
    int lastOffset = ViewOffsetInTruth(control, head, truth, masked);
    int lastShown = 0;
    if (notepad && lastOffset >= 0) {
        lastOffset = byLine(lastOffset, "last");
        lastShown = RowsShownAt(control, head, truth, lastOffset, masked);
    }
    PumpMessagesFor(600ms);
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitForClipboardImage(30s)) << "no image on the clipboard";
    EXPECT_TRUE(WaitUntil([] { return !AnyCaptureWindowLeft(); }, 15s)) << "a window of the capture is left";
    SIZE size{};
    const std::vector<uint32_t> image = ClipboardDibPixels(&size);
    ASSERT_FALSE(image.empty());
    ASSERT_GE(lastOffset, 0) << "the last view is not found in the truth";
    // A run whose inputs did not move the view tried nothing: it has no verdict, not "exact".
    ASSERT_NE(firstOffset, lastOffset) << "the view did not move";

    // The judged rows: the document from the higher of the first and last views to the end of
    // the lower one, below the head. The image shows the head once, at its top.
    const int documentRows = truth.rows - truth.head;
    const int top = std::min(firstOffset, lastOffset);
    const int bottomOffset = std::max(firstOffset, lastOffset);
    const int bottomViewRows = std::min(viewRows, documentRows - bottomOffset);
    const int judgedRows = bottomOffset + bottomViewRows - top;
    std::vector<uint32_t> judged(truth.pixels.begin(), truth.pixels.begin() + static_cast<size_t>(truth.head) * truth.width);
    judged.insert(judged.end(), truth.pixels.begin() + static_cast<size_t>(truth.head + top) * truth.width,
                  truth.pixels.begin() + static_cast<size_t>(truth.head + top + judgedRows) * truth.width);

    RECT screenClient = client;
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&screenClient), 2);
    const int textTop = screenClient.top - region.top;
    const int left = screenClient.left - region.left;
    // The image's last view is taken to be the program's last one, which shows the document down
    // to its end; an image that ends on another view (its rows after it missing) shows the page
    // further, down to the view's last whole line (a text control leaves a blank strip below it).
    const auto lastViewEnd = [&](int viewDocumentRows) {
        return std::min<int>(static_cast<int>(size.cy) - (region.bottom - region.top) + textTop + head + viewDocumentRows,
                             size.cy);
    };
    const int width = std::min({truth.width, static_cast<int>(client.right), static_cast<int>(size.cx) - left});
    ASSERT_GT(width, 100) << "the image shows too little of the control: " << size.cx << " x " << size.cy;
    const auto imageRows = [&](int textEnd) {
        return PixelRows{image.data() + static_cast<size_t>(std::max(0, textTop)) * size.cx + left,
                         static_cast<int>(size.cx), std::max(0, textEnd - textTop)};
    };
    // Where Notepad said which line each view showed, the image's first and last rows are judged
    // at those places: on a page whose lines come back alike, the pixels alone may put a view
    // at a look-alike place and count stretches the program never left out. The edit control
    // draws whole lines only: a view's rows below its last whole line are blank.
    const auto knownViews = [&](const PixelRows& rows) {
        std::vector<testing_support::KnownView> views;
        if (notepad) {
            const bool firstOnTop = firstOffset <= lastOffset;
            views.push_back({head, head, viewRows, firstOnTop ? firstShown : lastShown});
            views.push_back({rows.count - bottomViewRows, head + judgedRows - bottomViewRows, bottomViewRows,
                             std::min(firstOnTop ? lastShown : firstShown, bottomViewRows)});
        }
        return views;
    };
    const PixelRows judgedTruth{judged.data(), truth.width, truth.head + judgedRows};
    PixelRows got = imageRows(lastViewEnd(bottomViewRows));
    RowJudgement judgement = JudgeRows(judgedTruth, got, width, masked, knownViews(got));
    if (!judgement.Exact() && !judgement.gaps.empty() && judgement.gaps.back().imageRow == got.count) {
        for (int rows = viewRows; rows > bottomViewRows; --rows) {
            const PixelRows longer = imageRows(lastViewEnd(rows));
            if (longer.count <= got.count) {
                break;
            }
            const RowJudgement endsElsewhere = JudgeRows(judgedTruth, longer, width, masked, knownViews(longer));
            if (endsElsewhere.InOrder() && endsElsewhere.gaps.size() == judgement.gaps.size() &&
                endsElsewhere.gaps.back().imageRow == longer.count) {
                got = longer;
                judgement = endsElsewhere;
                break;
            }
        }
    }
    const std::vector<std::string> logLines = ReadLogMessages();
    const testing_support::ToldGaps told = testing_support::ParseToldGaps(logLines);
    // Where a stretch is missing beside rows alike (the blank rows between lines), the judge
    // cannot tell on which of them the seam lies: a told place may be that far off.
    constexpr int kSeamSlack = 16;
    const testing_support::Verdict verdict = testing_support::JudgeVerdict(judgement, told, textTop, kSeamSlack, static_cast<int>(size.cy));
    std::printf("[judge] verdict %s: %s (%s; image %ld x %ld, views at rows %d and %d of %d; %d stretches missing, "
                "%d told)\n",
                c.name.c_str(), testing_support::VerdictName(verdict), judgement.Describe().c_str(), size.cx, size.cy,
                firstOffset, lastOffset, documentRows, static_cast<int>(judgement.gaps.size()), told.stretches);
    EXPECT_NE(verdict, testing_support::Verdict::Wrong) << judgement.Describe();
    if (verdict != testing_support::Verdict::Exact) {
        // What the judge saw and what the program said, for whoever reads the sweep's log.
        for (const testing_support::RowGap& gap : judgement.gaps) {
            std::printf("[judge] %s: rows %d-%d of the document missing before image row %d\n", c.name.c_str(),
                        top + gap.truthRow - truth.head, top + gap.truthRow - truth.head + gap.rows - 1,
                        textTop + gap.imageRow);
        }
        // The first runs of each kind: enough to find them in the kept image.
        constexpr size_t kRunsShown = 12;
        for (const testing_support::RowRun& run : std::vector<testing_support::RowRun>(
                 judgement.repeats.begin(), judgement.repeats.begin() + std::min(kRunsShown, judgement.repeats.size()))) {
            std::printf("[judge] %s: image rows %d-%d repeat document rows from %d\n", c.name.c_str(),
                        textTop + run.imageRow, textTop + run.imageRow + run.rows - 1, top + run.truthRow - truth.head);
        }
        for (const testing_support::RowRun& run :
             std::vector<testing_support::RowRun>(judgement.strangers.begin(),
                                                  judgement.strangers.begin() +
                                                      std::min(kRunsShown, judgement.strangers.size()))) {
            std::printf("[judge] %s: image rows %d-%d are no row of the document\n", c.name.c_str(),
                        textTop + run.imageRow, textTop + run.imageRow + run.rows - 1);
        }
        for (const std::string& line : logLines) {
            if (line.find("Scrolling capture:") != std::string::npos) {
                std::printf("[judge] %s: log: %s\n", c.name.c_str(), line.c_str());
            }
        }
        KeepForInspection(c.name, got, width);
        KeepForInspection(c.name + "-whole", PixelRows{image.data(), static_cast<int>(size.cx), static_cast<int>(size.cy)},
                          static_cast<int>(size.cx));
        KeepForInspection(c.name + "-truth", PixelRows{judged.data(), truth.width, truth.head + judgedRows}, width);
    }
    EXPECT_FALSE(m_app->HasExited());
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::string SweepCaseName(const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Sweep, ScrollingJudgeSweep, ::testing::ValuesIn(AllSweepCases()), SweepCaseName);

}  // namespace
}  // namespace tesselora::e2e
