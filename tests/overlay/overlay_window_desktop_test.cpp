// The overlay window over a synthetic frozen image: ownership of the images, the keyboard road
// to the callbacks, and the cursor drawn in code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/module_path.h"
#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "overlay/overlay_window.h"
#include "ui/window_support.h"
#include "test_support/cursor_support.h"
#include "test_support/image_support.h"
#include "test_support/input_support.h"
#include "test_support/message_pump.h"
#include "test_support/registry_value.h"
#include "test_support/test_files.h"
#include "test_support/test_window.h"

namespace tesselora::overlay {
namespace {

const RECT kFrozenRect{100, 80, 420, 320};

// A bitmap of the frozen rectangle's size whose every pixel tells its position.
HBITMAP MakeFrozenImage(uint32_t seed) {
    return testing_support::MakeScreenCompatibleBitmap(
        kFrozenRect.right - kFrozenRect.left, kFrozenRect.bottom - kFrozenRect.top,
        [seed](int x, int y) { return (seed + static_cast<uint32_t>(x * 977 + y * 131)) & 0xFFFFFF; });
}

std::vector<uint32_t> Pixels(HBITMAP bitmap, SIZE* size) {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels = testing_support::ReadBitmapPixels(bitmap, &width, &height);
    *size = SIZE{width, height};
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

bool IsBitmap(HBITMAP bitmap) { return GetObjectType(bitmap) == OBJ_BITMAP; }

void Key(HWND window, WPARAM key) { SendMessageW(window, WM_KEYDOWN, key, 0); }

struct Delivered {
    int calls = 0;
    HBITMAP bitmap = nullptr;
    RECT rect{};
    std::wstring title;
};

// Keeps what the overlay delivers in `delivered`.
void Collect(OverlayWindow& overlay, Delivered& delivered) {
    overlay.SetCaptureCallback([&delivered](HBITMAP bitmap, RECT rect, const std::wstring& title) {
        ++delivered.calls;
        delivered.bitmap = bitmap;
        delivered.rect = rect;
        delivered.title = title;
    });
}

// Shows a region overlay over the frozen image of `seed`, keeping what it delivers in
// `delivered`; the image's pixels, or none when the overlay did not show.
std::vector<uint32_t> ShowCollecting(OverlayWindow& overlay, uint32_t seed, Delivered& delivered) {
    HBITMAP frozen = MakeFrozenImage(seed);
    SIZE size{};
    std::vector<uint32_t> pixels = Pixels(frozen, &size);
    Collect(overlay, delivered);
    overlay.SetMode(OverlayMode::Region);
    if (!overlay.ShowWithBitmap(frozen, kFrozenRect)) {
        pixels.clear();
    }
    return pixels;
}

// The pixels of a capture of `rect` that differ from the frozen image (`frozen`, of kFrozenRect)
// there; -1 when the capture is not the rectangle's size.
int PixelsDifferingFromFrozen(HBITMAP capture, const RECT& rect, const std::vector<uint32_t>& frozen) {
    SIZE size{};
    const std::vector<uint32_t> captured = Pixels(capture, &size);
    if (size.cx != rect.right - rect.left || size.cy != rect.bottom - rect.top) {
        return -1;
    }
    const LONG frozenWidth = kFrozenRect.right - kFrozenRect.left;
    int differing = 0;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            const size_t from = static_cast<size_t>(y + rect.top - kFrozenRect.top) * frozenWidth +
                                static_cast<size_t>(x + rect.left - kFrozenRect.left);
            differing += captured[static_cast<size_t>(y) * size.cx + x] != frozen[from];
        }
    }
    return differing;
}

TEST(OverlayWindowTest, ShowingTwiceKeepsTheFirstImageAndHidingFreesIt) {
    OverlayWindow overlay;
    HBITMAP first = MakeFrozenImage(1);
    HBITMAP second = MakeFrozenImage(2);
    ASSERT_TRUE(overlay.ShowWithBitmap(first, kFrozenRect));
    HWND window = overlay.GetHwnd();
    ASSERT_NE(window, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, kOverlayWindowClass);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_TRUE(EqualRect(&bounds, &kFrozenRect));

    EXPECT_TRUE(overlay.ShowWithBitmap(second, kFrozenRect));
    EXPECT_EQ(overlay.GetHwnd(), window);
    EXPECT_FALSE(IsBitmap(second));
    EXPECT_TRUE(IsBitmap(first));

    // Escape with no selection closes without a callback.
    int calls = 0;
    overlay.SetCaptureCallback([&](HBITMAP bitmap, RECT, const std::wstring&) {
        ++calls;
        core::UniqueBitmap owned(bitmap);
    });
    Key(window, VK_ESCAPE);
    EXPECT_EQ(overlay.GetHwnd(), nullptr);
    EXPECT_FALSE(testing_support::ShowsOnScreen(window));
    EXPECT_FALSE(IsBitmap(first));
    EXPECT_EQ(calls, 0);
    testing_support::PumpMessagesFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(IsWindowVisible(window)) << "hidden once the thread is free";
}

// Counts the sampled screen pixels of the frozen rectangle that do not show `image` dimmed
// (black at 55 %); read at once, with no message dispatched in between.
int PixelsNotShowingDimmed(HBITMAP image) {
    SIZE size{};
    const std::vector<uint32_t> expected = Pixels(image, &size);
    core::WindowDC screen(nullptr);
    int wrong = 0;
    for (int y = 3; y < size.cy; y += 37) {
        for (int x = 5; x < size.cx; x += 41) {
            const COLORREF shown = GetPixel(screen.get(), kFrozenRect.left + x, kFrozenRect.top + y);
            const uint32_t e = expected[static_cast<size_t>(y) * size.cx + x];
            const int pairs[3][2] = {{GetRValue(shown), static_cast<int>((e >> 16) & 0xFF)},
                                     {GetGValue(shown), static_cast<int>((e >> 8) & 0xFF)},
                                     {GetBValue(shown), static_cast<int>(e & 0xFF)}};
            bool ok = true;
            for (const auto& pair : pairs) {
                ok = ok && std::abs(pair[0] - pair[1] * 45 / 100) <= 3;
            }
            wrong += ok ? 0 : 1;
        }
    }
    return wrong;
}

TEST(OverlayWindowTest, EachShowingOfTheKeptWindowPresentsItsOwnFrozenImage) {
    OverlayWindow overlay;
    HWND first = nullptr;
    for (uint32_t seed : {7u, 0x5A5A5Au}) {
        HBITMAP image = MakeFrozenImage(seed);
        const core::UniqueBitmap reference(MakeFrozenImage(seed));
        ASSERT_TRUE(overlay.ShowWithBitmap(image, kFrozenRect));
        // The window, its factories and render target are made once and kept hidden between
        // showings; the first frame is drawn as the window appears, and once the display has
        // taken the window (what is pending dispatched; on a busy machine the display takes its
        // time) the new image is on the screen: a showing that presented the last one's image
        // never shows its own.
        if (!first) first = overlay.GetHwnd();
        EXPECT_EQ(overlay.GetHwnd(), first);
        EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return PixelsNotShowingDimmed(reference.get()) == 0; },
                                                       std::chrono::seconds(5)))
            << "showing with seed " << seed << ": " << PixelsNotShowingDimmed(reference.get()) << " pixels wrong";
        // The next showing comes before the hide had its turn: it must present its own image.
        overlay.Hide();
        EXPECT_EQ(overlay.GetHwnd(), nullptr);
        EXPECT_FALSE(testing_support::ShowsOnScreen(first));
    }
    testing_support::PumpMessagesFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(IsWindowVisible(first));
}

