#include "editor/editor_window.h"

namespace tesselora::editor {

// Not yet: the editor opens no window; a capture handed to it is freed at once.

EditorWindow::EditorWindow() = default;

EditorWindow::~EditorWindow() { Hide(); }

bool EditorWindow::Show(HBITMAP bitmap, const RECT&, const std::wstring&) {
    if (bitmap) {
        DeleteObject(bitmap);
    }
    return false;
}

void EditorWindow::Hide() {}

void EditorWindow::RefreshSaveProfiles() {}

}  // namespace tesselora::editor
