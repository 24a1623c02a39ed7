#pragma once

// What the launcher and the settings window share as windows: the screen's DPI, the program's
// icon, the backdrop and capture attributes, the way they leave the screen, and small Direct2D
// helpers.

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <optional>
#include <string>

#include "app/geometry.h"
#include "app/scoped_handles.h"

namespace tesselora::ui {

// The accent of both windows: the New button, switches that are on, selected buttons.
inline const Color4F kOwnAccent{0.145f, 0.388f, 0.922f, 1.0f};

// The interface text of a key in the current language (the key itself when it has none).
std::wstring InterfaceText(const char* key);

// The DPI a window draws and sizes itself at: that of the monitor it is on (GetDpiForWindow).
// Where the system cannot tell, the DPI of the window's monitor, else the system DPI, else 96.
int WindowDpi(HWND hwnd);

// The DPI of the monitor that holds `point` (the nearest one), for sizing a window before it
// exists there; the same fallbacks as WindowDpi.
int MonitorDpiAt(POINT point);

// The side of the pointer on a monitor at `dpi`, in pixels: the system's cursor size there
// (`metricSide`), or larger where the user made the pointer larger (`baseSize`, the pointer size
// setting at 96 DPI, 0 when it is not set), which scales with the monitor.
int PointerSideFor(int metricSide, DWORD baseSize, int dpi);

// The side of the pointer on a monitor at `dpi`: the system's cursor size for that DPI and the
// user's pointer size setting (HKCU\Control Panel\Cursors, CursorBaseSize), which not every
// system folds into the cursor size.
int PointerSideAt(int dpi);

// Icon resource 101 at `size` pixels square; the caller destroys it.
HICON LoadAppIcon(int size);

// Registers one of the program's window classes: `procedure`, the program's icon at both sizes,
// the arrow cursor, no background brush, and `style`. False when it failed (or the class exists
// already); the icons then go again.
bool RegisterOwnWindowClass(const wchar_t* name, WNDPROC procedure, UINT style = 0);

// Loads the program's icon at the large and small sizes of the window's DPI and sets them on
// `hwnd`, freeing the ones it had (after a DPI change); the window's object keeps them until
// DestroyWindowIcons, after the window has gone.
void SetWindowIcons(HWND hwnd, HICON& big, HICON& small);
void DestroyWindowIcons(HICON& big, HICON& small);

// The object a window was created for (its creation parameter, stored at WM_NCCREATE); null
// for the messages that come before.
template <typename Object>
Object* WindowObject(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<Object*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The window size (frame included) for a client area of `width` x `height` pixels, with the
// frame drawn at `dpi`.
SIZE OuterWindowSize(int width, int height, DWORD style, DWORD exStyle, int dpi);

// Resizes `hwnd` so that its client area is `width` x `height` pixels, whatever its frame
// measures (a frame sized for one DPI may be drawn at another).
void FitClientArea(HWND hwnd, int width, int height);

// WM_DPICHANGED's suggested window rectangle (lParam), which keeps the window's size in DIPs and
// its place under the pointer: the window moves and resizes to it.
void MoveToSuggestedRect(HWND hwnd, LPARAM lParam);

// Dark mode, the transient-window backdrop, the acrylic blur (with the frame extended over the
// client area), no transitions, and no place in screen captures. True when the blur took, so the window may clear to a
// see-through colour; false means it must paint an opaque background of its own.
bool ApplyOwnWindowAttributes(HWND hwnd);

// How every window of the program leaves the screen before a capture: no fade, hidden, moved
// off the screen, destroyed.
void RemoveOwnWindow(HWND hwnd);

// Repaints a window without erasing, when there is one: a null handle would repaint the desktop.
void InvalidateWindow(HWND hwnd);

// A window render target at the window's DPI of at least `minSide` pixels each way,
// B8G8R8A8 premultiplied.
HRESULT CreateWindowRenderTarget(ID2D1Factory* factory, HWND hwnd, int minSide,
                                 Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget>& target);

// The render target's size in DIPs and the client area's in pixels.
struct TargetAndClient {
    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    float clientWidth = 0.0f;
    float clientHeight = 0.0f;
};
TargetAndClient MeasureTargetAndClient(HWND hwnd, ID2D1HwndRenderTarget* target);

Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> MakeBrush(ID2D1RenderTarget* target, const Color4F& color);

// A "Segoe UI" text format of `weight` and `size` DIPs, locale en-us.
Microsoft::WRL::ComPtr<IDWriteTextFormat> MakeTextFormat(IDWriteFactory* factory, DWRITE_FONT_WEIGHT weight,
                                                         float size);

// Draws `text` in `rect` with the given alignment, clipped to the rectangle.
void DrawTextIn(ID2D1RenderTarget* target, IDWriteTextFormat* format, const std::wstring& text, const Rect2F& rect,
                ID2D1Brush* brush, DWRITE_TEXT_ALIGNMENT horizontal, DWRITE_PARAGRAPH_ALIGNMENT vertical);

// The loops the program runs inside one of its message handlers, each of which dispatches
// whatever is posted meanwhile (a capture request among it): a popup menu, a window dragged by
// its background, a dialog.
enum class ModalLoop { Menu, WindowDrag, Dialog };

// Marks such a loop for as long as it runs, so that a handler it dispatches can tell it is
// running inside it. The user-interface thread's only.
class ScopedModalLoop {
public:
    explicit ScopedModalLoop(ModalLoop kind);
    ~ScopedModalLoop();
    ScopedModalLoop(const ScopedModalLoop&) = delete;
    ScopedModalLoop& operator=(const ScopedModalLoop&) = delete;
};

// The innermost such loop running now; nothing at the top level.
std::optional<ModalLoop> InnermostModalLoop();

// Called by the thread's top-level message loop between two messages, where no loop can still be
// running: forgets one whose end never came (a window destroyed inside the system's move loop is
// not told that it ended), so that it cannot hold requests for good.
void ForgetUnendedModalLoops();

// Windows runs loops of the same kind for the program's windows: the move and size loop of a
// title bar or border (WM_ENTERSIZEMOVE to WM_EXITSIZEMOVE) and the system menu's, or any menu
// the system tracks (WM_ENTERMENULOOP to WM_EXITMENULOOP). While this object lives, each of them
// on the creating thread counts as a running drag or menu loop above. One per thread, on the
// user-interface thread.
class SystemModalLoopWatch {
public:
    SystemModalLoopWatch();

private:
    core::UniqueHook m_hook;
};

// Opens a popup menu at `screenPoint` after making its owner the foreground window (so the menu
// closes when the user clicks elsewhere); the chosen command, 0 when dismissed. The program's one
// way to show a popup menu.
UINT TrackOwnPopupMenu(HMENU menu, HWND owner, POINT screenPoint);

// Removes the character that the key being handled also typed (TranslateMessage posted it): a
// menu or edit opened by Enter or Space would take it as its own input and act on it.
void DropTypedCharacter(HWND hwnd);

// Whether the thread of `window` takes a message within `timeoutMs`: false for a hung program.
bool WindowAnswers(HWND window, UINT timeoutMs);

// Makes `hwnd` the foreground window with the keyboard focus. The system gives the foreground
// only to the program that has the user's input; this one borrows the input of the foreground
// window's thread for the moment of the change, but only while that thread answers: attached to a
// hung thread, this one would hang with it. True when `hwnd` ends up in the foreground.
bool TakeForeground(HWND hwnd);

// Makes another program's `window` the foreground window (its own thread then gives it the
// focus), under the same rule as TakeForeground. True when it ends up in the foreground.
bool GiveForeground(HWND window);

// Lets the user drag `hwnd` by the point under the pointer, as by a title bar; returns when the
// button is released. Called from a button-down handler.
void DragWindowByBackground(HWND hwnd);

}  // namespace tesselora::ui
