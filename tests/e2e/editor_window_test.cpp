// The editor end to end: a full-screen capture opens it, real input draws on it, a digit key
// saves through a BMP profile, and the saved pixels are checked against the capture.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "app/app.h"
#include "app/system_integration.h"
#include "export_pipeline/clipboard_manager.h"
#include "e2e/driver.h"
#include "editor/editor_view.h"
#include "i18n/i18n.h"
#include "e2e/own_windows.h"
#include "test_support/clipboard_support.h"
#include "test_support/image_support.h"
#include "test_support/registry_value.h"
#include "test_support/input_support.h"
#include "test_support/test_files.h"
#include "test_support/test_window.h"

namespace tesselora::e2e {
namespace {

using namespace testing_support;

constexpr WPARAM kFullScreenMode = static_cast<WPARAM>(AppCaptureMode::FullScreen);
// The toolbar's default colour and the selection marks' accent, as 8-bit RGB.
constexpr uint32_t kAnnotationRed = 0xDC2626;
constexpr uint32_t kSelectionBlue = 0x2563EB;

bool Near(uint32_t pixel, uint32_t rgb, int tolerance) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string Utf8Json(const std::filesystem::path& path) {
    std::string text;
    for (char c : path.string()) {
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return text;
}

std::string ProfileJson(const char* shortcut, const std::filesystem::path& folder, bool closeAfter) {
    return std::string("{\"name\":\"E2E ") + shortcut + "\",\"shortcut\":\"" + shortcut + "\",\"target_folder\":\"" +
           Utf8Json(folder) + "\",\"format\":\"bmp\",\"filename_template\":\"e2e_{seq:3}\"," +
           "\"copy_to_clipboard\":false,\"open_folder_after\":false,\"close_editor_after\":" +
           (closeAfter ? "true" : "false") + "}";
}

void SendKey(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(INPUT));
}

// The editor's view, derived as the program derives it: client size, fit zoom, centred.
struct EditorGeometry {
    HWND hwnd = nullptr;
    editor::ViewTransform view;

    POINT ScreenOfClient(float x, float y) const {
        POINT p{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
        ClientToScreen(hwnd, &p);
        return p;
    }
    POINT ScreenOfImage(float x, float y) const {
        const Point2F dip = view.ToView(Point2F(x, y));
        return ScreenOfClient(dip.x, dip.y);
    }
    // Centre of toolbar slot k (0 Select, 1 arrow variant, 2 shape variant, 4 Text).
    POINT ToolSlot(int k) const {
        const float left = std::max((view.viewWidth - 904.0f) / 2.0f, 12.0f);
        return ScreenOfClient(left + 149.0f + 37.0f * static_cast<float>(k), 38.0f);
    }
    void ChooseTool(int slot) const {
        ClickAt(ToolSlot(slot), 100ms);
        PumpMessagesFor(150ms);
    }
    // Drags the active tool between two capture points.
    void Draw(Point2F from, Point2F to) const {
        DragMouse(ScreenOfImage(from.x, from.y), ScreenOfImage(to.x, to.y));
        PumpMessagesFor(200ms);
    }
    // Chooses the tool of `slot` and drags it between two capture points.
    void DrawWith(int slot, Point2F from, Point2F to) const {
        ChooseTool(slot);
        Draw(from, to);
    }
};

EditorGeometry Measure(HWND editor, int imageWidth, int imageHeight) {
    EditorGeometry g;
    g.hwnd = editor;
    RECT client{};
    GetClientRect(editor, &client);
    RECT outer{};
    GetWindowRect(editor, &outer);
    g.view.viewWidth = static_cast<float>(client.right);
    g.view.viewHeight = static_cast<float>(client.bottom);
    g.view.imageWidth = static_cast<float>(imageWidth);
    g.view.imageHeight = static_cast<float>(imageHeight);
    const float availableWidth = static_cast<float>(outer.right - outer.left - 80);
    const float availableHeight = static_cast<float>(outer.bottom - outer.top - 140);
    if (imageWidth > availableWidth || imageHeight > availableHeight) {
        g.view.zoom = std::clamp(std::min(availableWidth / imageWidth, availableHeight / imageHeight), 0.1f, 1.0f);
    }
    return g;
}

// The arrow the tests draw from (300, 300) to (700, 500) of a full-screen capture, once it is on
// the screen (a slow start may still be working through the drag); false when it never showed.
bool DrawTheArrow(const EditorGeometry& g) {
    g.DrawWith(1, Point2F(300, 300), Point2F(700, 500));
    const POINT middle = g.ScreenOfImage(500, 400);
    return WaitUntilPumping(
        [&] {
            const std::vector<uint32_t> around = ScreenPixels(RECT{middle.x - 3, middle.y - 3, middle.x + 4, middle.y + 4});
            return std::any_of(around.begin(), around.end(), [](uint32_t p) { return Near(p, kAnnotationRed, 30); });
        },
        10s);
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Whether an image of the screen's width shows that arrow's middle.
bool ShowsTheArrow(const std::vector<uint32_t>& pixels, int width) {
    const auto redAt = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * width + x;
        return i < pixels.size() && Near(pixels[i] & 0xFFFFFFu, kAnnotationRed, 30);
    };
    return redAt(500, 400) || redAt(500, 401) || redAt(501, 400);
}

struct Box {
    float left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class EditorWindowTest : public FreshStartTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        m_out = std::filesystem::temp_directory_path() / L"tesselora_e2e_editor";
        std::error_code ignored;
        std::filesystem::remove_all(m_out, ignored);
        std::filesystem::create_directories(m_out / L"saved");
        // A file where a folder should be: nothing can be written below it.
        WriteBytes(m_out / L"blocker", "not a folder");
        WriteConfig(R"({"showEditorAfterCapture": true})");
        std::string profiles("[");
        profiles += ProfileJson("1", m_out / L"saved", false);
        profiles += ",";
        profiles += ProfileJson("2", m_out / L"blocker" / L"sub", true);
        // Every option the program honours: the annotated file, the "orig_" copy, the clipboard
        // with the saved file, close after saving, and a name without a number.
        profiles += ",{\"name\":\"E2E 3\",\"shortcut\":\"3\",\"target_folder\":\"" + Utf8Json(m_out / L"full") +
                    "\",\"format\":\"bmp\",\"filename_template\":\"shot\",\"copy_to_clipboard\":true," +
                    "\"open_folder_after\":false,\"close_editor_after\":true,\"exports\":{\"annotated\":true," +
                    "\"clean_original\":true,\"sidecar_project\":true}}";
        profiles += "]";
        std::filesystem::create_directories(m_out / L"full");
        WriteBytes(AppDataFolder() / L"profiles.json", profiles);
        ClearClipboard();
    }
public:
    HWND OpenEditor(AppProcess& app) { return OpenEditorOnFullScreenCapture(app); }

protected:
    // Starts the program, asks for a full-screen capture and waits for the editor; null on failure.
    HWND OpenEditorOnFullScreenCapture(AppProcess& app) {
        if (!app.Started()) {
            return nullptr;
        }
        HWND hidden = WaitForStartup();
        if (!hidden || !PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreenMode, 0)) {
            return nullptr;
        }
        HWND editor = nullptr;
        WaitUntilPumping(
            [&] {
                editor = FindWindowW(L"TesseloraEditorWindow", nullptr);
                return editor && IsWindowVisible(editor);
            },
            20s);
        return editor && IsWindowVisible(editor) ? editor : nullptr;
    }

