#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "test_support/image_support.h"

namespace tesselora::testing_support {

// Draws a test window's picture into `dc`, which is `width` x `height` from its top-left corner.
// Whether `window` shows on the screen: visible, and not taken off it by an empty window region
// (such a window still counts as visible to the system until it is hidden).
inline bool ShowsOnScreen(HWND window) {
    if (!window || !IsWindowVisible(window)) {
        return false;
    }
    RECT box{};
    return GetWindowRgnBox(window, &box) != NULLREGION;
}

using PaintFunction = std::function<void(HDC dc, int width, int height)>;

// A picture given pixel by pixel.
inline PaintFunction PaintingPixels(PixelFunction pixel) {
    return [pixel = std::move(pixel)](HDC dc, int width, int height) { PaintPixels(dc, width, height, pixel); };
}

struct TestWindowOptions {
    // Where the program under test looks for a window by its class, this is that class.
    const wchar_t* className = L"TesseloraTestWindow";
    const wchar_t* title = L"";
    RECT rect{};
    DWORD exStyle = 0;
    // Empty for a window whose pixels do not matter: it paints nothing.
    PaintFunction paint{};
    // Whether the window draws itself when asked to print (WM_PRINTCLIENT), as well-behaved
    // windows do; the others paint only on the screen, so a print of them comes back black.
    bool answersPrint = false;
    // A hidden window is only there to be found.
    bool shown = true;
};

// A popup window of the test's own that paints itself through a callback. Unless hidden, it is
// shown and painted once when made; it goes with the object. Pump this thread's messages for it
// to keep painting while the test waits.
class TestWindow {
public:
    explicit TestWindow(TestWindowOptions options) : m_options(std::move(options)) {
        if (!RegisterClassFor(m_options.className)) {
            return;
        }
        const RECT& r = m_options.rect;
        CreateWindowExW(m_options.exStyle, m_options.className, m_options.title, WS_POPUP, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (m_hwnd && m_options.shown) {
            ShowWindow(m_hwnd, SW_SHOWNORMAL);
            UpdateWindow(m_hwnd);
        }
    }
    ~TestWindow() {
        if (m_hwnd) {
            DestroyWindow(m_hwnd);
        }
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // Null when the window could not be made.
    HWND Handle() const { return m_hwnd; }

    // Paints the whole window again now, as after a change of what the callback draws.
    void Repaint() const {
        InvalidateRect(m_hwnd, nullptr, FALSE);
        UpdateWindow(m_hwnd);
    }

private:
    // One class for every test window of a name; a class of that name the test did not make
    // (say, the program's own) is not taken over.
    static bool RegisterClassFor(const wchar_t* className) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof(existing);
        if (GetClassInfoExW(instance, className, &existing)) {
            return existing.lpfnWndProc == &Procedure;
        }
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = className;
        return RegisterClassExW(&windowClass) != 0;
    }

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* created = static_cast<TestWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            created->m_hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        }
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        switch (message) {
            case WM_ERASEBKGND:
                // The picture covers the whole window; erasing first would only make it flicker.
                return 1;
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(hwnd, &paint);
                self->Draw(dc);
                EndPaint(hwnd, &paint);
                return 0;
            }
            case WM_PRINTCLIENT:
                if (self->m_options.answersPrint) {
                    self->Draw(reinterpret_cast<HDC>(wParam));
                }
                return 0;
            case WM_NCDESTROY:
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                self->m_hwnd = nullptr;
                return DefWindowProcW(hwnd, message, wParam, lParam);
            default:
                return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    void Draw(HDC dc) const {
        if (m_options.paint) {
            const RECT& r = m_options.rect;
            m_options.paint(dc, r.right - r.left, r.bottom - r.top);
        }
    }

    TestWindowOptions m_options;
    HWND m_hwnd = nullptr;
};

}  // namespace tesselora::testing_support
