// Every window of the program takes the scale of the monitor it is on, and follows it when it is
// moved to a monitor at another scale. Wine shows every monitor at one DPI, so the system's DPI
// answers are made to say what Windows says on such a monitor, and WM_DPICHANGED is sent as
// Windows sends it when the window crosses to one.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "capture/scrolling_capture_panel.h"
#include "capture/scrolling_panel_layout.h"
#include "editor/editor_window.h"
#include "overlay/overlay_window.h"
#include "profiles/profile.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "test_support/test_files.h"
#include "test_support/test_window.h"
#include "ui/launcher_window.h"
#include "ui/settings_dialog.h"
#include "ui/settings_layout.h"
#include "ui/window_support.h"

namespace tesselora::ui {
namespace {

using namespace std::chrono_literals;
using testing_support::PumpMessagesFor;

// The system answers `dpi` for every window and monitor while this lives.
class ScopedMonitorDpi {
public:
    explicit ScopedMonitorDpi(int dpi) { Set(dpi); }
    ~ScopedMonitorDpi() { core::OverrideDpiForTests(std::nullopt); }
    ScopedMonitorDpi(const ScopedMonitorDpi&) = delete;
    ScopedMonitorDpi& operator=(const ScopedMonitorDpi&) = delete;
    void Set(int dpi) { core::OverrideDpiForTests(static_cast<UINT>(dpi)); }
};

SIZE ClientSize(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return SIZE{client.right, client.bottom};
}

RECT WindowRect(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}

// The width of the small icon the window shows in its title bar.
int SmallIconWidth(HWND hwnd) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) {
        return 0;
    }
    const core::UniqueBitmap color(info.hbmColor);
    const core::UniqueBitmap mask(info.hbmMask);
    BITMAP description{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(description), &description);
    return description.bmWidth;
}

// What the window shows on the screen, its client area only.
std::vector<uint32_t> ClientPixels(HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    PumpMessagesFor(300ms);
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return testing_support::ScreenPixels(
        RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
}

// Sends what Windows sends when the window crosses to a monitor at `dpi`: the system answers
// the new DPI from then on, and the message carries it with the rectangle Windows suggests.
void CrossToMonitorAt(ScopedMonitorDpi& monitor, HWND hwnd, int dpi, RECT suggested) {
    monitor.Set(dpi);
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    PumpMessagesFor(100ms);
}

SIZE RectSize(const RECT& r) { return SIZE{r.right - r.left, r.bottom - r.top}; }

// The window took the rectangle Windows suggested and the icons of the new DPI.
void ExpectMovedWithNewIcons(HWND hwnd, const RECT& suggested, int dpi) {
    const RECT moved = WindowRect(hwnd);
    EXPECT_EQ(moved.left, suggested.left);
    EXPECT_EQ(moved.top, suggested.top);
    EXPECT_EQ(moved.right, suggested.right);
    EXPECT_EQ(moved.bottom, suggested.bottom);
    EXPECT_EQ(SmallIconWidth(hwnd), core::GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi)));
}

const int DPIS[] = {96, 144, 192};

TEST(WindowDpiDesktop, TheLauncherAndTheSettingsOpenAtTheirMonitorsScale) {
    for (const int dpi : DPIS) {
        SCOPED_TRACE(dpi);
        ScopedMonitorDpi monitor(dpi);
        const int smallIcon = core::GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi));
        {
            LauncherWindow launcher;
            ASSERT_TRUE(launcher.Show());
            const SIZE client = ClientSize(launcher.GetHwnd());
            EXPECT_EQ(client.cx, DipsToPixels(452, dpi));
            EXPECT_EQ(client.cy, DipsToPixels(52, dpi));
            EXPECT_EQ(SmallIconWidth(launcher.GetHwnd()), smallIcon);
            launcher.Hide();
        }
        {
            SettingsDialog settings;
            ASSERT_TRUE(settings.Show(nullptr));
            const SIZE client = ClientSize(settings.GetHwnd());
            const PixelSize expected = SettingsClientSize(dpi, GetSystemMetrics(SM_CYSCREEN));
            EXPECT_EQ(client.cx, expected.width);
            EXPECT_EQ(client.cy, expected.height);
            EXPECT_EQ(SmallIconWidth(settings.GetHwnd()), smallIcon);
            MINMAXINFO limits{};
            SendMessageW(settings.GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
            EXPECT_EQ(limits.ptMinTrackSize.x, DipsToPixels(520, dpi));
            settings.Hide();
        }
    }
}

