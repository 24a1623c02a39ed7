// The tray icon at logon, inside one process: the App object is initialised on this thread and
// the shell's Shell_NotifyIconW is stood in for by one that refuses the first adds, as a
// notification area that is not ready yet does when the program starts with Windows.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "e2e/driver.h"

namespace tesselora::e2e {
namespace {

constexpr int kRefusedAdds = 2;

struct ShellSide {
    int adds = 0;
    bool shown = false;
    int iconWidth = 0;
};
ShellSide g_shell;

BOOL WINAPI NotReadyNotificationArea(DWORD message, PNOTIFYICONDATAW data) {
    if (message == NIM_DELETE) {
        g_shell.shown = false;
        return TRUE;
    }
    if (message != NIM_ADD) {
        return g_shell.shown;
    }
    if (++g_shell.adds <= kRefusedAdds) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    ICONINFO info{};
    if (GetIconInfo(data->hIcon, &info)) {
        const core::UniqueBitmap color(info.hbmColor);
        const core::UniqueBitmap mask(info.hbmMask);
        BITMAP bitmap{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
        g_shell.iconWidth = bitmap.bmWidth;
    }
    g_shell.shown = true;
    return TRUE;
}

using TrayIconTest = FreshStartTest;

TEST_F(TrayIconTest, AnIconTheShellRefusesIsAddedAgainUntilItIsTaken) {
    App::SetNotifyIconFunction(&NotReadyNotificationArea);
    App& app = App::GetInstance();
    ASSERT_TRUE(app.Initialize(GetModuleHandleW(nullptr), false));
    EXPECT_FALSE(g_shell.shown);
    ASSERT_TRUE(WaitUntilPumping([] { return g_shell.shown; }, 30s)) << "the refused icon was never added again";
    EXPECT_EQ(g_shell.adds, kRefusedAdds + 1);
    EXPECT_GE(LogLinesContaining("The tray icon could not be added"), 1u);
    // At the small-icon size of the taskbar's DPI.
    EXPECT_EQ(g_shell.iconWidth, core::GetSystemMetricsForDpi(SM_CXSMICON, core::GetPrimaryMonitorDpi()));
    // Taken, it is not added again until the shell restarts.
    PumpMessagesFor(std::chrono::milliseconds(App::kTrayIconRetryMs * 2));
    EXPECT_EQ(g_shell.adds, kRefusedAdds + 1);
    g_shell.shown = false;
    PostMessageW(app.GetHwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(WaitUntilPumping([] { return g_shell.shown; }, 10s));

    PostMessageW(app.GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.Run(), 0);
    app.Shutdown();
    EXPECT_FALSE(g_shell.shown) << "the icon outlived the program";
    App::SetNotifyIconFunction(nullptr);
}

}  // namespace
}  // namespace tesselora::e2e
