// The scrolling engine on the real screen: a window of the test's own shows a synthetic page at
// a scroll position, the engine grabs it through GDI, and the stitched bitmap must be the page.

#include <gtest/gtest.h>

#include <vector>

#include "capture/scroll_synthetic_document.h"
#include "capture/scrolling_capture_engine.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"

namespace tesselora::capture {
namespace {

using testing_support::DocumentKind;
using testing_support::MakeDocument;
using testing_support::SyntheticDocument;
using testing_support::SyntheticScreen;

// A top-most popup that paints a synthetic screen at its current scroll position.
class ScrollingPageWindow {
public:
    ScrollingPageWindow(const SyntheticScreen& screen, int x, int y) : m_screen(screen) {
        static const ATOM atom = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"TesseloraScrollTestPage";
            return RegisterClassExW(&windowClass);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(WS_EX_TOPMOST, L"TesseloraScrollTestPage", L"Scrolling page", WS_POPUP, x, y,
                                 screen.width, screen.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
        UpdateWindow(m_hwnd);
        testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
    }
    ~ScrollingPageWindow() { DestroyWindow(m_hwnd); }
    ScrollingPageWindow(const ScrollingPageWindow&) = delete;
    ScrollingPageWindow& operator=(const ScrollingPageWindow&) = delete;

    HWND Handle() const { return m_hwnd; }
    void ScrollTo(int scroll) {
        m_scroll = scroll;
        InvalidateRect(m_hwnd, nullptr, FALSE);
        UpdateWindow(m_hwnd);
        testing_support::PumpMessagesFor(std::chrono::milliseconds(120));
    }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<ScrollingPageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_ERASEBKGND) {
            return 1;
        }
        if (message == WM_PAINT && self) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            const std::vector<uint32_t> frame = self->m_screen.Frame(self->m_scroll);
            testing_support::PaintPixelRows(dc, self->m_screen.width, self->m_screen.height, frame.data());
            EndPaint(hwnd, &paint);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    SyntheticScreen m_screen;
    HWND m_hwnd = nullptr;
    int m_scroll = 0;
};

TEST(ScrollEngineDesktop, StitchesAWindowScrolledOnTheScreen) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 1600, 71);
    const SyntheticScreen screen{&doc, 332, 300, 36, 20, 12};
    ScrollingPageWindow window(screen, 140, 120);
    const RECT area{140, 120, 140 + 332, 120 + 300};

    // The plain grab: the region's pixels, top row first.
    std::vector<uint32_t> grabbed;
    ASSERT_TRUE(ScrollingCaptureEngine::GrabScreenFrame(area, grabbed));
    ASSERT_EQ(grabbed.size(), 332u * 300u);
    const std::vector<uint32_t> shown = screen.Frame(0);
    int different = 0;
    for (size_t i = 0; i < grabbed.size(); ++i) {
        different += (grabbed[i] & 0xFFFFFFu) != shown[i] ? 1 : 0;
    }
    ASSERT_EQ(different, 0) << "the window is not on the screen as painted; nothing further can be checked";

    ScrollingCaptureEngine engine;
    ASSERT_TRUE(engine.Start(area, window.Handle()));
    EXPECT_EQ(engine.GetScrollbarWidth(), 12);
    EXPECT_TRUE(engine.CaptureAndStitchAuto(0).noMovement);
    int stitched = 0;
    for (const int scroll : {90, 200, 260, 400}) {
        window.ScrollTo(scroll);
        const StitchResult result = engine.CaptureAndStitchAuto(-120);
        ASSERT_TRUE(result.stitched) << scroll;
        stitched = scroll;
    }
    HBITMAP bitmap = engine.Finish();
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
    ASSERT_EQ(section.dsBm.bmWidth, 320);
    ASSERT_EQ(section.dsBm.bmHeight, 300 + stitched);
    const uint32_t* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    std::vector<uint32_t> expected = screen.Expected(0, stitched + screen.ViewHeight());
    int wrongRows = 0;
    for (int y = 0; y < 300 + stitched; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (bits[static_cast<size_t>(y) * 320 + x] != (expected[static_cast<size_t>(y) * 320 + x] | 0xFF000000u)) {
                ++wrongRows;
                break;
            }
        }
    }
    EXPECT_EQ(wrongRows, 0);
    DeleteObject(bitmap);
}

}  // namespace
}  // namespace tesselora::capture
