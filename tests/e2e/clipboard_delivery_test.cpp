// A capture's way to the clipboard: every format still there after the program has gone, and a
// clipboard held by another program delays the capture without losing it, or says so.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "e2e/driver.h"
#include "test_support/clipboard_support.h"
#include "test_support/image_support.h"
#include "test_support/test_files.h"

namespace tesselora::e2e {
namespace {

using namespace testing_support;

// Captures of the whole virtual screen, which is the size that ClipboardHoldsTheScreen waits for.
constexpr WPARAM kFullScreenMode = static_cast<WPARAM>(AppCaptureMode::FullScreen);
// LogContains and WaitForLogLine compare whole messages once the timestamp is stripped, so this
// must be the program's line word for word.
constexpr char kClipboardFailedLine[] = "Capture could not be put on the clipboard: it stayed busy";

// True only once a DIB as large as the virtual screen is on the clipboard; an empty clipboard, or
// one this process cannot open, gives 0 x 0 and so false.
bool ClipboardHoldsTheScreen() {
    const SIZE size = ClipboardDibSize();
    return size.cx == GetSystemMetrics(SM_CXVIRTUALSCREEN) && size.cy == GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

using ClipboardDeliveryTest = ClipboardCaptureTest;

TEST_F(ClipboardDeliveryTest, APasteAfterTheProgramHasEndedGetsEveryFormat) {
    AppProcess app(L"--silent");
    HWND hidden = WaitForStartup();
    ASSERT_NE(hidden, nullptr);
    ASSERT_TRUE(PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreenMode, 0));
    ASSERT_TRUE(WaitUntil(ClipboardHoldsTheScreen, 15s));
    // Ended at once, while the PNG is most likely still being encoded.
    ASSERT_TRUE(app.RequestClose());
    // Starts at 1 so that an exit code that was never written cannot read as success.
    DWORD exitCode = 1;
    ASSERT_TRUE(app.WaitForExit(20s, &exitCode));
    EXPECT_EQ(exitCode, 0u);

    SIZE size{};
    // This DIB, read after the program has gone, is the reference that the PNG and CF_BITMAP
    // pixels are compared with below.
    const std::vector<uint32_t> screen = ClipboardDibPixels(&size);
    ASSERT_EQ(size.cx, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    ASSERT_FALSE(screen.empty());

    // One open covers the PNG, bitmap and file-drop reads, and the clipboard is closed again
    // before the slow decode.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const std::string png = ReadClipboardBlock(RegisterClipboardFormatW(L"PNG"));
    std::vector<uint32_t> bitmapPixels;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    // When CF_BITMAP is absent, bitmapPixels stays empty and the size assertions below fail
    // instead of reading out of range.
    if (HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
        bitmapPixels = ReadBitmapPixels(bitmap, &bitmapWidth, &bitmapHeight);
    }
    const std::vector<std::wstring> dropped = ReadClipboardFileDrop();
    CloseClipboard();

    // The PNG and the bitmap are the clipboard's image, pixel for pixel.
    core::ScopedComInit com;
    // The PNG bytes are decoded with COM initialised on this thread by the line above.
    const DecodedImage image = DecodeImageBytes(png);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, static_cast<UINT>(size.cx));
    ASSERT_EQ(image.height, static_cast<UINT>(size.cy));
    size_t pngMismatches = 0;
    // Only the low 24 bits are compared, so alpha in either image never counts; the shared index
    // expects both in top-down rows of the same width.
    for (size_t i = 0; i < screen.size(); ++i) {
        pngMismatches += (image.pixels[i] & 0xFFFFFFu) != (screen[i] & 0xFFFFFFu) ? 1 : 0;
    }
    EXPECT_EQ(pngMismatches, 0u);
    ASSERT_EQ(bitmapWidth, size.cx);
    ASSERT_EQ(bitmapHeight, size.cy);
    size_t bitmapMismatches = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        bitmapMismatches += (bitmapPixels[i] & 0xFFFFFFu) != (screen[i] & 0xFFFFFFu) ? 1 : 0;
    }
    EXPECT_EQ(bitmapMismatches, 0u);

    // The dropped file is that PNG, and it stays after the program.
    ASSERT_EQ(dropped.size(), 1u);
    // The file offered as a drop holds exactly the bytes of the PNG clipboard format.
    EXPECT_EQ(ReadBytes(dropped[0]), png);
    std::error_code ignored;
    // Removed so the file does not outlive the test; a failure to remove it is ignored.
    std::filesystem::remove(dropped[0], ignored);
}

TEST_F(ClipboardDeliveryTest, AClipboardHeldForAMomentDelaysTheCaptureWithoutLosingIt) {
    AppProcess app(L"--silent");
    HWND hidden = WaitForStartup();
    ASSERT_NE(hidden, nullptr);
    // While the holder keeps the clipboard open from this process, the program cannot put its
    // capture there.
    ClipboardHolder holder;
    ASSERT_TRUE(holder.Opened());
    ASSERT_TRUE(PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreenMode, 0));
    std::this_thread::sleep_for(1s);
    // After a second there is still no image: the capture is waiting rather than delivered or
    // lost.
    EXPECT_EQ(ClipboardDibSize().cx, 0);
    holder.Release();
    // Within 5 s of the release the image arrives, and no failure line is logged, so the waiting
    // capture was retried.
    EXPECT_TRUE(WaitUntil(ClipboardHoldsTheScreen, 5s));
    EXPECT_FALSE(LogContains(kClipboardFailedLine));
}

TEST_F(ClipboardDeliveryTest, AClipboardThatStaysBusyIsReportedAndLeftAlone) {
    AppProcess app(L"--silent");
    HWND hidden = WaitForStartup();
    ASSERT_NE(hidden, nullptr);
    {
        // The holder lives to the end of this block, so the clipboard stays busy until the program
        // has given up and logged it.
        ClipboardHolder holder;
        ASSERT_TRUE(holder.Opened());
        ASSERT_TRUE(PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreenMode, 0));
        EXPECT_TRUE(WaitForLogLine(kClipboardFailedLine, 10s));
    }
    std::this_thread::sleep_for(500ms);
    // Half a second after the release there is still no image: a capture reported as failed is not
    // delivered late.
    EXPECT_EQ(ClipboardDibSize().cx, 0);
    // The program goes on taking captures.
    ASSERT_TRUE(PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreenMode, 0));
    // The next request succeeds, so the failure left no state behind that blocks later captures.
    EXPECT_TRUE(WaitUntil(ClipboardHoldsTheScreen, 15s));
}

}  // namespace
}  // namespace tesselora::e2e
