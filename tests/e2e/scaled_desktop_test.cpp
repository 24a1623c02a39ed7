// The program on a desktop at a scale other than 100 %: a Wine prefix whose LogPixels is 144 or
// 192 (scripts/test.sh runs these on a desktop of their own; at 96 DPI they skip themselves).
// Every window measures what its layout in DIPs gives at that scale, and a capture is the screen
// pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "e2e/driver.h"
#include "editor/editor_window.h"
#include "overlay/overlay_window.h"
#include "test_support/image_support.h"
#include "test_support/test_files.h"
#include "test_support/test_window.h"
#include "ui/dip_scale.h"
#include "ui/launcher_layout.h"
#include "ui/settings_layout.h"

namespace tesselora::e2e {
namespace {

const RECT kPatternRect{150, 150, 1150, 850};

uint32_t PatternColor(int x, int y) {
    return (static_cast<uint32_t>((x * 7) & 0xFF) << 16) | (static_cast<uint32_t>((y * 5) & 0xFF) << 8) |
           static_cast<uint32_t>((x + 3 * y) & 0xFF);
}

// The scale of the desktop as this process sees it once it is aware of it.
int DesktopDpi() {
    const core::WindowDC screen(nullptr);
    return screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
}

int ChannelDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

class ScaledDesktopTest : public FreshStartTest {
protected:
    void SetUp() override {
        // A process that is not aware of the scale is shown a desktop of 96 DPI, its sizes
        // divided by the scale: this one measures in the screen's own pixels, as the program draws.
        using SetContextFn = BOOL(WINAPI*)(HANDLE);
        if (const auto set = reinterpret_cast<SetContextFn>(reinterpret_cast<void (*)()>(
                GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")))) {
            set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)));  // per monitor, version 2
        }
        m_dpi = DesktopDpi();
        if (m_dpi == 96) {
            GTEST_SKIP() << "the desktop is at 96 DPI (scripts/test.sh runs these at 144 and 192)";
        }
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        MoveMouseTo(POINT{1900, 1060});
    }

    int Px(float dips) const { return ui::DipsToPixels(static_cast<int>(dips), m_dpi); }

    void ShowPattern() {
        m_pattern = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
            .className = L"TesseloraScaledPattern",
            .title = L"Pattern",
            .rect = kPatternRect,
            .paint = testing_support::PaintingPixels(
                [](int x, int y) { return PatternColor(kPatternRect.left + x, kPatternRect.top + y); })});
        PumpMessagesFor(200ms);
    }

    // Shows the pattern, starts the program silently and asks it for a capture in `mode`; false
    // when it did not start.
    bool StartAndRequest(AppCaptureMode mode) {
        ClearClipboard();
        ShowPattern();
        m_app = std::make_unique<AppProcess>(L"--silent");
        const HWND hidden = m_app->Started() ? WaitForStartup() : nullptr;
        return hidden && PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(mode), 0);
    }

    int m_dpi = 96;
    std::unique_ptr<testing_support::TestWindow> m_pattern;
    std::unique_ptr<AppProcess> m_app;
};

TEST_F(ScaledDesktopTest, TheLauncherAndTheSettingsWindowAreSizedAtTheDesktopsScale) {
    AppProcess app(L"");
    ASSERT_TRUE(app.Started());
    HWND hidden = WaitForStartup();
    ASSERT_NE(hidden, nullptr);
    HWND launcher = WaitForVisibleWindowOfClass(L"TesseloraLauncherWindow", 15s);
    ASSERT_NE(launcher, nullptr);
    PumpMessagesFor(500ms);
    RECT client{};
    GetClientRect(launcher, &client);
    const ui::PixelSize bar = ui::LauncherClientSize(m_dpi);
    EXPECT_EQ(client.right, bar.width) << "at " << m_dpi << " DPI";
    EXPECT_EQ(client.bottom, bar.height);
    EXPECT_EQ(bar.width, Px(ui::kLauncherWidthDip));

    PostMessageW(hidden, App::kShowSettingsMsg, 0, 0);
    HWND settings = WaitForVisibleWindowOfClass(L"TesseloraSettingsWindow", 15s);
    ASSERT_NE(settings, nullptr);
    PumpMessagesFor(500ms);
    GetClientRect(settings, &client);
    const ui::PixelSize page = ui::SettingsClientSize(m_dpi, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(client.right, page.width);
    EXPECT_EQ(client.bottom, page.height);
    EXPECT_GE(page.width, Px(ui::kSettingsDefaultWidth) - 1);
    PostMessageW(settings, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindowVisible(settings); }, 10s));
}

