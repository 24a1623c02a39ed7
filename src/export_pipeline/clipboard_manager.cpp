#include "export_pipeline/clipboard_manager.h"

namespace tesselora::export_pipeline {

// Not yet: nothing is put on the clipboard.

bool ClipboardManager::CopyBitmapToClipboard(HWND, HBITMAP, const std::wstring&) { return false; }

}  // namespace tesselora::export_pipeline