// A window moved to a monitor at another scale looks exactly as one opened there: same size,
// same picture, at the place Windows suggests.
template <typename Window, typename Open>
void ExpectDpiChangeRelaysOut(Window& window, Open open) {
    core::ScopedComInit com;  // as in the program: the settings' header icon goes through WIC
    ScopedMonitorDpi monitor(144);
    ASSERT_TRUE(open(window));
    const RECT freshRect = WindowRect(window.GetHwnd());
    const std::vector<uint32_t> fresh = ClientPixels(window.GetHwnd());
    window.Hide();

    monitor.Set(96);
    ASSERT_TRUE(open(window));
    const HWND hwnd = window.GetHwnd();
    // Where the fresh window was, which is elsewhere and larger (and all on the screen, whose
    // copy is read back).
    const RECT suggested = freshRect;
    ASSERT_NE(WindowRect(hwnd).left, suggested.left);
    ASSERT_NE(RectSize(WindowRect(hwnd)).cx, RectSize(suggested).cx);
    CrossToMonitorAt(monitor, hwnd, 144, suggested);

    ExpectMovedWithNewIcons(hwnd, suggested, 144);
    const std::vector<uint32_t> relaid = ClientPixels(hwnd);
    ASSERT_EQ(relaid.size(), fresh.size());
    size_t differing = 0;
    for (size_t i = 0; i < fresh.size(); ++i) {
        differing += relaid[i] != fresh[i];
    }
    EXPECT_EQ(differing, 0u) << "of " << fresh.size() << " pixels";
    window.Hide();
}

TEST(WindowDpiDesktop, TheLauncherMovedToAnotherScaleIsLaidOutAgain) {
    LauncherWindow launcher;
    ExpectDpiChangeRelaysOut(launcher, [](LauncherWindow& w) { return w.Show(); });
}

TEST(WindowDpiDesktop, TheSettingsMovedToAnotherScaleAreLaidOutAgain) {
    SettingsDialog settings;
    ExpectDpiChangeRelaysOut(settings, [](SettingsDialog& w) { return w.Show(nullptr); });
}

// ---- the editor ----------------------------------------------------------------------------------

constexpr uint32_t kPictureColour = 0xC81E64;

// How many pixels of the window's middle row show the capture's colour.
int PictureWidthOnScreen(HWND hwnd) {
    const std::vector<uint32_t> pixels = ClientPixels(hwnd);
    const SIZE client = ClientSize(hwnd);
    const uint32_t* row = pixels.data() + static_cast<size_t>(client.cy / 2) * static_cast<size_t>(client.cx);
    return static_cast<int>(std::count(row, row + client.cx, kPictureColour));
}

TEST(WindowDpiDesktop, TheEditorFitsTheCapturesPixelsToTheScreensPixels) {
    core::ScopedComInit com;
    // A capture as large as most of the screen, taken on a monitor at 144 or 192 DPI: its pixels
    // are that monitor's, so it fills the window there, pixel for pixel or just below, never at
    // a half or a quarter.
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (const int dpi : {144, 192}) {
        SCOPED_TRACE(dpi);
        ScopedMonitorDpi monitor(dpi);
        editor::EditorWindow editor;
        const int width = 1500;
        const int height = screenHeight - 250;
        HBITMAP capture =
            testing_support::MakeScreenCompatibleBitmap(width, height, [](int, int) { return kPictureColour; });
        ASSERT_TRUE(editor.Show(capture, RECT{0, 0, width, height}, L""));
        PumpMessagesFor(100ms);
        const RECT outer = WindowRect(editor.GetHwnd());
        const float room = std::min(static_cast<float>(RectSize(outer).cx - 80) / static_cast<float>(width),
                                    static_cast<float>(RectSize(outer).cy - 140) / static_cast<float>(height));
        const int expected = static_cast<int>(std::lround(static_cast<float>(width) * std::min(1.0f, room)));
        EXPECT_NEAR(PictureWidthOnScreen(editor.GetHwnd()), expected, 2);
        EXPECT_GT(expected, width * 9 / 10);
        editor.Hide();
    }
}

