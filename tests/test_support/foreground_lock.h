#pragma once

#include <windows.h>

#include <vector>

#include "app/system_libraries.h"

namespace tesselora::testing_support {

// Windows' foreground lock, which Wine does not have: while installed, it answers the program's
// foreground calls as Windows does. It keeps its own foreground window, which moves only by a
// request it grants (a window that Wine activates on its own, as a shown window, does not count:
// Windows would not let it take the foreground). A request is granted to the thread that has the
// user's last input, to a thread sharing the input of that thread or of the foreground window's,
// to the process that holds the foreground, to a process allowed by AllowSetForegroundWindow, and
// when there is no foreground window; every other request is refused, as Windows refuses it
// (flashing the window's taskbar button instead). A granted request is also made of the system,
// so the screen follows. Every input attachment is recorded. Each thread counts as a program of
// its own, so that a test can play another program on a thread of its own.
class ForegroundLock : public core::IForegroundSystem {
public:
    // `foreground` holds the foreground; `lastInputThread` received the user's last input.
    ForegroundLock(HWND foreground, DWORD lastInputThread)
        : m_foreground(foreground), m_lastInputThread(lastInputThread) {
        core::OverrideForegroundForTests(this);
    }
    ~ForegroundLock() override { core::OverrideForegroundForTests(nullptr); }
    ForegroundLock(const ForegroundLock&) = delete;
    ForegroundLock& operator=(const ForegroundLock&) = delete;

    // As AllowSetForegroundWindow for the program of `threadId`, called by the one in front.
    void Allow(DWORD threadId) { m_allowed.push_back(threadId); }

    HWND GetForegroundWindow() override { return m_foreground; }

    // As Windows: only a caller that could take the foreground may hand it on.
    BOOL AllowForegroundFor(HWND window) override {
        if (!Grants()) {
            ++m_refusals;
            return FALSE;
        }
        Allow(GetWindowThreadProcessId(window, nullptr));
        return TRUE;
    }

    BOOL SetForegroundWindow(HWND window) override {
        if (!Grants()) {
            ++m_refusals;
            return FALSE;
        }
        m_foreground = window;
        ::SetForegroundWindow(window);
        return TRUE;
    }

    BOOL AttachThreadInput(DWORD fromThread, DWORD toThread, BOOL attach) override {
        if (attach) {
            m_attachedTo.push_back(toThread);
            m_sharing.push_back({fromThread, toThread});
        } else {
            for (size_t i = 0; i < m_sharing.size(); ++i) {
                if (m_sharing[i].from == fromThread && m_sharing[i].to == toThread) {
                    m_sharing.erase(m_sharing.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
        return ::AttachThreadInput(fromThread, toThread, attach);
    }

    // The threads whose input was ever borrowed, in order.
    const std::vector<DWORD>& AttachedTo() const { return m_attachedTo; }
    int Refusals() const { return m_refusals; }

private:
    struct Sharing {
        DWORD from;
        DWORD to;
    };

    bool Grants() const {
        if (!m_foreground) {
            return true;
        }
        const DWORD foregroundThread = GetWindowThreadProcessId(m_foreground, nullptr);
        const DWORD ownThread = GetCurrentThreadId();
        if (ownThread == m_lastInputThread || ownThread == foregroundThread) {
            return true;
        }
        for (const Sharing& sharing : m_sharing) {
            if (sharing.from == ownThread && (sharing.to == foregroundThread || sharing.to == m_lastInputThread)) {
                return true;
            }
        }
        for (const DWORD allowed : m_allowed) {
            if (allowed == ownThread) {
                return true;
            }
        }
        return false;
    }

    HWND m_foreground;
    DWORD m_lastInputThread;
    std::vector<DWORD> m_allowed;
    std::vector<Sharing> m_sharing;
    std::vector<DWORD> m_attachedTo;
    int m_refusals = 0;
};

}  // namespace tesselora::testing_support
