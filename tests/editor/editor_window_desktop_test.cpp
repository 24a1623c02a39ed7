// The editor window in this process, driven by window messages: the faults that only the window
// can show (gestures across Hide and Show, the selection after undo, paste without text, the
// toolbar's Undo during an edit, repaints while hidden).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/scoped_handles.h"
#include "editor/editor_export.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/rectangle_annotation.h"
#include "editor/editor_window.h"
#include "editor/save_worker.h"
#include "test_support/annotation_samples.h"
#include "test_support/clipboard_support.h"
#include "test_support/image_support.h"
#include "test_support/input_support.h"
#include "test_support/message_pump.h"
#include "test_support/offscreen_target.h"
#include "test_support/test_files.h"
#include "test_support/test_window.h"
#include "ui/window_support.h"

namespace tesselora::editor {
namespace {

using namespace std::chrono_literals;
using testing_support::PumpMessagesFor;

constexpr int kCaptureWidth = 640;
constexpr int kCaptureHeight = 400;
constexpr RECT kCaptureRect{100, 100, 100 + kCaptureWidth, 100 + kCaptureHeight};

LPARAM ClientPoint(Point2F dip) {
    return MAKELPARAM(static_cast<int>(dip.x), static_cast<int>(dip.y));
}

// Ctrl+`key` as real input: Ctrl down, the key down and up, Ctrl up.
std::vector<INPUT> CtrlKeyInputs(WORD key) {
    INPUT ctrlDown{};
    ctrlDown.type = INPUT_KEYBOARD;
    ctrlDown.ki.wVk = VK_CONTROL;
    INPUT keyDown = ctrlDown;
    keyDown.ki.wVk = key;
    INPUT keyUp = keyDown;
    keyUp.ki.dwFlags = KEYEVENTF_KEYUP;
    INPUT ctrlUp = ctrlDown;
    ctrlUp.ki.dwFlags = KEYEVENTF_KEYUP;
    return {ctrlDown, keyDown, keyUp, ctrlUp};
}

// Holds Ctrl (or not) for GetKeyState in this thread, as a real key press would.
void SetCtrlHeld(bool held) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = held ? 0x80 : 0;
    keys[VK_LCONTROL] = held ? 0x80 : 0;
    SetKeyboardState(keys);
}

class EditorWindowDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Open()); }
    void TearDown() override {
        SetCtrlHeld(false);
        m_editor.Hide();
    }

    bool Open() {
        HBITMAP capture = testing_support::MakeScreenCompatibleBitmap(kCaptureWidth, kCaptureHeight,
                                                                      testing_support::TestPattern);
        if (!m_editor.Show(capture, kCaptureRect, L"")) {
            return false;
        }
        UpdateWindow(m_editor.GetHwnd());  // the toolbar lays itself out on the first paint
        PumpMessagesFor(50ms);
        return true;
    }

    HWND Hwnd() const { return m_editor.GetHwnd(); }
    Point2F Dip(float x, float y) const { return m_editor.View().ToView(Point2F(x, y)); }

    void Send(UINT message, WPARAM wParam, Point2F dip) { SendMessageW(Hwnd(), message, wParam, ClientPoint(dip)); }
    void Press(Point2F dip) { Send(WM_LBUTTONDOWN, MK_LBUTTON, dip); }
    void Move(Point2F dip) { Send(WM_MOUSEMOVE, MK_LBUTTON, dip); }
    void Release(Point2F dip) { Send(WM_LBUTTONUP, 0, dip); }
    void Drag(Point2F from, Point2F to) {
        Press(from);
        Move(Point2F((from.x + to.x) / 2, (from.y + to.y) / 2));
        Move(to);
        Release(to);
    }
    void Key(UINT key, LPARAM flags = 1) { SendMessageW(Hwnd(), WM_KEYDOWN, key, flags); }

    Point2F SlotCentre(ui::ToolType tool) {
        for (const auto& slot : m_editor.GetToolbar().GetToolSlots()) {
            if (slot.type == tool) {
                return Point2F((slot.rect.left + slot.rect.right) / 2, (slot.rect.top + slot.rect.bottom) / 2);
            }
        }
        ADD_FAILURE() << "no slot for tool " << static_cast<int>(tool);
        return Point2F();
    }
    void ChooseTool(ui::ToolType tool) {
        Press(SlotCentre(tool));
        Release(SlotCentre(tool));
        ASSERT_EQ(m_editor.GetToolbar().GetActiveTool(), tool);
    }
    Point2F CommandCentre(ui::ActionButtonType type) {
        for (const auto& button : m_editor.GetToolbar().GetCommandButtons()) {
            if (button.type == type) {
                return Point2F((button.rect.left + button.rect.right) / 2, (button.rect.top + button.rect.bottom) / 2);
            }
        }
        ADD_FAILURE() << "no command button";
        return Point2F();
    }

    // A rectangle, and beside it a text being edited with `typed` in it.
    void StartTextBesideARectangle(const std::wstring& typed) {
        ChooseTool(ui::ToolType::Rectangle);
        Drag(Dip(100, 100), Dip(220, 200));  // an annotation beside the text, drawn in the picture
        ChooseTool(ui::ToolType::Text);
        Press(Dip(200, 200));
        Release(Dip(200, 200));
        for (wchar_t c : typed) {
            SendMessageW(Hwnd(), WM_CHAR, c, 1);
        }
    }

    const AnnotationList& List() { return m_editor.Controller().Annotations(); }

    bool Settled() { return !m_editor.Scene().IsRebuilding() && !GetUpdateRect(Hwnd(), nullptr, FALSE); }

    // `count` sample annotations with a rectangle drawn on top of them (the one an undo takes
    // away), the window in front with its picture whole, then a zoom step whose picture is drawn
    // over several slices.
    // `more` adds to the samples before the rectangle is drawn.
    void ZoomInOverSamplesAndARectangle(int count, const std::function<void(AnnotationList&)>& more = {}) {
        m_editor.Controller().Annotations() =
            testing_support::MakeSampleAnnotations(count, kCaptureWidth, kCaptureHeight);
        if (more) {
            more(m_editor.Controller().Annotations());
        }
        const size_t before = List().size();
        ChooseTool(ui::ToolType::Rectangle);
        Drag(Dip(300, 200), Dip(420, 300));
        ASSERT_EQ(List().size(), before + 1);
        SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(Hwnd());
        ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return Settled(); }, 120s));
        SetCtrlHeld(true);
        Key(VK_OEM_PLUS);
        SetCtrlHeld(false);
        UpdateWindow(Hwnd());
        ASSERT_TRUE(m_editor.Scene().IsRebuilding()) << count << " annotations drawn within one slice";
    }

    core::ScopedComInit m_com;
    EditorWindow m_editor;
};

TEST_F(EditorWindowDesktopTest, ADragCutShortByHideLeavesNoGhostInTheNextWindow) {
    ChooseTool(ui::ToolType::Rectangle);
    Press(Dip(100, 100));
    Move(Dip(200, 180));
    ASSERT_TRUE(m_editor.Controller().IsDrawing());
    ASSERT_NE(m_editor.Controller().PendingAnnotation(), nullptr);

    m_editor.Hide();  // as a digit-key save that closes, or Ctrl+N, would
    EXPECT_FALSE(m_editor.Controller().IsDrawing());
    EXPECT_EQ(m_editor.Controller().PendingAnnotation(), nullptr);

    ASSERT_TRUE(Open());
    Move(Dip(300, 250));
    Release(Dip(300, 250));
    EXPECT_TRUE(List().empty()) << "the old drag must not add a rectangle to the new capture";
    EXPECT_FALSE(m_editor.Controller().History().CanUndo());
}

