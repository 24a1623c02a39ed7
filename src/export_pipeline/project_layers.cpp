/*
 * Maps each layer "type" text of a project file to the function that rebuilds that kind of
 * annotation from its JSON object. ReadLayer turns each kind's static FromJson into a plain
 * function pointer, so one table can hold every kind. FindLayerReader scans that table and is the
 * lookup ReadDocument uses for each layer.
 */
#include "export_pipeline/project_file.h"

#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/callout_annotation.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/measure_line_annotation.h"
#include "editor/annotations/rectangle_annotation.h"
#include "editor/annotations/region_annotations.h"
#include "editor/annotations/shape_annotation.h"
#include "editor/annotations/step_number_annotation.h"
#include "editor/annotations/text_annotation.h"

namespace tesselora::export_pipeline {

namespace {

// One instantiation per kind gives a function matching LayerReader, so the table needs no per-kind
// wrapper written by hand.
template <typename Kind>
std::unique_ptr<editor::Annotation> ReadLayer(const nlohmann::json& layer) {
    return Kind::FromJson(layer);
}

struct LayerKind {
    const char* type;
    LayerReader reader;
};

// Each kind's "type" text, as its ToJson writes it.
const LayerKind LAYER_KINDS[] = {
    {"arrow", &ReadLayer<editor::ArrowAnnotation>},
    {"measure_line", &ReadLayer<editor::MeasureLineAnnotation>},
    {"freehand", &ReadLayer<editor::FreehandAnnotation>},
    {"step_number", &ReadLayer<editor::StepNumberAnnotation>},
    {"shape", &ReadLayer<editor::ShapeAnnotation>},
    {"text", &ReadLayer<editor::TextBlockAnnotation>},
    {"callout", &ReadLayer<editor::CalloutAnnotation>},
    {"rectangle", &ReadLayer<editor::RectangleAnnotation>},
    {"ellipse", &ReadLayer<editor::EllipseAnnotation>},
    {"highlight", &ReadLayer<editor::HighlightAnnotation>},
    {"blur_region", &ReadLayer<editor::BlurRegionAnnotation>},
};

}  // namespace

LayerReader FindLayerReader(const std::string& type) {
    for (const LayerKind& kind : LAYER_KINDS) {
        // The comparison is exact and case-sensitive; an unknown or empty type reaches the null
        // return, and ReadDocument then skips that layer.
        if (type == kind.type) {
            return kind.reader;
        }
    }
    return nullptr;
}

}  // namespace tesselora::export_pipeline