TEST(OverlayWindowTest, AWithdrawnOverlayIsHiddenOnlyOnceARunningScrollingCaptureEnds) {
    OverlayWindow overlay;
    ASSERT_TRUE(overlay.ShowWithBitmap(MakeFrozenImage(8), kFrozenRect));
    HWND window = overlay.GetHwnd();
    // A hide can hold the thread for seconds on some systems; the capture's steps run on it.
    auto panel = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
        .className = L"TesseloraScrollingPanel", .rect = RECT{0, 0, 10, 10}, .shown = false});
    overlay.Hide();
    testing_support::PumpMessagesFor(std::chrono::milliseconds(600));
    EXPECT_FALSE(testing_support::ShowsOnScreen(window));
    EXPECT_TRUE(IsWindowVisible(window)) << "hidden while the scrolling capture runs";
    panel.reset();
    testing_support::PumpMessagesFor(std::chrono::milliseconds(600));
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST(OverlayWindowTest, NoFrozenImageOpensNoOverlay) {
    OverlayWindow overlay;
    EXPECT_FALSE(overlay.ShowWithBitmap(nullptr, kFrozenRect));
    EXPECT_EQ(overlay.GetHwnd(), nullptr);
    EXPECT_EQ(FindWindowW(kOverlayWindowClass, nullptr), nullptr);
}