// Real pointer input sent faster than a frame: the moves wait in the queue while the window is
// busy and the system merges them into the last. The stroke still passes through every corner,
// once.
TEST_F(EditorWindowDesktopTest, AZigzagSentFasterThanAFrameKeepsEveryCorner) {
    ChooseTool(ui::ToolType::Freehand);
    SetForegroundWindow(Hwnd());
    std::vector<Point2F> corners;
    for (int i = 0; i <= 8; ++i) {
        corners.emplace_back(60.0f + 60.0f * static_cast<float>(i), i % 2 == 0 ? 80.0f : 320.0f);
    }
    const auto onScreen = [&](Point2F image) {
        const Point2F dip = Dip(image.x, image.y);
        POINT point{static_cast<LONG>(dip.x), static_cast<LONG>(dip.y)};
        ClientToScreen(Hwnd(), &point);
        return point;
    };
    const auto send = [](std::vector<INPUT> inputs) {
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    };
    send({testing_support::AbsoluteMoveInput(onScreen(corners.front()))});
    PumpMessagesFor(100ms);
    send({testing_support::LeftButtonInput(true)});
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return m_editor.Controller().IsDrawing(); }, 5s));

    // The whole zigzag and the release at once, before the window takes any of it.
    std::vector<INPUT> zigzag;
    for (size_t i = 1; i < corners.size(); ++i) {
        zigzag.push_back(testing_support::AbsoluteMoveInput(onScreen(corners[i])));
    }
    zigzag.push_back(testing_support::LeftButtonInput(false));
    send(zigzag);
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return !m_editor.Controller().IsDrawing(); }, 5s));

    ASSERT_EQ(List().size(), 1u);
    const auto* stroke = dynamic_cast<const FreehandAnnotation*>(List().front().get());
    ASSERT_NE(stroke, nullptr);
    for (const Point2F& corner : corners) {
        const bool passes = std::any_of(stroke->GetPoints().begin(), stroke->GetPoints().end(), [&](Point2F p) {
            return std::abs(p.x - corner.x) <= 1.5f && std::abs(p.y - corner.y) <= 1.5f;
        });
        EXPECT_TRUE(passes) << "the stroke misses the corner at " << corner.x << ", " << corner.y << " ("
                            << stroke->GetPoints().size() << " points)";
    }
    // The release came in the same millisecond as the moves: it must not take them again.
    EXPECT_EQ(stroke->GetPoints().size(), corners.size()) << "the stroke goes back over the zigzag";
}

// Two saves in a row while the worker is held before its first encode: the editor takes input
// and shows the saves under way, nothing is written yet, and once let go each save writes the
// picture as it was when asked for, under a name of its own.
TEST_F(EditorWindowDesktopTest, TheEditorAnswersWhileASaveIsWrittenAndTwoSavesGiveTwoFiles) {
    testing_support::TempFolder folder;
    profiles::Profile profile(L"busy", L"Busy", Color4F(0, 0, 0, 1), L"1", folder.Path().wstring(),
                              profiles::ImageFormat::PNG);
    profile.filenameTemplate = L"shot";
    profile.closeEditorAfter = true;
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(220, 200));
    ASSERT_EQ(List().size(), 1u);
    // The truth: the same capture with the same rectangle, drawn apart from the editor.
    const core::UniqueBitmap capture(
        testing_support::MakeScreenCompatibleBitmap(kCaptureWidth, kCaptureHeight, testing_support::TestPattern));
    const AnnotatedDib truth = RenderAnnotatedDib(capture.get(), List());
    ASSERT_TRUE(truth.dib);
    const std::vector<uint32_t> expected = testing_support::ReadBitmapPixels(truth.dib.get());

    const core::UniqueHandle letGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> held{0};
    SaveWorker::SetBeforeEncodeForTest([&] {
        ++held;
        WaitForSingleObject(letGo.get(), 5000);  // bounded: a save run on this thread must not hang the test
    });
    m_editor.ExecuteSaveProfile(profile);
    m_editor.ExecuteSaveProfile(profile);
    const bool heldBeforeWriting = testing_support::PumpMessagesUntil([&] { return held.load() == 1; }, 5s);
    const bool writtenWhileHeld = !std::filesystem::is_empty(folder.Path());
    EXPECT_TRUE(heldBeforeWriting);
    EXPECT_FALSE(writtenWhileHeld) << "the save was written before the editor could answer";
    EXPECT_TRUE(m_editor.GetSaveTargetsBar().IsSaving(profile.id));
    EXPECT_EQ(m_editor.UnfinishedSaves(), 2u);
    // The editor answers: a message round trip, and a new rectangle drawn meanwhile.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(Hwnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0);
    Drag(Dip(300, 250), Dip(400, 330));
    EXPECT_EQ(List().size(), 2u);

    SetEvent(letGo.get());
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return m_editor.UnfinishedSaves() == 0; }, 30s));
    SaveWorker::SetBeforeEncodeForTest(nullptr);
    EXPECT_FALSE(m_editor.GetSaveTargetsBar().IsSaving(profile.id));
    // The profile closes the editor after saving, but not over the rectangle the files lack.
    EXPECT_NE(m_editor.GetHwnd(), nullptr);
    for (const wchar_t* name : {L"shot.png", L"shot (2).png"}) {
        SCOPED_TRACE(testing_support::ReadBytes(folder / name).size());
        const testing_support::DecodedImage saved = testing_support::DecodeImageFile(folder / name);
        ASSERT_TRUE(saved.ok);
        ASSERT_EQ(saved.pixels.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            differing += saved.pixels[i] != (expected[i] | 0xFF000000u);
        }
        EXPECT_EQ(differing, 0u) << "pixels unlike the picture when the save was asked for";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

// Work counts as unsaved from the first annotation until a save writes it as it is, and again
// after the next change; a capture without annotations has nothing to keep.
TEST_F(EditorWindowDesktopTest, WorkIsUnsavedUntilASaveWritesItAsItIs) {
    testing_support::TempFolder folder;
    profiles::Profile profile(L"plain", L"Plain", Color4F(0, 0, 0, 1), L"1", folder.Path().wstring(),
                              profiles::ImageFormat::PNG);
    profile.closeEditorAfter = false;
    const auto saveAndWait = [&] {
        m_editor.ExecuteSaveProfile(profile);
        return testing_support::PumpMessagesUntil([&] { return m_editor.UnfinishedSaves() == 0; }, 30s);
    };
    EXPECT_FALSE(m_editor.HasUnsavedWork());
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(220, 200));
    EXPECT_TRUE(m_editor.HasUnsavedWork());
    ASSERT_TRUE(saveAndWait());
    EXPECT_FALSE(m_editor.HasUnsavedWork());
    Drag(Dip(300, 250), Dip(400, 330));
    EXPECT_TRUE(m_editor.HasUnsavedWork());
    // A change made while the save is written is not in the file.
    m_editor.ExecuteSaveProfile(profile);
    Drag(Dip(420, 100), Dip(500, 180));
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return m_editor.UnfinishedSaves() == 0; }, 30s));
    EXPECT_TRUE(m_editor.HasUnsavedWork());
    ASSERT_TRUE(saveAndWait());
    EXPECT_FALSE(m_editor.HasUnsavedWork());
}

TEST_F(EditorWindowDesktopTest, AResizeCutShortByHideNeverTouchesTheFreedAnnotation) {
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(220, 200));
    ASSERT_EQ(List().size(), 1u);
    ChooseTool(ui::ToolType::Select);
    Press(Dip(160, 100));  // on its top edge
    Release(Dip(160, 100));
    ASSERT_NE(m_editor.Controller().PrimarySelection(), nullptr);
    // Hover the bottom-right handle, press it and start dragging.
    Send(WM_MOUSEMOVE, 0, Dip(220, 200));
    Press(Dip(220, 200));
    Move(Dip(260, 240));
    ASSERT_TRUE(m_editor.Controller().IsResizing());

    m_editor.Hide();
    ASSERT_TRUE(Open());
    Move(Dip(300, 300));
    Release(Dip(300, 300));
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(m_editor.Controller().PrimarySelection(), nullptr);
    EXPECT_FALSE(m_editor.Controller().IsResizing());
}

TEST_F(EditorWindowDesktopTest, UndoAndRedoByKeysAndButtonsLeaveNothingSelected) {
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(220, 200));
    Drag(Dip(300, 100), Dip(420, 200));
    ChooseTool(ui::ToolType::Select);
    Press(Dip(360, 100));
    Release(Dip(360, 100));
    ASSERT_NE(m_editor.Controller().PrimarySelection(), nullptr);

    SetCtrlHeld(true);
    Key('Z');
    SetCtrlHeld(false);
    EXPECT_EQ(List().size(), 1u);
    EXPECT_EQ(m_editor.Controller().PrimarySelection(), nullptr);
    EXPECT_FALSE(m_editor.Controller().AnySelected());

    // Dragging where the old handle was is harmless and pushes nothing.
    const size_t depth = m_editor.Controller().History().UndoDepth();
    Send(WM_MOUSEMOVE, 0, Dip(420, 200));
    Drag(Dip(420, 200), Dip(470, 260));
    EXPECT_EQ(m_editor.Controller().History().UndoDepth(), depth);

    // Redo from the toolbar: the rectangle comes back unselected.
    Press(CommandCentre(ui::ActionButtonType::Redo));
    Release(CommandCentre(ui::ActionButtonType::Redo));
    EXPECT_EQ(List().size(), 2u);
    EXPECT_FALSE(m_editor.Controller().AnySelected());

    Press(Dip(160, 100));
    Release(Dip(160, 100));
    ASSERT_TRUE(m_editor.Controller().AnySelected());
    Press(CommandCentre(ui::ActionButtonType::Undo));
    Release(CommandCentre(ui::ActionButtonType::Undo));
    EXPECT_EQ(List().size(), 1u);
    EXPECT_FALSE(m_editor.Controller().AnySelected());
    EXPECT_EQ(m_editor.Controller().PrimarySelection(), nullptr);
}

