#pragma once

#include <windows.h>

namespace tesselora::capture {

// Readies the screen for a grab: dispatches every message waiting for this thread, so that
// windows just hidden or destroyed are really gone, then waits for the compositor to show a
// frame, `milliseconds`, and another frame.
void LetScreenSettle(DWORD milliseconds);

}  // namespace tesselora::capture