// The overlay's selection label hangs below the selection by 4 DIPs and is at least a line of its
// 14-DIP text plus 4 DIPs above and below it high; the region dragged reaches the clipboard pixel
// for pixel.
TEST_F(ScaledDesktopTest, TheOverlaysLabelIsAtTheDesktopsScaleAndARegionIsCapturedPixelForPixel) {
    WriteConfig(R"({"showEditorAfterCapture": false})");
    ASSERT_TRUE(StartAndRequest(AppCaptureMode::Region));
    HWND overlay = WaitForShownOverlay();
    ASSERT_NE(overlay, nullptr);
    PumpMessagesFor(300ms);

    const RECT region{300, 220, 760, 520};
    MoveMouseTo(POINT{region.left, region.top});
    PumpMessagesFor(100ms);
    SendLeftButton(true);
    for (int step = 1; step <= 8; ++step) {
        MoveMouseTo(POINT{region.left + (region.right - region.left) * step / 8,
                          region.top + (region.bottom - region.top) * step / 8});
        PumpMessagesFor(30ms);
    }
    // While the button is held, the label shows the size below the selection's right end.
    const int column = region.right - Px(6);
    const auto showsPattern = [&](int y) {
        return ChannelDistance(testing_support::ScreenPixel(column, y),
                               [&] {
                                   const uint32_t c = PatternColor(column, y);
                                   auto dim = [](uint32_t v) { return v * 45 / 100; };
                                   return (dim((c >> 16) & 0xFF) << 16) | (dim((c >> 8) & 0xFF) << 8) | dim(c & 0xFF);
                               }()) <= 3;
    };
    // Measured once the screen shows the selection at its full size (the image undimmed just
    // inside its bottom edge) and the label found is where it was at the look before.
    std::optional<int> top;
    std::optional<int> bottom;
    WaitUntilPumping(
        [&] {
            const int insideY = region.bottom - Px(4);
            if ((testing_support::ScreenPixel(column, insideY) & 0xFFFFFF) != PatternColor(column, insideY)) {
                return false;
            }
            const std::optional<int> lastTop = top;
            const std::optional<int> lastBottom = bottom;
            top.reset();
            bottom.reset();
            for (int y = region.bottom + Px(2); y < region.bottom + Px(80); ++y) {
                if (!top && !showsPattern(y)) top = y;
                if (top && !bottom && showsPattern(y)) bottom = y;
            }
            return top && bottom && top == lastTop && bottom == lastBottom;
        },
        5s);
    SendLeftButton(false);
    ASSERT_TRUE(top && bottom) << "no label below the selection";
    EXPECT_NEAR(*top - region.bottom, Px(4), 1) << "the label's gap";
    const int height = *bottom - *top;
    EXPECT_GE(height, Px(14 + 8)) << "the label's box";
    EXPECT_LE(height, Px(21 + 8) + 2) << "the label's box";
    std::printf("label at %d DPI: %d px below the selection, %d px high\n", m_dpi, static_cast<int>(*top - region.bottom), height);

    ASSERT_TRUE(WaitForClipboardImage(15s)) << "no capture from the drag";
    SIZE size{};
    const std::vector<uint32_t> pixels = ClipboardDibPixels(&size);
    ASSERT_EQ(size.cx, region.right - region.left);
    ASSERT_EQ(size.cy, region.bottom - region.top);
    int wrong = 0;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            wrong += (pixels[static_cast<size_t>(y) * size.cx + x] & 0xFFFFFF) !=
                     PatternColor(region.left + x, region.top + y);
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << pixels.size();
}