TEST_F(EditorWindowDesktopTest, ToolbarUndoDuringATextEditCommitsTheEditFirst) {
    ChooseTool(ui::ToolType::Text);
    Press(Dip(200, 200));
    Release(Dip(200, 200));
    ASSERT_TRUE(m_editor.Controller().IsEditing());
    SendMessageW(Hwnd(), WM_CHAR, L'H', 1);
    SendMessageW(Hwnd(), WM_CHAR, L'i', 1);
    ASSERT_EQ(List().size(), 1u);

    Press(CommandCentre(ui::ActionButtonType::Undo));
    Release(CommandCentre(ui::ActionButtonType::Undo));
    EXPECT_FALSE(m_editor.Controller().IsEditing());
    EXPECT_EQ(m_editor.Controller().EditTarget(), nullptr);
    EXPECT_TRUE(List().empty()) << "the committed text is what the undo takes away";
    Press(CommandCentre(ui::ActionButtonType::Redo));
    Release(CommandCentre(ui::ActionButtonType::Redo));
    ASSERT_EQ(List().size(), 1u);
    EXPECT_EQ(List()[0]->GetText(), L"Hi");
}

TEST_F(EditorWindowDesktopTest, PasteWithoutClipboardTextChangesNothing) {
    ChooseTool(ui::ToolType::Text);
    Press(Dip(200, 200));
    Release(Dip(200, 200));
    for (wchar_t c : std::wstring(L"abc")) {
        SendMessageW(Hwnd(), WM_CHAR, c, 1);
    }
    SetCtrlHeld(true);
    Key('A');
    SetCtrlHeld(false);
    ASSERT_TRUE(m_editor.Controller().TextEdit().HasSelection());

    // The capture (an image, no text) is what Show left on the clipboard.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const bool hasText = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
    CloseClipboard();
    ASSERT_FALSE(hasText);
    SetCtrlHeld(true);
    Key('V');
    SetCtrlHeld(false);
    EXPECT_EQ(m_editor.Controller().TextEdit().Text(), L"abc");
    EXPECT_TRUE(m_editor.Controller().TextEdit().HasSelection());
}

TEST_F(EditorWindowDesktopTest, NothingRepaintsOtherWindowsWhileTheEditorIsHidden) {
    testing_support::TestWindow other({.className = L"TesseloraEditorRepaintProbe", .rect = RECT{0, 0, 200, 150}});
    ASSERT_NE(other.Handle(), nullptr);
    m_editor.Hide();
    ValidateRect(other.Handle(), nullptr);
    m_editor.RefreshSaveProfiles();  // repaints the window when there is one
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(other.Handle(), &update, FALSE));
}

TEST_F(EditorWindowDesktopTest, ViewGesturesWheelMiddleAndRightDrag) {
    const ViewTransform before = m_editor.View();
    SendMessageW(Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_FLOAT_EQ(m_editor.View().pan.y, before.pan.y + 40.0f);
    EXPECT_FLOAT_EQ(m_editor.View().zoom, before.zoom);

    // A right-drag on the canvas pans; on the toolbar it does not.
    Send(WM_RBUTTONDOWN, MK_RBUTTON, Dip(50, 50));
    Send(WM_MOUSEMOVE, MK_RBUTTON, Point2F(Dip(50, 50).x + 30, Dip(50, 50).y + 20));
    Send(WM_RBUTTONUP, 0, Dip(80, 70));
    EXPECT_FLOAT_EQ(m_editor.View().pan.x, before.pan.x + 30.0f);
    EXPECT_FLOAT_EQ(m_editor.View().pan.y, before.pan.y + 60.0f);
    const Point2F onToolbar(m_editor.GetToolbar().GetBounds().left + 2, m_editor.GetToolbar().GetBounds().top + 2);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, onToolbar);
    Send(WM_MOUSEMOVE, MK_RBUTTON, Point2F(onToolbar.x + 50, onToolbar.y + 50));
    Send(WM_RBUTTONUP, 0, onToolbar);
    EXPECT_FLOAT_EQ(m_editor.View().pan.x, before.pan.x + 30.0f);

    SetCtrlHeld(true);
    Key(VK_OEM_PLUS);
    SetCtrlHeld(false);
    EXPECT_FLOAT_EQ(m_editor.View().zoom, before.zoom + 0.25f);
    Send(WM_MBUTTONDOWN, MK_MBUTTON, Dip(10, 10));
    EXPECT_FLOAT_EQ(m_editor.View().zoom, 1.0f);
    EXPECT_FLOAT_EQ(m_editor.View().pan.x, 0.0f);
    EXPECT_FLOAT_EQ(m_editor.View().pan.y, 0.0f);
}

TEST_F(EditorWindowDesktopTest, TheCanvasShowsTheCapturesOwnPixelsAtFullSize) {
    // The capture is read for Direct2D without being selected into any device context; what
    // the window shows at 100 % is the capture, pixel for pixel.
    ASSERT_FLOAT_EQ(m_editor.View().zoom, 1.0f);
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    InvalidateRect(Hwnd(), nullptr, FALSE);
    UpdateWindow(Hwnd());
    PumpMessagesFor(200ms);
    int matches = 0;
    const POINT samples[] = {{40, 150}, {320, 200}, {600, 380}, {5, 395}, {633, 160}};
    for (const POINT& sample : samples) {
        const Point2F dip = Dip(static_cast<float>(sample.x) + 0.5f, static_cast<float>(sample.y) + 0.5f);
        POINT onScreen{static_cast<LONG>(dip.x), static_cast<LONG>(dip.y)};
        ClientToScreen(Hwnd(), &onScreen);
        const uint32_t rgb = testing_support::ScreenPixel(onScreen.x, onScreen.y);
        EXPECT_EQ(rgb, testing_support::TestPattern(sample.x, sample.y)) << sample.x << "," << sample.y;
        matches += rgb == testing_support::TestPattern(sample.x, sample.y);
    }
    EXPECT_EQ(matches, 5);
}

TEST_F(EditorWindowDesktopTest, EscapeDeselectsThenCloses) {
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(220, 200));
    ChooseTool(ui::ToolType::Select);
    Press(Dip(160, 100));
    Release(Dip(160, 100));
    ASSERT_TRUE(m_editor.Controller().AnySelected());
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_editor.Controller().AnySelected());
    EXPECT_NE(m_editor.GetHwnd(), nullptr);
    Key(VK_ESCAPE);
    EXPECT_EQ(m_editor.GetHwnd(), nullptr);
}

// ---- faults of a hostile round -------------------------------------------------------------------

// The second press of a quick double-click is a press everywhere but on a text: four quick clicks
// on Undo undo four times.
TEST_F(EditorWindowDesktopTest, QuickClicksOnUndoEachUndo) {
    ChooseTool(ui::ToolType::Rectangle);
    for (int i = 0; i < 4; ++i) {
        Drag(Dip(40.0f + 100.0f * static_cast<float>(i), 100), Dip(120.0f + 100.0f * static_cast<float>(i), 180));
    }
    ASSERT_EQ(List().size(), 4u);
    const Point2F undo = CommandCentre(ui::ActionButtonType::Undo);
    for (int i = 0; i < 2; ++i) {  // as Windows reports four quick clicks: press, double-click, ...
        Press(undo);
        Release(undo);
        Send(WM_LBUTTONDBLCLK, MK_LBUTTON, undo);
        Release(undo);
    }
    EXPECT_TRUE(List().empty());
}

