#include <gtest/gtest.h>

#include <vector>

#include "capture/capture_engine.h"
#include "capture/gdi_capture.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"

namespace tesselora::capture {
namespace {

using namespace testing_support;

// A window of the test's own whose every pixel is known. `printable` windows also draw
// themselves when asked to print (as well-behaved windows do); the others paint only on screen,
// which is what a print that comes back black looks like.
class PatternWindow {
public:
    PatternWindow(RECT rect, bool printable, bool topmost, uint32_t solid = 0xFFFFFFFFu)
        : m_width(rect.right - rect.left), m_height(rect.bottom - rect.top), m_printable(printable), m_solid(solid) {
        static const ATOM atom = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"TesseloraCapturePatternWindow";
            return RegisterClassExW(&windowClass);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, L"TesseloraCapturePatternWindow", L"Pattern window",
                                 WS_POPUP, rect.left, rect.top, m_width, m_height, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), this);
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
        UpdateWindow(m_hwnd);
    }
    ~PatternWindow() { DestroyWindow(m_hwnd); }
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    HWND Handle() const { return m_hwnd; }
    uint32_t PixelAt(int x, int y) const { return m_solid != 0xFFFFFFFFu ? m_solid : TestPattern(x, y); }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<PatternWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (message) {
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(hwnd, &paint);
                self->Draw(dc);
                EndPaint(hwnd, &paint);
                return 0;
            }
            case WM_PRINTCLIENT:
                if (self && self->m_printable) {
                    self->Draw(reinterpret_cast<HDC>(wParam));
                }
                return 0;
            default:
                return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    void Draw(HDC dc) const {
        PaintPixels(dc, m_width, m_height, [this](int x, int y) { return PixelAt(x, y); });
    }

    HWND m_hwnd = nullptr;
    int m_width;
    int m_height;
    bool m_printable;
    uint32_t m_solid;
};

// Counts the pixels of `bitmap` that differ from the window's pixels at (offsetX, offsetY).
int CountMismatches(HBITMAP bitmap, const PatternWindow& window, int offsetX, int offsetY, int* width, int* height) {
    const std::vector<uint32_t> pixels = ReadBitmapPixels(bitmap, width, height);
    if (pixels.empty()) {
        return -1;
    }
    int mismatches = 0;
    for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) {
            mismatches += (pixels[static_cast<size_t>(y) * *width + x] & 0xFFFFFFu) !=
                                  (window.PixelAt(x + offsetX, y + offsetY) & 0xFFFFFFu)
                              ? 1
                              : 0;
        }
    }
    return mismatches;
}

TEST(GdiCaptureDesktopTest, ScreenAndRegionGrabsAreExact) {
    const RECT rect{120, 90, 320, 240};
    PatternWindow window(rect, false, true);
    PumpMessagesFor(std::chrono::milliseconds(300));

    int width = 0;
    int height = 0;
    HBITMAP screen = GdiCapture::CaptureScreen(rect);
    EXPECT_EQ(CountMismatches(screen, window, 0, 0, &width, &height), 0);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    DeleteObject(screen);

    const RECT inner{150, 100, 250, 200};
    CaptureResult region = CaptureEngine().Capture(CaptureMode::Region, inner, nullptr, nullptr);
    ASSERT_NE(region.bitmap, nullptr);
    EXPECT_TRUE(EqualRect(&region.sourceRect, &inner));
    EXPECT_EQ(region.width, 100);
    EXPECT_EQ(region.height, 100);
    EXPECT_EQ(CountMismatches(region.bitmap, window, 30, 10, &width, &height), 0);
    DeleteObject(region.bitmap);
}

TEST(GdiCaptureDesktopTest, AWindowThatCannotPrintIsCopiedFromTheScreenAndTheForegroundComesBack) {
    PatternWindow previous(RECT{700, 500, 800, 600}, false, false, 0x00336699u);
    PatternWindow target(RECT{140, 110, 340, 260}, false, false);
    PumpMessagesFor(std::chrono::milliseconds(200));
    SetForegroundWindow(previous.Handle());
    PumpMessagesFor(std::chrono::milliseconds(100));
    ASSERT_EQ(GetForegroundWindow(), previous.Handle());

    CaptureResult result = CaptureEngine().Capture(CaptureMode::Window, RECT{}, target.Handle(), nullptr);
    ASSERT_NE(result.bitmap, nullptr);
    int width = 0;
    int height = 0;
    EXPECT_EQ(CountMismatches(result.bitmap, target, 0, 0, &width, &height), 0);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(result.windowTitle, L"Pattern window");
    RECT windowRect{};
    GetWindowRect(target.Handle(), &windowRect);
    RECT frame{};
    ASSERT_TRUE(GdiCapture::GetWindowFrameRect(target.Handle(), &frame));
    EXPECT_TRUE(EqualRect(&result.sourceRect, &frame));
    DeleteObject(result.bitmap);

    EXPECT_EQ(GetForegroundWindow(), previous.Handle());
}

TEST(GdiCaptureDesktopTest, AWindowThatPrintsItselfIsCapturedWhole) {
    // Half of the target lies under a topmost window: only the window's own print shows it whole.
    PatternWindow target(RECT{200, 200, 400, 350}, true, false);
    PatternWindow cover(RECT{300, 150, 500, 400}, false, true, 0x00FF0000u);
    PumpMessagesFor(std::chrono::milliseconds(300));

    HBITMAP bitmap = GdiCapture::CaptureWindow(target.Handle());
    ASSERT_NE(bitmap, nullptr);
    int width = 0;
    int height = 0;
    const int mismatches = CountMismatches(bitmap, target, 0, 0, &width, &height);
    DeleteObject(bitmap);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(mismatches, 0) << "the covered half came from the screen, not from the window's print";
}

TEST(GdiCaptureDesktopTest, AMinimisedWindowIsRestoredAndStaysRestored) {
    PatternWindow target(RECT{260, 180, 420, 300}, false, false);
    PumpMessagesFor(std::chrono::milliseconds(200));
    ShowWindow(target.Handle(), SW_MINIMIZE);
    PumpMessagesFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(IsIconic(target.Handle()));

    HBITMAP bitmap = GdiCapture::CaptureWindow(target.Handle());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(IsIconic(target.Handle()));
    int width = 0;
    int height = 0;
    // The restored window repaints while the capture waits for it only if its messages are
    // served; what matters here is the window's size and that it is no longer minimised.
    CountMismatches(bitmap, target, 0, 0, &width, &height);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    DeleteObject(bitmap);
}

}  // namespace
}  // namespace tesselora::capture
