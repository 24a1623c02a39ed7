#include "capture/screen_settle.h"

#include "app/system_libraries.h"

namespace tesselora::capture {

void LetScreenSettle(DWORD milliseconds) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    core::DwmFlush();
    Sleep(milliseconds);
    core::DwmFlush();
}

}  // namespace tesselora::capture
