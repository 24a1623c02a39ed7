#include "editor/editor_export.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>
#include <filesystem>
#include <string>

#include "app/file_io.h"
#include "app/json_fields.h"
#include "app/log.h"
#include "capture/gdi_capture.h"
#include "export_pipeline/file_namer.h"
#include "export_pipeline/image_encoder.h"
#include "export_pipeline/project_file.h"
#include "profiles/save_folder.h"

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;

namespace {

// A top-down 32-bit DIB section of `height` rows, filled by `fill` with rows of width * 4 bytes;
// null when the section cannot be made.
core::UniqueBitmap MakeOpaqueDib(UINT width, UINT height, const std::function<void(BYTE* rows)>& fill) {
    BITMAPINFO info = capture::GdiCapture::TopDownBitmapInfo(static_cast<int>(width), static_cast<int>(height));
    void* bits = nullptr;
    core::UniqueBitmap dib;
    {
        const core::WindowDC screen(nullptr);
        dib.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (!dib || !bits) {
        return {};
    }
    auto* out = static_cast<BYTE*>(bits);
    fill(out);
    const size_t row = static_cast<size_t>(width) * 4;
    for (size_t i = 3; i < row * height; i += 4) {
        out[i] = 255;
    }
    GdiFlush();
    return dib;
}

}  // namespace

AnnotatedDib RenderAnnotatedDib(HBITMAP capture, const AnnotationList& annotations) {
    AnnotatedDib result;
    BITMAP description{};
    if (!capture || !GetObjectW(capture, sizeof(description), &description) || description.bmWidth < 1 ||
        description.bmHeight < 1) {
        return result;
    }
    const UINT width = static_cast<UINT>(description.bmWidth);
    const UINT height = static_cast<UINT>(description.bmHeight);
    const size_t row = static_cast<size_t>(width) * 4;

    // Nothing drawn over the capture (an editor just opened): its own pixels are the picture.
    // Drawing them 1:1 would give the same, at the cost of a Direct2D target, whose memory Wine
    // does not give back.
    const bool anyVisible = std::any_of(annotations.begin(), annotations.end(),
                                        [](const auto& annotation) { return annotation && annotation->IsVisible(); });
    if (!anyVisible) {
        std::vector<uint32_t> pixels;
        int readWidth = 0;
        int readHeight = 0;
        if (!capture::GdiCapture::ReadPixels(capture, pixels, readWidth, readHeight) ||
            readWidth != static_cast<int>(width) || readHeight != static_cast<int>(height)) {
            return result;
        }
        result.renderSetUp = true;
        result.dib = MakeOpaqueDib(width, height, [&](BYTE* rows) { std::memcpy(rows, pixels.data(), row * height); });
        return result;
    }

    // The same picture the annotated save encodes, drawn in tiles when the capture is larger than
    // Direct2D's largest bitmap (a long scrolling capture).
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        return result;
    }
    const ComPtr<IWICBitmap> picture =
        export_pipeline::ImageEncoder::DrawAnnotatedPicture(factory.Get(), capture, annotations);
    if (!picture) {
        return result;
    }
    result.renderSetUp = true;

    const WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    ComPtr<IWICBitmapLock> lock;
    UINT lockedSize = 0;
    BYTE* lockedData = nullptr;
    if (FAILED(picture->Lock(&all, WICBitmapLockRead, &lock)) ||
        FAILED(lock->GetDataPointer(&lockedSize, &lockedData)) || !lockedData) {
        return result;
    }
    UINT stride = 0;
    lock->GetStride(&stride);
    result.dib = MakeOpaqueDib(width, height, [&](BYTE* rows) {
        for (UINT y = 0; y < height; ++y) {
            const size_t offset = static_cast<size_t>(y) * stride;
            if (offset + row > lockedSize) {
                break;
            }
            std::memcpy(rows + y * row, lockedData + offset, row);
        }
    });
    return result;
}

std::wstring JoinSavePath(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        return folder + name;
    }
    return folder + L"\\" + name;
}

