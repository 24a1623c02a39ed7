#pragma once

#include <windows.h>

#include <string>

namespace tesselora::export_pipeline {

class ClipboardManager {
public:
    // Replaces the clipboard with copies of `bitmap`; the caller keeps the bitmap.
    static bool CopyBitmapToClipboard(HWND owner, HBITMAP bitmap, const std::wstring& savedPath);
};

}  // namespace tesselora::export_pipeline
