#pragma once

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/scoped_handles.h"
#include "editor/annotations/annotation.h"
#include "profiles/profile.h"

namespace tesselora::editor {

// The capture with its visible annotations drawn over it (no selection marks), as a top-down
// 32-bit DIB section with opaque alpha, for the clipboard.
struct AnnotatedDib {
    // The off-screen drawing could be set up at all; when it could not, the caller falls back to
    // the capture without annotations.
    bool renderSetUp = false;
    core::UniqueBitmap dib;  // null when the drawing or the read-back failed
};
AnnotatedDib RenderAnnotatedDib(HBITMAP capture, const AnnotationList& annotations);

// The path a profile saves a name into: folder + "\" + name (no doubled separator).
std::wstring JoinSavePath(const std::wstring& folder, const std::wstring& name);

// What one save through a profile wrote.
struct ProfileSaveResult {
    std::wstring path;     // the annotated image as written; empty when nothing was saved
    std::wstring failure;  // why nothing was saved: the folder or file and the system's reason

    explicit operator bool() const { return !path.empty(); }
};

// The editor's save through a profile. The annotated image goes into the profile's target folder
// under the name its template gives, as a new file: a file that takes that name while the image
// is encoded is kept, and the image takes the next free name. With the profile's options, the
// capture without annotations follows as "orig_" + that name and the project file as that name +
// ".tesselora", each under a free name of its own. A target folder that is not a full path, is
// a file, or cannot be reached fails the save before anything is encoded. The extras' failures
// are logged; the image's is returned.
ProfileSaveResult SaveThroughProfile(HBITMAP capture, const AnnotationList& annotations,
                                     const profiles::Profile& profile, const std::wstring& sourceTitle);

// What a save needs of the editor, in copies of its own (the capture and fresh clones of the
// annotations), so that it can be drawn on another thread while the editor goes on.
struct SaveSnapshot {
    core::UniqueBitmap capture;
    AnnotationList annotations;
};
SaveSnapshot SnapshotForSave(HBITMAP capture, const AnnotationList& annotations);

// SaveThroughProfile in its two halves. The first reads the capture and the annotations, which it
// draws, and must run where they are not changed meanwhile (a snapshot's may be drawn anywhere);
// the second encodes and writes, owns all it needs, and may run on any thread with COM.
struct PreparedProfileSave {
    profiles::Profile profile{L"none", L"", Color4F(0, 0, 0, 1), L"", L"", profiles::ImageFormat::PNG};
    std::wstring sourceTitle;
    std::wstring failure;  // the folder refused the save before anything was drawn
    UINT width = 0;
    UINT height = 0;
    Microsoft::WRL::ComPtr<IWICBitmap> picture;   // the capture with its visible annotations
    Microsoft::WRL::ComPtr<IWICBitmap> original;  // the capture alone, when the profile keeps it
    std::optional<nlohmann::json> project;        // the project document, named when written
};
PreparedProfileSave PrepareProfileSave(HBITMAP capture, const AnnotationList& annotations,
                                       const profiles::Profile& profile, const std::wstring& sourceTitle);
ProfileSaveResult WritePreparedSave(const PreparedProfileSave& save);

// An image file as a top-down 32-bit DIB section with opaque alpha; null when it cannot be
// read. Needs COM on the calling thread.
core::UniqueBitmap LoadImageFileAsBitmap(const std::wstring& path);

// A picture as a top-down 32-bit DIB section with opaque alpha, for the clipboard; null when it
// cannot be read or made.
core::UniqueBitmap DibOfPicture(IWICBitmap* picture);

}  // namespace tesselora::editor