TEST(WindowDpiDesktop, TheEditorOpensASmallCapturePixelForPixelAtAnyScale) {
    core::ScopedComInit com;
    for (const int dpi : DPIS) {
        SCOPED_TRACE(dpi);
        ScopedMonitorDpi monitor(dpi);
        editor::EditorWindow editor;
        HBITMAP capture = testing_support::MakeScreenCompatibleBitmap(320, 200, testing_support::TestPattern);
        ASSERT_TRUE(editor.Show(capture, RECT{100, 100, 420, 300}, L""));
        PumpMessagesFor(100ms);
        const SIZE client = ClientSize(editor.GetHwnd());
        // The view is in DIPs of the monitor's scale, the toolbar with it.
        EXPECT_NEAR(editor.View().viewWidth, static_cast<float>(client.cx) * 96.0f / static_cast<float>(dpi), 0.5f);
        EXPECT_NEAR(editor.View().zoom * static_cast<float>(dpi) / 96.0f, 1.0f, 1e-5f);
        const std::vector<uint32_t> pixels = ClientPixels(editor.GetHwnd());
        // The capture is centred in the client area at one screen pixel per capture pixel.
        const Point2F origin = editor.View().Origin();
        const int left = static_cast<int>(std::lround(origin.x * static_cast<float>(dpi) / 96.0f));
        const int top = static_cast<int>(std::lround(origin.y * static_cast<float>(dpi) / 96.0f));
        int matches = 0;
        const POINT samples[] = {{40, 150}, {160, 100}, {300, 190}, {5, 195}, {313, 16}};
        for (const POINT& s : samples) {
            const size_t at = static_cast<size_t>(top + s.y) * static_cast<size_t>(client.cx) +
                              static_cast<size_t>(left + s.x);
            ASSERT_LT(at, pixels.size());
            EXPECT_EQ(pixels[at], testing_support::TestPattern(s.x, s.y)) << s.x << "," << s.y;
            matches += pixels[at] == testing_support::TestPattern(s.x, s.y);
        }
        EXPECT_EQ(matches, 5);
        editor.Hide();
    }
}

TEST(WindowDpiDesktop, TheEditorMovedToAnotherScaleKeepsTheCapturesSizeOnTheScreen) {
    core::ScopedComInit com;
    ScopedMonitorDpi monitor(96);
    editor::EditorWindow editor;
    HBITMAP capture =
        testing_support::MakeScreenCompatibleBitmap(320, 200, [](int, int) { return kPictureColour; });
    ASSERT_TRUE(editor.Show(capture, RECT{100, 100, 420, 300}, L""));
    PumpMessagesFor(100ms);
    const HWND hwnd = editor.GetHwnd();
    ASSERT_EQ(PictureWidthOnScreen(hwnd), 320);
    const RECT before = WindowRect(hwnd);
    const SIZE larger{RectSize(before).cx * 3 / 2, RectSize(before).cy * 3 / 2};
    const RECT suggested = RECT{20, 10, 20 + larger.cx, 10 + larger.cy};
    CrossToMonitorAt(monitor, hwnd, 144, suggested);

    ExpectMovedWithNewIcons(hwnd, suggested, 144);
    const SIZE client = ClientSize(hwnd);
    EXPECT_NEAR(editor.View().viewWidth, static_cast<float>(client.cx) / 1.5f, 0.5f);
    EXPECT_EQ(PictureWidthOnScreen(hwnd), 320) << "the capture keeps its size on the screen";
    MINMAXINFO limits{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    const float toolbar = editor.GetToolbar().GetRequiredWidth(1.5f);
    EXPECT_GE(limits.ptMinTrackSize.x, static_cast<LONG>(std::ceil(36.0f * 1.5f + toolbar)));
    editor.Hide();
}

TEST(WindowDpiDesktop, ASaveFromAnEditorAt192DpiIsTheCapturesOwnPixels) {
    // The window's scale is for the screen only: the saved image is the capture, pixel for pixel.
    core::ScopedComInit com;
    ScopedMonitorDpi monitor(192);
    testing_support::TempFolder folder;
    editor::EditorWindow editor;
    HBITMAP capture = testing_support::MakeScreenCompatibleBitmap(320, 200, testing_support::TestPattern);
    ASSERT_TRUE(editor.Show(capture, RECT{100, 100, 420, 300}, L""));
    PumpMessagesFor(100ms);
    profiles::Profile profile(L"", L"Scaled", Color4F{0.2f, 0.4f, 0.9f, 1.0f}, L"1", folder.Path().wstring(),
                              profiles::ImageFormat::PNG);
    profile.filenameTemplate = L"scaled";
    profile.copyToClipboard = false;
    profile.closeEditorAfter = false;
    editor.ExecuteSaveProfile(profile);
    editor.FinishSaves();
    const testing_support::DecodedImage saved = testing_support::DecodeImageFile(folder.Path() / L"scaled.png");
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.width, 320u);
    ASSERT_EQ(saved.height, 200u);
    int differing = 0;
    for (UINT y = 0; y < saved.height; ++y) {
        for (UINT x = 0; x < saved.width; ++x) {
            const int ix = static_cast<int>(x);
            const int iy = static_cast<int>(y);
            differing += saved.At(x, y) != (testing_support::TestPattern(ix, iy) | 0xFF000000u);
        }
    }
    EXPECT_EQ(differing, 0);
    editor.Hide();
}

