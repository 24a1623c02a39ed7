// A full-screen capture ends on the clipboard in every format.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>

#include "app/app.h"
#include "e2e/driver.h"
#include "test_support/clipboard_support.h"
#include "test_support/image_support.h"
#include "test_support/test_files.h"
#include "test_support/test_window.h"

namespace tesselora::e2e {
namespace {

using namespace testing_support;

constexpr WPARAM kFullScreenMode = static_cast<WPARAM>(AppCaptureMode::FullScreen);
constexpr RECT kMarker{300, 200, 420, 290};

using FullScreenCaptureTest = ClipboardCaptureTest;

TEST_F(FullScreenCaptureTest, ARequestLeavesTheWholeVirtualScreenOnTheClipboardAndOpensNoWindow) {
    // A window of this test's own with known pixels, so the capture can be checked for real
    // screen contents and not only for its size.
    const TestWindow marker({.className = L"TesseloraE2EMarker",
                             .rect = kMarker,
                             .exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                             .paint = PaintingPixels(TestPattern)});
    ASSERT_NE(marker.Handle(), nullptr);
    PumpMessagesFor(300ms);

    AppProcess app(L"--silent");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup();
    ASSERT_NE(hidden, nullptr);
    DWORD appProcessId = 0;
    GetWindowThreadProcessId(hidden, &appProcessId);

    ASSERT_TRUE(PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreenMode, 0));
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // The marker window is this thread's: it keeps painting while the program grabs the screen.
    ASSERT_TRUE(WaitUntilPumping(
        [&] {
            const SIZE size = ClipboardDibSize();
            return size.cx == screenWidth && size.cy == screenHeight;
        },
        15s));
    PumpMessagesFor(300ms);
    EXPECT_EQ(TopLevelWindowsOf(appProcessId, true), 0);

    ASSERT_TRUE(OpenClipboard(nullptr));
    const std::string dib = ReadClipboardBlock(CF_DIB);
    const bool hasBitmap = IsClipboardFormatAvailable(CF_BITMAP);
    const std::string png = ReadClipboardBlock(RegisterClipboardFormatW(L"PNG"));
    const std::string effect = ReadClipboardBlock(RegisterClipboardFormatW(L"Preferred DropEffect"));
    const std::vector<std::wstring> dropped = ReadClipboardFileDrop();
    CloseClipboard();

    // CF_DIB: bottom-up rows of the screen, opaque; the marker window shows where it stood.
    ASSERT_EQ(dib.size(), 40u + 4u * screenWidth * screenHeight);
    const auto dibPixel = [&](int x, int y) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, dib.data() + 40 + (static_cast<size_t>(screenHeight - 1 - y) * screenWidth + x) * 4, 4);
        return pixel;
    };
    int mismatches = 0;
    for (int y = kMarker.top; y < kMarker.bottom; ++y) {
        for (int x = kMarker.left; x < kMarker.right; ++x) {
            mismatches += dibPixel(x, y) != (TestPattern(x - kMarker.left, y - kMarker.top) | 0xFF000000u) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(dibPixel(0, 0) >> 24, 0xFFu);

    EXPECT_TRUE(hasBitmap);
    core::ScopedComInit com;
    ASSERT_TRUE(StartsWithPngSignature(png));
    const DecodedImage image = DecodeImageBytes(png);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, static_cast<UINT>(screenWidth));
    EXPECT_EQ(image.height, static_cast<UINT>(screenHeight));
    EXPECT_EQ(image.At(kMarker.left + 3, kMarker.top + 4), TestPattern(3, 4) | 0xFF000000u);

    ASSERT_EQ(dropped.size(), 1u);
    const std::filesystem::path file(dropped[0]);
    EXPECT_EQ(file.parent_path().filename(), L"Clipboard");
    EXPECT_EQ(file.parent_path().parent_path().filename(), L"Tesselora");
    EXPECT_EQ(file.filename().wstring().rfind(L"Capture_", 0), 0u);
    EXPECT_EQ(ReadBytes(file), png);
    ASSERT_EQ(effect.size(), 4u);
    EXPECT_EQ(effect[0], 1);

    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// Until the editor has a window, a capture given to it lands on the clipboard as well (the
// editor's first step with a capture), so the default setting never loses a capture.
using FullScreenCaptureDefaultsTest = FreshStartTest;

TEST_F(FullScreenCaptureDefaultsTest, WithTheEditorSwitchOnTheCaptureStillReachesTheClipboard) {
    ClearClipboard();
    AppProcess app(L"--silent");
    HWND hidden = WaitForStartup();
    ASSERT_NE(hidden, nullptr);
    ASSERT_TRUE(PostMessageW(hidden, App::kCaptureRequestMsg, kFullScreenMode, 0));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const SIZE size = ClipboardDibSize();
            return size.cx == GetSystemMetrics(SM_CXVIRTUALSCREEN) && size.cy == GetSystemMetrics(SM_CYVIRTUALSCREEN);
        },
        15s));
}

}  // namespace
}  // namespace tesselora::e2e
