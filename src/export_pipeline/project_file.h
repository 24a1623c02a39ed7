#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/annotations/annotation.h"

namespace tesselora::export_pipeline {

// A project file read back: the canvas size, the image's name and the annotations.
struct LoadedProject {
    bool valid = false;  // true only when the whole file was read
    int32_t width = 0;
    int32_t height = 0;
    // The "original_image" text exactly as the file holds it. It comes from a file anyone can
    // edit: treat it as a name to show, never as a path to open.
    std::wstring originalImage;
    std::vector<std::unique_ptr<editor::Annotation>> layers;  // in file order

    LoadedProject() = default;
    LoadedProject(LoadedProject&&) = default;
    LoadedProject& operator=(LoadedProject&&) = default;
};

// The editable side of a saved image: a JSON document beside it (the image's path +
// ".tesselora") naming the image and holding every annotation as a layer in its kind's own form.
class ProjectLoader {
public:
    // Reads a project file. A missing or unreadable file, invalid JSON, a layer that is not an
    // object or a wrongly typed value gives `valid` false, keeping what was read before the
    // error. Layers of a type no kind knows are skipped.
    static LoadedProject LoadFromFile(const std::wstring& path);

    // Writes the project file for an image of `width` x `height` named `imageName`, with one
    // layer per non-empty annotation in list order (hidden ones included). The file is replaced
    // whole through a temporary file. False for an empty path or when anything cannot be made
    // or written.
    static bool SaveToFile(const std::wstring& path, int width, int height, const std::wstring& imageName,
                           const std::vector<std::unique_ptr<editor::Annotation>>& annotations);

    // The document SaveToFile writes.
    static nlohmann::json BuildDocument(int width, int height, const std::wstring& imageName,
                                        const std::vector<std::unique_ptr<editor::Annotation>>& annotations);
};

// Makes the annotation a layer object describes; null when the kind declines the layer (a
// free-hand stroke without points). Throws on a malformed layer, as the kinds' readers do.
using LayerReader = std::unique_ptr<editor::Annotation> (*)(const nlohmann::json& layer);

// The reader for a layer "type" (exact case), or null when no kind writes that type. The one
// place that knows every kind's type text.
LayerReader FindLayerReader(const std::string& type);

}  // namespace tesselora::export_pipeline
