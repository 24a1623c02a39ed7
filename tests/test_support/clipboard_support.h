#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tesselora::testing_support {

// The bytes of one clipboard format, with the clipboard already open; empty when it is absent.
inline std::string ReadClipboardBlock(UINT format) {
    std::string bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (const void* memory = GlobalLock(data)) {
            bytes.assign(static_cast<const char*>(memory), GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    return bytes;
}

// The files of the clipboard's file drop, with the clipboard already open; empty when there is none.
inline std::vector<std::wstring> ReadClipboardFileDrop() {
    std::vector<std::wstring> files;
    if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::wstring file(DragQueryFileW(drop, i, nullptr, 0), L'\0');
            DragQueryFileW(drop, i, file.data(), static_cast<UINT>(file.size() + 1));
            files.push_back(std::move(file));
        }
    }
    return files;
}

// Another program holding the clipboard open, with a window of its own as real programs do,
// until it is let go.
class ClipboardHolder {
public:
    ClipboardHolder() {
        m_thread = std::thread([this] {
            HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                          nullptr);
            // Another test program on the desktop may hold the clipboard a moment (the unit tests
            // run beside the desktop ones): the holder waits its turn.
            for (int attempt = 0; attempt < 300 && !m_opened; ++attempt) {
                m_opened = OpenClipboard(window) != FALSE;
                if (!m_opened) {
                    Sleep(10);
                }
            }
            m_ready = true;
            while (!m_release) {
                Sleep(5);
            }
            if (m_opened) {
                CloseClipboard();
            }
            DestroyWindow(window);
        });
        while (!m_ready) {
            Sleep(5);
        }
    }
    ~ClipboardHolder() { Release(); }
    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

    void Release() {
        m_release = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool Opened() const { return m_opened; }

private:
    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_opened{false};
};

}  // namespace tesselora::testing_support
