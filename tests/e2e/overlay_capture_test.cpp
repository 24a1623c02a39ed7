// Region and window captures through the overlay, against tesselora.exe on the virtual display.
// This test program paints a window of its own with a known pattern: to the program it is a
// window of another process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "e2e/driver.h"
#include "overlay/overlay_window.h"
#include "test_support/image_support.h"
#include "test_support/test_window.h"

namespace tesselora::e2e {
namespace {

using overlay::kOverlayWindowClass;

const RECT kPatternRect{200, 150, 1000, 750};

// Every screen pixel of the pattern has its own colour, so an offset by one shows.
uint32_t PatternColor(int x, int y) {
    return (static_cast<uint32_t>((x * 7) & 0xFF) << 16) | (static_cast<uint32_t>((y * 5) & 0xFF) << 8) |
           static_cast<uint32_t>((x + 3 * y) & 0xFF);
}

// A window of this process at `rect` showing the pattern.
std::unique_ptr<testing_support::TestWindow> ShowPatternWindow(const RECT& rect) {
    auto window = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
        .className = L"TesseloraTestPatternWindow",
        .title = L"Pattern target",
        .rect = rect,
        .paint = testing_support::PaintingPixels(
            [rect](int x, int y) { return PatternColor(rect.left + x, rect.top + y); })});
    PumpMessagesFor(200ms);
    return window;
}

// What of a colour shows through the overlay's dimming (black at 55 %).
constexpr int kDimmedPercent = 45;

// True when the screen shows the pattern darkened by the overlay's dimming, at three points of
// `rect` (which lies on the screen).
bool ShowsDimmedPattern(const RECT& rect) {
    const core::WindowDC screen(nullptr);
    bool all = true;
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    for (POINT p : {POINT{rect.left + width / 16, rect.top + height / 12}, POINT{rect.left + width / 2 + 11, rect.top + height / 2 + 33},
                    POINT{rect.right - 10, rect.bottom - 10}}) {
        const COLORREF shown = GetPixel(screen.get(), p.x, p.y);
        const uint32_t expected = PatternColor(p.x, p.y);
        const int channels[3][2] = {{GetRValue(shown), static_cast<int>((expected >> 16) & 0xFF)},
                                    {GetGValue(shown), static_cast<int>((expected >> 8) & 0xFF)},
                                    {GetBValue(shown), static_cast<int>(expected & 0xFF)}};
        for (const auto& c : channels) {
            all = all && std::abs(c[0] - c[1] * kDimmedPercent / 100) <= 3;
        }
    }
    return all;
}

// Every test shows the pattern window and starts the program silently.
class OverlayCaptureTest : public ClipboardCaptureTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClipboardCaptureTest::SetUp());
        MoveMouseTo(POINT{1800, 1000});
    }

    // Shows the pattern, starts the program and asks it for a capture in `mode`; the overlay once
    // its first frame is on the screen, or null.
    HWND StartAndRequest(AppCaptureMode mode, const RECT& patternRect = kPatternRect) {
        m_pattern = ShowPatternWindow(patternRect);
        m_app = std::make_unique<AppProcess>(L"--silent");
        if (!m_app->Started()) {
            ADD_FAILURE() << "tesselora.exe did not start";
            return nullptr;
        }
        HWND hidden = WaitForHiddenWindow(10s);
        if (!hidden) return nullptr;
        PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(mode), 0);
        HWND overlay = nullptr;
        WaitUntilPumping([&] { return (overlay = FindShownOverlay()) != nullptr; }, 10s);
        // Input is sent only once the first frame is on the screen.
        RECT onScreen{};
        const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        IntersectRect(&onScreen, &patternRect, &screen);
        WaitUntilPumping([&] { return testing_support::ShowsOnScreen(overlay) && ShowsDimmedPattern(onScreen); }, 10s);
        return overlay;
    }

    // Checks the clipboard image against the pattern over `rect`; the number of wrong pixels.
    static int CountWrongPixels(const RECT& rect, SIZE* size) {
        const std::vector<uint32_t> pixels = ClipboardDibPixels(size);
        if (size->cx != rect.right - rect.left || size->cy != rect.bottom - rect.top) return -1;
        int wrong = 0;
        for (int y = 0; y < size->cy; ++y) {
            for (int x = 0; x < size->cx; ++x) {
                wrong += pixels[static_cast<size_t>(y) * size->cx + x] != PatternColor(rect.left + x, rect.top + y);
            }
        }
        return wrong;
    }

    // Waits for the capture and checks it against the pattern over `rect`, pixel for pixel.
    static void ExpectPatternOnClipboard(const RECT& rect) {
        ASSERT_TRUE(WaitForClipboardImage(5s));
        SIZE size{};
        EXPECT_EQ(CountWrongPixels(rect, &size), 0) << size.cx << " x " << size.cy;
    }

    // Declared in this order, the program ends before the window it photographs goes.
    std::unique_ptr<testing_support::TestWindow> m_pattern;
    std::unique_ptr<AppProcess> m_app;
};