TEST(OverlayWindowTest, NoOverlayOpensUnderARunningScrollingCapture) {
    // The scrolling capture's panel is found by its class.
    auto panel = std::make_unique<testing_support::TestWindow>(testing_support::TestWindowOptions{
        .className = L"TesseloraScrollingPanel", .rect = RECT{0, 0, 10, 10}, .shown = false});
    ASSERT_NE(panel->Handle(), nullptr);
    OverlayWindow overlay;
    HBITMAP frozen = MakeFrozenImage(3);
    EXPECT_FALSE(overlay.ShowWithBitmap(frozen, kFrozenRect));
    EXPECT_EQ(overlay.GetHwnd(), nullptr);
    EXPECT_FALSE(IsBitmap(frozen));
    panel.reset();

    HBITMAP again = MakeFrozenImage(3);
    EXPECT_TRUE(overlay.ShowWithBitmap(again, kFrozenRect));
    overlay.Hide();
}

TEST(OverlayWindowTest, EnterWithoutSelectionDeliversTheWholeFrozenImageOffTheScreenBeforeTheHide) {
    OverlayWindow overlay;
    HBITMAP frozen = MakeFrozenImage(4);
    SIZE frozenSize{};
    const std::vector<uint32_t> expected = Pixels(frozen, &frozenSize);
    Delivered delivered;
    HWND window = nullptr;
    overlay.SetCaptureCallback([&](HBITMAP bitmap, RECT rect, const std::wstring& title) {
        ++delivered.calls;
        delivered.bitmap = bitmap;
        delivered.rect = rect;
        delivered.title = title;
        EXPECT_EQ(overlay.GetHwnd(), nullptr) << "the overlay hides before it reports";
        EXPECT_FALSE(testing_support::ShowsOnScreen(window)) << "nothing of it shows by then";
        EXPECT_TRUE(IsWindowVisible(window)) << "the delivery waited for the window's hide";
    });
    overlay.SetMode(OverlayMode::Region);
    ASSERT_TRUE(overlay.ShowWithBitmap(frozen, kFrozenRect));
    window = overlay.GetHwnd();
    Key(overlay.GetHwnd(), 'X');  // other keys do nothing
    ASSERT_NE(overlay.GetHwnd(), nullptr);
    Key(overlay.GetHwnd(), VK_RETURN);

    ASSERT_EQ(delivered.calls, 1);
    EXPECT_TRUE(EqualRect(&delivered.rect, &kFrozenRect));
    EXPECT_TRUE(delivered.title.empty());
    ASSERT_TRUE(IsBitmap(delivered.bitmap));
    SIZE size{};
    EXPECT_EQ(Pixels(delivered.bitmap, &size), expected);
    EXPECT_EQ(size.cx, frozenSize.cx);
    EXPECT_EQ(size.cy, frozenSize.cy);
    core::UniqueBitmap owned(delivered.bitmap);
    testing_support::PumpMessagesFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST(OverlayWindowTest, ScrollingDragGoesToTheScrollingCallbackOnly) {
    OverlayWindow overlay;
    int captures = 0;
    int scrolls = 0;
    RECT scrolled{};
    overlay.SetCaptureCallback([&](HBITMAP bitmap, RECT) {  // the form without a title
        ++captures;
        core::UniqueBitmap owned(bitmap);
    });
    overlay.SetScrollingCallback([&](RECT rect, HWND) {
        ++scrolls;
        scrolled = rect;
    });
    overlay.SetMode(OverlayMode::ScrollingTarget);
    ASSERT_TRUE(overlay.ShowWithBitmap(MakeFrozenImage(5), kFrozenRect));
    // Real input in one batch: the overlay takes each position from the message as it was posted
    // (screen coordinates), not from where the pointer is by the time it handles it.
    using testing_support::AbsoluteMoveInput;
    using testing_support::LeftButtonInput;
    INPUT inputs[] = {AbsoluteMoveInput(POINT{150, 120}), LeftButtonInput(true),
                      AbsoluteMoveInput(POINT{200, 170}), AbsoluteMoveInput(POINT{250, 220}),
                      LeftButtonInput(false)};
    ASSERT_EQ(SendInput(static_cast<UINT>(std::size(inputs)), inputs, sizeof(INPUT)), std::size(inputs));
    for (int i = 0; i < 100 && overlay.GetHwnd(); ++i) {
        testing_support::PumpMessagesFor(std::chrono::milliseconds(20));
    }

    EXPECT_EQ(overlay.GetHwnd(), nullptr);
    EXPECT_EQ(captures, 0);
    ASSERT_EQ(scrolls, 1);
    const RECT expected{150, 120, 250, 220};
    EXPECT_TRUE(EqualRect(&scrolled, &expected));
}

// A drag whose messages the overlay handles after the pointer has gone on (a busy overlay, or
// messages read ahead of it): each point counts where the message says the button was, never
// where the pointer is by then nor where the last message read from the queue put it.
TEST(OverlayWindowTest, ADragCountsWhereItsMessagesSayThePointerWas) {
    OverlayWindow overlay;
    Delivered delivered;
    const std::vector<uint32_t> frozenPixels = ShowCollecting(overlay, 6, delivered);
    ASSERT_FALSE(frozenPixels.empty());
    HWND window = overlay.GetHwnd();
    ASSERT_NE(window, nullptr);

    // The pointer already stands at the far corner of the overlay when the drag's messages come
    // to be handled; they carry client coordinates of the overlay at (100, 80).
    ASSERT_TRUE(SetCursorPos(400, 300));
    const RECT expected{150, 120, 250, 220};
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 40));
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 90));
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 140));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(150, 140));
    ASSERT_TRUE(testing_support::PumpMessagesUntil([&] { return delivered.calls > 0; }, std::chrono::seconds(5)));

    ASSERT_EQ(delivered.calls, 1);
    EXPECT_TRUE(EqualRect(&delivered.rect, &expected))
        << delivered.rect.left << "," << delivered.rect.top << " - " << delivered.rect.right << ","
        << delivered.rect.bottom;
    ASSERT_TRUE(IsBitmap(delivered.bitmap));
    core::UniqueBitmap owned(delivered.bitmap);
    EXPECT_EQ(PixelsDifferingFromFrozen(delivered.bitmap, expected, frozenPixels), 0);
}