    // The same editor once its capture is on the clipboard, made the foreground window.
    HWND OpenForegroundEditor(AppProcess& app) {
        HWND editor = OpenEditorOnFullScreenCapture(app);
        if (!editor || !WaitUntilPumping([] { return ClipboardDibSize().cx > 0; }, 10s)) {
            return nullptr;
        }
        SetForegroundWindow(editor);
        return editor;
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_out, ignored);
    }

    std::filesystem::path m_out;
};

TEST_F(EditorWindowTest, DrawUndoRedoSaveByDigitKeyAndAFailedSaveKeepsTheEditorOpen) {
    core::ScopedComInit com;
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // Known pixels under the capture; the window goes before the editor is drawn on.
    std::optional<TestWindow> pattern;
    pattern.emplace(TestWindowOptions{.className = L"TesseloraE2EEditorPattern",
                                      .rect = RECT{0, 0, screenWidth, screenHeight},
                                      .exStyle = WS_EX_TOOLWINDOW,
                                      .paint = PaintingPixels(TestPattern)});
    PumpMessagesFor(300ms);

    // The editor opens and the capture is on the clipboard at once.
    AppProcess app(L"--silent");
    HWND editor = OpenEditorOnFullScreenCapture(app);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WaitUntilPumping(
        [&] {
            const SIZE size = ClipboardDibSize();
            return size.cx == screenWidth && size.cy == screenHeight;
        },
        10s));
    SIZE clipSize{};
    const std::vector<uint32_t> capture = ClipboardDibPixels(&clipSize);
    ASSERT_EQ(capture.size(), static_cast<size_t>(screenWidth) * screenHeight);
    // The capture shows the pattern window.
    EXPECT_EQ(capture[static_cast<size_t>(500) * screenWidth + 700] & 0xFFFFFFu, TestPattern(700, 500));
    pattern.reset();
    PumpMessagesFor(300ms);

    const EditorGeometry g = Measure(editor, screenWidth, screenHeight);
    SetForegroundWindow(editor);

    g.DrawWith(1, Point2F(300, 300), Point2F(600, 450));   // an arrow
    g.DrawWith(2, Point2F(900, 250), Point2F(1200, 500));  // a rectangle
    // Undo takes the text away, redo brings it back: the screen around it says so. The pattern
    // has reddish pixels of its own, so they are counted before the text is there.
    const POINT textTopLeft = g.ScreenOfImage(390, 640);
    const POINT textBottomRight = g.ScreenOfImage(520, 720);
    const RECT textArea{textTopLeft.x, textTopLeft.y, textBottomRight.x, textBottomRight.y};
    // The text's red letters on screen, counted where no other annotation is.
    const auto redOnScreen = [&] {
        const std::vector<uint32_t> pixels = ScreenPixels(textArea);
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return Near(p, kAnnotationRed, 30); });
    };
    const std::ptrdiff_t redOfThePattern = redOnScreen();
    // A text: click with the Text tool, type, Enter.
    g.ChooseTool(4);
    ClickAt(g.ScreenOfImage(400, 650), 100ms);
    PumpMessagesFor(200ms);
    SendKeyPress('H', {VK_SHIFT});
    SendKeyPress('I');
    SendKeyPress(VK_RETURN);
    PumpMessagesFor(300ms);

    constexpr std::ptrdiff_t kSomeLetters = 15;
    ASSERT_TRUE(WaitUntilPumping([&] { return redOnScreen() > redOfThePattern + kSomeLetters; }, 5s));
    SendKeyPress('Z', {VK_CONTROL});
    EXPECT_TRUE(WaitUntilPumping([&] { return redOnScreen() <= redOfThePattern; }, 5s)) << "undo leaves the text on screen";
    SendKeyPress('Y', {VK_CONTROL});
    EXPECT_TRUE(WaitUntilPumping([&] { return redOnScreen() > redOfThePattern + kSomeLetters; }, 5s)) << "redo does not bring it back";

    // Select the rectangle: its marks show on screen and must not reach the file.
    g.ChooseTool(0);
    ClickAt(g.ScreenOfImage(900, 375), 100ms);
    PumpMessagesFor(400ms);
    const POINT rectTopLeft = g.ScreenOfImage(880, 230);
    const POINT rectBottomRight = g.ScreenOfImage(1220, 520);
    const std::vector<uint32_t> selectedOnScreen =
        ScreenPixels(RECT{rectTopLeft.x, rectTopLeft.y, rectBottomRight.x, rectBottomRight.y});
    EXPECT_GT(std::count_if(selectedOnScreen.begin(), selectedOnScreen.end(),
                            [](uint32_t p) { return Near(p, kSelectionBlue, 40); }),
              10);

    // Save with the digit key: one file, a history entry, the editor stays (the profile keeps it).
    SendKeyPress('1');
    const std::filesystem::path saved = m_out / L"saved" / L"e2e_001.bmp";
    ASSERT_TRUE(WaitUntilPumping([&] { return std::filesystem::exists(saved); }, 10s));
    ASSERT_TRUE(WaitUntilPumping(
        [&] { return ReadBytes(AppDataFolder() / L"history.json").find("e2e_001.bmp") != std::string::npos; }, 5s));

    PumpMessagesFor(300ms);
    DecodedImage image;
    ASSERT_TRUE(WaitUntilPumping(
        [&] {
            image = DecodeImageFile(saved);
            return image.ok;
        },
        5s));
    ASSERT_EQ(image.width, static_cast<UINT>(screenWidth));
    ASSERT_EQ(image.height, static_cast<UINT>(screenHeight));

    const Box arrowBox{270, 270, 630, 480};
    const Box rectBox{870, 220, 1230, 530};
    const Box textBox{380, 630, 650, 740};
    size_t arrowRed = 0;
    size_t rectRed = 0;
    size_t textRed = 0;
    size_t changedOutside = 0;
    size_t selectionMarks = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const uint32_t got = image.At(static_cast<UINT>(x), static_cast<UINT>(y)) & 0xFFFFFFu;
            const uint32_t want = capture[static_cast<size_t>(y) * screenWidth + x] & 0xFFFFFFu;
            const bool red = got != want && Near(got, kAnnotationRed, 30);
            if (arrowBox.Contains(x, y)) {
                arrowRed += red;
            } else if (rectBox.Contains(x, y)) {
                rectRed += red;
            } else if (textBox.Contains(x, y)) {
                textRed += red;
            } else if (got != want) {
                ++changedOutside;
            }
            // The selected rectangle's marks would be accent blue around it (text edges over the
            // pattern may blend into something bluish, so only its box is searched).
            if (rectBox.Contains(x, y) && got != want && Near(got, kSelectionBlue, 40)) {
                ++selectionMarks;
            }
        }
    }
    EXPECT_GT(arrowRed, 200u);
    EXPECT_GT(rectRed, 300u);
    EXPECT_GT(textRed, 20u);
    EXPECT_EQ(changedOutside, 0u) << "pixels away from the annotations must be the capture's";
    EXPECT_EQ(selectionMarks, 0u);
    EXPECT_TRUE(IsWindowVisible(editor));

    // A held digit key (its auto-repeat arrives as further presses with the repeat bit) saves once.
    SetForegroundWindow(editor);
    for (int i = 0; i < 4; ++i) {
        SendKey('1', true);
        PumpMessagesFor(60ms);
    }
    SendKey('1', false);
    const std::filesystem::path second = m_out / L"saved" / L"e2e_002.bmp";
    ASSERT_TRUE(WaitUntilPumping([&] { return std::filesystem::exists(second); }, 10s));
    PumpMessagesFor(1500ms);
    EXPECT_FALSE(std::filesystem::exists(m_out / L"saved" / L"e2e_003.bmp"));

    // A save into a folder that cannot be written: the editor stays open although the profile
    // asks to close, and the history gains nothing.
    const std::string historyBefore = ReadBytes(AppDataFolder() / L"history.json");
    SetForegroundWindow(editor);
    SendKeyPress('2');
    // The log says which folder and why.
    const std::string failed = "Editor: save failed: the target folder \"" + (m_out / L"blocker" / L"sub").string() +
                               "\" cannot be reached or made: ";
    ASSERT_TRUE(WaitUntilPumping([&] { return LogLinesContaining(failed) > 0; }, 10s));
    PumpMessagesFor(500ms);
    EXPECT_TRUE(IsWindow(editor) && IsWindowVisible(editor));
    EXPECT_EQ(ReadBytes(AppDataFolder() / L"history.json"), historyBefore);
}