// A click on a shape and a drag that starts at once from the same spot move the shape.
TEST_F(EditorWindowDesktopTest, ADragRightAfterAClickMovesTheShape) {
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(220, 200));
    ChooseTool(ui::ToolType::Select);
    const Rect2F before = List()[0]->GetRect();
    Press(Dip(160, 100));
    Release(Dip(160, 100));
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Dip(160, 100));
    Move(Dip(190, 140));
    Release(Dip(190, 140));
    const Rect2F after = List()[0]->GetRect();
    EXPECT_FLOAT_EQ(after.left, before.left + 30.0f);
    EXPECT_FLOAT_EQ(after.top, before.top + 40.0f);
    EXPECT_EQ(m_editor.Controller().History().UndoDepth(), 2u);
}

// Another tool hides the selection without forgetting it, and Delete takes away only what is
// shown selected.
TEST_F(EditorWindowDesktopTest, AnotherToolHidesTheSelectionAndDeleteLeavesItAlone) {
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(220, 200));
    ChooseTool(ui::ToolType::Select);
    Press(Dip(160, 100));
    Release(Dip(160, 100));
    ASSERT_TRUE(m_editor.Controller().AnySelected());
    ChooseTool(ui::ToolType::Freehand);
    EXPECT_TRUE(m_editor.Controller().AnySelected());
    Key(VK_DELETE);
    EXPECT_EQ(List().size(), 1u) << "nothing is shown selected with Freehand";
    ChooseTool(ui::ToolType::Select);
    EXPECT_TRUE(m_editor.Controller().AnySelected());
    Key(VK_DELETE);
    EXPECT_TRUE(List().empty());
}

// A press whose release never came ends that drag and starts the next, which keeps the mouse.
TEST_F(EditorWindowDesktopTest, APressAfterALostReleaseKeepsTheMouseForTheNewDrag) {
    ChooseTool(ui::ToolType::Rectangle);
    Press(Dip(100, 100));
    Move(Dip(150, 150));
    Press(Dip(300, 100));  // the release of the first drag never arrived
    EXPECT_EQ(GetCapture(), Hwnd());
    Move(Dip(380, 160));
    Release(Dip(380, 160));
    ASSERT_FALSE(List().empty());
    const Rect2F drawn = NormalizeRect(List().back()->GetRect());
    EXPECT_FLOAT_EQ(drawn.left, 300.0f);
    EXPECT_FLOAT_EQ(drawn.bottom, 160.0f);
}

// Closing while an existing text is re-edited still leaves the changed image on the clipboard.
TEST_F(EditorWindowDesktopTest, ClosingWhileReEditingATextCopiesTheChange) {
    ChooseTool(ui::ToolType::Text);
    Press(Dip(200, 200));
    Release(Dip(200, 200));
    for (wchar_t c : std::wstring(L"abc")) {
        SendMessageW(Hwnd(), WM_CHAR, c, 1);
    }
    Key(VK_RETURN);
    SendMessageW(Hwnd(), WM_CHAR, L'\r', 1);
    ASSERT_FALSE(m_editor.Controller().IsEditing());
    // Switching away copies that text, so nothing is left to copy but what follows.
    {
        testing_support::TestWindow other({.className = L"TesseloraEditorReEditOther", .rect = RECT{0, 0, 120, 90}});
        SetForegroundWindow(other.Handle());
        PumpMessagesFor(100ms);
    }
    SetForegroundWindow(Hwnd());
    PumpMessagesFor(100ms);
    ChooseTool(ui::ToolType::Select);
    UpdateWindow(Hwnd());  // the text learns its box when drawn
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Dip(210, 210));  // into the text again
    ASSERT_TRUE(m_editor.Controller().IsEditing());
    SendMessageW(Hwnd(), WM_CHAR, L'd', 1);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    m_editor.Hide();
    PumpMessagesFor(100ms);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const bool hasImage = IsClipboardFormatAvailable(CF_DIB) != 0;
    CloseClipboard();
    EXPECT_TRUE(hasImage) << "the committed change must reach the clipboard";
}

// The Copy button's check means the image is on the clipboard: while another program holds the
// clipboard the copy waits for it, and a copy that never gets through shows no check.
TEST_F(EditorWindowDesktopTest, TheCopyCheckFollowsTheClipboardNotTheClick) {
    const Point2F copy = CommandCentre(ui::ActionButtonType::Copy);
    {
        testing_support::ClipboardHolder holder;
        ASSERT_TRUE(holder.Opened());
        Press(copy);
        Release(copy);
        EXPECT_FALSE(m_editor.GetToolbar().IsCopyFeedbackShown()) << "no check while the clipboard is busy";
        PumpMessagesFor(300ms);
    }
    // The retry gets through once the holder lets go (on a busy machine the copy takes a while).
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return m_editor.GetToolbar().IsCopyFeedbackShown(); }, 1200ms));

    // Held for longer than the copy waits: no check, the clipboard as the holder left it.
    PumpMessagesFor(1500ms);
    ASSERT_FALSE(m_editor.GetToolbar().IsCopyFeedbackShown());
    {
        testing_support::ClipboardHolder holder;
        Press(copy);
        Release(copy);
        PumpMessagesFor(2600ms);
        EXPECT_FALSE(m_editor.GetToolbar().IsCopyFeedbackShown());
    }
}

// The clipboard counts as up to date only after a copy got through: one that another program's
// hold made fail leaves the annotations to be copied again when the editor closes.
TEST_F(EditorWindowDesktopTest, ACopyThatFailedIsMadeAgainAtClose) {
    ChooseTool(ui::ToolType::Arrow);
    Drag(Dip(100, 100), Dip(300, 200));
    ASSERT_EQ(m_editor.Controller().Annotations().size(), 1u);
    const Point2F copy = CommandCentre(ui::ActionButtonType::Copy);
    {
        testing_support::ClipboardHolder holder;
        ASSERT_TRUE(holder.Opened());
        Press(copy);
        Release(copy);
        PumpMessagesFor(2600ms);  // longer than the copy waits
        ASSERT_FALSE(m_editor.GetToolbar().IsCopyFeedbackShown()) << "the copy got through a held clipboard";
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    m_editor.Hide();
    PumpMessagesFor(300ms);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const bool hasImage = IsClipboardFormatAvailable(CF_DIB) != 0;
    CloseClipboard();
    EXPECT_TRUE(hasImage) << "the failed copy was not made again at close";
}

// A paste cannot make a text longer than the limit, and a long line is drawn, not an empty box.
TEST_F(EditorWindowDesktopTest, APasteIsCutAtTheLengthLimitAndALongLineIsDrawn) {
    ChooseTool(ui::ToolType::Text);
    Press(Dip(20, 60));
    Release(Dip(20, 60));
    ASSERT_TRUE(m_editor.Controller().IsEditing());
    EXPECT_EQ(m_editor.Controller().PasteText(std::wstring(200000, L'w')).repaint, true);
    EXPECT_EQ(m_editor.Controller().TextEdit().Text().size(), kMaxTextLength);
    SendMessageW(Hwnd(), WM_CHAR, L'x', 1);
    EXPECT_EQ(m_editor.Controller().TextEdit().Text().size(), kMaxTextLength) << "typing stops at the limit";
    Key(VK_RETURN);
    SendMessageW(Hwnd(), WM_CHAR, L'\r', 1);
    ASSERT_EQ(List().size(), 1u);

    // The line runs past the window: the part in view shows the text's colour.
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    InvalidateRect(Hwnd(), nullptr, FALSE);
    UpdateWindow(Hwnd());
    PumpMessagesFor(200ms);
    const Rect2F box = List()[0]->GetBounds();
    const Point2F topLeft = Dip(box.left + 8, box.top + 4);
    const Point2F bottomRight = Dip(std::min(box.right, 600.0f), box.bottom - 4);
    POINT from{static_cast<LONG>(topLeft.x), static_cast<LONG>(topLeft.y)};
    POINT to{static_cast<LONG>(bottomRight.x), static_cast<LONG>(bottomRight.y)};
    ClientToScreen(Hwnd(), &from);
    ClientToScreen(Hwnd(), &to);
    const std::vector<uint32_t> pixels = testing_support::ScreenPixels(RECT{from.x, from.y, to.x, to.y});
    const Color4F red = List()[0]->GetColor();
    const auto ink = std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
        return std::abs(static_cast<int>((p >> 16) & 0xFF) - static_cast<int>(red.r * 255)) < 40 &&
               std::abs(static_cast<int>((p >> 8) & 0xFF) - static_cast<int>(red.g * 255)) < 40;
    });
    EXPECT_GT(ink, 1000) << "of " << pixels.size();
}