// The device's largest bitmap lowered for one test, as an older card (or a screen wider than any
// card takes) would have it.
class ScopedBitmapLimit {
public:
    explicit ScopedBitmapLimit(UINT32 side) { OverrideOverlayMaximumBitmapSize(side); }
    ~ScopedBitmapLimit() { OverrideOverlayMaximumBitmapSize(0); }
    ScopedBitmapLimit(const ScopedBitmapLimit&) = delete;
    ScopedBitmapLimit& operator=(const ScopedBitmapLimit&) = delete;
};

int TileWindows(HWND overlay) {
    int count = 0;
    for (HWND child = FindWindowExW(overlay, nullptr, kOverlayTileClass, nullptr); child;
         child = FindWindowExW(overlay, child, kOverlayTileClass, nullptr)) {
        ++count;
    }
    return count;
}

// Past the largest bitmap the overlay draws its frozen image in tiles: every pixel on the screen
// shows the frozen image dimmed, and a selection dragged across tiles is one selection whose
// capture is the frozen image's own pixels.
TEST(OverlayWindowTest, PastTheLargestBitmapTheTiledOverlayShowsEveryPixelAndSelectsAcrossTiles) {
    const ScopedBitmapLimit limit(100);  // 320 x 240: four columns, three rows
    OverlayWindow overlay;
    Delivered delivered;
    const std::vector<uint32_t> image = ShowCollecting(overlay, 9, delivered);
    ASSERT_FALSE(image.empty()) << "no overlay past the bitmap limit";
    HWND window = overlay.GetHwnd();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TileWindows(window), 12);

    // Once the display has taken the tiles (on a busy machine it takes its time).
    const auto wrongOnScreen = [&] {
        const std::vector<uint32_t> shown = testing_support::ScreenPixels(kFrozenRect);
        if (shown.size() != image.size()) {
            return static_cast<int>(image.size());
        }
        int wrong = 0;
        for (size_t i = 0; i < image.size(); ++i) {
            for (int shift : {16, 8, 0}) {
                const int e = static_cast<int>((image[i] >> shift) & 0xFF) * 45 / 100;
                const int s = static_cast<int>((shown[i] >> shift) & 0xFF);
                if (std::abs(s - e) > 3) {
                    ++wrong;
                    break;
                }
            }
        }
        return wrong;
    };
    testing_support::PumpMessagesUntil([&] { return wrongOnScreen() == 0; }, std::chrono::seconds(5));
    EXPECT_EQ(wrongOnScreen(), 0) << "of " << image.size() << " pixels";

    // A drag from the first column's top tile to the last column's bottom tile, with real input.
    using testing_support::AbsoluteMoveInput;
    using testing_support::LeftButtonInput;
    INPUT inputs[] = {AbsoluteMoveInput(POINT{130, 95}), LeftButtonInput(true), AbsoluteMoveInput(POINT{250, 200}),
                      AbsoluteMoveInput(POINT{390, 300}), LeftButtonInput(false)};
    ASSERT_EQ(SendInput(static_cast<UINT>(std::size(inputs)), inputs, sizeof(INPUT)), std::size(inputs));
    // A drag this large is taken when the button is released.
    for (int i = 0; i < 100 && overlay.GetHwnd(); ++i) {
        testing_support::PumpMessagesFor(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(overlay.GetHwnd(), nullptr);
    ASSERT_EQ(delivered.calls, 1);
    const RECT expected{130, 95, 390, 300};
    EXPECT_TRUE(EqualRect(&delivered.rect, &expected));
    ASSERT_TRUE(IsBitmap(delivered.bitmap));
    core::UniqueBitmap owned(delivered.bitmap);
    EXPECT_EQ(PixelsDifferingFromFrozen(delivered.bitmap, expected, image), 0);
}

// The width of the white run across the selection's bottom-right handle, on the screen, with
// the monitors at `dpi`.
int HandleWidthOnScreenAt(int dpi) {
    core::OverrideDpiForTests(static_cast<UINT>(dpi));
    OverlayWindow overlay;
    overlay.SetCaptureCallback([](HBITMAP bitmap, RECT, const std::wstring&) { core::UniqueBitmap owned(bitmap); });
    auto frozen = [] {
        return testing_support::MakeScreenCompatibleBitmap(kFrozenRect.right - kFrozenRect.left,
                                                           kFrozenRect.bottom - kFrozenRect.top,
                                                           [](int, int) { return 0x202020u; });
    };
    int width = 0;
    // A region dragged at the first showing is taken, and comes back with its handles at the next.
    if (overlay.ShowWithBitmap(frozen(), kFrozenRect)) {
        using testing_support::AbsoluteMoveInput;
        using testing_support::LeftButtonInput;
        INPUT inputs[] = {AbsoluteMoveInput(POINT{150, 120}), LeftButtonInput(true),
                          AbsoluteMoveInput(POINT{200, 170}), AbsoluteMoveInput(POINT{260, 200}),
                          LeftButtonInput(false), AbsoluteMoveInput(POINT{400, 300})};
        SendInput(static_cast<UINT>(std::size(inputs)), inputs, sizeof(INPUT));
        for (int i = 0; i < 100 && overlay.GetHwnd() && IsWindowVisible(overlay.GetHwnd()); ++i) {
            testing_support::PumpMessagesFor(std::chrono::milliseconds(20));
        }
        testing_support::PumpMessagesFor(std::chrono::milliseconds(300));
    }
    if (overlay.ShowWithBitmap(frozen(), kFrozenRect)) {
        testing_support::PumpMessagesFor(std::chrono::milliseconds(400));
        // The handle is centred on the selection's corner (260, 200); its white inside runs
        // along the row through its centre.
        const std::vector<uint32_t> row = testing_support::ScreenPixels(RECT{230, 200, 290, 201});
        for (const uint32_t pixel : row) {
            width += pixel == 0xFFFFFFu;
        }
        Key(overlay.GetHwnd(), VK_ESCAPE);
        testing_support::PumpMessagesFor(std::chrono::milliseconds(100));
    }
    core::OverrideDpiForTests(std::nullopt);
    return width;
}

TEST(OverlayWindowTest, HandlesAreTheSizeTheirMonitorsScaleGives) {
    const int at96 = HandleWidthOnScreenAt(96);
    const int at192 = HandleWidthOnScreenAt(192);
    ASSERT_GT(at96, 2);
    EXPECT_GE(at192, 2 * at96 - 2) << "at 96 DPI " << at96 << " px";
    EXPECT_LE(at192, 2 * at96 + 4) << "at 96 DPI " << at96 << " px";
}

TEST(OverlayCursorTest, GeneratedCrosshairHasAGapAroundItsHotspot) {
    struct PixelCase {
        int column;
        int row;
        uint32_t expected;
    };
    struct SideCase {
        int side;
        std::vector<PixelCase> pixels;
    };
    constexpr uint32_t kBlack = 0xFF000000u;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    const SideCase sides[] = {
        {32,
         {{16, 0, kBlack}, {16, 1, kWhite}, {15, 5, kBlack}, {17, 13, kBlack}, {16, 13, kWhite}, {16, 14, 0},
          {16, 16, 0}, {16, 18, 0}, {16, 19, kWhite}, {16, 31, kWhite}, {0, 16, kBlack}, {31, 16, kWhite},
          {14, 16, 0}, {19, 15, kBlack}, {0, 0, 0}, {14, 14, 0}}},
        // At 150 %: lines of 2 pixels with 2 of black beside them, a gap of 3 each way.
        {48,
         {{23, 0, kBlack}, {23, 1, kBlack}, {23, 2, kWhite}, {24, 2, kWhite}, {21, 10, kBlack}, {26, 10, kBlack},
          {20, 10, 0}, {27, 10, 0}, {23, 20, kWhite}, {23, 21, 0}, {24, 27, 0}, {24, 28, kWhite}, {24, 47, kWhite},
          {47, 23, kWhite}, {0, 24, kBlack}, {0, 0, 0}}},
        // At 200 %: lines of 2, a gap of 4 each way.
        {64,
         {{31, 0, kBlack}, {32, 2, kWhite}, {29, 10, kBlack}, {34, 10, kBlack}, {28, 10, 0}, {35, 10, 0},
          {32, 27, kWhite}, {32, 28, 0}, {32, 36, 0}, {32, 37, kWhite}, {63, 32, kWhite}, {5, 5, 0}}},
    };
    for (const SideCase& c : sides) {
        SCOPED_TRACE(c.side);
        std::vector<uint32_t> pixels(static_cast<size_t>(c.side) * c.side, 0x12345678u);
        FillCrosshairPixels(pixels.data(), c.side);
        for (const PixelCase& p : c.pixels) {
            EXPECT_EQ(pixels[static_cast<size_t>(p.row) * c.side + p.column], p.expected) << p.column << "," << p.row;
        }
        HCURSOR cursor = CreateGeneratedCrosshairCursor(c.side);
        ASSERT_NE(cursor, nullptr);
        ASSERT_NO_FATAL_FAILURE(testing_support::ExpectCrosshairHotspot(cursor, c.side));
        DestroyCursor(cursor);

        bool owned = false;
        HCURSOR loaded = LoadCrosshairCursor(GetModuleHandleW(nullptr), c.side, &owned);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NO_FATAL_FAILURE(testing_support::ExpectCrosshairHotspot(loaded, c.side));
        if (owned) DestroyCursor(loaded);
    }
}

// The cursor `overlay` shows, open over a frozen screen, when the pointer rests on it; null when
// the overlay did not open.
HCURSOR CursorOnTheOverlay(OverlayWindow& overlay) {
    if (!overlay.ShowWithBitmap(MakeFrozenImage(3), kFrozenRect)) {
        return nullptr;
    }
    testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
    INPUT moves[] = {testing_support::AbsoluteMoveInput(POINT{300, 250}),
                     testing_support::AbsoluteMoveInput(POINT{301, 251})};
    SendInput(static_cast<UINT>(std::size(moves)), moves, sizeof(INPUT));
    testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
    return GetCursor();
}

// The cursor the overlay shows when the pointer rests on it is the crosshair at the cursor size of
// its monitor's scale, aimed at its middle.
TEST(OverlayCursorTest, TheCrosshairIsTheCursorSizeOfItsMonitorsScale) {
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        core::OverrideDpiForTests(static_cast<UINT>(dpi));
        const int side = core::GetSystemMetricsForDpi(SM_CXCURSOR, static_cast<UINT>(dpi));
        EXPECT_EQ(side, 32 * dpi / 96);
        {
            OverlayWindow overlay;
            HCURSOR shown = CursorOnTheOverlay(overlay);
            ASSERT_NE(shown, nullptr);
            EXPECT_NO_FATAL_FAILURE(testing_support::ExpectCrosshairHotspot(shown, side));
            Key(overlay.GetHwnd(), VK_ESCAPE);
            testing_support::PumpMessagesFor(std::chrono::milliseconds(100));
        }
        core::OverrideDpiForTests(std::nullopt);
    }
}

