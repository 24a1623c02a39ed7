#pragma once

#include <windows.h>

namespace tesselora::capture {

// Readies the screen for a grab: lets this thread's windows paint (nothing else that waits for
// the thread is dispatched, so no request runs inside the caller), then waits for the compositor
// to show a frame, `milliseconds`, and another frame.
void LetScreenSettle(DWORD milliseconds);

}  // namespace tesselora::capture