// A caret blink shows and hides the caret and changes no other pixel.
TEST_F(EditorWindowDesktopTest, ACaretBlinkChangesOnlyTheCaret) {
    ChooseTool(ui::ToolType::Text);
    Press(Dip(200, 200));
    Release(Dip(200, 200));
    for (wchar_t c : std::wstring(L"Blink")) {
        SendMessageW(Hwnd(), WM_CHAR, c, 1);
    }
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    auto shot = [&] {
        UpdateWindow(Hwnd());
        PumpMessagesFor(300ms);
        RECT client{};
        GetClientRect(Hwnd(), &client);
        POINT origin{0, 0};
        ClientToScreen(Hwnd(), &origin);
        return testing_support::ScreenPixels(
            RECT{origin.x, origin.y, origin.x + client.right, origin.y + std::min<LONG>(client.bottom, 500)});
    };
    KillTimer(Hwnd(), 2003);  // the test blinks by hand
    InvalidateRect(Hwnd(), nullptr, FALSE);
    const bool visibleFirst = m_editor.Controller().TextEdit().IsCaretVisible();
    const std::vector<uint32_t> first = shot();
    SendMessageW(Hwnd(), WM_TIMER, 2003, 0);
    ASSERT_NE(m_editor.Controller().TextEdit().IsCaretVisible(), visibleFirst);
    const std::vector<uint32_t> second = shot();
    SendMessageW(Hwnd(), WM_TIMER, 2003, 0);
    const std::vector<uint32_t> third = shot();
    ASSERT_EQ(first.size(), second.size());
    size_t changed = 0;
    size_t firstChanged = 0;
    size_t lastChanged = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] != second[i]) {
            lastChanged = i;
            firstChanged = changed++ == 0 ? i : firstChanged;
        }
    }
    SCOPED_TRACE("changed from pixel " + std::to_string(firstChanged) + " to " + std::to_string(lastChanged));
    EXPECT_GT(changed, 10u) << "the caret shows or goes";
    EXPECT_LT(changed, 200u) << "nothing but the caret changes";
    EXPECT_EQ(first, third);
}

// While a text is edited the picture settles after the paints that bring it in, and the window
// then waits for input: a picture started again at every paint would keep the thread drawing,
// and every key waiting behind a frame.
TEST_F(EditorWindowDesktopTest, WhileATextIsEditedThePictureSettlesAndTheWindowStopsPainting) {
    StartTextBesideARectangle(L"Settle");
    ASSERT_TRUE(m_editor.Controller().IsEditing());
    KillTimer(Hwnd(), 2003);  // no blink: only the paints the picture asks for
    // The frame kept for the caret shares the window's picture: starting a text repaints the
    // text's place in it, rather than the whole picture again (which shows the old one, without
    // the letters typed, until it is done).
    UpdateWindow(Hwnd());
    EXPECT_FALSE(m_editor.Scene().IsRebuilding()) << "starting a text drew the whole picture again";
    InvalidateRect(Hwnd(), nullptr, FALSE);
    // One message at a time: a window that keeps asking for paints never leaves the queue empty.
    bool settled = false;
    for (const auto end = std::chrono::steady_clock::now() + 3s; !settled && std::chrono::steady_clock::now() < end;) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        settled = !GetUpdateRect(Hwnd(), nullptr, FALSE);
        Sleep(5);
    }
    EXPECT_TRUE(settled) << "the window keeps repainting itself";

    // Once both phases of the caret have been on the screen, a blink copies the caret's pixels
    // and draws no picture; a key draws the picture once, straight onto the window.
    for (int blink = 0; blink < 2; ++blink) {
        Sleep(static_cast<DWORD>(kCaretSettle.count()) + 100);  // the last present is on the screen
        SendMessageW(Hwnd(), WM_TIMER, 2003, 0);
        UpdateWindow(Hwnd());
    }
    const size_t settledDraws = m_editor.Scene().DrawCount();
    for (int blink = 0; blink < 2; ++blink) {
        Sleep(static_cast<DWORD>(kCaretSettle.count()) + 100);
        SendMessageW(Hwnd(), WM_TIMER, 2003, 0);
        UpdateWindow(Hwnd());
    }
    EXPECT_EQ(m_editor.Scene().DrawCount(), settledDraws) << "a blink drew the picture again";
    SendMessageW(Hwnd(), WM_CHAR, L'!', 1);
    UpdateWindow(Hwnd());
    EXPECT_EQ(m_editor.Scene().DrawCount(), settledDraws + 1);
    EXPECT_TRUE(m_editor.Controller().IsEditing());
}

// A key typed into a text costs one window-sized picture, drawn straight onto the window: a
// frame kept without the caret for its blinks was drawn first and then copied to the window,
// a second whole picture per key. What the window shows is a whole repaint's picture.
TEST_F(EditorWindowDesktopTest, AKeyInATextDrawsOneWholePictureAndShowsAWholeRepaint) {
    StartTextBesideARectangle(L"Key");
    ASSERT_TRUE(m_editor.Controller().IsEditing());
    KillTimer(Hwnd(), 2003);  // the caret stays as the key left it
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return Settled(); }, 10s));
    SendMessageW(Hwnd(), WM_CHAR, L'!', 1);
    UpdateWindow(Hwnd());
    EXPECT_EQ(m_editor.LastFramePictures(), 1u);
    RECT client{};
    GetClientRect(Hwnd(), &client);
    POINT origin{0, 0};
    ClientToScreen(Hwnd(), &origin);
    const RECT shown{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    PumpMessagesFor(400ms);
    const std::vector<uint32_t> typed = testing_support::ScreenPixels(shown);

    // The same state drawn whole: a change of scale (to the same DPI) drops every kept picture.
    RECT place{};
    GetWindowRect(Hwnd(), &place);
    SendMessageW(Hwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&place));
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return Settled(); }, 10s));
    PumpMessagesFor(400ms);
    ASSERT_TRUE(m_editor.Controller().IsEditing());
    const std::vector<uint32_t> whole = testing_support::ScreenPixels(shown);
    ASSERT_EQ(typed.size(), whole.size());
    size_t differences = 0;
    for (size_t i = 0; i < typed.size(); ++i) {
        differences += typed[i] != whole[i] ? 1 : 0;
    }
    EXPECT_EQ(differences, 0u) << "of " << typed.size() << " pixels";
}

// A new view's picture is drawn in slices between input, and the window presents nothing until
// it is whole but the frames that show a change: under a software renderer a present costs many
// slices, and one per slice held the editor for a minute at 1,000 annotations. An undo made
// meanwhile shows at once, as sharp as the whole picture shows it.
TEST_F(EditorWindowDesktopTest, ANewViewsPictureComesBetweenInputAndAnEditShowsBeforeItIsWhole) {
    ASSERT_NO_FATAL_FAILURE(ZoomInOverSamplesAndARectangle(300));
    SetCtrlHeld(true);
    Key('Z');
    SetCtrlHeld(false);
    ASSERT_EQ(List().size(), 300u);
    UpdateWindow(Hwnd());
    ASSERT_TRUE(m_editor.Scene().IsRebuilding());
    const Point2F a = m_editor.View().ToView(Point2F(300, 200));
    const Point2F b = m_editor.View().ToView(Point2F(420, 300));
    POINT origin{0, 0};
    ClientToScreen(Hwnd(), &origin);
    const RECT undone{origin.x + static_cast<LONG>(a.x), origin.y + static_cast<LONG>(a.y),
                      origin.x + static_cast<LONG>(b.x), origin.y + static_cast<LONG>(b.y)};
    Sleep(400);  // the present reaches the screen; no message is served meanwhile
    const std::vector<uint32_t> before = testing_support::ScreenPixels(undone);

    // One message at a time until the picture is whole, counting the frames drawn meanwhile.
    const size_t framesBefore = m_editor.Scene().DrawCount();
    for (const auto end = std::chrono::steady_clock::now() + 60s;
         m_editor.Scene().IsRebuilding() && std::chrono::steady_clock::now() < end;) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    ASSERT_FALSE(m_editor.Scene().IsRebuilding());
    EXPECT_LE(m_editor.Scene().DrawCount() - framesBefore, 1u) << "a frame was presented for each slice";
    PumpMessagesFor(400ms);
    EXPECT_EQ(before, testing_support::ScreenPixels(undone)) << "the undo showed only with the whole picture";
}