// The editor's toolbar floats 16 DIPs below the top of its window and is 904 DIPs wide with its own
// groups; the capture it opens, saved, is the screen pixel for pixel.
TEST_F(ScaledDesktopTest, TheEditorsToolbarIsAtTheDesktopsScaleAndASaveIsPixelForPixel) {
    core::ScopedComInit com;
    const std::filesystem::path out = std::filesystem::temp_directory_path() / L"tesselora_e2e_scaled";
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    std::filesystem::create_directories(out);
    WriteConfig(R"({"showEditorAfterCapture": true})");
    const std::string folder = out.string();
    std::string escaped;
    for (const char c : folder) {
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    testing_support::WriteBytes(AppDataFolder() / L"profiles.json",
                                "[{\"name\":\"Scaled\",\"shortcut\":\"1\",\"target_folder\":\"" + escaped +
                                    "\",\"format\":\"png\",\"filename_template\":\"scaled\",\"copy_to_clipboard\":false,"
                                    "\"open_folder_after\":false,\"close_editor_after\":true}]");
    ASSERT_TRUE(StartAndRequest(AppCaptureMode::FullScreen));
    HWND editor = WaitForVisibleWindowOfClass(editor::kEditorWindowClass, 20s);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WaitUntilPumping([] { return ClipboardDibSize().cx > 0; }, 10s));
    PumpMessagesFor(800ms);

    // The bar's top edge, down the middle of the window, and its two ends, along a row 12 DIPs
    // into it, where its rounded corners are behind and the picture's frame not yet reached.
    RECT client{};
    GetClientRect(editor, &client);
    POINT origin{0, 0};
    ClientToScreen(editor, &origin);
    const int middleX = origin.x + client.right / 2;
    const uint32_t above = testing_support::ScreenPixel(middleX, origin.y + 2);
    int barTop = -1;
    for (int y = origin.y + 2; y < origin.y + Px(40); ++y) {
        if (ChannelDistance(testing_support::ScreenPixel(middleX, y), above) > 4) {
            barTop = y - origin.y;
            break;
        }
    }
    EXPECT_NEAR(barTop, Px(16), 1) << "the toolbar's top";
    const int rowY = origin.y + Px(16 + 12);
    const uint32_t beside = testing_support::ScreenPixel(origin.x + 2, rowY);
    int left = -1;
    int right = -1;
    for (int x = origin.x + 2; x < origin.x + client.right - 2; ++x) {
        if (ChannelDistance(testing_support::ScreenPixel(x, rowY), beside) > 4) {
            if (left < 0) left = x;
            right = x;
        }
    }
    EXPECT_NEAR(right - left + 1, Px(904), 3) << "the toolbar's width";
    std::printf("toolbar at %d DPI: top %d px, %d px wide\n", m_dpi, barTop, right - left + 1);

    // Saved through the profile's digit.
    SetForegroundWindow(editor);
    PumpMessagesFor(200ms);
    SendKeyPress('1');
    const std::filesystem::path saved = out / L"scaled.png";
    ASSERT_TRUE(WaitUntilPumping([&] { return std::filesystem::exists(saved); }, 15s)) << "nothing saved";
    PumpMessagesFor(500ms);
    const testing_support::DecodedImage image = testing_support::DecodeImageFile(saved);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(static_cast<int>(image.width), GetSystemMetrics(SM_CXSCREEN));
    ASSERT_EQ(static_cast<int>(image.height), GetSystemMetrics(SM_CYSCREEN));
    int wrong = 0;
    for (int y = kPatternRect.top; y < kPatternRect.bottom; ++y) {
        for (int x = kPatternRect.left; x < kPatternRect.right; ++x) {
            wrong += (image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFF) != PatternColor(x, y);
        }
    }
    EXPECT_EQ(wrong, 0) << "of the pattern's " << (kPatternRect.right - kPatternRect.left) *
                                                      (kPatternRect.bottom - kPatternRect.top);
    std::filesystem::remove_all(out, ignored);
}

}  // namespace
}  // namespace tesselora::e2e