// A logoff, or a restart for an update, ends the program through the session's end messages, and
// Windows may end the process as soon as they are answered: by then the open editor has taken its
// close road (the annotated picture on the clipboard and kept as a file in the clipboard folder),
// the settings are written and the Print Screen key is Windows' again. The logoff is never held up.
TEST_F(EditorWindowTest, TheEndOfTheSessionKeepsTheAnnotationsAndGivesThePrintScreenKeyBack) {
    core::ScopedComInit com;
    ScopedRegistryValue snipping(core::SystemIntegration::kKeyboardKey, core::SystemIntegration::kPrintScreenValue);
    ASSERT_TRUE(snipping.SetDword(1));
    const std::filesystem::path clipboardFolder = export_pipeline::ClipboardManager::GetClipboardFolder();
    const auto filesBefore = FilesIn(clipboardFolder);
    AppProcess app(L"--silent");
    HWND editor = OpenForegroundEditor(app);
    ASSERT_NE(editor, nullptr);
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    ASSERT_TRUE(DrawTheArrow(Measure(editor, screenWidth, GetSystemMetrics(SM_CYVIRTUALSCREEN))));
    EXPECT_EQ(snipping.GetDword(), 0u);

    HWND hidden = FindHiddenWindow();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hidden, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the program held the logoff up";
    ASSERT_TRUE(SendMessageTimeoutW(hidden, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 20000, &answer));
    app.Kill();

    SIZE size{};
    const std::vector<uint32_t> copied = ClipboardDibPixels(&size);
    ASSERT_EQ(size.cx, screenWidth);
    EXPECT_TRUE(ShowsTheArrow(copied, screenWidth)) << "the annotations were dropped";
    std::vector<std::filesystem::path> kept;
    for (const auto& file : FilesIn(clipboardFolder)) {
        if (std::find(filesBefore.begin(), filesBefore.end(), file) == filesBefore.end()) kept.push_back(file);
    }
    ASSERT_FALSE(kept.empty()) << "no file was kept in the clipboard folder";
    const DecodedImage file = DecodeImageFile(kept.back());
    EXPECT_TRUE(ShowsTheArrow(file.pixels, static_cast<int>(file.width))) << kept.back();
    EXPECT_EQ(snipping.GetDword(), 1u) << "the Print Screen key was not given back";
    EXPECT_EQ(ConfigValue("printScreenSnippingTurnedOff"), false) << ReadConfigText();
    EXPECT_TRUE(LogContains("The session ends: closed down"));
}

