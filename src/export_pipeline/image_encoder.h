#pragma once

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

#include "profiles/profile.h"

namespace tesselora::editor {
class Annotation;
}

namespace tesselora::export_pipeline {

// Writes image files through the imaging component. The image is encoded in memory and handed
// whole to the program's atomic writer (core::WriteFileAtomically), so a failed save never leaves
// a half-written image (or anything else) under the target's name or the temporary one.
// Needs COM on the calling thread.
class ImageEncoder {
public:
    // Encodes the bitmap as it is. Captures carry no meaningful alpha, so the image is always
    // written opaque. The caller keeps the bitmap. True only when the file is at `path`.
    static bool SaveBitmapToFile(HBITMAP bitmap, const std::wstring& path, profiles::ImageFormat format, int quality);

    // Draws the capture with its visible annotations (first is bottom-most, without selection
    // marks; their selection is restored afterwards) and encodes the result opaque. False when
    // the capture itself cannot be drawn: a black picture is never saved as a success. Images
    // wider or taller than Direct2D's largest bitmap are drawn in tiles; `tileLimit` (0: ask
    // Direct2D) caps a tile's side.
    static bool SaveAnnotatedImage(HBITMAP bitmap, const std::vector<std::unique_ptr<editor::Annotation>>& annotations,
                                   const std::wstring& path, profiles::ImageFormat format, int quality,
                                   UINT tileLimit = 0);

    // The encoded file of SaveBitmapToFile and SaveAnnotatedImage, for a caller that writes it
    // itself (a new file, never over another). False when the capture cannot be drawn or the
    // encoder fails; `bytes` is then unspecified.
    static bool EncodeBitmap(HBITMAP bitmap, profiles::ImageFormat format, int quality, std::string& bytes);
    static bool EncodeAnnotatedImage(HBITMAP bitmap, const std::vector<std::unique_ptr<editor::Annotation>>& annotations,
                                     profiles::ImageFormat format, int quality, std::string& bytes,
                                     UINT tileLimit = 0);

    // Encodes a whole imaging source of `width` x `height` (a picture drawn before, possibly on
    // another thread) the way the other encodes do; needs COM on the calling thread.
    static bool EncodeSource(IWICBitmapSource* source, UINT width, UINT height, profiles::ImageFormat format,
                             int quality, std::string& bytes);

    // The picture SaveAnnotatedImage encodes (the capture with its visible annotations, in tiles
    // when it is too large for one), for the clipboard copy as well. Null when the capture cannot
    // be drawn.
    static Microsoft::WRL::ComPtr<IWICBitmap> DrawAnnotatedPicture(
        IWICImagingFactory* factory, HBITMAP bitmap, const std::vector<std::unique_ptr<editor::Annotation>>& annotations,
        UINT tileLimit = 0);

    // Encodes any imaging source of `width` x `height` the same way (the annotated save and
    // the plain one share it), into `bytes` for a caller that writes them itself.
    static bool EncodeSource(IWICImagingFactory* factory, IWICBitmapSource* source, UINT width, UINT height,
                             profiles::ImageFormat format, int quality, std::string& bytes);

    // The bitmap as an opaque imaging source (alpha ignored, or forced to 255 when the pixels had
    // to be read by hand). Its pixel format is one Direct2D accepts. Null when it cannot be read.
    static HRESULT CreateOpaqueSource(IWICImagingFactory* factory, HBITMAP bitmap, IWICBitmapSource** source);

    // The project file beside a saved image: the canvas size, the image's file name and every
    // annotation's layer (see ProjectLoader). False when it could not be written whole.
    static bool SaveSidecarProject(const std::wstring& path, int width, int height, const std::wstring& imageName,
                                   const std::vector<std::unique_ptr<editor::Annotation>>& annotations);

    // The "ImageQuality" option of a JPEG or WebP frame: quality / 100 within 0.05..1.0.
    static float QualityToOption(int quality);
    // The container of a format; the WebP one may be missing from the system (PNG stands in).
    static const GUID& GetContainerFormat(profiles::ImageFormat format);
};

}  // namespace tesselora::export_pipeline
