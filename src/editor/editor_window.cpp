#include "editor/editor_window.h"

#include "export_pipeline/clipboard_manager.h"

namespace tesselora::editor {

// Not yet: the editor opens no window. A capture handed to it goes to the clipboard (the first
// thing the editor does with a capture) and is freed.

EditorWindow::EditorWindow() = default;

EditorWindow::~EditorWindow() { Hide(); }

bool EditorWindow::Show(HBITMAP bitmap, const RECT&, const std::wstring&) {
    if (bitmap) {
        export_pipeline::ClipboardManager::CopyBitmapToClipboard(bitmap, L"");
        DeleteObject(bitmap);
    }
    return false;
}

void EditorWindow::Hide() {}

void EditorWindow::RefreshSaveProfiles() {}

}  // namespace tesselora::editor
