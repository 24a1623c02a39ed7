/*
 * Tests GdiCapture's pure helpers and the capture entry points that need no window of their own.
 * It covers the crop from a printed window to its visible frame, the all-black check on a pixel
 * buffer, bitmap cropping, the refusal of empty rectangles, monitor enumeration, and the facts
 * CaptureEngine attaches to full-screen and monitor captures. Rectangles are in screen
 * coordinates; an expected crop is given relative to the window's top-left corner.
 */
#include "capture/gdi_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/monitor_enumerator.h"
#include "test_support/image_support.h"

namespace tesselora::capture {
namespace {

using namespace testing_support;

TEST(PrintCropTest, CutsThePrintToTheVisibleFrame) {
    const RECT window{100, 50, 500, 350};  // 400 x 300
    // Worked case: frame {107,50,493,343} in window {100,50,500,350} gives x 107-100=7, y 0, width
    // 493-107=386 and height 343-50=293.
    const struct {
        const char* name;
        RECT frame;
        PrintCrop expected;
    } cases[] = {
        {"frame equals the window: kept whole", {100, 50, 500, 350}, {false, 0, 0, 0, 0}},
        {"invisible borders around the frame", {107, 50, 493, 343}, {true, 7, 0, 386, 293}},
        // A maximised window hangs over the monitor's edges; its frame lies inside.
        {"maximised window's frame inside", {108, 58, 492, 342}, {true, 8, 8, 384, 284}},
        {"frame starts left and above, same size: kept whole", {90, 40, 490, 340}, {false, 0, 0, 0, 0}},
        {"frame larger than the window is cut to it", {90, 40, 520, 370}, {true, 0, 0, 400, 300}},
        {"frame past the window's right edge", {450, 50, 650, 350}, {true, 350, 0, 50, 300}},
        {"frame entirely right of the window: nothing left, kept whole", {600, 50, 700, 350}, {false, 0, 0, 0, 0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const PrintCrop crop = GdiCapture::ComputePrintCrop(window, test.frame);
        EXPECT_EQ(crop.crop, test.expected.crop);
        // Position and size are compared only when a crop is expected; when crop is false, their
        // values are left unchecked.
        if (test.expected.crop) {
            EXPECT_EQ(crop.x, test.expected.x);
            EXPECT_EQ(crop.y, test.expected.y);
            EXPECT_EQ(crop.width, test.expected.width);
            EXPECT_EQ(crop.height, test.expected.height);
        }
    }
}

TEST(BlackPrintTest, OnlyColourCountsAlphaIsIgnored) {
    std::vector<uint32_t> pixels(1000, 0);
    // A null or empty buffer counts as all black.
    EXPECT_TRUE(GdiCapture::IsPixelBufferAllBlack(pixels.data(), pixels.size()));
    EXPECT_TRUE(GdiCapture::IsPixelBufferAllBlack(nullptr, 0));
    EXPECT_TRUE(GdiCapture::IsPixelBufferAllBlack(pixels.data(), 0));

    // An alpha of 0xFF does not stop black pixels from counting as black, since only the colour
    // bits matter.
    std::fill(pixels.begin(), pixels.end(), 0xFF000000u);  // opaque black
    EXPECT_TRUE(GdiCapture::IsPixelBufferAllBlack(pixels.data(), pixels.size()));

    // A single coloured pixel between the samples of the quick pass, and one at the very end.
    for (size_t index : {size_t{0}, size_t{12}, size_t{500}, size_t{998}, size_t{999}}) {
        std::vector<uint32_t> one(1000, 0xFF000000u);
        // 1 in the lowest colour byte, with alpha 0, is the faintest possible colour, so the check
        // cannot treat any non-zero colour as black.
        one[index] = 0x00000001u;
        EXPECT_FALSE(GdiCapture::IsPixelBufferAllBlack(one.data(), one.size())) << "index " << index;
    }
}

TEST(CropBitmapTest, TakesTheSourcePixelsUnderTheCropRectangle) {
    const RECT sourceRect{200, 100, 264, 148};  // 64 x 48 on the screen
    const core::UniqueBitmap source(MakeScreenCompatibleBitmap(64, 48, TestPattern));
    const HBITMAP bitmap = source.get();
    ASSERT_NE(bitmap, nullptr);

    // The crop starts 10 right of and 20 below the source's corner (210-200, 120-100), so cropped
    // pixel (x,y) is source pixel (x+10,y+20), 30 x 10 in all.
    const RECT crop{210, 120, 240, 130};
    const core::UniqueBitmap cropped(GdiCapture::CropBitmap(bitmap, sourceRect, crop));
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> pixels = ReadBitmapPixels(cropped.get(), &width, &height);
    ASSERT_EQ(width, 30);
    ASSERT_EQ(height, 10);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(pixels[y * width + x] & 0xFFFFFFu, TestPattern(x + 10, y + 20)) << x << "," << y;
        }
    }

    // The source is left alone.
    const std::vector<uint32_t> original = ReadBitmapPixels(bitmap);
    // Index 47*64+63 is the source's last, bottom-right pixel.
    EXPECT_EQ(original[47 * 64 + 63] & 0xFFFFFFu, TestPattern(63, 47));

    // A crop reaching past the source: the part outside is black, not left undefined.
    const core::UniqueBitmap overhanging(GdiCapture::CropBitmap(bitmap, sourceRect, RECT{254, 138, 274, 158}));
    const std::vector<uint32_t> edge = ReadBitmapPixels(overhanging.get(), &width, &height);
    ASSERT_EQ(width, 20);
    EXPECT_EQ(edge[0] & 0xFFFFFFu, TestPattern(54, 38));
    EXPECT_EQ(edge[19 * 20 + 19] & 0xFFFFFFu, 0u);

    // Zero width, reversed corners and a null source each give no bitmap.
    EXPECT_EQ(GdiCapture::CropBitmap(bitmap, sourceRect, RECT{210, 120, 210, 130}), nullptr);
    EXPECT_EQ(GdiCapture::CropBitmap(bitmap, sourceRect, RECT{240, 130, 210, 120}), nullptr);
    EXPECT_EQ(GdiCapture::CropBitmap(nullptr, sourceRect, crop), nullptr);
}

TEST(ScreenCaptureTest, EmptyRectanglesGiveNoBitmap) {
    // Zero-width, zero-height, reversed and all-zero rectangles each give null.
    for (const RECT& rect : {RECT{10, 10, 10, 50}, RECT{10, 10, 50, 10}, RECT{50, 10, 10, 50}, RECT{}}) {
        EXPECT_EQ(GdiCapture::CaptureScreen(rect), nullptr);
    }
    EXPECT_EQ(GdiCapture::CaptureWindow(nullptr), nullptr);
    EXPECT_EQ(GdiCapture::CaptureMonitor(nullptr), nullptr);
}

TEST(MonitorEnumeratorTest, TheVirtualDisplayIsOnePrimaryMonitorCoveringTheVirtualScreen) {
    const std::vector<MonitorInfo> monitors = MonitorEnumerator::EnumerateMonitors();
    ASSERT_FALSE(monitors.empty());
    const RECT virtualScreen = MonitorEnumerator::GetVirtualScreenRect();
    // The virtual screen's width must match the system's own metric, whatever the monitor layout.
    EXPECT_EQ(virtualScreen.right - virtualScreen.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));

