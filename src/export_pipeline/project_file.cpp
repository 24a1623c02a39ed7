#include "export_pipeline/project_file.h"

#include <filesystem>
#include <span>
#include <stdexcept>

#include "app/file_io.h"
#include "app/json_fields.h"
#include "i18n/i18n.h"

namespace tesselora::export_pipeline {

namespace {

constexpr int kProjectDpi = 96;

// The project file refuses these keys when wrongly typed rather than giving them a default: a
// damaged project is reported as such instead of opening as something else.
const core::JsonField CANVAS_FIELDS[] = {{"width", core::JsonKind::Number}, {"height", core::JsonKind::Number}};
const core::JsonField LAYER_FIELDS[] = {{"type", core::JsonKind::String}};

// Fills `project` from the document; throws where the file is malformed, leaving what was read
// so far in place.
void ReadDocument(const nlohmann::json& document, LoadedProject& project) {
    const auto canvas = document.find("canvas");
    if (canvas != document.end() && canvas->is_object()) {
        core::RequireFieldKinds(*canvas, CANVAS_FIELDS);
        project.width = core::ReadIntField(*canvas, "width", 0);
        project.height = core::ReadIntField(*canvas, "height", 0);
    }
    const auto image = document.find("original_image");
    if (image != document.end() && image->is_string()) {
        project.originalImage = i18n::Utf8ToWstring(image->get<std::string>());
    }
    const auto layers = document.find("layers");
    if (layers == document.end() || !layers->is_array()) {
        return;
    }
    for (const nlohmann::json& layer : *layers) {
        if (!layer.is_object()) {
            throw std::invalid_argument("a layer must be a JSON object");
        }
        core::RequireFieldKinds(layer, LAYER_FIELDS);
        const LayerReader reader = FindLayerReader(core::ReadStringField(layer, "type", ""));
        if (!reader) {
            continue;
        }
        if (std::unique_ptr<editor::Annotation> annotation = reader(layer)) {
            project.layers.push_back(std::move(annotation));
        }
    }
}

}  // namespace

nlohmann::json ProjectLoader::BuildDocument(int width, int height, const std::wstring& imageName,
                                            const std::vector<std::unique_ptr<editor::Annotation>>& annotations) {
    nlohmann::json layers = nlohmann::json::array();
    for (const auto& annotation : annotations) {
        if (annotation) {
            layers.push_back(annotation->ToJson());
        }
    }
    return nlohmann::json{
        {"version", "1.0"},
        {"generator", "Tesselora 1.0"},
        {"canvas", {{"width", width}, {"height", height}, {"dpi", kProjectDpi}}},
        {"original_image", i18n::WstringToUtf8(imageName)},
        {"layers", std::move(layers)},
    };
}

bool ProjectLoader::SaveToFile(const std::wstring& path, int width, int height, const std::wstring& imageName,
                               const std::vector<std::unique_ptr<editor::Annotation>>& annotations) {
    if (path.empty()) {
        return false;
    }
    try {
        // Built and serialised before the file is touched, so a layer that fails leaves any
        // earlier project file as it was.
        const std::string bytes = core::SerializeJsonText(BuildDocument(width, height, imageName, annotations), 2);
        return core::WriteFileAtomically(std::filesystem::path(path), bytes);
    } catch (...) {
        return false;
    }
}

LoadedProject ProjectLoader::LoadFromFile(const std::wstring& path) {
    LoadedProject project;
    if (path.empty()) {
        return project;
    }
    try {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(path), error) || error) {
            return project;
        }
        std::string bytes;
        if (!core::ReadWholeFile(std::filesystem::path(path), bytes)) {
            return project;
        }
        ReadDocument(nlohmann::json::parse(bytes), project);
        project.valid = true;
    } catch (...) {
        project.valid = false;
    }
    return project;
}

}  // namespace tesselora::export_pipeline
