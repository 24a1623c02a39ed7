#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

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

// Checks `condition` until it holds or `timeout` has passed, calling `pause` between checks;
// whether it held.
inline bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                      const std::function<void()>& pause) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        pause();
    }
    return true;
}

// Dispatches this thread's messages until `condition` holds or `timeout` has passed; whether it
// held. For what a busy machine may take a while to do.
inline bool PumpMessagesUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return PollUntil(condition, timeout, [] { PumpMessagesFor(std::chrono::milliseconds(20)); });
}

}  // namespace tesselora::testing_support
