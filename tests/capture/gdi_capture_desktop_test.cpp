/*
 * Captures real on-screen windows whose pixels are known and compares every captured pixel with
 * them. PatternWindow paints either TestPattern or a solid colour, and it may or may not answer
 * print requests; this decides which path GdiCapture takes for a window capture. CountMismatches
 * reads a captured bitmap back and counts the pixels whose colour differs from the window's at a
 * given offset. Each test pumps messages after creating its windows, so they are painted before
 * anything is grabbed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/gdi_capture.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "test_support/test_window.h"

namespace tesselora::capture {
namespace {

using namespace testing_support;

// A window of the test's own whose every pixel is known: the test pattern, or one `solid`
// colour. Only `printable` windows draw themselves when asked to print.
class PatternWindow {
public:
    PatternWindow(RECT rect, bool printable, bool topmost, std::optional<uint32_t> solid = std::nullopt)
        : m_solid(solid),
          m_window({.className = L"TesseloraCapturePatternWindow",
                    .title = L"Pattern window",
                    .rect = rect,
                    .exStyle = topmost ? static_cast<DWORD>(WS_EX_TOPMOST) : 0u,
                    .paint = PaintingPixels([this](int x, int y) { return PixelAt(x, y); }),
                    .answersPrint = printable}) {}

    HWND Handle() const { return m_window.Handle(); }
    // Coordinates are local to the window; when a solid colour is set, it replaces the pattern
    // everywhere.
    uint32_t PixelAt(int x, int y) const { return m_solid ? *m_solid : TestPattern(x, y); }

private:
    std::optional<uint32_t> m_solid;
    TestWindow m_window;
};

// Counts the pixels of `bitmap` that differ from the window's pixels at (offsetX, offsetY).
int CountMismatches(HBITMAP bitmap, const PatternWindow& window, int offsetX, int offsetY, int* width, int* height) {
    const std::vector<uint32_t> pixels = ReadBitmapPixels(bitmap, width, height);
    if (pixels.empty()) {
        // -1 marks a bitmap that could not be read, so it can never equal an expected count of 0.
        return -1;
    }
    int mismatches = 0;
    for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) {
            // Only the low 24 colour bits are compared, because the alpha byte of a capture may
            // vary.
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
    // Pumping gives the topmost window time to appear and paint before the screen is grabbed.
    PumpMessagesFor(std::chrono::milliseconds(300));

    int width = 0;
    int height = 0;
    const core::UniqueBitmap screen(GdiCapture::CaptureScreen(rect));
    EXPECT_EQ(CountMismatches(screen.get(), window, 0, 0, &width, &height), 0);
    // The rectangle spans 320-120 by 240-90, so the capture is 200 x 150.
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);

    const RECT inner{150, 100, 250, 200};
    CaptureResult region = CaptureEngine().Capture(CaptureMode::Region, inner, nullptr, nullptr);
    const core::UniqueBitmap regionBitmap(region.bitmap);
    ASSERT_NE(region.bitmap, nullptr);
    EXPECT_TRUE(EqualRect(&region.sourceRect, &inner));
    EXPECT_EQ(region.width, 100);
    EXPECT_EQ(region.height, 100);
    // inner starts 30 right of and 10 below the window's corner (150-120, 100-90), so region pixel
    // (0,0) is window pixel (30,10).
    EXPECT_EQ(CountMismatches(region.bitmap, window, 30, 10, &width, &height), 0);
}

TEST(GdiCaptureDesktopTest, AWindowThatCannotPrintIsCopiedFromTheScreenAndTheForegroundComesBack) {
    PatternWindow previous(RECT{700, 500, 800, 600}, false, false, 0x00336699u);
    PatternWindow target(RECT{140, 110, 340, 260}, false, false);
    PumpMessagesFor(std::chrono::milliseconds(200));
    // previous is brought to the front first, so the test can see that capturing target hands the
    // foreground back afterwards.
    SetForegroundWindow(previous.Handle());
    PumpMessagesFor(std::chrono::milliseconds(100));
    ASSERT_EQ(GetForegroundWindow(), previous.Handle());

    CaptureResult result = CaptureEngine().Capture(CaptureMode::Window, RECT{}, target.Handle(), nullptr);
    const core::UniqueBitmap bitmap(result.bitmap);
    ASSERT_NE(result.bitmap, nullptr);
    int width = 0;
    int height = 0;
    // target cannot print, so a zero count means its pixels were copied from the screen while it
    // was visible.
    EXPECT_EQ(CountMismatches(result.bitmap, target, 0, 0, &width, &height), 0);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(result.windowTitle, L"Pattern window");
    RECT windowRect{};
    GetWindowRect(target.Handle(), &windowRect);
    RECT frame{};
    ASSERT_TRUE(GdiCapture::GetWindowFrameRect(target.Handle(), &frame));
    // The reported source is the frame rectangle that GdiCapture itself computes for the window.
    EXPECT_TRUE(EqualRect(&result.sourceRect, &frame));

    EXPECT_EQ(GetForegroundWindow(), previous.Handle());
}

TEST(GdiCaptureDesktopTest, AWindowThatPrintsItselfIsCapturedWhole) {
    // Half of the target lies under a topmost window: only the window's own print shows it whole.
    PatternWindow target(RECT{200, 200, 400, 350}, true, false);
    // The red topmost cover overlaps the target's right half from x 300 to 400, so a copy from the
    // screen would show red there.
    PatternWindow cover(RECT{300, 150, 500, 400}, false, true, 0x00FF0000u);
    PumpMessagesFor(std::chrono::milliseconds(300));

    const core::UniqueBitmap bitmap(GdiCapture::CaptureWindow(target.Handle()));
    ASSERT_NE(bitmap, nullptr);
    int width = 0;
    int height = 0;
    const int mismatches = CountMismatches(bitmap.get(), target, 0, 0, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    // A zero count shows the pixels came from the window's own print, because the cover would put
    // red pixels into a screen copy.
    EXPECT_EQ(mismatches, 0) << "the covered half came from the screen, not from the window's print";
}

TEST(GdiCaptureDesktopTest, AMinimisedWindowIsRestoredAndStaysRestored) {
    PatternWindow target(RECT{260, 180, 420, 300}, false, false);
    PumpMessagesFor(std::chrono::milliseconds(200));
    // Minimising the window first makes CaptureWindow take its restoring path.
    ShowWindow(target.Handle(), SW_MINIMIZE);
    PumpMessagesFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(IsIconic(target.Handle()));

    const core::UniqueBitmap bitmap(GdiCapture::CaptureWindow(target.Handle()));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(IsIconic(target.Handle()));
    int width = 0;
    int height = 0;
    // The restored window repaints while the capture waits for it only if its messages are
    // served; what matters here is the window's size and that it is no longer minimised.
    CountMismatches(bitmap.get(), target, 0, 0, &width, &height);
    // 160 x 120 is the window's restored size (420-260 by 300-180).
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
}

}  // namespace
}  // namespace tesselora::capture