    const MonitorInfo primary = MonitorEnumerator::GetPrimaryMonitor();
    EXPECT_TRUE(primary.isPrimary);
    EXPECT_NE(primary.handle, nullptr);
    EXPECT_FALSE(primary.deviceName.empty());
    EXPECT_GE(primary.dpi, 96);
    // The primary monitor sits at the origin and is sized by the SM_CXSCREEN and SM_CYSCREEN
    // metrics.
    EXPECT_EQ(primary.bounds.left, 0);
    EXPECT_EQ(primary.bounds.top, 0);
    EXPECT_EQ(primary.bounds.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(primary.bounds.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GE(primary.workArea.left, primary.bounds.left);
    EXPECT_LE(primary.workArea.bottom, primary.bounds.bottom);
    for (const MonitorInfo& monitor : monitors) {
        EXPECT_GE(monitor.bounds.left, virtualScreen.left);
        EXPECT_LE(monitor.bounds.right, virtualScreen.right);
        // Each monitor's stored DPI must equal what GetMonitorDpi reports for the same handle.
        EXPECT_EQ(monitor.dpi, MonitorEnumerator::GetMonitorDpi(monitor.handle));
    }

    // A point far outside every monitor belongs to the nearest one.
    const MonitorInfo nearest = MonitorEnumerator::GetMonitorFromPoint(POINT{virtualScreen.right + 5000, -7000});
    // The expected monitor is the one Windows picks as nearest to the virtual screen's rightmost
    // column at y 0.
    EXPECT_EQ(nearest.handle, MonitorFromPoint(POINT{virtualScreen.right - 1, 0}, MONITOR_DEFAULTTONEAREST));
}

TEST(CaptureEngineTest, FullScreenAndMonitorRequestsCarryTheirFacts) {
    CaptureEngine engine;
    const RECT none{};
    CaptureResult full = engine.Capture(CaptureMode::FullScreen, none, nullptr, nullptr);
    const core::UniqueBitmap fullBitmap(full.bitmap);
    ASSERT_NE(full.bitmap, nullptr);
    const RECT virtualScreen = MonitorEnumerator::GetVirtualScreenRect();
    EXPECT_EQ(full.width, virtualScreen.right - virtualScreen.left);
    EXPECT_EQ(full.height, virtualScreen.bottom - virtualScreen.top);
    EXPECT_TRUE(EqualRect(&full.sourceRect, &virtualScreen));
    // A full-screen capture reports the primary monitor's DPI even though its source is the whole
    // virtual screen.
    EXPECT_EQ(full.dpi, MonitorEnumerator::GetPrimaryMonitor().dpi);
    EXPECT_TRUE(full.windowTitle.empty());

    const MonitorInfo primary = MonitorEnumerator::GetPrimaryMonitor();
    CaptureResult monitor = engine.Capture(CaptureMode::Monitor, none, nullptr, primary.handle);
    const core::UniqueBitmap monitorBitmap(monitor.bitmap);
    ASSERT_NE(monitor.bitmap, nullptr);
    EXPECT_TRUE(EqualRect(&monitor.sourceRect, &primary.bounds));
    EXPECT_EQ(monitor.width, primary.bounds.right - primary.bounds.left);

    // Modes outside the four capture nothing; an empty region captures nothing either.
    CaptureResult unknown = engine.Capture(static_cast<CaptureMode>(9), RECT{0, 0, 10, 10}, nullptr, nullptr);
    EXPECT_EQ(unknown.bitmap, nullptr);
    EXPECT_EQ(unknown.width, 0);
    CaptureResult empty = engine.Capture(CaptureMode::Region, RECT{5, 5, 5, 5}, nullptr, nullptr);
    EXPECT_EQ(empty.bitmap, nullptr);
    // Even a capture that produced nothing reports a DPI of 96.
    EXPECT_EQ(empty.dpi, 96);
}

}  // namespace
}  // namespace tesselora::capture
