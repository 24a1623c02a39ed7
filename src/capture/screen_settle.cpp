#include "capture/screen_settle.h"

#include <dwmapi.h>

namespace tesselora::capture {

void LetScreenSettle(DWORD milliseconds) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DwmFlush();
    Sleep(milliseconds);
    DwmFlush();
}

}  // namespace tesselora::capture