// ---- every window ---------------------------------------------------------------------------------

// Each top-level window of the program, open at 96 DPI when its monitor turns to 120: it takes the
// rectangle the system suggests (its size at the new scale, near where it was) and is laid out at
// the new DPI. The overlay and the scrolling capture's marks are the exceptions: they stay over
// the screen they cover, which the suggestion, their size scaled, would leave partly bare.
TEST(WindowDpiDesktop, EveryWindowTakesTheSuggestedRectangleWhenItsMonitorChangesScale) {
    core::ScopedComInit com;
    ScopedMonitorDpi monitor(96);
    LauncherWindow launcher;
    SettingsDialog settings;
    editor::EditorWindow editor;
    overlay::OverlayWindow overlay;
    ScrollingCapturePanel panel;
    const RECT targetRect{200, 150, 700, 550};
    const testing_support::TestWindow target({.className = L"TesseloraDpiChangeTarget", .rect = targetRect});
    struct DpiChangeCase {
        const char* window;
        std::function<HWND()> open;
        bool takesTheSuggestion;
        // What the window draws at the new DPI, checked beyond its rectangle; may be empty.
        std::function<void(HWND)> expectLaidOut;
    };
    const DpiChangeCase cases[] = {
        {"launcher", [&] { return launcher.Show() ? launcher.GetHwnd() : nullptr; }, true, {}},
        {"settings", [&] { return settings.Show(nullptr) ? settings.GetHwnd() : nullptr; }, true, {}},
        {"editor",
         [&] {
             HBITMAP capture = testing_support::MakeScreenCompatibleBitmap(320, 200, testing_support::TestPattern);
             return editor.Show(capture, RECT{100, 100, 420, 300}, L"") ? editor.GetHwnd() : nullptr;
         },
         true, {}},
        {"overlay",
         [&] {
             const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
             HBITMAP frozen =
                 testing_support::MakeScreenCompatibleBitmap(screen.right, screen.bottom, testing_support::TestPattern);
             return overlay.ShowWithBitmap(frozen, screen) ? overlay.GetHwnd() : nullptr;
         },
         false, {}},
        {"scrolling panel",
         [&] {
             overlay.Hide();  // a scrolling capture starts once the overlay has gone
             if (!panel.StartSession(targetRect, target.Handle(), [](HBITMAP bitmap, RECT) { DeleteObject(bitmap); },
                                     [] {})) {
                 return HWND{};
             }
             PumpMessagesFor(200ms);
             return FindWindowW(kScrollingPanelClass, nullptr);
         },
         true, {}},
        // The dimmed screen and the ring mark the region, whose pixels are the screen's.
        {"scrolling dim", [&] { return FindWindowW(kScrollingDimClass, nullptr); }, false, {}},
        {"scrolling ring", [&] { return FindWindowW(kScrollingBorderClass, nullptr); }, false, {}},
        {"scrolling arrow",
         [&] { return FindWindowW(kScrollingIndicatorClass, nullptr); },
         true,
         [](HWND indicator) {
             // The arrow's outline is cut at the new scale.
             RECT box{};
             ASSERT_NE(GetWindowRgnBox(indicator, &box), ERROR);
             const IndicatorDrawing drawing = LayOutIndicator(120, 0.0, true);
             EXPECT_EQ(box.right - box.left, drawing.size.cx);
             EXPECT_EQ(box.bottom - box.top, drawing.size.cy);
         }},
    };
    for (const DpiChangeCase& c : cases) {
        SCOPED_TRACE(c.window);
        monitor.Set(96);
        const HWND hwnd = c.open();
        ASSERT_NE(hwnd, nullptr);
        PumpMessagesFor(100ms);
        const RECT before = WindowRect(hwnd);
        const SIZE size = RectSize(before);
        const RECT suggested{before.left + 30, before.top + 20, before.left + 30 + size.cx * 5 / 4,
                             before.top + 20 + size.cy * 5 / 4};
        CrossToMonitorAt(monitor, hwnd, 120, suggested);
        const RECT after = WindowRect(hwnd);
        const RECT& expected = c.takesTheSuggestion ? suggested : before;
        EXPECT_EQ(after.left, expected.left);
        EXPECT_EQ(after.top, expected.top);
        EXPECT_EQ(after.right, expected.right);
        EXPECT_EQ(after.bottom, expected.bottom);
        if (c.expectLaidOut) {
            c.expectLaidOut(hwnd);
        }
    }
    overlay.Hide();
    panel.Close();
    editor.Hide();
    settings.Hide();
    launcher.Hide();
    PumpMessagesFor(200ms);
}

}  // namespace
}  // namespace tesselora::ui
