#pragma once

#include <windows.h>

#include <string>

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

}  // namespace tesselora::editor