namespace {

// Why `folder` cannot take a save, or empty when it can: it must be a full path, and a folder
// that is there or can be made.
std::wstring CheckTargetFolder(const std::wstring& folder) {
    if (!profiles::IsFullFolderPath(folder)) {
        return L"the target folder \"" + folder + L"\" is not a full path (a drive or a share and its folders)";
    }
    std::error_code ignored;  // what went wrong shows in the folder's attributes below
    std::filesystem::create_directories(std::filesystem::path(folder), ignored);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return L"the target folder \"" + folder + L"\" cannot be reached or made: " +
               core::DescribeSystemError(GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return L"the target folder \"" + folder + L"\" is a file, not a folder";
    }
    return {};
}

// Writes one of a save's extra files as a new file under a free name derived from `name`; a
// failure is logged with the file and the reason.
void WriteExtraFile(const std::wstring& folder, const std::wstring& name, const std::string* bytes,
                    const wchar_t* what) {
    const auto freePath = [&folder, &name] {
        return std::filesystem::path(JoinSavePath(folder, profiles::FileNamer::FreeName(folder, name)));
    };
    const std::filesystem::path path = freePath();
    if (!bytes) {
        core::Log(std::wstring(L"Editor: ") + what + L" " + path.wstring() + L" could not be made");
        return;
    }
    const core::WriteResult written = core::WriteNewFileAtomically(path, *bytes, freePath);
    if (!written) {
        core::Log(std::wstring(L"Editor: ") + what + L" " + path.wstring() +
                  L" could not be written: " + core::DescribeSystemError(written.error));
    }
}

}  // namespace

ProfileSaveResult SaveThroughProfile(HBITMAP capture, const AnnotationList& annotations,
                                     const profiles::Profile& profile, const std::wstring& sourceTitle) {
    ProfileSaveResult result;
    const std::wstring folder = profiles::SaveFolderOf(profile);
    result.failure = CheckTargetFolder(folder);
    if (!result.failure.empty()) {
        return result;
    }
    const std::wstring extension = profiles::Profile::GetExtension(profile.format);
    const auto chooseName = [&] {
        return profiles::FileNamer::FormatFileName(profile.filenameTemplate, sourceTitle, folder, extension);
    };
    const std::wstring path = JoinSavePath(folder, chooseName());
    // Before the encode, which takes seconds for a large capture: the log shows what is under way.
    core::Log(L"Editor: saving " + path);

    std::string bytes;
    if (!export_pipeline::ImageEncoder::EncodeAnnotatedImage(capture, annotations, profile.format, profile.quality,
                                                             bytes)) {
        result.failure = L"the image for " + path + L" could not be drawn or encoded";
        return result;
    }
    // The name was free when it was chosen; another program may have taken it since.
    const core::WriteResult written = core::WriteNewFileAtomically(
        path, bytes, [&] { return std::filesystem::path(JoinSavePath(folder, chooseName())); });
    if (!written) {
        result.failure = L"could not write " + path + L": " + core::DescribeSystemError(written.error);
        return result;
    }
    result.path = written.path.wstring();
    const std::wstring name = written.path.filename().wstring();
    if (result.path != path) {
        core::Log(L"Editor: " + path + L" appeared while the image was being encoded and is kept; the image takes " +
                  name);
    }

    if (profile.exports.cleanOriginal) {
        std::string original;
        const bool encoded = export_pipeline::ImageEncoder::EncodeBitmap(capture, profile.format, profile.quality,
                                                                         original);
        WriteExtraFile(folder, L"orig_" + name, encoded ? &original : nullptr, L"the copy without annotations");
    }
    if (profile.exports.sidecarProject) {
        std::string project;
        bool built = false;
        try {
            BITMAP description{};
            GetObjectW(capture, sizeof(description), &description);
            project = core::SerializeJsonText(export_pipeline::ProjectLoader::BuildDocument(
                                                  description.bmWidth, description.bmHeight, name, annotations),
                                              2);
            built = true;
        } catch (...) {
        }
        WriteExtraFile(folder, name + L".tesselora", built ? &project : nullptr, L"the project file");
    }
    return result;
}

}  // namespace tesselora::editor