TEST_F(EditorWindowTest, DeactivationAndTheCopyButtonCopyTheAnnotationsAndTheDelayMenuCapturesLater) {
    core::ScopedComInit com;
    AppProcess app(L"--silent");
    HWND editor = OpenForegroundEditor(app);
    ASSERT_NE(editor, nullptr);
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const EditorGeometry g = Measure(editor, screenWidth, screenHeight);

    const auto arrowOnClipboard = [&] {
        SIZE size{};
        const std::vector<uint32_t> copied = ClipboardDibPixels(&size);
        return size.cx == screenWidth && size.cy == screenHeight && ShowsTheArrow(copied, screenWidth);
    };
    ASSERT_TRUE(DrawTheArrow(g));
    EXPECT_FALSE(arrowOnClipboard());

    // Switching to another window after a change copies the annotated capture, once. Windows are
    // activated by clicks, as a user does: on the other window, and on the toolbar's separator
    // (which does nothing else).
    const TestWindow elsewhere({.className = L"TesseloraE2EElsewhere", .rect = RECT{0, 0, 160, 120}});
    const float left = std::max((g.view.viewWidth - 904.0f) / 2.0f, 12.0f);
    const auto activate = [](HWND window, POINT at) {
        ClickAt(at, 50ms);
        return WaitUntilPumping([&] { return GetForegroundWindow() == window; }, 5s);
    };
    DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(activate(elsewhere.Handle(), POINT{8, 8}));
    ASSERT_TRUE(WaitUntilPumping([&] { return GetClipboardSequenceNumber() != before; }, 10s));
    PumpMessagesFor(300ms);
    EXPECT_TRUE(arrowOnClipboard());
    ASSERT_TRUE(activate(editor, g.ScreenOfClient(left + 125.0f, 38.0f)));
    PumpMessagesFor(300ms);
    before = GetClipboardSequenceNumber();
    ASSERT_TRUE(activate(elsewhere.Handle(), POINT{8, 8}));
    PumpMessagesFor(800ms);
    EXPECT_EQ(GetClipboardSequenceNumber(), before) << "nothing changed, nothing is copied again";
    ASSERT_TRUE(activate(editor, g.ScreenOfClient(left + 125.0f, 38.0f)));

    // The Copy button: the third command button (Undo, Redo, Copy, Settings).
    ClearClipboard();
    before = GetClipboardSequenceNumber();
    ClickAt(g.ScreenOfClient(left + 823.0f + 16.0f, 38.0f), 100ms);
    ASSERT_TRUE(WaitUntilPumping([&] { return GetClipboardSequenceNumber() != before && ClipboardDibSize().cx > 0; }, 10s));
    PumpMessagesFor(300ms);
    EXPECT_TRUE(arrowOnClipboard());

    // A right press on the Delay button opens its menu; the third entry is 5 seconds.
    MoveMouseTo(g.ScreenOfClient(left + 49.0f + 16.0f, 38.0f));
    PumpMessagesFor(100ms);
    INPUT press[2]{};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(2, press, sizeof(INPUT));
    ASSERT_TRUE(WaitUntilPumping([] { return FindWindowW(L"#32768", nullptr) != nullptr; }, 5s));
    PumpMessagesFor(200ms);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RETURN);
    const auto chosen = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(editor) || !IsWindowVisible(editor); }, 3s));
    // The region capture comes about five seconds later, not at once.
    HWND overlay = nullptr;
    ASSERT_TRUE(WaitUntilPumping(
        [&] { return (overlay = FindShownOverlay()) != nullptr; }, 12s));
    EXPECT_GE(std::chrono::steady_clock::now() - chosen, 4s);
    SendKeyPress(VK_ESCAPE);
    PumpMessagesFor(200ms);
    SendKeyPress(VK_ESCAPE);
}

// Shows known pixels over the whole screen while a full-screen capture is taken, and opens the
// editor on it; the capture's pixels as the clipboard had them when the editor opened.
struct PatternCapture {
    HWND editor = nullptr;
    std::vector<uint32_t> pixels;
};

PatternCapture OpenEditorOnPattern(EditorWindowTest& test, AppProcess& app, PixelFunction paint = TestPattern) {
    PatternCapture result;
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    std::optional<TestWindow> pattern;
    pattern.emplace(TestWindowOptions{.className = L"TesseloraE2EEditorRoadsPattern",
                                      .rect = RECT{0, 0, screenWidth, screenHeight},
                                      .exStyle = WS_EX_TOOLWINDOW,
                                      .paint = PaintingPixels(std::move(paint))});
    PumpMessagesFor(300ms);
    result.editor = test.OpenEditor(app);
    if (!result.editor ||
        !WaitUntilPumping([&] { return ClipboardDibSize().cx == screenWidth && ClipboardDibSize().cy == screenHeight; },
                          10s)) {
        return {};
    }
    SIZE size{};
    result.pixels = ClipboardDibPixels(&size);
    pattern.reset();
    PumpMessagesFor(300ms);
    return result;
}

