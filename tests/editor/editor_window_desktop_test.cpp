// The editor window in this process, driven by window messages: the faults that only the window
// can show (gestures across Hide and Show, the selection after undo, paste without text, the
// toolbar's Undo during an edit, repaints while hidden).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "app/scoped_handles.h"
#include "editor/editor_window.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "test_support/test_window.h"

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

    const AnnotationList& List() { return m_editor.Controller().Annotations(); }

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
