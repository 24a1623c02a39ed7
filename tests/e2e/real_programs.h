#pragma once

// Real programs for the end-to-end tests of the scrolling capture: Wine's Notepad and WordPad
// over a file the test writes, its Registry Editor, its console after a command, and the
// comparison of an image's rows with a screen grab's.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/scoped_handles.h"
#include "e2e/driver.h"
#include "test_support/image_support.h"
#include "test_support/process_support.h"
#include "test_support/registry_value.h"

namespace tesselora::e2e {

// The process of `commandLine`, or none.
inline core::UniqueHandle StartProgram(const std::wstring& commandLine) {
    return testing_support::StartProcess(nullptr, commandLine);
}

// A program of Wine's own started by `commandLine`, its main window (the visible one of its
// process that holds a window of `controlClass` among its descendants) placed at `placement`,
// with the caret at the text's end and the view at its top; ended when the object goes.
class ProgramWindow {
public:
    ProgramWindow(const std::wstring& commandLine, const wchar_t* controlClass, const RECT& placement) {
        m_process = StartProgram(commandLine);
        if (!m_process) {
            return;
        }
        struct Search {
            DWORD processId;
            const wchar_t* controlClass;
            HWND window;
        } search{GetProcessId(m_process.get()), controlClass, nullptr};
        WaitUntil([&] {
            search.window = nullptr;
            EnumWindows(
                [](HWND hwnd, LPARAM context) {
                    auto* self = reinterpret_cast<Search*>(context);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(hwnd, &owner);
                    if (owner == self->processId && IsWindowVisible(hwnd) && FindDescendant(hwnd, self->controlClass)) {
                        self->window = hwnd;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            return search.window != nullptr;
        }, 15s);
        m_window = search.window;
        if (!m_window) {
            return;
        }
        m_control = FindDescendant(m_window, controlClass);
        SetWindowPos(m_window, HWND_TOP, placement.left, placement.top, placement.right - placement.left,
                     placement.bottom - placement.top, SWP_SHOWWINDOW);
        SetForegroundWindow(m_window);
        // The caret goes to the end and the view back to the top: no caret blinks in the view.
        const LRESULT length = TextLength();
        SendMessageW(m_control, EM_SETSEL, static_cast<WPARAM>(length), length);
        SendMessageW(m_control, WM_VSCROLL, SB_TOP, 0);
    }
    ~ProgramWindow() {
        if (m_process) {
            TerminateProcess(m_process.get(), 0);
            WaitForSingleObject(m_process.get(), 5000);
        }
    }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    HWND Window() const { return m_window; }
    // The control that shows the text.
    HWND Control() const { return m_control; }
    // Where the control shows character `index`, in its client area (an edit control's answer,
    // which rich edit controls give too).
    POINT PositionOf(LRESULT index) const {
        const LRESULT at = SendMessageW(m_control, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
        return POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    }
    LRESULT TextLength() const { return SendMessageW(m_control, WM_GETTEXTLENGTH, 0, 0); }

private:
    // The first window of class `className` among `parent`'s children and theirs.
    static HWND FindDescendant(HWND parent, const wchar_t* className) {
        struct Search {
            const wchar_t* className;
            HWND found;
        } search{className, nullptr};
        EnumChildWindows(
            parent,
            [](HWND hwnd, LPARAM context) {
                auto* self = reinterpret_cast<Search*>(context);
                wchar_t name[64] = {};
                GetClassNameW(hwnd, name, 64);
                if (_wcsicmp(name, self->className) == 0) {
                    self->found = hwnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    core::UniqueHandle m_process;
    HWND m_window = nullptr;
    HWND m_control = nullptr;
};

// Wine's own Notepad (it ships with Wine) showing `file`.
class Notepad : public ProgramWindow {
public:
    Notepad(const std::filesystem::path& file, const RECT& placement)
        : ProgramWindow(L"notepad.exe \"" + file.wstring() + L"\"", L"Edit", placement) {}

    HWND Edit() const { return Control(); }
    int FirstVisibleLine() const { return static_cast<int>(SendMessageW(Edit(), EM_GETFIRSTVISIBLELINE, 0, 0)); }
    // Pixels from one line's top to the next's, from where the edit control puts two characters.
    int LineHeight() const {
        const int first = FirstVisibleLine();
        auto top = [&](int line) {
            return PositionOf(SendMessageW(Edit(), EM_LINEINDEX, static_cast<WPARAM>(line), 0)).y;
        };
        return top(first + 1) - top(first);
    }
};

// Wine's own WordPad showing `file` (an RTF document) in its rich edit control.
class WordPad : public ProgramWindow {
public:
    WordPad(const std::filesystem::path& file, const RECT& placement)
        : ProgramWindow(L"\"" + ProgramPath() + L"\" \"" + file.wstring() + L"\"", L"RichEdit20W", placement) {}

private:
    static std::wstring ProgramPath() {
        wchar_t path[MAX_PATH] = {};
        ExpandEnvironmentStringsW(L"%ProgramFiles%\\Windows NT\\Accessories\\wordpad.exe", path, MAX_PATH);
        return path;
    }
};

// Wine's Registry Editor, opened at the key it was last closed at (the user's "LastKey"): its
// tree view lists that key's parents and siblings, its list view (`control` "SysListView32") the
// key's values.
class RegistryEditor : public ProgramWindow {
public:
    explicit RegistryEditor(const RECT& placement, const wchar_t* control = L"SysTreeView32")
        : ProgramWindow(L"regedit.exe", control, placement) {}
};

// Wine's console (wineconsole running cmd) once `command` has run in it: a window of `rows` text
// rows of 80 columns over a buffer of `bufferRows`, placed with its top left at `at`; closed
// when the object goes.
class ConsoleWindow {
public:
    ConsoleWindow(const std::wstring& command, int rows, int bufferRows, POINT at) {
        // The console reads its sizes from the user's defaults as it starts.
        const testing_support::ScopedRegistryValue windowSize(L"Console", L"WindowSize");
        const testing_support::ScopedRegistryValue bufferSize(L"Console", L"ScreenBufferSize");
        if (!windowSize.SetDword(MAKELONG(80, rows)) || !bufferSize.SetDword(MAKELONG(80, bufferRows))) {
            return;
        }
        // The title changes once the command is done: the window found by it shows all its output.
        static int serial = 0;
        const std::wstring title =
            L"Tesselora judge console " + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++serial);
        m_process = StartProgram(L"wineconsole.exe cmd.exe /k \"(" + command + L") & title " + title + L"\"");
        if (!m_process) {
            return;
        }
        WaitUntil([&] { return (m_window = FindWindowW(nullptr, title.c_str())) != nullptr && IsWindowVisible(m_window); },
                  30s);
        if (m_window) {
            SetWindowPos(m_window, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
            SetForegroundWindow(m_window);
        }
    }
    ~ConsoleWindow() {
        if (m_window) {
            PostMessageW(m_window, WM_CLOSE, 0, 0);
        }
        if (m_process && WaitForSingleObject(m_process.get(), 5000) != WAIT_OBJECT_0) {
            TerminateProcess(m_process.get(), 0);
        }
    }
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    HWND Window() const { return m_window; }

private:
    core::UniqueHandle m_process;
    HWND m_window = nullptr;
};

// A control's rows as the screen shows them: `rows` rows of `width` columns from the top left of
// its client area.
inline std::vector<uint32_t> GrabClientRows(HWND control, int width, int rows) {
    RECT client{};
    GetClientRect(control, &client);
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return testing_support::ScreenPixels(RECT{client.left, client.top, client.left + width, client.top + rows});
}

// `text` as the file `name` of the temporary folder.
inline std::filesystem::path WriteTextFile(const wchar_t* name, const std::string& text) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
    const core::UniqueHandle handle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (handle.get() != INVALID_HANDLE_VALUE) {
        WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    return file;
}

// A log whose lines are one text but for a counter of a few digits, as logs and CSV files are.
// `count` lines of `line(n)` in a file of the temporary folder.
inline std::filesystem::path WriteLinesFile(const wchar_t* name, const std::function<std::string(int)>& line,
                                            int count = 400) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += line(n) + "\r\n";
    }
    return WriteTextFile(name, text);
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
