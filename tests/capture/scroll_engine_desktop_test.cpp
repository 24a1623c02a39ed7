// The scrolling engine on the real screen: a window of the test's own shows a synthetic page at
// a scroll position, the engine grabs it through GDI, and the stitched bitmap must be the page.

#include <gtest/gtest.h>

#include <vector>

#include "app/scoped_handles.h"
#include "test_support/scroll_synthetic_document.h"
#include "capture/scrolling_capture_engine.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "test_support/test_window.h"

namespace tesselora::capture {
namespace {

using testing_support::DocumentKind;
using testing_support::MakeDocument;
using testing_support::SyntheticDocument;
using testing_support::SyntheticScreen;

// A top-most popup that paints a synthetic screen at its current scroll position.
class ScrollingPageWindow {
public:
    // The popup is placed at (x, y) with the screen's size. Messages are pumped for 200 ms so that
    // it is shown and painted before anything grabs the screen.
    ScrollingPageWindow(const SyntheticScreen& screen, int x, int y)
        : m_screen(screen),
          m_window({.className = L"TesseloraScrollTestPage",
                    .title = L"Scrolling page",
                    .rect = RECT{x, y, x + screen.width, y + screen.height},
                    .exStyle = WS_EX_TOPMOST,
                    .paint = [this](HDC dc, int width, int height) {
                        // m_scroll is read at paint time, so the window shows the position
                        // ScrollTo last set.
                        const std::vector<uint32_t> frame = m_screen.Frame(m_scroll);
                        testing_support::PaintPixelRows(dc, width, height, frame.data());
                    }}) {
        testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
    }

    HWND Handle() const { return m_window.Handle(); }
    void ScrollTo(int scroll) {
        m_scroll = scroll;
        // After the repaint, messages are pumped for 120 ms so that the new paint is on the screen
        // before the engine grabs.
        m_window.Repaint();
        testing_support::PumpMessagesFor(std::chrono::milliseconds(120));
    }

private:
    // m_screen and m_scroll are declared before m_window, so both are initialized before the
    // window's paint callback can use them.
    SyntheticScreen m_screen;
    int m_scroll = 0;
    testing_support::TestWindow m_window;
};

TEST(ScrollEngineDesktop, StitchesAWindowScrolledOnTheScreen) {
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, 320, 1600, 71);
    // The doc is 320 wide. The screen is 332 × 300 with a 36-row header, a 20-row footer and a
    // 12-column scrollbar, so the view is 244 rows.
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
        // Alpha is ignored, since the painted frame carries none.
        different += (grabbed[i] & 0xFFFFFFu) != shown[i] ? 1 : 0;
    }
    ASSERT_EQ(different, 0) << "the window is not on the screen as painted; nothing further can be checked";

    ScrollingCaptureEngine engine;
    ASSERT_TRUE(engine.Start(area, window.Handle()));
    // The window has not moved since Start, so the first step reports no movement.
    EXPECT_TRUE(engine.CaptureAndStitchAuto(0).noMovement);
    int stitched = 0;
    // The moves are 90, 110, 60 and 140 rows. Each is below the 244-row view, so every step can be
    // joined by its overlap.
    for (const int scroll : {90, 200, 260, 400}) {
        window.ScrollTo(scroll);
        const StitchResult result = engine.CaptureAndStitchAuto(-120);
        ASSERT_TRUE(result.stitched) << scroll;
        stitched = scroll;
    }
    EXPECT_EQ(engine.GetScrollbarWidth(), 12) << "the bar is cut once a move shows it stays put";
    const core::UniqueBitmap finished(engine.Finish());
    HBITMAP bitmap = finished.get();
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
    ASSERT_EQ(section.dsBm.bmWidth, 320);
    // The image height is the 300-row first frame plus the 400 rows scrolled, which is 700.
    ASSERT_EQ(section.dsBm.bmHeight, 300 + stitched);
    const uint32_t* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    std::vector<uint32_t> expected = screen.Expected(0, stitched + screen.ViewHeight());
    int wrongRows = 0;
    for (int y = 0; y < 300 + stitched; ++y) {
        for (int x = 0; x < 320; ++x) {
            // A row counts as wrong at its first pixel that differs from the expected opaque
            // pixel. The break stops the scan there, so each row is counted once.
            if (bits[static_cast<size_t>(y) * 320 + x] != (expected[static_cast<size_t>(y) * 320 + x] | 0xFF000000u)) {
                ++wrongRows;
                break;
            }
        }
    }
    EXPECT_EQ(wrongRows, 0);
}

}  // namespace
}  // namespace tesselora::capture