// While the device has not yet drawn and presented the frame of a zoom step, no slice of the new
// picture is started: Direct2D would hold the slice, and every key behind it, until the device
// is done (seconds at 4K under Wine). Meanwhile input is served and its frame shown; once the
// device is done the picture comes whole.
TEST_F(EditorWindowDesktopTest, NoSliceStartsBeforeTheDeviceHasDoneTheFrameBeforeIt) {
    bool deviceDone = false;
    m_editor.SetDrawingDoneForTests([&] { return deviceDone; });
    ASSERT_NO_FATAL_FAILURE(ZoomInOverSamplesAndARectangle(300));
    const size_t slices = m_editor.Scene().SliceCount();
    PumpMessagesFor(300ms);
    EXPECT_EQ(m_editor.Scene().SliceCount(), slices) << "a slice started while the device was busy";
    const size_t frames = m_editor.Scene().DrawCount();
    SetCtrlHeld(true);
    Key('Z');
    SetCtrlHeld(false);
    PumpMessagesFor(100ms);
    EXPECT_EQ(List().size(), 300u) << "the undo was not served";
    EXPECT_EQ(m_editor.Scene().DrawCount(), frames + 1) << "the undo's frame was not shown";
    EXPECT_EQ(m_editor.Scene().SliceCount(), slices);
    deviceDone = true;
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return Settled(); }, 60s));
    EXPECT_GT(m_editor.Scene().SliceCount(), slices);
    m_editor.SetDrawingDoneForTests(nullptr);
}

// Whatever waits to be served ends a slice of a new view's picture after its first annotation:
// Direct2D may hold any call of a slice while the device catches up, so a slice that drew on for
// its whole budget held a key, or the capture request the keyboard hook posts, for as long.
TEST_F(EditorWindowDesktopTest, ASliceEndsAfterOneAnnotationOnceSomethingWaitsToBeServed) {
    m_editor.SetDrawingDoneForTests([] { return true; });
    ASSERT_NO_FATAL_FAILURE(ZoomInOverSamplesAndARectangle(300));
    const auto serveAllButPaints = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    };
    const auto slice = [&] {
        const size_t slices = m_editor.Scene().SliceCount();
        UpdateWindow(Hwnd());
        EXPECT_EQ(m_editor.Scene().SliceCount(), slices + 1) << "no slice was drawn";
        return m_editor.Scene().LastDrawRenderedCount();
    };
    serveAllButPaints();
    ASSERT_TRUE(m_editor.Scene().IsRebuilding());
    EXPECT_GT(slice(), 1u) << "with nothing waiting, a slice draws for its budget";
    struct Case {
        const char* what;
        std::function<void()> arrive;
    };
    const Case cases[] = {
        {"a posted message", [&] { PostMessageW(Hwnd(), WM_NULL, 0, 0); }},
        {"a key", [] {
             INPUT keys[2]{};
             keys[0].type = keys[1].type = INPUT_KEYBOARD;
             keys[0].ki.wVk = keys[1].ki.wVk = VK_SHIFT;
             keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
             SendInput(2, keys, sizeof(INPUT));
             for (int wait = 0; wait < 100 && !(HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY); ++wait) {
                 Sleep(5);
             }
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_editor.Scene().IsRebuilding()) << c.what;
        c.arrive();
        EXPECT_LE(slice(), 1u) << c.what << " waited behind a whole slice";
        serveAllButPaints();
    }
    m_editor.SetDrawingDoneForTests(nullptr);
}

// A text clicked while a new view's picture is drawn shows where it was clicked: its box's
// editing frame starts at the click on the screen.
TEST_F(EditorWindowDesktopTest, ATextClickedWhileANewViewIsDrawnShowsAtTheClick) {
    m_editor.Controller().Annotations() =
        testing_support::MakeSampleAnnotations(300, kCaptureWidth, kCaptureHeight);
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const auto settled = [&] { return !m_editor.Scene().IsRebuilding() && !GetUpdateRect(Hwnd(), nullptr, FALSE); };
    ASSERT_TRUE(testing_support::PumpMessagesUntil(settled, 60s));
    ChooseTool(ui::ToolType::Text);
    for (int step = 0; step < 2; ++step) {
        SetCtrlHeld(true);
        Key(VK_OEM_PLUS);
        SetCtrlHeld(false);
        UpdateWindow(Hwnd());
    }
    ASSERT_TRUE(m_editor.Scene().IsRebuilding());
    RECT client{};
    GetClientRect(Hwnd(), &client);
    const Point2F click(static_cast<float>(client.right) / 2.0f, static_cast<float>(client.bottom) / 2.0f);
    Press(click);
    Release(click);
    for (wchar_t c : std::wstring(L"WWWW")) {
        SendMessageW(Hwnd(), WM_CHAR, c, 1);
    }
    UpdateWindow(Hwnd());
    Sleep(400);
    POINT origin{0, 0};
    ClientToScreen(Hwnd(), &origin);
    const auto accentAround = [&] {
        // The editing frame's accent blue, in the 60 x 60 pixels right and below the click.
        const RECT around{origin.x + static_cast<LONG>(click.x) - 4, origin.y + static_cast<LONG>(click.y) - 4,
                          origin.x + static_cast<LONG>(click.x) + 56, origin.y + static_cast<LONG>(click.y) + 56};
        const std::vector<uint32_t> pixels = testing_support::ScreenPixels(around);
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
            const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>(p & 0xFF);
            return b > 180 && r < 90 && g > 60 && g < 130;
        });
    };
    EXPECT_GT(accentAround(), 20) << "while the picture is drawn";
    ASSERT_TRUE(testing_support::PumpMessagesUntil(settled, 60s));
    PumpMessagesFor(400ms);
    EXPECT_GT(accentAround(), 20) << "once the picture is whole";
    const Rect2F box = List().back()->GetBounds();
    const Point2F boxCorner = m_editor.View().ToView(Point2F(box.left, box.top));
    EXPECT_NEAR(boxCorner.x, click.x, 1.0f);
    EXPECT_NEAR(boxCorner.y, click.y, 1.0f);
}

// A key that comes while a new view's picture is drawn is served between its slices: an undo
// sent with real input after a zoom step at 1,000 annotations takes effect while the picture is
// still incomplete, not once it is whole.
TEST_F(EditorWindowDesktopTest, AKeySentWhileANewViewIsDrawnIsServedBeforeThePictureIsWhole) {
    ASSERT_NO_FATAL_FAILURE(ZoomInOverSamplesAndARectangle(1000));
    std::vector<INPUT> undo = CtrlKeyInputs('Z');
    SendInput(static_cast<UINT>(undo.size()), undo.data(), sizeof(INPUT));

    // One message at a time until the undo has been served or the picture is whole.
    bool rebuildingWhenServed = false;
    for (const auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (List().size() == 1000u) {
            rebuildingWhenServed = m_editor.Scene().IsRebuilding();
            break;
        }
        if (Settled()) {
            break;
        }
    }
    ASSERT_EQ(List().size(), 1000u) << "the undo was never served";
    EXPECT_TRUE(rebuildingWhenServed) << "the undo waited for the whole picture";
}

// A rectangle that calls `onRender` each time it is drawn: it marks a place in the order of a new
// view's picture.
class MarkedRectangle : public RectangleAnnotation {
public:
    MarkedRectangle(const Rect2F& box, std::function<void()> onRender)
        : RectangleAnnotation(box, 0.0f, false), m_onRender(std::move(onRender)) {}
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override {
        m_onRender();
        RectangleAnnotation::Render(target, dwriteFactory);
    }

private:
    std::function<void()> m_onRender;
};

