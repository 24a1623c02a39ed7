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
#include "i18n/i18n.h"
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
    result.dib = DibOfPicture(picture.Get());
    return result;
}

core::UniqueBitmap DibOfPicture(IWICBitmap* picture) {
    UINT width = 0;
    UINT height = 0;
    if (!picture || FAILED(picture->GetSize(&width, &height)) || width == 0 || height == 0) {
        return {};
    }
    const size_t row = static_cast<size_t>(width) * 4;
    const WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    ComPtr<IWICBitmapLock> lock;
    UINT lockedSize = 0;
    BYTE* lockedData = nullptr;
    if (FAILED(picture->Lock(&all, WICBitmapLockRead, &lock)) ||
        FAILED(lock->GetDataPointer(&lockedSize, &lockedData)) || !lockedData) {
        return {};
    }
    UINT stride = 0;
    lock->GetStride(&stride);
    return MakeOpaqueDib(width, height, [&](BYTE* rows) {
        for (UINT y = 0; y < height; ++y) {
            const size_t offset = static_cast<size_t>(y) * stride;
            if (offset + row > lockedSize) {
                break;
            }
            std::memcpy(rows + y * row, lockedData + offset, row);
        }
    });
}

core::UniqueBitmap LoadImageFileAsBitmap(const std::wstring& path) {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                  &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 ||
        static_cast<unsigned long long>(width) * 4u * height > 0xFFFFFFFFull) {
        return {};
    }
    bool read = false;
    core::UniqueBitmap bitmap = MakeOpaqueDib(width, height, [&](BYTE* rows) {
        read = SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * 4 * height, rows));
    });
    return read ? std::move(bitmap) : core::UniqueBitmap();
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
    return WritePreparedSave(PrepareProfileSave(capture, annotations, profile, sourceTitle));
}

SaveSnapshot SnapshotForSave(HBITMAP capture, const AnnotationList& annotations) {
    SaveSnapshot snapshot;
    if (capture) {
        snapshot.capture.reset(static_cast<HBITMAP>(CopyImage(capture, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    }
    snapshot.annotations.reserve(annotations.size());
    for (const auto& annotation : annotations) {
        if (annotation) {
            snapshot.annotations.push_back(annotation->Clone());
        }
    }
    return snapshot;
}

PreparedProfileSave PrepareProfileSave(HBITMAP capture, const AnnotationList& annotations,
                                       const profiles::Profile& profile, const std::wstring& sourceTitle) {
    PreparedProfileSave save;
    save.profile = profile;
    // The save carries the folder it goes to, the default one for a profile without its own.
    save.profile.targetFolder = profiles::SaveFolderOf(profile);
    save.sourceTitle = sourceTitle;
    // A folder that can never take the save fails it before anything is drawn; whether it can
    // be reached is asked where the file is written.
    if (!profiles::IsFullFolderPath(save.profile.targetFolder)) {
        save.failure = CheckTargetFolder(save.profile.targetFolder);
        return save;
    }
    BITMAP description{};
    ComPtr<IWICImagingFactory> factory;
    if (!capture || !GetObjectW(capture, sizeof(description), &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0 ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        save.failure = L"the capture could not be read";
        return save;
    }
    save.width = static_cast<UINT>(description.bmWidth);
    save.height = static_cast<UINT>(description.bmHeight);
    const auto captureAlone = [&] {
        ComPtr<IWICBitmapSource> source;
        ComPtr<IWICBitmap> bitmap;
        if (SUCCEEDED(export_pipeline::ImageEncoder::CreateOpaqueSource(factory.Get(), capture, &source))) {
            source.As(&bitmap);
        }
        return bitmap;
    };
    // Nothing drawn over the capture: its own pixels are the picture.
    const bool anyVisible = std::any_of(annotations.begin(), annotations.end(),
                                        [](const auto& annotation) { return annotation && annotation->IsVisible(); });
    save.picture = anyVisible ? export_pipeline::ImageEncoder::DrawAnnotatedPicture(factory.Get(), capture, annotations)
                              : captureAlone();
    if (!save.picture) {
        save.failure = L"the image for the folder " + save.profile.targetFolder + L" could not be drawn";
        return save;
    }
    if (profile.exports.cleanOriginal) {
        save.original = captureAlone();
    }
    if (profile.exports.sidecarProject) {
        try {
            save.project = export_pipeline::ProjectLoader::BuildDocument(description.bmWidth, description.bmHeight,
                                                                         L"", annotations);
        } catch (...) {
            // Left out: the write logs the project file as one that could not be made.
        }
    }
    return save;
}

ProfileSaveResult WritePreparedSave(const PreparedProfileSave& save) {
    ProfileSaveResult result;
    const profiles::Profile& profile = save.profile;
    const std::wstring& folder = profile.targetFolder;
    result.failure = save.failure.empty() ? CheckTargetFolder(folder) : save.failure;
    if (!result.failure.empty()) {
        return result;
    }
    const std::wstring extension = profiles::Profile::GetExtension(profile.format);
    const auto chooseName = [&] {
        return profiles::FileNamer::FormatFileName(profile.filenameTemplate, save.sourceTitle, folder, extension);
    };
    const std::wstring path = JoinSavePath(folder, chooseName());
    // Before the encode, which takes seconds for a large capture: the log shows what is under way.
    core::Log(L"Editor: saving " + path);

    std::string bytes;
    if (!export_pipeline::ImageEncoder::EncodeSource(save.picture.Get(), save.width, save.height, profile.format,
                                                     profile.quality, bytes)) {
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
        const bool encoded = export_pipeline::ImageEncoder::EncodeSource(save.original.Get(), save.width, save.height,
                                                                         profile.format, profile.quality, original);
        WriteExtraFile(folder, L"orig_" + name, encoded ? &original : nullptr, L"the copy without annotations");
    }
    if (profile.exports.sidecarProject) {
        std::string project;
        bool built = false;
        if (save.project) {
            try {
                nlohmann::json document = *save.project;
                document["original_image"] = i18n::WstringToUtf8(name);
                project = core::SerializeJsonText(document, 2);
                built = true;
            } catch (...) {
            }
        }
        WriteExtraFile(folder, name + L".tesselora", built ? &project : nullptr, L"the project file");
    }
    return result;
}

}  // namespace tesselora::editor