// A right press at a screen point, as the mouse gives it, once the pointer stands there. With the
// click the pointer steps left of the point, off the menu the click opens there: any move over an
// open menu selects the item under the pointer (or none), and the report of the pointer entering
// a newly shown menu can come late, among the keys that choose an entry.
void RightClickAt(POINT point) {
    MovePointerAndSettle(point);
    PumpMessagesFor(100ms);
    INPUT press[3]{};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    press[2] = AbsoluteMoveInput(POINT{point.x - 60, point.y});
    SendInput(3, press, sizeof(INPUT));
}

// Where the pointer is and whose window lies under `expected`, for a failure's message.
std::string PointerState(POINT expected) {
    POINT now{};
    GetCursorPos(&now);
    wchar_t className[64] = {};
    GetClassNameW(WindowFromPoint(expected), className, 64);
    std::ostringstream out;
    out << "the pointer at " << now.x << "," << now.y << " for " << expected.x << "," << expected.y
        << ", under it a window of class " << i18n::WstringToUtf8(className);
    return out.str();
}

// The red (annotation) pixels of the screen inside a rectangle of the capture.
std::ptrdiff_t RedOnScreen(const EditorGeometry& g, float left, float top, float right, float bottom) {
    const POINT a = g.ScreenOfImage(left, top);
    const POINT b = g.ScreenOfImage(right, bottom);
    const std::vector<uint32_t> pixels = ScreenPixels(RECT{a.x, a.y, b.x, b.y});
    return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return Near(p, kAnnotationRed, 30); });
}

// The files a capture with unsaved annotations was kept as: the annotated picture (the recent
// entry), the capture alone and the annotations.
struct KeptWork {
    std::filesystem::path picture;
    std::filesystem::path original;
    std::filesystem::path project;
};
std::optional<KeptWork> FindKeptWork() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(AppDataFolder() / L"Unsaved", ignored)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.rfind(L"Unsaved_", 0) == 0 && entry.path().extension() == L".png") {
            return KeptWork{entry.path(), entry.path().parent_path() / (L"orig_" + name),
                            std::filesystem::path(entry.path().wstring() + L".tesselora")};
        }
    }
    return std::nullopt;
}

