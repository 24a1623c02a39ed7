// Draw times of annotations: 500 mixed ones and a full-screen blur on a 1920x1080 off-screen
// target, at zoom 1.0 and 0.1, as the editor draws them. Prints milliseconds per frame.
//
//   annotation_benchmark        (bash scripts/benchmark.sh annotation_benchmark)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/measure_line_annotation.h"
#include "editor/annotations/rectangle_annotation.h"
#include "editor/annotations/region_annotations.h"
#include "editor/annotations/step_number_annotation.h"
#include "test_support/offscreen_target.h"

namespace tesselora::editor {
namespace {

// Builds `count` annotations that cycle through eight kinds by i % 8. They are scattered with x =
// (i*97) % 1800 and y = (i*61) % 1000, which keeps each origin inside the 1920x1080 canvas with
// room for the shape. Example: i = 20 gives x = 140, y = 220 and kind 4, a rectangle.
AnnotationList MixedAnnotations(size_t count) {
    AnnotationList list;
    for (size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>((i * 97) % 1800);
        const float y = static_cast<float>((i * 61) % 1000);
        switch (i % 8) {
        case 0:
            list.push_back(std::make_unique<ArrowAnnotation>(Point2F(x, y), Point2F(x + 80, y + 40)));
            break;
        case 1:
            list.push_back(std::make_unique<MeasureLineAnnotation>(Point2F(x, y), Point2F(x + 120, y)));
            break;
        case 2: {
            // Each stroke has 40 points, the start plus 39 added ones. Each added point steps 3 px
            // to the right and follows a sine of amplitude 10 px, so a stroke spans about 117 px
            // across.
            auto stroke = std::make_unique<FreehandAnnotation>(Point2F(x, y), 4.0f);
            for (int k = 1; k < 40; ++k) {
                const float step = static_cast<float>(k);
                stroke->AddPoint(Point2F(x + 3.0f * step, y + 10.0f * std::sin(step * 0.3f)));
            }
            list.push_back(std::move(stroke));
            break;
        }
        case 3:
            list.push_back(std::make_unique<StepNumberAnnotation>(Point2F(x + 20, y + 20), static_cast<int>(i), 14.0f));
            break;
        case 4:
            // The last argument is true only when i % 16 == 4, so every other rectangle gets it: i
            // = 4, 20, 36 and so on. Rectangles at i = 12, 28 and so on get false.
            list.push_back(std::make_unique<RectangleAnnotation>(Rect2F(x, y, x + 90, y + 60), 6.0f, i % 16 == 4));
            break;
        case 5:
            list.push_back(std::make_unique<EllipseAnnotation>(Rect2F(x, y, x + 90, y + 60), 4.0f));
            break;
        case 6:
            list.push_back(std::make_unique<HighlightAnnotation>(Rect2F(x, y, x + 120, y + 22)));
            break;
        default:
            list.push_back(std::make_unique<BlurRegionAnnotation>(Rect2F(x, y, x + 60, y + 40), 10));
            break;
        }
    }
    return list;
}

// One timed scenario: the label that is printed, the uniform scale for the whole target, and which
// of the two sets it draws.
struct Frame {
    const char* name;
    float zoom;
    bool withMixed;
    bool withBlur;
};

const Frame FRAMES[] = {
    {"500 mixed, zoom 1.0", 1.0f, true, false},
    {"500 mixed, zoom 0.1", 0.1f, true, false},
    {"full-screen blur, zoom 1.0", 1.0f, false, true},
    {"full-screen blur, zoom 0.1", 0.1f, false, true},
    {"500 mixed + full-screen blur, zoom 1.0", 1.0f, true, true},
    {"500 mixed + full-screen blur, zoom 0.1", 0.1f, true, true},
};

// Prints one line per frame and returns 0. Returns 1 as soon as the target is missing or any draw
// fails.
int Run() {
    testing::OffscreenTarget canvas(1920, 1080, testing::kTransparentBlack);
    if (!canvas.Ready()) {
        std::printf("no off-screen Direct2D target\n");
        return 1;
    }
    // Built once, before any timing, so making the 500 annotations is never part of a frame's
    // figure.
    const AnnotationList mixed = MixedAnnotations(500);
    BlurRegionAnnotation screen(Rect2F(0, 0, 1920, 1080), 10);
    for (const Frame& frame : FRAMES) {
        double elapsed = 0.0;
        // A full-screen blur at full size is slow enough that one frame tells.
        const int repeats = frame.withBlur && frame.zoom == 1.0f ? 1 : 3;
        for (int r = 0; r < repeats; ++r) {
            const bool drawn = canvas.DrawWith(
                [&](ID2D1RenderTarget* target) {
                    // The clock starts inside the callback, so setting up the target and its
                    // transform stays outside the measured span.
                    const auto start = std::chrono::steady_clock::now();
                    if (frame.withMixed) {
                        for (const auto& annotation : mixed) {
                            annotation->Render(target, canvas.DWrite());
                        }
                    }
                    if (frame.withBlur) {
                        screen.Render(target, canvas.DWrite());
                    }
                    // Direct2D queues drawing commands; the flush makes them execute before the
                    // clock is read, so the figure holds the real drawing work.
                    target->Flush();
                    elapsed +=
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                },
                D2D1::Matrix3x2F::Scale(frame.zoom, frame.zoom));
            if (!drawn) {
                std::printf("%s: drawing failed\n", frame.name);
                return 1;
            }
        }
        // Each repeat adds to `elapsed`, so this prints a mean over 1 or 3 frames, not a median.
        std::printf("[benchmark] %-42s %10.1f ms per frame\n", frame.name, elapsed / repeats);
    }
    return 0;
}

}  // namespace
}  // namespace tesselora::editor

int main() { return tesselora::editor::Run(); }