TEST_F(OverlayCaptureTest, RegionRequestFreezesTheScreenDimmedAndEscapeCancels) {
    HWND overlay = StartAndRequest(AppCaptureMode::Region);
    ASSERT_NE(overlay, nullptr);

    RECT bounds{};
    GetWindowRect(overlay, &bounds);
    EXPECT_EQ(bounds.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(bounds.right - bounds.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(bounds.bottom - bounds.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EXPECT_TRUE(GetWindowLongPtrW(overlay, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // The frozen pattern shows through the dimming (black at 55 %).
    EXPECT_TRUE(ShowsDimmedPattern(kPatternRect));

    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !testing_support::ShowsOnScreen(overlay); }, 5s));
    PumpMessagesFor(300ms);
    EXPECT_EQ(ClipboardDibSize().cx, 0) << "Escape puts nothing on the clipboard";
    EXPECT_FALSE(m_app->HasExited());
}

TEST_F(OverlayCaptureTest, DraggedRegionLandsOnTheClipboardPixelForPixel) {
    HWND overlay = StartAndRequest(AppCaptureMode::Region);
    ASSERT_NE(overlay, nullptr);

    const RECT region{300, 250, 700, 550};
    DragMouse(POINT{region.left, region.top}, POINT{region.right, region.bottom});
    ASSERT_TRUE(WaitForClipboardImage(5s));
    EXPECT_FALSE(testing_support::ShowsOnScreen(overlay));
    SIZE size{};
    EXPECT_EQ(CountWrongPixels(region, &size), 0) << size.cx << " x " << size.cy;
}

// A screen wider than the largest Direct2D bitmap (16,384 pixels on most cards): the overlay
// shows, drawn in tiles, and a region dragged across the tiles' border is captured as one, pixel
// for pixel. Runs on a screen 17,000 pixels wide (label wide, scripts/test.sh).
TEST_F(OverlayCaptureTest, OnAScreenWiderThanTheLargestBitmapARegionAcrossTheTilesIsCaptured) {
    constexpr int kWideScreen = 16385;
    if (GetSystemMetrics(SM_CXVIRTUALSCREEN) < kWideScreen) {
        GTEST_SKIP() << "needs a screen at least " << kWideScreen << " pixels wide (label wide, scripts/test.sh)";
    }
    const RECT pattern{8200, 100, 8800, 800};
    HWND overlay = StartAndRequest(AppCaptureMode::Region, pattern);
    ASSERT_NE(overlay, nullptr) << "no overlay on a screen past the largest bitmap";
    EXPECT_TRUE(testing_support::ShowsOnScreen(overlay));
    EXPECT_TRUE(ShowsDimmedPattern(pattern)) << "the frozen screen is not shown across the tiles";

    const RECT region{8300, 150, 8700, 700};  // across x = 8500, where two tiles meet
    DragMouse(POINT{region.left, region.top}, POINT{region.right, region.bottom});
    ASSERT_TRUE(WaitForClipboardImage(15s)) << "no capture from a drag across the tiles";
    SIZE size{};
    EXPECT_EQ(CountWrongPixels(region, &size), 0) << size.cx << " x " << size.cy;
}

TEST_F(OverlayCaptureTest, EnterWithNothingSelectedTakesTheWholeScreen) {
    HWND overlay = StartAndRequest(AppCaptureMode::Region);
    ASSERT_NE(overlay, nullptr);

    // A press and a release on one spot is no selection; Enter then means the whole screen.
    ClickAt(POINT{1700, 900}, 100ms);
    PumpMessagesFor(300ms);
    ASSERT_TRUE(testing_support::ShowsOnScreen(overlay));
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitForClipboardImage(5s));
    const SIZE size = ClipboardDibSize();
    EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(size.cy, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + size.cx, GetSystemMetrics(SM_YVIRTUALSCREEN) + size.cy};
    SIZE pixelsSize{};
    const std::vector<uint32_t> pixels = ClipboardDibPixels(&pixelsSize);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(size.cx) * size.cy);
    int wrong = 0;
    for (int y = kPatternRect.top; y < kPatternRect.bottom; y += 7) {
        for (int x = kPatternRect.left; x < kPatternRect.right; x += 7) {
            wrong += pixels[static_cast<size_t>(y - screen.top) * size.cx + (x - screen.left)] != PatternColor(x, y);
        }
    }
    EXPECT_EQ(wrong, 0) << "the frozen pattern, undimmed, at its place on the screen";
}

TEST_F(OverlayCaptureTest, WindowModePicksTheWindowOfAnotherProcess) {
    HWND overlay = StartAndRequest(AppCaptureMode::Window);
    ASSERT_NE(overlay, nullptr);

    ClickAt(POINT{500, 400}, 300ms);
    // The window is photographed where it stands; this thread must paint it meanwhile.
    ASSERT_TRUE(WaitForClipboardImage(5s));
    SIZE size{};
    const int wrong = CountWrongPixels(kPatternRect, &size);
    EXPECT_EQ(size.cx, kPatternRect.right - kPatternRect.left);
    EXPECT_EQ(size.cy, kPatternRect.bottom - kPatternRect.top);
    EXPECT_EQ(wrong, 0);
}