// Print Screen over an editor with unsaved annotations: the work is kept as a recent capture, and
// the tray menu opens it again in the editor with its annotations, which can still be edited.
TEST_F(EditorWindowTest, UnsavedWorkReplacedByANewCaptureReopensFromTheTrayWithItsAnnotations) {
    core::ScopedComInit com;
    AppProcess app(L"--silent");
    const PatternCapture opened = OpenEditorOnPattern(*this, app);
    ASSERT_NE(opened.editor, nullptr);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const EditorGeometry g = Measure(opened.editor, width, height);
    SetForegroundWindow(opened.editor);
    g.DrawWith(2, Point2F(300, 300), Point2F(700, 600));  // a rectangle, never saved
    ASSERT_TRUE(WaitUntilPumping([&] { return RedOnScreen(g, 280, 280, 720, 620) > 300; }, 5s));

    SendKeyPress(VK_SNAPSHOT);
    ASSERT_NE(WaitForShownOverlay(10s), nullptr);
    EXPECT_FALSE(IsWindowVisible(opened.editor));
    ASSERT_TRUE(CloseShownOverlay(10s));
    ASSERT_TRUE(WaitUntilPumping([] { return LogLinesContaining("unsaved capture was kept as") > 0; }, 20s));
    const std::optional<KeptWork> kept = FindKeptWork();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(std::filesystem::exists(kept->project));
    // The capture alone is the capture; the picture has the rectangle's red edge over it.
    const DecodedImage original = DecodeImageFile(kept->original);
    ASSERT_TRUE(original.ok);
    ASSERT_EQ(original.pixels.size(), opened.pixels.size());
    size_t unlike = 0;
    for (size_t i = 0; i < opened.pixels.size(); ++i) {
        unlike += (original.pixels[i] & 0xFFFFFFu) != (opened.pixels[i] & 0xFFFFFFu);
    }
    EXPECT_EQ(unlike, 0u);
    const DecodedImage picture = DecodeImageFile(kept->picture);
    ASSERT_TRUE(picture.ok);
    EXPECT_TRUE(Near(picture.At(300, 450), kAnnotationRed, 30));
    EXPECT_TRUE(Near(picture.At(500, 600), kAnnotationRed, 30));

    // The tray's recent captures (Show, the four captures, then the recent submenu) open it.
    ClearClipboard();
    HWND hidden = FindHiddenWindow();
    PostMessageW(hidden, App::kTrayCallbackMsg, 1, WM_RBUTTONUP);
    ASSERT_NE(WaitForWindowOfClass(L"#32768", 5s), nullptr);
    for (int i = 0; i < 6; ++i) SendKeyPress(VK_DOWN);
    SendKeyPress(VK_RIGHT);
    SendKeyPress(VK_RETURN);
    HWND editor = nullptr;
    ASSERT_TRUE(WaitUntilPumping(
        [&] {
            editor = FindWindowW(L"TesseloraEditorWindow", nullptr);
            return editor && IsWindowVisible(editor);
        },
        20s));
    // The reopened editor puts the same picture on the clipboard: the annotations came back.
    const auto clipboardIs = [&](const std::vector<uint32_t>& truth) {
        SIZE size{};
        const std::vector<uint32_t> pixels = ClipboardDibPixels(&size);
        if (pixels.size() != truth.size()) {
            return false;
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            if ((pixels[i] & 0xFFFFFFu) != (truth[i] & 0xFFFFFFu)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(WaitUntilPumping([&] { return clipboardIs(picture.pixels); }, 10s))
        << "the reopened capture is not the kept picture";

    // The rectangle is an annotation again: selected and deleted, the capture alone is left.
    const EditorGeometry reopened = Measure(editor, width, height);
    SetForegroundWindow(editor);
    reopened.ChooseTool(0);
    ClickAt(reopened.ScreenOfImage(300, 450), 100ms);
    PumpMessagesFor(300ms);
    SendKeyPress(VK_DELETE);
    PumpMessagesFor(300ms);
    ClearClipboard();
    SendKeyPress('C', {VK_CONTROL});
    EXPECT_TRUE(WaitUntilPumping([&] { return clipboardIs(original.pixels); }, 10s))
        << "the rectangle could not be selected and deleted";
}

// A save through a profile with every option: the annotated file under a free name beside an
// existing one (left as it was), the "orig_" copy equal to the capture, the clipboard holding the
// saved image with the saved file as its drop, the editor closed, and no project file.
TEST_F(EditorWindowTest, ASaveWithEveryOptionWritesEachAndOverwritesNothing) {
    core::ScopedComInit com;
    WriteBytes(m_out / L"full" / L"shot.bmp", "an earlier capture");
    AppProcess app(L"--silent");
    const PatternCapture capture = OpenEditorOnPattern(*this, app);
    ASSERT_NE(capture.editor, nullptr);
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const EditorGeometry g = Measure(capture.editor, screenWidth, screenHeight);
    SetForegroundWindow(capture.editor);
    g.DrawWith(2, Point2F(500, 300), Point2F(900, 600));  // a rectangle
    ASSERT_TRUE(WaitUntilPumping([&] { return RedOnScreen(g, 480, 280, 920, 620) > 300; }, 5s));
    // Two masked regions over different parts of the pattern, two tile periods apart in both
    // directions: nothing of what they hide may survive, so their insides are alike.
    g.DrawWith(7, Point2F(1000, 300), Point2F(1200, 440));
    g.DrawWith(7, Point2F(1200, 500), Point2F(1400, 640));

    SendKeyPress('3');
    const std::filesystem::path saved = m_out / L"full" / L"shot (2).bmp";
    ASSERT_TRUE(WaitUntilPumping([&] { return std::filesystem::exists(saved); }, 10s));
    EXPECT_EQ(ReadBytes(m_out / L"full" / L"shot.bmp"), "an earlier capture") << "an existing file was replaced";
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(capture.editor) || !IsWindowVisible(capture.editor); }, 10s))
        << "the profile closes the editor after a save";

    DecodedImage image;
    ASSERT_TRUE(WaitUntilPumping([&] { return (image = DecodeImageFile(saved)).ok; }, 5s));
    ASSERT_EQ(image.width, static_cast<UINT>(screenWidth));
    size_t red = 0;
    size_t changedOutside = 0;
    const Box rectBox{480, 280, 920, 620};
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const uint32_t got = image.At(static_cast<UINT>(x), static_cast<UINT>(y)) & 0xFFFFFFu;
            const uint32_t want = capture.pixels[static_cast<size_t>(y) * screenWidth + x] & 0xFFFFFFu;
            if (rectBox.Contains(x, y)) {
                red += got != want && Near(got, kAnnotationRed, 30);
            } else if (!Box{995, 295, 1205, 445}.Contains(x, y) && !Box{1195, 495, 1405, 645}.Contains(x, y)) {
                changedOutside += got != want;
            }
        }
    }
    EXPECT_GT(red, 300u);
    EXPECT_EQ(changedOutside, 0u);
    // Inside a masked region only the mask's own few shades may show (its tiles, their outlines
    // and the blends where they meet); what lies beneath, a picture of thousands of colours,
    // must leave no trace in any pixel.
    const auto maskedShades = [&](const auto& pixelAt) {
        std::set<uint32_t> shades;
        for (const Box& box : {Box{1003, 303, 1197, 437}, Box{1203, 503, 1397, 637}}) {
            for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y) {
                for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x) {
                    shades.insert(pixelAt(x, y));
                }
            }
        }
        return shades.size();
    };
    EXPECT_LE(maskedShades([&](int x, int y) { return image.At(static_cast<UINT>(x), static_cast<UINT>(y)) & 0xFFFFFFu; }),
              12u)
        << "the saved masked regions show what they hide";

    // The unannotated copy is the capture, pixel for pixel.
    DecodedImage original;
    ASSERT_TRUE(WaitUntilPumping([&] { return (original = DecodeImageFile(m_out / L"full" / L"orig_shot (2).bmp")).ok; }, 5s));
    ASSERT_EQ(original.width, static_cast<UINT>(screenWidth));
    ASSERT_EQ(original.height, static_cast<UINT>(screenHeight));
    size_t originalDiffers = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            originalDiffers += (original.At(static_cast<UINT>(x), static_cast<UINT>(y)) & 0xFFFFFFu) !=
                               (capture.pixels[static_cast<size_t>(y) * screenWidth + x] & 0xFFFFFFu);
        }
    }
    EXPECT_EQ(originalDiffers, 0u);

    // The clipboard: the saved image, and the saved file as its drop.
    ASSERT_TRUE(WaitUntilPumping(
        [&] {
            if (!OpenClipboard(nullptr)) return false;
            const std::vector<std::wstring> files = ReadClipboardFileDrop();
            CloseClipboard();
            return files.size() == 1 && std::filesystem::equivalent(files[0], saved);
        },
        10s))
        << "the clipboard's file drop is not the saved file";
    SIZE size{};
    const std::vector<uint32_t> copied = ClipboardDibPixels(&size);
    ASSERT_EQ(size.cx, screenWidth);
    size_t copyDiffers = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            copyDiffers += (copied[static_cast<size_t>(y) * screenWidth + x] & 0xFFFFFFu) !=
                           (image.At(static_cast<UINT>(x), static_cast<UINT>(y)) & 0xFFFFFFu);
        }
    }
    EXPECT_EQ(copyDiffers, 0u) << "the clipboard holds the saved image";
    EXPECT_LE(maskedShades([&](int x, int y) { return copied[static_cast<size_t>(y) * screenWidth + x] & 0xFFFFFFu; }), 12u)
        << "the copied masked regions show what they hide";

    // The project-file option is switched off at start: no project file, and the file says so.
    EXPECT_FALSE(std::filesystem::exists(m_out / L"full" / L"shot (2).bmp.tesselora"));
    EXPECT_NE(ReadBytes(AppDataFolder() / L"profiles.json").find("\"sidecar_project\": false"), std::string::npos);
}

