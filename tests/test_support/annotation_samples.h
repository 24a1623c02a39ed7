/*
 * Builds deterministic sample annotations in twelve variants spread over a capture of a given
 * size. MakeSampleAnnotations calls MakeSampleAnnotation once per index, and the index alone fixes
 * each annotation's kind, position, colour and step number, so the same arguments give the same
 * list.
 */
#pragma once

#include <memory>

#include "editor/annotations/annotation.h"
#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/callout_annotation.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/measure_line_annotation.h"
#include "editor/annotations/rectangle_annotation.h"
#include "editor/annotations/region_annotations.h"
#include "editor/annotations/shape_annotation.h"
#include "editor/annotations/step_number_annotation.h"
#include "editor/annotations/text_annotation.h"

// Annotations of every kind spread over a capture, for the editor's scene tests and benchmark.
namespace tesselora::testing_support {

// x is 20 plus index * 137 modulo (width - 260); for index 13 on a 1920-wide capture, 1781 % 1660
// = 121, so x = 141. The margin keeps the 180 by 110 box inside the capture; width - 260 and
// height - 180 must be at least 1 after truncation to int, or the modulus divides by zero.
inline std::unique_ptr<editor::Annotation> MakeSampleAnnotation(int index, float width, float height) {
    using namespace editor;
    // A deterministic walk over the capture so the annotations overlap some but not all.
    const float x = 20.0f + static_cast<float>((index * 137) % static_cast<int>(width - 260.0f));
    const float y = 20.0f + static_cast<float>((index * 89) % static_cast<int>(height - 180.0f));
    const Rect2F box(x, y, x + 180.0f, y + 110.0f);
    std::unique_ptr<Annotation> made;
    // The remainder by 12 cycles through the variants, so each run of twelve consecutive indices
    // covers every variant once.
    switch (index % 12) {
    case 0: made = std::make_unique<ArrowAnnotation>(Point2F(x, y), Point2F(x + 170, y + 90)); break;
    case 1: made = std::make_unique<RectangleAnnotation>(box, 0.0f, false); break;
    case 2: made = std::make_unique<EllipseAnnotation>(box, 3.0f); break;
    case 3: made = std::make_unique<TextBlockAnnotation>(Point2F(x, y), L"Sample text " + std::to_wstring(index)); break;
    case 4: made = std::make_unique<CalloutAnnotation>(Point2F(x, y + 100), Point2F(x + 50, y + 70), L"Note"); break;
    // index / 12 + 1 numbers the step markers by cycle: index 5 gets 1, index 17 gets 2.
    case 5: made = std::make_unique<StepNumberAnnotation>(Point2F(x + 20, y + 20), index / 12 + 1, 14.0f); break;
    case 6: made = std::make_unique<BlurRegionAnnotation>(Rect2F(x, y, x + 90, y + 60), 10); break;
    case 7: made = std::make_unique<HighlightAnnotation>(Rect2F(x, y, x + 160, y + 22)); break;
    case 8: made = std::make_unique<MeasureLineAnnotation>(Point2F(x, y), Point2F(x + 160, y + 40)); break;
    case 9: {
        auto stroke = std::make_unique<FreehandAnnotation>(Point2F(x, y), 3.0f);
        // Nineteen added points step 8 pixels right, alternating 12 below and 4 above the start
        // line.
        for (int k = 1; k < 20; ++k) {
            stroke->AddPoint(Point2F(x + 8.0f * k, y + ((k % 2) ? 12.0f : -4.0f)));
        }
        made = std::move(stroke);
        break;
    }
    case 10: made = std::make_unique<ShapeAnnotation>(box, ShapeType::Star); break;
    default: made = std::make_unique<ShapeAnnotation>(box, ShapeType::FilledDiamond); break;
    }
    // Red rises with the variant, from 0.1 at variant 0 to 0.87 at variant 11, so the variants
    // differ in colour.
    made->SetColor(Color4F(0.1f + 0.07f * static_cast<float>(index % 12), 0.3f, 0.8f, 1.0f));
    return made;
}

// A count of zero or less returns an empty list.
inline editor::AnnotationList MakeSampleAnnotations(int count, float width, float height) {
    editor::AnnotationList list;
    for (int i = 0; i < count; ++i) {
        list.push_back(MakeSampleAnnotation(i, width, height));
    }
    return list;
}

}  // namespace tesselora::testing_support
