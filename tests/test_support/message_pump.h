#pragma once

#include <windows.h>

#include <chrono>

namespace tesselora::testing_support {

// Dispatches this thread's messages for `duration` (at least one round), so windows of the
// test's own paint and answer while it waits.
inline void PumpMessagesFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

}  // namespace tesselora::testing_support
