#pragma once

#include <windows.h>

#include "app/scoped_handles.h"
#include "editor/annotations/annotation.h"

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

}  // namespace tesselora::editor
