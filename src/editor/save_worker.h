#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/scoped_handles.h"
#include "editor/editor_export.h"

namespace tesselora::editor {

// What a save that ran on the worker hands back: the result, and the saved picture as a DIB for
// the clipboard when the profile copies it.
struct FinishedSave {
    ProfileSaveResult result;
    core::UniqueBitmap clipboardImage;
};

// Encodes and writes the editor's saves on a thread of its own, one after another in the order
// they were asked for, so the editor answers while a large picture is encoded and two saves never
// choose names or write at the same time. Each save's `done` runs on the thread that made the
// worker, from its message loop. Made and used on one thread with a message loop.
class SaveWorker {
public:
    using Done = std::function<void(FinishedSave)>;

    SaveWorker();
    ~SaveWorker();  // finishes every save asked for; their `done` no longer runs
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // A save whose picture `prepare` draws on the worker, from what it owns (a snapshot of the
    // editor's capture and annotations); `prepare` itself is released on this thread.
    void Queue(std::function<PreparedProfileSave()> prepare, bool makeClipboardImage, Done done);
    // Saves asked for whose `done` has not run yet.
    size_t Unfinished() const { return m_unfinished; }
    // Waits for every save asked for and runs their `done` here and now (at the end of a run).
    void FinishAll();

    // For tests: runs on the worker before each save is encoded.
    static void SetBeforeEncodeForTest(std::function<void()> hook);

private:
    struct Job {
        std::function<PreparedProfileSave()> prepare;
        PreparedProfileSave save;
        bool makeClipboardImage = false;
        Done done;
        FinishedSave finished;
    };
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Run();
    void DeliverFinished();

    HWND m_window = nullptr;  // message-only: told when a save has finished
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_waiting;   // under m_lock
    std::deque<Job> m_finished;  // under m_lock
    bool m_stopping = false;     // under m_lock
    size_t m_unfinished = 0;     // the owner thread's count
};

}  // namespace tesselora::editor
