#pragma once

#include <windows.h>

#include <string>

namespace tesselora::editor {

// The annotation editor: one object for the whole run, one window per opened capture.
class EditorWindow {
public:
    EditorWindow();
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // Opens a capture; takes over `bitmap`.
    bool Show(HBITMAP bitmap, const RECT& captureRect, const std::wstring& sourceTitle);
    void Hide();
    HWND GetHwnd() const { return m_hwnd; }
    void RefreshSaveProfiles();

private:
    HWND m_hwnd = nullptr;
};

}  // namespace tesselora::editor
