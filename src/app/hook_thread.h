#pragma once

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tesselora::core {

// Global low-level hooks served by a thread of their own, whose message loop does nothing else.
// Windows calls such a hook inside the loop of the thread that set it, and every input event on
// the machine waits for the answer; a thread that also paints, captures or sleeps keeps the
// pointer and the keys waiting, and Windows removes a hook that misses its time-out. Hook
// procedures run on this thread: they only decide at once and post to a window.
class HookThread {
public:
    struct Hook {
        int type;  // WH_KEYBOARD_LL or WH_MOUSE_LL
        HOOKPROC procedure;
    };

    HookThread() = default;
    ~HookThread() { Stop(); }
    HookThread(const HookThread&) = delete;
    HookThread& operator=(const HookThread&) = delete;

    // Starts the thread and sets every hook there; returns once they are set. 0 when all are in
    // place (also when the thread already runs), otherwise the system's error, and then nothing
    // is left running.
    DWORD Start(HINSTANCE instance, std::vector<Hook> hooks);
    // Removes the hooks and ends the thread; harmless when it does not run.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    DWORD ThreadId() const { return m_threadId.load(); }

private:
    std::thread m_thread;
    std::atomic<DWORD> m_threadId{0};
};

}  // namespace tesselora::core
