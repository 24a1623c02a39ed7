#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/scoped_handles.h"

namespace tesselora::export_pipeline {

// Puts an image on the clipboard as CF_DIB (CF_BITMAP is the system's conversion of it), "PNG"
// and a file drop of a PNG file (CF_HDROP with "Preferred DropEffect" copy). Images that were not
// saved anywhere are backed by a PNG file in "<temp>\Tesselora\Clipboard\", which sheds files a
// day or more old.
//
// The device-independent bitmap is there at once; encoding the PNG takes longer than the rest of
// a capture together, so it runs on a worker thread. Until it is done, "PNG" and the file drop
// are offered through delayed rendering and a paste of either waits for the worker; once it is
// done the data is put on the clipboard for good, so it outlives the program. The clipboard is
// owned by a message-only window of this class on the thread that copies (the interface thread);
// that thread must run a message loop.
class ClipboardManager {
public:
    // Replaces the clipboard with `bitmap`'s image; the caller keeps the bitmap. `savedPath` names
    // the file just saved for this image, or is empty. True when the clipboard's contents were
    // replaced; false when the bitmap cannot be read or the clipboard stays busy (then it is left
    // as it was).
    static bool CopyBitmapToClipboard(HBITMAP bitmap, const std::wstring& savedPath);

    // Takes the image to the clipboard (with `savedPath` as CopyBitmapToClipboard has it). When
    // another program holds the clipboard, tries again from a timer for about two seconds while
    // the message loop runs. `finished` learns the outcome (false: it never got through); the
    // bitmap is freed only after that.
    static void CopyWhenFree(core::UniqueBitmap bitmap, std::function<void(bool)> finished,
                             const std::wstring& savedPath = std::wstring());

    // At exit: waits for a running encode, leaves its data on the clipboard for good while the
    // clipboard still holds this program's image, ends a pending retry (reporting failure) and
    // destroys the owner window.
    static void Shutdown();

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
    // Whether `name` is one of the names FormatClipboardFileName gives (or a further name the
    // copy takes when both are taken: "_mmm_N" before ".png"): the only files of the folder the
    // program wrote, and so the only ones it deletes.
    static bool IsClipboardFileName(const std::wstring& name);
    // Deletes the program's own PNG files of the folder (not its sub-folders, not files of other
    // names, which a user may have put there) last written 25 or more whole hours before `now`,
    // and logs how many. Never fails: what cannot be read or deleted is left. The count deleted.
    static std::size_t PurgeOldFiles(const std::filesystem::path& folder, std::filesystem::file_time_type now);
    // Whether a purge is due at `nowMs` (a tick count) when the last one ran at `lastMs`: the
    // folder is walked at most once an hour, and once at the first copy of a run.
    static bool IsPurgeDue(bool purgedBefore, unsigned long long lastMs, unsigned long long nowMs);

    // The CF_HDROP block for one file: DROPFILES, the UTF-16 path and two zero code units.
    static std::vector<BYTE> BuildFileDropBlock(const std::wstring& path);
};

}  // namespace tesselora::export_pipeline