// A key, a click and the keyboard hook's capture request (posted from its thread), each arriving in
// the middle of a slice of a new view's picture at 1,000 annotations: the slice ends after the
// annotation it is drawing, the arrival is acted on before any other slice starts, and the
// change it makes is presented before that slice too. Whatever else has looked at the queue
// meanwhile (here the wait for the input to reach it) must not hide it.
TEST_F(EditorWindowDesktopTest, InputArrivingInASliceIsActedOnAndShownBeforeTheNextSlice) {
    // Where a new capture request is taken, as the program's own window takes the hook's.
    static std::atomic<int> s_requests{0};
    ui::RegisterOwnWindowClass(L"TesseloraTestCaptureRequests", [](HWND hwnd, UINT message, WPARAM wParam,
                                                                    LPARAM lParam) -> LRESULT {
        if (message == WM_APP) {
            ++s_requests;
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    });
    const HWND requests = CreateWindowExW(0, L"TesseloraTestCaptureRequests", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(requests);
    const auto waitQueued = [](UINT kind) {
        for (int wait = 0; wait < 200 && !(HIWORD(GetQueueStatus(kind)) & kind); ++wait) {
            Sleep(5);
        }
    };
    struct Case {
        const char* what;
        std::function<void()> arrive;  // called inside the slice
        std::function<bool()> actedOn;
        bool changesTheFrame;
    };
    const Case cases[] = {
        {"Ctrl+Z", [&] {
             std::vector<INPUT> undo = CtrlKeyInputs('Z');
             SendInput(static_cast<UINT>(undo.size()), undo.data(), sizeof(INPUT));
             waitQueued(QS_KEY);
         },
         [&] { return List().size() == 1002u; }, true},
        {"a click on a tool", [&] {
             INPUT press = testing_support::LeftButtonInput(true);
             INPUT release = testing_support::LeftButtonInput(false);
             SendInput(1, &press, sizeof(INPUT));
             SendInput(1, &release, sizeof(INPUT));
             waitQueued(QS_MOUSEBUTTON);
         },
         [&] { return m_editor.GetToolbar().GetActiveTool() == ui::ToolType::Text; }, true},
        {"a capture request", [&] {
             std::thread hook([&] { PostMessageW(requests, WM_APP, 0, 0); });
             hook.join();
             waitQueued(QS_POSTMESSAGE);
         },
         [&] { return s_requests.load() > 0; }, false},
    };
    // What the two marked rectangles saw: the first brings the arrival, the second tells when the
    // picture goes on.
    struct Marks {
        const Case* current = nullptr;
        bool arrived = false;
        size_t arrivalSlice = 0;
        bool wentOn = false;
        size_t nextSlice = 0;
        size_t nextFrames = 0;
    } marks;
    const SceneRenderer& scene = m_editor.Scene();
    // The pointer over the tool the click chooses.
    POINT tool{static_cast<LONG>(SlotCentre(ui::ToolType::Text).x), static_cast<LONG>(SlotCentre(ui::ToolType::Text).y)};
    ClientToScreen(Hwnd(), &tool);
    INPUT move = testing_support::AbsoluteMoveInput(tool);
    SendInput(1, &move, sizeof(INPUT));
    // In the middle of the stack, clear of the rectangle the undo takes away.
    ASSERT_NO_FATAL_FAILURE(ZoomInOverSamplesAndARectangle(1000, [&](AnnotationList& list) {
        list.insert(list.begin() + 500, std::make_unique<MarkedRectangle>(Rect2F(200, 100, 230, 120), [&] {
                        if (marks.current && !marks.arrived && scene.IsRebuilding()) {
                            marks.arrived = true;
                            marks.arrivalSlice = scene.SliceCount();
                            marks.current->arrive();
                        }
                    }));
        list.insert(list.begin() + 501, std::make_unique<MarkedRectangle>(Rect2F(200, 100, 230, 120), [&] {
                        if (marks.arrived && !marks.wentOn && scene.IsRebuilding()) {
                            marks.wentOn = true;
                            marks.nextSlice = scene.SliceCount();
                            marks.nextFrames = scene.DrawCount();
                        }
                    }));
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            // Another new view, its picture drawn from the start.
            SetCtrlHeld(true);
            Key(VK_OEM_PLUS);
            SetCtrlHeld(false);
            UpdateWindow(Hwnd());
        }
        ASSERT_TRUE(scene.IsRebuilding());
        marks = Marks{&c};
        bool acted = false;
        size_t actedSlice = 0;
        size_t actedFrames = 0;
        // One message at a time, noting when the arrival was acted on.
        for (const auto end = std::chrono::steady_clock::now() + 60s;
             !marks.wentOn && scene.IsRebuilding() && std::chrono::steady_clock::now() < end;) {
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                Sleep(1);
                continue;
            }
            const size_t slicesBefore = scene.SliceCount();
            const size_t framesBefore = scene.DrawCount();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (marks.arrived && !acted && c.actedOn()) {
                acted = true;
                actedSlice = slicesBefore;
                actedFrames = framesBefore;
            }
        }
        ASSERT_TRUE(marks.arrived) << "the marked rectangle was never drawn in a slice";
        ASSERT_TRUE(acted) << "never acted on";
        ASSERT_TRUE(marks.wentOn) << "the picture did not go on";
        EXPECT_EQ(actedSlice, marks.arrivalSlice) << "a slice started before it was acted on";
        EXPECT_EQ(marks.nextSlice, marks.arrivalSlice + 1) << "more of the picture was drawn before the next slice (in the slice it arrived in, or in the frame that answered it)";
        if (c.changesTheFrame) {
            EXPECT_GT(marks.nextFrames, actedFrames) << "the change was not presented before the next slice";
        }
    }
    marks.current = nullptr;
    DestroyWindow(requests);
}

// Ctrl+plus and a click sent together: the window takes both before it paints, so the screen
// still shows the frame before the zoom when the click comes. The click lands on the capture
// point that frame showed under the pointer, not on the one the zoomed frame will show there
// (before, a text box opened 40 px from the click).
TEST_F(EditorWindowDesktopTest, AClickRightAfterAZoomStepLandsWhereTheFrameOnTheScreenShowedIt) {
    ChooseTool(ui::ToolType::Text);
    SetForegroundWindow(Hwnd());
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return Settled(); }, 10s));
    const ViewTransform shown = m_editor.View();
    // Off the centre, which a key zoom keeps in place.
    const Point2F dip = Dip(120, 90);
    POINT click{static_cast<LONG>(dip.x), static_cast<LONG>(dip.y)};
    const Point2F seen = shown.ToImage(Point2F(static_cast<float>(click.x), static_cast<float>(click.y)));
    ClientToScreen(Hwnd(), &click);
    std::vector<INPUT> input = CtrlKeyInputs(VK_OEM_PLUS);
    input.push_back(testing_support::AbsoluteMoveInput(click));
    input.push_back(testing_support::LeftButtonInput(true));
    input.push_back(testing_support::LeftButtonInput(false));
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return m_editor.Controller().IsEditing(); }, 5s));
    ASSERT_GT(m_editor.View().zoom, shown.zoom) << "the zoom step came first";
    const Rect2F box = List().back()->GetBounds();
    EXPECT_NEAR(box.left, seen.x, 1.0f);
    EXPECT_NEAR(box.top, seen.y, 1.0f);
}

// The toolbar is painted from a picture kept between frames; every change of what it shows
// reaches the screen, and going back shows it exactly as before.
TEST_F(EditorWindowDesktopTest, EveryChangeOfTheToolbarReachesTheScreen) {
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const auto bar = [&] {
        UpdateWindow(Hwnd());
        PumpMessagesFor(300ms);
        const Rect2F bounds = m_editor.GetToolbar().GetBounds();
        POINT origin{0, 0};
        ClientToScreen(Hwnd(), &origin);
        return testing_support::ScreenPixels(
            RECT{origin.x + static_cast<LONG>(bounds.left), origin.y + static_cast<LONG>(bounds.top),
                 origin.x + static_cast<LONG>(bounds.right), origin.y + static_cast<LONG>(bounds.bottom)});
    };
    const Point2F away = Dip(300, 300);
    Send(WM_MOUSEMOVE, 0, away);
    const std::vector<uint32_t> first = bar();
    const auto& capture = m_editor.GetToolbar().GetCaptureButtons();
    const Point2F overCapture((capture[0].rect.left + capture[0].rect.right) / 2,
                              (capture[0].rect.top + capture[0].rect.bottom) / 2);
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"hovering a capture button", [&] { Send(WM_MOUSEMOVE, 0, overCapture); }},
        {"hovering a tool", [&] { Send(WM_MOUSEMOVE, 0, SlotCentre(ui::ToolType::Rectangle)); }},
        {"leaving the bar", [&] { Send(WM_MOUSEMOVE, 0, away); }},
        {"another tool", [&] { ChooseTool(ui::ToolType::Rectangle); Send(WM_MOUSEMOVE, 0, away); }},
        {"a drawing: Undo enabled", [&] { Drag(Dip(100, 100), Dip(200, 180)); }},
        {"the copy check", [&] { Press(CommandCentre(ui::ActionButtonType::Copy));
                                 Release(CommandCentre(ui::ActionButtonType::Copy));
                                 Send(WM_MOUSEMOVE, 0, away); }},
    };
    std::vector<uint32_t> last = first;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        const std::vector<uint32_t> now = bar();
        EXPECT_NE(now, last);
        last = now;
    }
    // Back as it was: the tool, no history, the check gone.
    ChooseTool(ui::ToolType::Freehand);
    SetCtrlHeld(true);
    Key('Z');
    SetCtrlHeld(false);
    m_editor.Controller().ClearAnnotations();
    Send(WM_MOUSEMOVE, 0, away);
    PumpMessagesFor(1500ms);  // the copy check's time runs out
    EXPECT_EQ(bar(), first);
}

