// A program of the window-detector tests: shows the target windows until the test is done.
#include <windows.h>

#include "app/scoped_handles.h"
#include "overlay/detector_targets.h"

using namespace tesselora;
using namespace tesselora::testing_support;

int main() {
    for (const DetectorTarget& target : DETECTOR_TARGETS) {
        // Only the minimised target gets a full frame; the rest are frameless popups placed at
        // their listed rectangles.
        const DWORD style = target.show == SW_SHOWMINNOACTIVE ? WS_OVERLAPPEDWINDOW : WS_POPUP;
        HWND window = CreateDetectorTargetWindow(target.title, target.rect, target.exStyle, style);
        if (!window) {
            return 1;
        }
        ShowWindow(window, target.show);
    }
    // The events are opened, never created, so they exist only when the test made them; run alone,
    // the program exits with 2 after showing its windows.
    const core::UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, kDetectorTargetsReadyEvent));
    const core::UniqueHandle done(OpenEventW(SYNCHRONIZE, FALSE, kDetectorTargetsDoneEvent));
    if (!ready || !done) {
        return 2;  // not started by the test
    }
    SetEvent(ready.get());
    const HANDLE doneHandle = done.get();
    // Each pass waits at most 50 ms for the done event; any other return, a timeout or queued
    // input, drains the message queue so the windows keep answering, until the lifetime runs out.
    const ULONGLONG end = GetTickCount64() + kDetectorTargetsLifetimeMs;
    while (GetTickCount64() < end) {
        if (MsgWaitForMultipleObjects(1, &doneHandle, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
            break;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }
    return 0;
}