TEST_F(OverlayCaptureTest, WindowModeTakesWhatTheScreenShowsOfAWindowPartlyOffIt) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const RECT screen{0, 0, screenWidth, screenHeight};
    const RECT cases[] = {
        {screenWidth - 420, 300, screenWidth + 280, 800},     // past the right edge
        {-300, 200, 400, 700},                                // past the left edge
        {600, screenHeight - 300, 1300, screenHeight + 200},  // past the bottom
    };
    for (const RECT& rect : cases) {
        SCOPED_TRACE(testing::Message() << "window at " << rect.left << "," << rect.top);
        ClearClipboard();
        HWND overlay = StartAndRequest(AppCaptureMode::Window, rect);
        ASSERT_NE(overlay, nullptr);
        RECT onScreen{};
        IntersectRect(&onScreen, &rect, &screen);
        ClickAt(POINT{(onScreen.left + onScreen.right) / 2, (onScreen.top + onScreen.bottom) / 2}, 300ms);
        ASSERT_NO_FATAL_FAILURE(ExpectPatternOnClipboard(onScreen));
        m_app.reset();
        m_pattern.reset();
    }
}

TEST_F(OverlayCaptureTest, LastSelectionIsOfferedAgainAndAClickInsideCapturesIt) {
    ASSERT_NE(StartAndRequest(AppCaptureMode::Region), nullptr);
    const RECT region{420, 330, 860, 610};
    DragMouse(POINT{region.left, region.top}, POINT{region.right, region.bottom});
    ASSERT_TRUE(WaitForClipboardImage(5s));
    ClearClipboard();

    MoveMouseTo(POINT{1800, 1000});
    HWND hidden = FindHiddenWindow();
    ASSERT_NE(hidden, nullptr);
    PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region), 0);
    HWND overlay = nullptr;
    ASSERT_TRUE(
        WaitUntilPumping([&] { return (overlay = FindShownOverlay()) != nullptr; }, 10s));
    // The remembered selection is offered undimmed amid the dimmed screen.
    auto offersRememberedSelection = [] {
        const core::WindowDC screen(nullptr);
        const COLORREF inside = GetPixel(screen.get(), 600, 400) & 0xFFFFFF;
        const COLORREF outside = GetPixel(screen.get(), 300, 250) & 0xFFFFFF;
        const uint32_t dimmed = PatternColor(300, 250);
        return inside == RGB(104, 208, 8) &&
               std::abs(GetGValue(outside) - static_cast<int>((dimmed >> 8) & 0xFF) * kDimmedPercent / 100) <= 3;
    };
    EXPECT_TRUE(WaitUntilPumping(offersRememberedSelection, 10s));

    ClickAt(POINT{600, 400}, 100ms, 50ms);
    ASSERT_TRUE(WaitForClipboardImage(5s));
    SIZE size{};
    EXPECT_EQ(CountWrongPixels(region, &size), 0) << size.cx << " x " << size.cy;
}

TEST_F(OverlayCaptureTest, AFastDragStartsTheRegionWhereTheButtonWentDown) {
    HWND overlay = StartAndRequest(AppCaptureMode::Region);
    ASSERT_NE(overlay, nullptr);

    // Press, moves and release in one batch: when the overlay handles the press, the pointer is
    // already at the far corner; the press must still count where it happened.
    const RECT region{320, 260, 720, 560};
    DragMouseAtOnce(POINT{region.left, region.top}, POINT{region.right, region.bottom});
    ExpectPatternOnClipboard(region);
}

TEST_F(OverlayCaptureTest, CaptureRequestsWhileTheOverlayIsOpenAreIgnored) {
    HWND overlay = StartAndRequest(AppCaptureMode::Region);
    ASSERT_NE(overlay, nullptr);
    HWND hidden = FindHiddenWindow();
    ASSERT_NE(hidden, nullptr);

    // An immediate request, a delayed one that fires while the overlay is still open, and one for
    // another overlay: none may photograph the open overlay or freeze it again.
    constexpr WPARAM kFullScreen = static_cast<WPARAM>(AppCaptureMode::FullScreen);
    PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreen, 0);
    PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreen, 300);
    PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region), 0);
    PumpMessagesFor(1500ms);
    EXPECT_EQ(ClipboardDibSize().cx, 0) << "a request photographed the open overlay";
    ASSERT_TRUE(testing_support::ShowsOnScreen(overlay));
    EXPECT_EQ(FindWindowW(kOverlayWindowClass, nullptr), overlay);

    // The overlay still shows the screen as it was, and a selection in it is the pattern itself.
    const RECT region{300, 250, 700, 550};
    DragMouse(POINT{region.left, region.top}, POINT{region.right, region.bottom});
    ExpectPatternOnClipboard(region);
}

}  // namespace
}  // namespace tesselora::e2e
