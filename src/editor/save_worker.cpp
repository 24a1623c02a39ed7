/*
 * Runs profile saves on a background thread in queue order and hands their results back to the
 * thread that built the worker. Queue appends a job under m_lock and wakes Run, which prepares,
 * writes and optionally converts each job outside the lock, then moves it to m_finished and posts
 * a message to a message-only window. That window's procedure, or FinishAll, calls DeliverFinished
 * on the owner thread, which runs each done callback and lowers the owner-only count of unfinished
 * saves. The destructor lets Run drain every waiting job before joining.
 */
#include "editor/save_worker.h"

#include "ui/window_support.h"

namespace tesselora::editor {

namespace {

constexpr wchar_t kSaveWorkerWindowClass[] = L"TesseloraSaveWorker";
constexpr UINT kSaveFinishedMsg = WM_APP + 40;

// A function-local static shared by every worker; empty unless a test sets it.
std::function<void()>& BeforeEncodeHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void SaveWorker::SetBeforeEncodeForTest(std::function<void()> hook) { BeforeEncodeHook() = std::move(hook); }

SaveWorker::SaveWorker() {
    ui::RegisterOwnWindowClass(kSaveWorkerWindowClass, &SaveWorker::WindowProc);
    m_window = CreateWindowExW(0, kSaveWorkerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (m_window) {
        // Lets the static WindowProc find this worker; without a window no message is posted and
        // results wait for FinishAll.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Started last so Run sees the window and every member already built.
    m_thread = std::thread([this] { Run(); });
}

SaveWorker::~SaveWorker() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_window) {
        DestroyWindow(m_window);
    }
}

void SaveWorker::Queue(std::function<PreparedProfileSave()> prepare, bool makeClipboardImage, Done done) {
    ++m_unfinished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_waiting.push_back(Job{std::move(prepare), PreparedProfileSave{}, makeClipboardImage, std::move(done), {}});
    }
    m_wake.notify_all();
}

void SaveWorker::Run() {
    const core::ScopedComInit com(COINIT_MULTITHREADED);
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty()) {
            return;  // stopping, with every save written
        }
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Unlocked while encoding so Queue on the owner thread does not block behind a large
        // picture.
        guard.unlock();
        if (const std::function<void()>& hook = BeforeEncodeHook()) {
            hook();
        }
        job.save = job.prepare();
        job.finished.result = WritePreparedSave(job.save);
        if (job.makeClipboardImage) {
            job.finished.clipboardImage = DibOfPicture(job.save.picture.Get());
        }
        job.save = PreparedProfileSave{};  // the picture's memory goes now, not with the next save
        guard.lock();
        m_finished.push_back(std::move(job));
        if (m_window) {
            PostMessageW(m_window, kSaveFinishedMsg, 0, 0);
        }
    }
}

void SaveWorker::DeliverFinished() {
    std::deque<Job> finished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapped out so each done runs without m_lock held, and may Queue again.
        finished.swap(m_finished);
    }
    for (Job& job : finished) {
        --m_unfinished;
        if (job.done) {
            job.done(std::move(job.finished));
        }
    }
}

void SaveWorker::FinishAll() {
    while (m_unfinished > 0) {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            if (m_finished.empty()) {
                guard.unlock();
                // Polls every 10 ms; no condition variable signals m_finished.
                Sleep(10);
                continue;
            }
        }
        DeliverFinished();
    }
}

LRESULT CALLBACK SaveWorker::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSaveFinishedMsg) {
        if (auto* worker = reinterpret_cast<SaveWorker*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            worker->DeliverFinished();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace tesselora::editor
