/*
 * Converts a save profile to and from JSON, and maps image formats to their names and extensions.
 * FromJson first checks each known key's kind against PROFILE_FIELDS. It then fills the profile
 * field by field, with the same defaults the struct declares, and only after that reads the
 * colours and the nested export options, checking the export keys against EXPORT_FIELDS. Any throw
 * leaves the caller with no profile. IsFullFolderPath judges a target folder only by the leading
 * characters of its text.
 */
#include "profiles/profile.h"

#include <optional>
#include <span>
#include <stdexcept>

#include "app/guid.h"
#include "app/json_fields.h"
#include "i18n/i18n.h"

namespace tesselora::profiles {

namespace {

using i18n::Utf8ToWstring;
using i18n::WstringToUtf8;

// Same text as the struct's default filenameTemplate; used when the key is missing.
constexpr const char* kDefaultTemplate = "{project}_{date}_{time}_{seq:3}";

nlohmann::json ColorToJson(const Color4F& color) {
    // Widened to double on purpose: the file shows the float's exact value.
    return nlohmann::json::array({static_cast<double>(color.r), static_cast<double>(color.g),
                                  static_cast<double>(color.b), static_cast<double>(color.a)});
}

// A profile's keys and their kinds. The shared readers give a wrongly typed key its default, but
// a profile with one is refused whole: the manager then keeps the user's file as a backup instead
// of quietly saving a changed list over it.
const core::JsonField PROFILE_FIELDS[] = {
    {"id", core::JsonKind::String},
    {"name", core::JsonKind::String},
    {"icon", core::JsonKind::String},
    {"shortcut", core::JsonKind::String},
    {"target_folder", core::JsonKind::String},
    {"format", core::JsonKind::String},
    {"quality", core::JsonKind::Number},
    {"max_width", core::JsonKind::Number},
    {"max_height", core::JsonKind::Number},
    {"filename_template", core::JsonKind::String},
    {"copy_to_clipboard", core::JsonKind::Bool},
    {"open_folder_after", core::JsonKind::Bool},
    {"close_editor_after", core::JsonKind::Bool},
    {"add_border", core::JsonKind::Bool},
    {"border_width", core::JsonKind::Number},
};

const core::JsonField EXPORT_FIELDS[] = {
    {"clean_original", core::JsonKind::Bool},
    {"annotated", core::JsonKind::Bool},
    {"email_resize", core::JsonKind::Bool},
    {"email_max_width", core::JsonKind::Number},
    {"sidecar_project", core::JsonKind::Bool},
};

// Throws when JsonAsFloat gives no value, so one unreadable component rejects the whole profile.
// The colour keys are not in PROFILE_FIELDS, so this is their only check.
float ColorComponent(const nlohmann::json& value) {
    const std::optional<float> component = core::JsonAsFloat(value);
    if (!component) {
        throw std::invalid_argument("a colour component must be a number");
    }
    return *component;
}

// A colour is taken only from an array of at least four elements; shorter arrays and other
// kinds leave the default.
void ReadColorField(const nlohmann::json& object, const char* key, Color4F& color) {
    // Elements past the fourth are ignored.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() <= 3) {
        return;
    }
    const nlohmann::json& value = *found;
    color = Color4F(ColorComponent(value[0]), ColorComponent(value[1]), ColorComponent(value[2]),
                    ColorComponent(value[3]));
}

std::wstring ReadWideField(const nlohmann::json& object, const char* key, const std::string& fallback) {
    // A missing key gives the UTF-8 fallback, which is converted in the same way as a stored
    // value.
    return Utf8ToWstring(core::ReadStringField(object, key, fallback));
}

}  // namespace

Profile::Profile(const std::wstring& profileId, const std::wstring& profileName, const Color4F& profileColor,
                 const std::wstring& profileShortcut, const std::wstring& profileTargetFolder,
                 ImageFormat profileFormat)
    : id(profileId.empty() ? GenerateGUIDString() : profileId),
      name(profileName),
      color(profileColor),
      shortcut(profileShortcut),
      targetFolder(profileTargetFolder),
      format(profileFormat) {}

nlohmann::json Profile::ToJson() const {
    // Every export key is written, even when it holds its default, so a saved file always lists
    // them all.
    nlohmann::json exportsJson = {
        {"clean_original", exports.cleanOriginal},
        {"annotated", exports.annotated},
        {"email_resize", exports.emailResize},
        {"email_max_width", exports.emailMaxWidth},
        {"sidecar_project", exports.sidecarProject},
    };
    // The format goes through FormatToString, so a profile read from "jpg" is saved back as
    // "jpeg".
    return nlohmann::json{
        {"id", WstringToUtf8(id)},
        {"name", WstringToUtf8(name)},
        {"color", ColorToJson(color)},
        {"icon", WstringToUtf8(icon)},
        {"shortcut", WstringToUtf8(shortcut)},
        {"target_folder", WstringToUtf8(targetFolder)},
        {"format", FormatToString(format)},
        {"quality", quality},
        {"max_width", maxWidth},
        {"max_height", maxHeight},
        {"filename_template", WstringToUtf8(filenameTemplate)},
        {"copy_to_clipboard", copyToClipboard},
        {"open_folder_after", openFolderAfter},
        {"close_editor_after", closeEditorAfter},
        {"add_border", addBorder},
        {"border_color", ColorToJson(borderColor)},
        {"border_width", borderWidth},
        {"exports", std::move(exportsJson)},
    };
}