// An undo changes two buttons of the toolbar, Undo and Redo: they alone are painted again into
// its kept picture (painting the whole bar cost about 0.1 s of each undo).
TEST_F(EditorWindowDesktopTest, AnUndoPaintsOnlyTheUndoAndRedoButtonsOfTheToolbar) {
    ChooseTool(ui::ToolType::Rectangle);
    Drag(Dip(100, 100), Dip(200, 180));
    UpdateWindow(Hwnd());
    ASSERT_TRUE(m_editor.Controller().History().CanUndo());
    SetCtrlHeld(true);
    Key('Z');
    SetCtrlHeld(false);
    UpdateWindow(Hwnd());
    ASSERT_TRUE(m_editor.Controller().History().CanRedo());
    EXPECT_EQ(m_editor.KeptToolbar().LastPaintedPieces(), 2u);
}

// The processor time this process has used, in seconds (all its threads: the drawing threads of
// the graphics stack too).
double ProcessSeconds() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Idle with a text open, the editor wakes for the caret's blinks alone, and a blink costs next
// to nothing: 10 seconds of it take a small part of one core.
TEST_F(EditorWindowDesktopTest, IdleWithATextOpenTheEditorUsesAlmostNoProcessorTime) {
    // A capture as large as the screen: the editor's window fills it, as a user's does.
    m_editor.Hide();
    ASSERT_TRUE(m_editor.Show(testing_support::MakeScreenCompatibleBitmap(GetSystemMetrics(SM_CXSCREEN),
                                                                          GetSystemMetrics(SM_CYSCREEN),
                                                                          testing_support::TestPattern),
                              RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, L""));
    UpdateWindow(Hwnd());
    PumpMessagesFor(50ms);
    StartTextBesideARectangle(L"Idle");
    ASSERT_TRUE(m_editor.Controller().IsEditing());
    PumpMessagesFor(1500ms);  // the frames of the typing are drawn and shown
    const double before = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    PumpMessagesFor(10s);
    const double used = ProcessSeconds() - before;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(m_editor.Controller().IsEditing());
    EXPECT_LT(used, 1.0) << used << " processor seconds in " << elapsed << " s idle";
}

// A capture wider than the largest bitmap the window's target takes is shown and copied in
// tiles: its far end is on the screen, and the copy carries the annotations drawn there.
TEST(EditorLargeCaptureDesktop, ACaptureWiderThanTheLargestBitmapShowsAndCopiesWhole) {
    core::ScopedComInit com;
    testing::OffscreenTarget probe(8, 8);
    ASSERT_TRUE(probe.Ready());
    const int width = static_cast<int>(probe.Target()->GetMaximumBitmapSize()) + 400;
    constexpr int kHeight = 60;
    const auto pixel = [width](int x, int) -> uint32_t { return x >= width - 400 ? 0x20C040 : 0x2040C0; };
    EditorWindow editor;
    ASSERT_TRUE(editor.Show(testing_support::MakeScreenCompatibleBitmap(width, kHeight, pixel),
                            RECT{0, 0, width, kHeight}, L""));
    HWND hwnd = editor.GetHwnd();
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    UpdateWindow(hwnd);
    PumpMessagesFor(300ms);

    const auto screenOf = [&](float x, float y) {
        const Point2F dip = editor.View().ToView(Point2F(x, y));
        POINT p{static_cast<LONG>(dip.x), static_cast<LONG>(dip.y)};
        ClientToScreen(hwnd, &p);
        return p;
    };
    const POINT nearEnd = screenOf(static_cast<float>(width) - 100.0f, 30.0f);
    const POINT nearStart = screenOf(100.0f, 30.0f);
    EXPECT_EQ(testing_support::ScreenPixel(nearEnd.x, nearEnd.y), 0x20C040u) << "the far end is drawn";
    EXPECT_EQ(testing_support::ScreenPixel(nearStart.x, nearStart.y), 0x2040C0u);

    // A rectangle in the far end, then Ctrl+C.
    auto send = [&](UINT message, WPARAM wParam, float x, float y) {
        const Point2F dip = editor.View().ToView(Point2F(x, y));
        SendMessageW(hwnd, message, wParam, MAKELPARAM(static_cast<int>(dip.x), static_cast<int>(dip.y)));
    };
    const Rect2F shapeSlot = editor.GetToolbar().GetToolSlots()[2].rect;
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(static_cast<int>(shapeSlot.left + 16), static_cast<int>(shapeSlot.top + 16)));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<int>(shapeSlot.left + 16), static_cast<int>(shapeSlot.top + 16)));
    const float left = static_cast<float>(width) - 300.0f;
    send(WM_LBUTTONDOWN, MK_LBUTTON, left, 10.0f);
    send(WM_MOUSEMOVE, MK_LBUTTON, left + 100.0f, 40.0f);
    send(WM_MOUSEMOVE, MK_LBUTTON, left + 200.0f, 50.0f);
    send(WM_LBUTTONUP, 0, left + 200.0f, 50.0f);
    ASSERT_EQ(editor.Controller().Annotations().size(), 1u);
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(hwnd, WM_KEYDOWN, 'C', 1);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    PumpMessagesFor(200ms);

    ASSERT_TRUE(OpenClipboard(nullptr));
    const std::string dib = testing_support::ReadClipboardBlock(CF_DIB);
    CloseClipboard();
    ASSERT_GT(dib.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header{};
    std::memcpy(&header, dib.data(), sizeof(header));
    ASSERT_EQ(header.biWidth, width);
    ASSERT_EQ(std::abs(header.biHeight), kHeight);
    ASSERT_EQ(header.biBitCount, 32);
    const auto* pixels = reinterpret_cast<const uint32_t*>(dib.data() + header.biSize +
                                                           (header.biCompression == BI_BITFIELDS ? 12 : 0));
    const auto at = [&](int x, int y) {
        const int row = header.biHeight < 0 ? y : kHeight - 1 - y;
        return pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF;
    };
    // The rectangle's sides (where the pointer messages put them, to a tenth of a pixel's zoom).
    int marked = 0;
    for (int x = static_cast<int>(left) - 30; x < static_cast<int>(left) + 230; ++x) {
        marked += at(x, 30) != 0x20C040u ? 1 : 0;
    }
    EXPECT_GE(marked, 4) << "the copy carries the annotation drawn in the far end";
    EXPECT_EQ(at(width - 20, 30), 0x20C040u);
    EXPECT_EQ(at(10, 30), 0x2040C0u);
    editor.Hide();
}

TEST(EditorSaveOutcomeTest, AFailedSaveBeepsAnErrorAndNeverCloses) {
    struct Case {
        bool saved, closeAfter;
        UINT beep;
        bool close;
    } const cases[] = {{true, true, MB_OK, true},
                       {true, false, MB_OK, false},
                       {false, true, MB_ICONHAND, false},
                       {false, false, MB_ICONHAND, false}};
    for (const auto& c : cases) {
        const SaveOutcome outcome = DecideSaveOutcome(c.saved, c.closeAfter);
        EXPECT_EQ(outcome.beep, c.beep);
        EXPECT_EQ(outcome.close, c.close);
        EXPECT_EQ(outcome.saved, c.saved);
    }
    EXPECT_EQ(JoinSavePath(L"C:\\shots", L"a.png"), L"C:\\shots\\a.png");
    EXPECT_EQ(JoinSavePath(L"C:\\shots\\", L"a.png"), L"C:\\shots\\a.png");
}

}  // namespace
}  // namespace tesselora::editor