// Every pixel its own colour: a PNG of a screen of it takes long enough to encode that another
// program can save under the chosen name meanwhile.
uint32_t Noise(int x, int y) {
    uint32_t value = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    value ^= value >> 15;
    value *= 0x2C1B3C6Du;
    value ^= value >> 12;
    return value & 0xFFFFFFu;
}

// The number of pixels of a saved image that differ from the capture.
size_t PixelsDifferingFromCapture(const DecodedImage& image, const std::vector<uint32_t>& capture, int width,
                                  int height) {
    size_t differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            differing += (image.At(static_cast<UINT>(x), static_cast<UINT>(y)) & 0xFFFFFFu) !=
                         (capture[static_cast<size_t>(y) * width + x] & 0xFFFFFFu);
        }
    }
    return differing;
}

// The user's files around a save stay as they were, byte for byte: an earlier original that has
// the copy's name, a file another program writes under the image's chosen name while the image
// is encoded, and a history file the program could not read.
TEST_F(EditorWindowTest, ASaveKeepsEveryFileOfTheUsers) {
    core::ScopedComInit com;
    const std::filesystem::path folder = m_out / L"keep";
    std::filesystem::create_directories(folder);
    WriteBytes(folder / L"orig_dup.png", "the user's earlier original");
    const std::string history = "[{\"path\": \"C:\\\\shots\\\\a.png\", \"width\": 8";  // cut short
    WriteBytes(AppDataFolder() / L"history.json", history);
    WriteBytes(AppDataFolder() / L"profiles.json",
               "[{\"name\":\"Keep\",\"shortcut\":\"4\",\"target_folder\":\"" + Utf8Json(folder) +
                   "\",\"format\":\"png\",\"filename_template\":\"dup\",\"copy_to_clipboard\":false,"
                   "\"open_folder_after\":false,\"close_editor_after\":false,\"exports\":{\"clean_original\":true}}]");

    AppProcess app(L"--silent");
    const PatternCapture capture = OpenEditorOnPattern(*this, app, Noise);
    ASSERT_NE(capture.editor, nullptr);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    EXPECT_EQ(LogLinesContaining("history.json is not JSON; it is kept as a backup at the next save"), 1u)
        << "the unreadable history file was not reported at start";
    const std::string folderText = folder.string();
    SetForegroundWindow(capture.editor);

    // First save: the image takes "dup.png"; its copy without annotations finds "orig_dup.png"
    // taken and takes "orig_dup (2).png".
    SendKeyPress('4');
    ASSERT_TRUE(WaitForLogLine("Editor: saved " + folderText + "\\dup.png", 30s));
    EXPECT_EQ(ReadBytes(folder / L"orig_dup.png"), "the user's earlier original");
    DecodedImage original;
    ASSERT_TRUE(WaitUntilPumping([&] { return (original = DecodeImageFile(folder / L"orig_dup (2).png")).ok; }, 10s));
    ASSERT_EQ(original.width, static_cast<UINT>(width));
    EXPECT_EQ(PixelsDifferingFromCapture(original, capture.pixels, width, height), 0u);
    EXPECT_EQ(ReadBytes(AppDataFolder() / L"history.json.bak"), history) << "the unreadable history was not kept";

    // Second save: "dup (2).png" is chosen, and another program saves under that name while the
    // image is being encoded. Its file stays; the image takes the next free name.
    // The program's keyboard hook shares its busy thread, so the key press itself may be held
    // until the save is over: the other program is a thread of its own that watches the log.
    const size_t logged = ReadLogMessages().size();
    const std::string chosen = "Editor: saving " + folderText + "\\dup (2).png";
    bool wroteDuringSave = false;
    std::thread otherProgram([&] {
        if (WaitUntil(
                [&] {
                    const std::vector<std::string> lines = ReadLogMessages(logged);
                    return std::find(lines.begin(), lines.end(), chosen) != lines.end();
                },
                30s, 5ms)) {
            WriteBytes(folder / L"dup (2).png", "another program's file");
            const std::vector<std::string> lines = ReadLogMessages(logged);
            wroteDuringSave = std::none_of(lines.begin(), lines.end(),
                                           [](const std::string& line) { return line.starts_with("Editor: saved "); });
        }
    });
    SendKeyPress('4');
    otherProgram.join();
    ASSERT_TRUE(wroteDuringSave) << "the file could not be written while the image was encoded";
    ASSERT_TRUE(WaitForLogLine("Editor: saved " + folderText + "\\dup (3).png", 30s))
        << "the image did not take the next free name (was the file written after the save?)";
    EXPECT_EQ(ReadBytes(folder / L"dup (2).png"), "another program's file");
    DecodedImage image;
    ASSERT_TRUE(WaitUntilPumping([&] { return (image = DecodeImageFile(folder / L"dup (3).png")).ok; }, 10s));
    ASSERT_EQ(image.width, static_cast<UINT>(width));
    EXPECT_EQ(PixelsDifferingFromCapture(image, capture.pixels, width, height), 0u);
    EXPECT_TRUE(DecodeImageFile(folder / L"orig_dup (3).png").ok);
    EXPECT_EQ(ReadBytes(folder / L"orig_dup.png"), "the user's earlier original");
    EXPECT_TRUE(TemporaryFilesIn(folder).empty());
}

