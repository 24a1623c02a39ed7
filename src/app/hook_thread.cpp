/*
 * Runs the hooks on a thread of their own. The thread creates its message queue, records its id,
 * sets each hook and reports the outcome through a promise, then pumps messages until WM_QUIT.
 * Start blocks on that promise, and Stop posts WM_QUIT to the recorded id and joins.
 */
#include "app/hook_thread.h"

#include <future>

#include "app/scoped_handles.h"

namespace tesselora::core {

DWORD HookThread::Start(HINSTANCE instance, std::vector<Hook> hooks) {
    if (m_thread.joinable()) {
        return 0;
    }
    std::promise<DWORD> installed;  // the system's error, 0 once every hook is in place
    std::future<DWORD> result = installed.get_future();
    // The promise is captured by reference. That holds only because Start waits on its future, and
    // the thread never touches it after set_value.
    m_thread = std::thread([this, instance, hooks = std::move(hooks), &installed] {
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
        m_threadId = GetCurrentThreadId();
        std::vector<UniqueHook> held;
        for (const Hook& hook : hooks) {
            held.emplace_back(SetWindowsHookExW(hook.type, hook.procedure, instance, 0));
            if (!held.back()) {
                const DWORD error = GetLastError();
                // A zero last error still reports failure.
                installed.set_value(error != 0 ? error : static_cast<DWORD>(ERROR_GEN_FAILURE));
                return;
            }
        }
        installed.set_value(0);
        // The hooks are called from this loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageW(&msg);
        }
    });
    const DWORD error = result.get();
    if (error != 0) {
        m_thread.join();
        m_threadId = 0;
    }
    return error;
}

void HookThread::Stop() {
    if (m_thread.joinable()) {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
        m_threadId = 0;
    }
}

}  // namespace tesselora::core
