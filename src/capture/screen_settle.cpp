#include "capture/screen_settle.h"

#include "app/system_libraries.h"

namespace tesselora::capture {

namespace {

// A window whose painting never validates it would be handed WM_PAINT for ever.
constexpr int kMaxPaintsPerSettle = 256;

}  // namespace

void LetScreenSettle(DWORD milliseconds) {
    // Only painting: the program's windows that the grab must see (or must no longer cover
    // anything) repaint, while posted requests, input and timers stay queued for the message
    // loop. Dispatching those here would run a waiting capture request inside this one.
    MSG msg;
    for (int painted = 0; painted < kMaxPaintsPerSettle && PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
         ++painted) {
        DispatchMessageW(&msg);
    }
    core::DwmFlush();
    Sleep(milliseconds);
    core::DwmFlush();
}

}  // namespace tesselora::capture