// The picture of `side` pixels square in the cursor file beside the program, as the file holds it
// (32 bits a pixel, bottom row first), top row first; empty when the file has no such picture.
std::vector<uint32_t> CursorFilePicture(int side) {
    const std::wstring program = core::GetExecutableFilePath();
    const std::string file = testing_support::ReadBytes(
        std::filesystem::path(program.substr(0, program.find_last_of(L"\\/") + 1) + L"resources\\crosshair.cur"));
    auto read = [&file](size_t at, size_t bytes) {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes && at + i < file.size(); ++i) {
            value |= static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])) << (8 * i);
        }
        return value;
    };
    const uint32_t count = read(4, 2);
    for (uint32_t entry = 0; entry < count; ++entry) {
        const size_t at = 6 + 16 * static_cast<size_t>(entry);
        if (static_cast<int>(read(at, 1)) != side % 256) {
            continue;
        }
        const size_t header = read(at + 12, 4);
        if (read(header + 14, 2) != 32) {
            return {};
        }
        const size_t pixels = header + read(header, 4);
        std::vector<uint32_t> picture(static_cast<size_t>(side) * static_cast<size_t>(side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const size_t from = pixels + 4 * (static_cast<size_t>(side - 1 - y) * static_cast<size_t>(side) +
                                                  static_cast<size_t>(x));
                picture[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] = read(from, 4);
            }
        }
        return picture;
    }
    return {};
}