// The variant menus: a right press on a variant slot and a choice; the next drag draws it and
// the slot shows it. Selection marks show only with Select.
TEST_F(EditorWindowTest, VariantMenusChooseTheNextShapeAndSelectionMarksFollowTheTool) {
    core::ScopedComInit com;
    AppProcess app(L"--silent");
    HWND editor = OpenEditor(app);
    ASSERT_NE(editor, nullptr);
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // The editor has settled once its first copy is on the clipboard.
    ASSERT_TRUE(WaitUntilPumping([] { return ClipboardDibSize().cx > 0; }, 10s));
    const EditorGeometry g = Measure(editor, screenWidth, screenHeight);
    SetForegroundWindow(editor);
    PumpMessagesFor(300ms);

    const auto slotPixels = [&](int slot) {
        const POINT centre = g.ToolSlot(slot);
        return ScreenPixels(RECT{centre.x - 14, centre.y - 14, centre.x + 14, centre.y + 14});
    };
    const std::vector<uint32_t> shapeSlotBefore = slotPixels(2);
    RightClickAt(g.ToolSlot(2));
    ASSERT_TRUE(WaitUntilPumping(MenuIsOpen, 5s)) << "the shape menu did not open; " << PointerState(g.ToolSlot(2));
    PumpMessagesFor(200ms);
    ChooseMenuEntry(13);  // Cross, the last entry
    ASSERT_TRUE(WaitUntilPumping([] { return !MenuIsOpen(); }, 5s));
    PumpMessagesFor(500ms);
    EXPECT_TRUE(WaitUntilPumping([&] { return slotPixels(2) != shapeSlotBefore; }, 5s)) << "the slot shows the cross";

    // The slot now draws a cross: its two diagonals, and nothing along the box's edges. The choice
    // made the slot's tool the active one (a click on the active slot would open its menu again).
    g.Draw(Point2F(400, 300), Point2F(700, 600));
    ASSERT_TRUE(WaitUntilPumping([&] { return RedOnScreen(g, 530, 430, 570, 470) > 20; }, 5s)) << "no cross at the centre";
    EXPECT_GT(RedOnScreen(g, 420, 320, 460, 360), 10) << "the diagonal near the first corner";
    EXPECT_EQ(RedOnScreen(g, 520, 296, 580, 304), 0) << "a rectangle's top edge";

    // The arrow slot: Double arrow draws a head at both ends.
    const std::vector<uint32_t> arrowSlotBefore = slotPixels(1);
    RightClickAt(g.ToolSlot(1));
    ASSERT_TRUE(WaitUntilPumping(MenuIsOpen, 5s)) << "the arrow menu did not open; " << PointerState(g.ToolSlot(1));
    PumpMessagesFor(200ms);
    ChooseMenuEntry(1);  // Double arrow
    ASSERT_TRUE(WaitUntilPumping([] { return !MenuIsOpen(); }, 5s));
    // The editor takes the choice once its menu loop has ended (the slot shows it then); a press
    // before then is lost.
    PumpMessagesFor(500ms);
    EXPECT_TRUE(WaitUntilPumping([&] { return slotPixels(1) != arrowSlotBefore; }, 5s)) << "the slot shows the double arrow";
    g.Draw(Point2F(900, 700), Point2F(1400, 700));
    // The drag's last move may be painted a moment after its middle: the line has to reach its end.
    ASSERT_TRUE(WaitUntilPumping(
        [&] { return RedOnScreen(g, 1100, 690, 1200, 710) > 20 && RedOnScreen(g, 1370, 695, 1395, 705) > 0; }, 5s));
    // A head spreads beside the line near each end; a plain line's ends stay thin.
    EXPECT_GT(RedOnScreen(g, 895, 684, 950, 696) + RedOnScreen(g, 895, 705, 950, 717), 6) << "no head at the start";
    EXPECT_GT(RedOnScreen(g, 1350, 684, 1405, 696) + RedOnScreen(g, 1350, 705, 1405, 717), 6) << "no head at the end";
    EXPECT_EQ(RedOnScreen(g, 1100, 684, 1200, 694), 0) << "the middle of the line stays thin";

    // Selecting the cross shows its marks; another tool hides them and Select shows them again.
    const auto accentAround = [&] {
        const POINT a = g.ScreenOfImage(380, 280);
        const POINT b = g.ScreenOfImage(720, 620);
        const std::vector<uint32_t> pixels = ScreenPixels(RECT{a.x, a.y, b.x, b.y});
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return Near(p, kSelectionBlue, 40); });
    };
    g.ChooseTool(0);
    ClickAt(g.ScreenOfImage(550, 450), 100ms);
    EXPECT_TRUE(WaitUntilPumping([&] { return accentAround() > 10; }, 5s)) << "no marks on the selected cross";
    g.ChooseTool(3);  // Freehand
    EXPECT_TRUE(WaitUntilPumping([&] { return accentAround() == 0; }, 5s)) << "marks while another tool is active";
    g.ChooseTool(0);
    EXPECT_TRUE(WaitUntilPumping([&] { return accentAround() > 10; }, 5s)) << "the marks did not come back with Select";
}

// Ctrl+N closes the editor and the overlay follows at once; Ctrl+Shift+N after three seconds.
TEST_F(EditorWindowTest, CtrlNAndCtrlShiftNCloseTheEditorAndCapture) {
    AppProcess app(L"--silent");
    HWND editor = OpenEditor(app);
    ASSERT_NE(editor, nullptr);
    SetForegroundWindow(editor);
    PumpMessagesFor(300ms);
    SendKeyPress('N', {VK_CONTROL});
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(editor) || !IsWindowVisible(editor); }, 5s));
    ASSERT_NE(WaitForShownOverlay(5s), nullptr) << "no overlay right after Ctrl+N";
    ASSERT_TRUE(CloseShownOverlay());

    PostMessageW(FindHiddenWindow(), App::kCaptureRequestMsg, kFullScreenMode, 0);
    ASSERT_NE(editor = WaitForVisibleWindowOfClass(L"TesseloraEditorWindow", 20s), nullptr);
    SetForegroundWindow(editor);
    PumpMessagesFor(300ms);
    const auto pressed = std::chrono::steady_clock::now();
    SendKeyPress('N', {VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(editor) || !IsWindowVisible(editor); }, 3s));
    ASSERT_NE(WaitForShownOverlay(12s), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, 3s);
    ASSERT_TRUE(CloseShownOverlay());
}

}  // namespace
}  // namespace tesselora::e2e
