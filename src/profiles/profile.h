#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/geometry.h"

namespace tesselora::profiles {

// Stored as an integer; any value outside 0-3 behaves as PNG everywhere.
enum class ImageFormat : int {
    PNG = 0,
    JPEG = 1,
    WebP = 2,
    BMP = 3,
};

// What a save produces besides the annotated image.
struct ExportOptions {
    bool cleanOriginal = false;  // also "orig_" + name, without annotations
    bool annotated = true;       // kept in the file; the annotated image is always written
    bool emailResize = false;    // kept in the file; nothing reads it
    int32_t emailMaxWidth = 800; // kept in the file; nothing reads it
    bool sidecarProject = false; // also the project file beside the image; switched off at start

    ExportOptions() = default;
};

// One named save target. A plain value record: the editor's save bar and the settings page keep
// copies.
struct Profile {
    std::wstring id;
    std::wstring name = L"Default";
    Color4F color{0.145f, 0.388f, 0.922f, 1.0f};
    std::wstring icon = L"folder";
    std::wstring shortcut = L"1";
    std::wstring targetFolder;  // empty: the default folder (SaveFolderOf)
    ImageFormat format = ImageFormat::PNG;
    int32_t quality = 92;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    std::wstring filenameTemplate = L"{project}_{date}_{time}_{seq:3}";
    bool copyToClipboard = true;
    bool openFolderAfter = false;
    bool closeEditorAfter = true;
    bool addBorder = false;
    Color4F borderColor{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t borderWidth = 1;
    ExportOptions exports;

    // An empty id becomes a new GUID text; every other field takes its default.
    Profile(const std::wstring& profileId, const std::wstring& profileName, const Color4F& profileColor,
            const std::wstring& profileShortcut, const std::wstring& profileTargetFolder, ImageFormat profileFormat);

    // All 18 keys, always.
    nlohmann::json ToJson() const;
    // Missing keys take their defaults. Throws when the value is not an object or a present key
    // holds a value of the wrong kind; never returns a half-read profile.
    static Profile FromJson(const nlohmann::json& json);

    // "jpeg" and "jpg" give JPEG, "webp" WebP, "bmp" BMP (exact case); anything else PNG.
    static ImageFormat StringToFormat(const std::string& text);
    static std::string FormatToString(ImageFormat format);
    // The extension with its dot (".png", ".jpg", ".webp", ".bmp").
    static std::wstring GetExtension(ImageFormat format);
};

// True for a folder given in full: a drive and its root (D:\Shots, D:/Shots), a share
// (\\server\share\Shots) or an extended-length path (\\?\D:\Shots). Anything else (Shots, ..\Shots,
// \Shots without a drive, D:Shots) names a folder that depends on the current directory, so it is
// never a place to save.
bool IsFullFolderPath(const std::wstring& folder);

}  // namespace tesselora::profiles