// The colour picture of a cursor, top row first.
std::vector<uint32_t> CursorPicture(HCURSOR cursor) {
    ICONINFO info{};
    if (!GetIconInfo(cursor, &info)) {
        return {};
    }
    const core::UniqueBitmap color(info.hbmColor);
    const core::UniqueBitmap mask(info.hbmMask);
    BITMAP picture{};
    if (!info.hbmColor || !GetObjectW(info.hbmColor, sizeof(picture), &picture)) {
        return {};
    }
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = picture.bmWidth;
    format.bmiHeader.biHeight = -picture.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(picture.bmWidth) * static_cast<size_t>(picture.bmHeight));
    core::WindowDC screen(nullptr);
    GetDIBits(screen.get(), info.hbmColor, 0, static_cast<UINT>(picture.bmHeight), pixels.data(), &format,
              DIB_RGB_COLORS);
    return pixels;
}

// The user's pointer size (Settings > Accessibility > Mouse pointer size, kept as the pointer's
// side at 96 DPI) makes the crosshair larger as it makes every pointer larger. Wine's cursor size
// ignores the setting, which the program reads as well.
TEST(OverlayCursorTest, TheCrosshairFollowsThePointerSizeSetting) {
    struct SideCase {
        int metricSide;
        DWORD baseSize;
        int dpi;
        int side;
    };
    const SideCase sides[] = {
        {32, 0, 96, 32},     // not set
        {32, 32, 96, 32},    // the standard pointer
        {32, 64, 96, 64},    // larger, where the system's cursor size does not show it
        {48, 64, 144, 96},   // at 150 %
        {64, 48, 192, 96},   // at 200 %
        {96, 64, 144, 96},   // the system's cursor size shows it already
        {32, 16, 96, 32},    // out of the setting's range
        {32, 4096, 96, 32},
    };
    for (const SideCase& c : sides) {
        EXPECT_EQ(ui::PointerSideFor(c.metricSide, c.baseSize, c.dpi), c.side)
            << c.metricSide << ", " << c.baseSize << ", " << c.dpi;
    }

    const testing_support::ScopedRegistryValue baseSize(L"Control Panel\\Cursors", L"CursorBaseSize");
    ASSERT_TRUE(baseSize.SetDword(64));
    core::OverrideDpiForTests(96u);
    EXPECT_EQ(ui::PointerSideAt(96), 64);
    const std::vector<uint32_t> truth = CursorFilePicture(64);
    ASSERT_EQ(truth.size(), 64u * 64u) << "no 64-px picture in resources\\crosshair.cur";
    {
        OverlayWindow overlay;
        HCURSOR shown = CursorOnTheOverlay(overlay);
        ASSERT_NE(shown, nullptr);
        EXPECT_NO_FATAL_FAILURE(testing_support::ExpectCrosshairHotspot(shown, 64));
        const std::vector<uint32_t> pixels = CursorPicture(shown);
        ASSERT_EQ(pixels.size(), truth.size());
        int differing = 0;
        for (size_t i = 0; i < truth.size(); ++i) {
            differing += pixels[i] != truth[i];
        }
        EXPECT_EQ(differing, 0) << "of " << truth.size() << " pixels differ from the file's 64-px picture";
        Key(overlay.GetHwnd(), VK_ESCAPE);
        testing_support::PumpMessagesFor(std::chrono::milliseconds(100));
    }
    core::OverrideDpiForTests(std::nullopt);
}

}  // namespace
}  // namespace tesselora::overlay
