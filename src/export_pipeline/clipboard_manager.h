#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tesselora::export_pipeline {

// Puts an image on the clipboard at once as CF_DIB, CF_BITMAP, "PNG" and a file drop of a PNG
// file (CF_HDROP with "Preferred DropEffect" copy). Images that were not saved anywhere are
// backed by a PNG file in "<temp>\Tesselora\Clipboard\", which sheds files a day or more old.
class ClipboardManager {
public:
    // Replaces the clipboard with copies of `bitmap`; the caller keeps the bitmap. `owner` may be
    // null (the application's hidden window then owns the clipboard). `savedPath` names the file
    // just saved for this image, or is empty. True when the clipboard's contents were replaced.
    static bool CopyBitmapToClipboard(HWND owner, HBITMAP bitmap, const std::wstring& savedPath);

    // The file the clipboard's file formats offer: `savedPath` when that exists, else a new PNG
    // of the bitmap in the clipboard folder named from `localTime` (the current local time when
    // null). Empty when there is none.
    static std::wstring PrepareClipboardImageFile(HBITMAP bitmap, const std::wstring& savedPath,
                                                  const SYSTEMTIME* localTime = nullptr);

    // "<temp>\Tesselora\Clipboard\" (with the trailing separator); empty when the temporary folder
    // cannot be learned.
    static std::wstring GetClipboardFolder();
    // "Capture_YYYY-MM-DD_hhmmss.png", or with "_mmm" milliseconds before ".png".
    static std::wstring FormatClipboardFileName(const SYSTEMTIME& localTime, bool withMilliseconds);
    // Deletes the folder's files (not its sub-folders) last written 25 or more whole hours
    // before `now`. Never fails: what cannot be read or deleted is left.
    static void PurgeOldFiles(const std::filesystem::path& folder, std::filesystem::file_time_type now);

    // The CF_HDROP block for one file: DROPFILES, the UTF-16 path and two zero code units.
    static std::vector<BYTE> BuildFileDropBlock(const std::wstring& path);
};

}  // namespace tesselora::export_pipeline
