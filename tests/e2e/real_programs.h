#pragma once

// Real programs for the end-to-end tests of the scrolling capture: Wine's Notepad over a file
// the test writes, and the comparison of an image's rows with a screen grab's.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/scoped_handles.h"
#include "e2e/driver.h"

namespace tesselora::e2e {

// Wine's own Notepad (it ships with Wine) showing `file`, at `placement`, ended when the object
// goes.
class Notepad {
public:
    Notepad(const std::filesystem::path& file, const RECT& placement) {
        std::wstring commandLine = L"notepad.exe \"" + file.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            return;
        }
        const core::UniqueHandle thread(info.hThread);
        m_process.reset(info.hProcess);
        const DWORD processId = info.dwProcessId;
        // Its main window: the visible one of its process that holds the edit control.
        std::pair<DWORD, HWND*> search{processId, &m_window};
        WaitUntil([&] {
            m_window = nullptr;
            EnumWindows(
                [](HWND hwnd, LPARAM context) {
                    auto* self = reinterpret_cast<std::pair<DWORD, HWND*>*>(context);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(hwnd, &owner);
                    if (owner == self->first && IsWindowVisible(hwnd) && FindWindowExW(hwnd, nullptr, L"Edit", nullptr)) {
                        *self->second = hwnd;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return m_window != nullptr;
        }, 15s);
        if (!m_window) {
            return;
        }
        m_edit = FindWindowExW(m_window, nullptr, L"Edit", nullptr);
        SetWindowPos(m_window, HWND_TOP, placement.left, placement.top, placement.right - placement.left,
                     placement.bottom - placement.top, SWP_SHOWWINDOW);
        SetForegroundWindow(m_window);
        // The caret goes to the end and the view back to the top: no caret blinks in the view.
        const LRESULT length = SendMessageW(m_edit, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(length), length);
        SendMessageW(m_edit, WM_VSCROLL, SB_TOP, 0);
    }
    ~Notepad() {
        if (m_process) {
            TerminateProcess(m_process.get(), 0);
            WaitForSingleObject(m_process.get(), 5000);
        }
    }
    Notepad(const Notepad&) = delete;
    Notepad& operator=(const Notepad&) = delete;

    HWND Window() const { return m_window; }
    HWND Edit() const { return m_edit; }
    int FirstVisibleLine() const { return static_cast<int>(SendMessageW(m_edit, EM_GETFIRSTVISIBLELINE, 0, 0)); }
    // Pixels from one line's top to the next's, from where the edit control puts two characters.
    int LineHeight() const {
        const int first = FirstVisibleLine();
        auto top = [&](int line) {
            const LRESULT index = SendMessageW(m_edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
            return static_cast<int>(static_cast<short>(HIWORD(SendMessageW(m_edit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0))));
        };
        return top(first + 1) - top(first);
    }

private:
    core::UniqueHandle m_process;
    HWND m_window = nullptr;
    HWND m_edit = nullptr;
};

// A log whose lines are one text but for a counter of a few digits, as logs and CSV files are.
// `count` lines of `line(n)` in a file of the temporary folder.
inline std::filesystem::path WriteLinesFile(const wchar_t* name, const std::function<std::string(int)>& line,
                                            int count = 400) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += line(n) + "\r\n";
    }
    const core::UniqueHandle handle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (handle.get() != INVALID_HANDLE_VALUE) {
        WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    return file;
}

// The first row (and column) at which rows y0..y1-1 of `image` (starting at `imageRow`) differ
// from the same rows of `frame`, over the image's width; {-1, -1} when none.
inline std::pair<int, int> FirstDifference(const std::vector<uint32_t>& image, SIZE imageSize, int imageRow,
                                    const std::vector<uint32_t>& frame, int frameWidth, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint32_t* a = image.data() + static_cast<size_t>(imageRow + y - y0) * imageSize.cx;
        const uint32_t* b = frame.data() + static_cast<size_t>(y) * frameWidth;
        for (int x = 0; x < imageSize.cx; ++x) {
            if ((a[x] & 0xFFFFFFu) != (b[x] & 0xFFFFFFu)) {
                return {y, x};
            }
        }
    }
    return {-1, -1};
}

}  // namespace tesselora::e2e