Profile Profile::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw std::invalid_argument("a profile must be a JSON object");
    }
    // Kinds are checked before any field is read, so a wrongly typed key throws here instead of
    // taking a reader's default.
    core::RequireFieldKinds(json, PROFILE_FIELDS);
    // The id is read as given (empty when missing) and only then replaced, so that no GUID is
    // made for a profile that names its own id.
    Profile profile(L"-", L"Default", Color4F(0.145f, 0.388f, 0.922f, 1.0f), L"1", L"", ImageFormat::PNG);
    profile.id = ReadWideField(json, "id", "");
    profile.name = ReadWideField(json, "name", "Default");
    profile.icon = ReadWideField(json, "icon", "folder");
    profile.shortcut = ReadWideField(json, "shortcut", "1");
    profile.targetFolder = ReadWideField(json, "target_folder", "");
    // An unknown or differently cased name, such as "PNG" or "tiff", gives PNG rather than
    // throwing.
    profile.format = StringToFormat(core::ReadStringField(json, "format", "png"));
    profile.quality = core::ReadIntField(json, "quality", 92);
    profile.maxWidth = core::ReadIntField(json, "max_width", 0);
    profile.maxHeight = core::ReadIntField(json, "max_height", 0);
    profile.filenameTemplate = ReadWideField(json, "filename_template", kDefaultTemplate);
    profile.copyToClipboard = core::ReadBoolField(json, "copy_to_clipboard", true);
    profile.openFolderAfter = core::ReadBoolField(json, "open_folder_after", false);
    profile.closeEditorAfter = core::ReadBoolField(json, "close_editor_after", true);
    profile.addBorder = core::ReadBoolField(json, "add_border", false);
    profile.borderWidth = core::ReadIntField(json, "border_width", 1);
    // Reached only when the key is missing or holds an empty text; an id the file names is kept
    // exactly.
    if (profile.id.empty()) {
        profile.id = GenerateGUIDString();
    }
    ReadColorField(json, "color", profile.color);
    ReadColorField(json, "border_color", profile.borderColor);

    const auto exportsJson = json.find("exports");
    // An "exports" value that is not an object is skipped without error, and the ExportOptions
    // defaults stay. Its keys are kind-checked only when it is an object.
    if (exportsJson != json.end() && exportsJson->is_object()) {
        core::RequireFieldKinds(*exportsJson, EXPORT_FIELDS);
        ExportOptions& options = profile.exports;
        options.cleanOriginal = core::ReadBoolField(*exportsJson, "clean_original", false);
        options.annotated = core::ReadBoolField(*exportsJson, "annotated", true);
        options.emailResize = core::ReadBoolField(*exportsJson, "email_resize", false);
        options.emailMaxWidth = core::ReadIntField(*exportsJson, "email_max_width", 800);
        options.sidecarProject = core::ReadBoolField(*exportsJson, "sidecar_project", false);
    }
    return profile;
}

ImageFormat Profile::StringToFormat(const std::string& text) {
    if (text == "jpeg" || text == "jpg") {
        return ImageFormat::JPEG;
    }
    if (text == "webp") {
        return ImageFormat::WebP;
    }
    if (text == "bmp") {
        return ImageFormat::BMP;
    }
    return ImageFormat::PNG;
}

std::string Profile::FormatToString(ImageFormat format) {
    switch (format) {
        case ImageFormat::JPEG: return "jpeg";
        case ImageFormat::WebP: return "webp";
        case ImageFormat::BMP: return "bmp";
        // Covers PNG and any out-of-range integer cast to ImageFormat.
        default: return "png";
    }
}

std::wstring Profile::GetExtension(ImageFormat format) {
    switch (format) {
        case ImageFormat::JPEG: return L".jpg";
        case ImageFormat::WebP: return L".webp";
        case ImageFormat::BMP: return L".bmp";
        default: return L".png";
    }
}

bool IsFullFolderPath(const std::wstring& folder) {
    // Both helpers check the index against the size, so a short text reads as "no separator" or
    // "no letter" instead of going out of range.
    const auto separator = [&folder](std::size_t i) { return i < folder.size() && (folder[i] == L'\\' || folder[i] == L'/'); };
    const auto letter = [&folder](std::size_t i) {
        return i < folder.size() && ((folder[i] >= L'A' && folder[i] <= L'Z') || (folder[i] >= L'a' && folder[i] <= L'z'));
    };
    // Example: D:\Shots passes with a separator at index 2; D: and D:Shots fail there, because
    // index 2 is past the end or is not a separator.
    if (letter(0) && folder.size() > 1 && folder[1] == L':') {
        return separator(2);
    }
    if (!separator(0) || !separator(1)) {
        return false;
    }
    // A share, or the extended-length and device forms: two names after the two separators.
    std::size_t i = 2;
    const std::size_t serverStart = i;
    while (i < folder.size() && !separator(i)) {
        ++i;
    }
    // Fails on an empty server name, as with three leading separators, or on a server with nothing
    // after it, such as \\server.
    if (i == serverStart || !separator(i)) {
        return false;
    }
    const std::size_t shareStart = ++i;
    while (i < folder.size() && !separator(i)) {
        ++i;
    }
    return i > shareStart;
}

}  // namespace tesselora::profiles
