// The icons a window of the program sets on itself are freed when the window goes, however it
// goes: a window shown and closed a thousand times in a day must not leave a thousand icons.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "app/scoped_handles.h"
#include "editor/editor_window.h"
#include "test_support/image_support.h"
#include "test_support/message_pump.h"
#include "ui/launcher_window.h"

namespace tesselora::ui {
namespace {

using namespace std::chrono_literals;
using testing_support::PumpMessagesFor;

struct WindowIcons {
    HICON big = nullptr;
    HICON small = nullptr;
};

WindowIcons IconsOf(HWND hwnd) {
    return {reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0)),
            reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0))};
}

bool IconAlive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return false;
    }
    const core::UniqueBitmap color(info.hbmColor);
    const core::UniqueBitmap mask(info.hbmMask);
    return true;
}

TEST(OwnWindowIconsDesktop, TheLauncherFreesItsIconsWhenItsWindowIsDestroyed) {
    LauncherWindow launcher;
    ASSERT_TRUE(launcher.Show());
    HWND hwnd = FindWindowW(L"TesseloraLauncherWindow", nullptr);
    ASSERT_NE(hwnd, nullptr);
    const WindowIcons icons = IconsOf(hwnd);
    ASSERT_TRUE(icons.big && icons.small) << "the window shows the program's icon";
    ASSERT_TRUE(IconAlive(icons.big));

    DestroyWindow(hwnd);  // not through Hide: as the system ends a window
    PumpMessagesFor(50ms);
    EXPECT_FALSE(IconAlive(icons.big));
    EXPECT_FALSE(IconAlive(icons.small));

    // Shown again, it has icons of its own again.
    ASSERT_TRUE(launcher.Show());
    hwnd = FindWindowW(L"TesseloraLauncherWindow", nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IconAlive(IconsOf(hwnd).big));
    launcher.Hide();
}

TEST(OwnWindowIconsDesktop, TheEditorFreesItsIconsEveryTimeItCloses) {
    core::ScopedComInit com;
    editor::EditorWindow editor;
    for (int round = 0; round < 2; ++round) {
        HBITMAP capture = testing_support::MakeScreenCompatibleBitmap(320, 200, testing_support::TestPattern);
        ASSERT_TRUE(editor.Show(capture, RECT{100, 100, 420, 300}, L""));
        PumpMessagesFor(50ms);
        const WindowIcons icons = IconsOf(editor.GetHwnd());
        ASSERT_TRUE(icons.big && icons.small);
        ASSERT_TRUE(IconAlive(icons.big));
        editor.Hide();
        PumpMessagesFor(50ms);
        EXPECT_FALSE(IconAlive(icons.big)) << "round " << round;
        EXPECT_FALSE(IconAlive(icons.small)) << "round " << round;
    }
}

}  // namespace
}  // namespace tesselora::ui
