// The loops that dispatch requests while they run, as the capture road sees them: the program's
// own and the ones Windows runs for its windows, nested either way, and one whose end never came.
#include <gtest/gtest.h>

#include "test_support/test_window.h"
#include "ui/window_support.h"

namespace tesselora::ui {
namespace {

TEST(ModalLoopsDesktop, WindowsOwnLoopsCountAsTheProgramsAndAnUnendedOneIsForgotten) {
    const testing_support::TestWindow window({.className = L"TesseloraModalLoopWindow"});
    const HWND hwnd = window.Handle();
    EXPECT_FALSE(InnermostModalLoop());
    {
        const SystemModalLoopWatch watch;
        SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
        EXPECT_EQ(InnermostModalLoop(), ModalLoop::WindowDrag);
        SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
        EXPECT_FALSE(InnermostModalLoop());

        // The system menu opened from a dialog of the program, a menu of the program opened inside
        // Windows' move loop: each ends in turn, the innermost first.
        {
            const ScopedModalLoop dialog(ModalLoop::Dialog);
            SendMessageW(hwnd, WM_ENTERMENULOOP, FALSE, 0);
            EXPECT_EQ(InnermostModalLoop(), ModalLoop::Menu);
            SendMessageW(hwnd, WM_EXITMENULOOP, FALSE, 0);
            EXPECT_EQ(InnermostModalLoop(), ModalLoop::Dialog);
        }
        SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
        {
            const ScopedModalLoop menu(ModalLoop::Menu);
            EXPECT_EQ(InnermostModalLoop(), ModalLoop::Menu);
        }
        EXPECT_EQ(InnermostModalLoop(), ModalLoop::WindowDrag);

        // Its window destroyed inside, the move loop's end never comes: back at the top level it
        // is forgotten, and holds nothing more.
        ForgetUnendedModalLoops();
        EXPECT_FALSE(InnermostModalLoop());
    }
    // Without the watch, Windows' loops are not seen.
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_FALSE(InnermostModalLoop());
    SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace
}  // namespace tesselora::ui
