/*
 * Runs one instance of each annotation kind through the same checks, with the kinds' expected
 * differences written into each test. The checks cover resizing through CommandHistory and its
 * undo, cloning, drawing while invisible or at reduced opacity, keeping ink inside GetBounds,
 * hiding selection marks with ScopedSelectionSuppressor, and writing a gallery PNG. Kinds returns
 * factories rather than objects, so every test and every loop pass works on fresh annotations. The
 * rendering tests use RenderFixture to draw on a 120 x 90 surface and to read back its pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/command_history.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/layer_json.h"
#include "editor/annotations/measure_line_annotation.h"
#include "editor/annotations/rectangle_annotation.h"
#include "editor/annotations/region_annotations.h"
#include "editor/annotations/render_fixture.h"
#include "editor/annotations/step_number_annotation.h"
#include "test_support/test_files.h"

namespace tesselora::editor {
namespace {

// make builds a new annotation on each call, so changes made by one test never reach another.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<Annotation>()> make;
};

// One of each kind of this model, placed inside a 120 x 90 canvas.
std::vector<Kind> Kinds() {
    return {
        {"arrow", [] { return std::make_unique<ArrowAnnotation>(Point2F(15, 20), Point2F(100, 70)); }},
        {"line", [] { return std::make_unique<ArrowAnnotation>(Point2F(15, 20), Point2F(100, 70), ArrowStyle::Line); }},
        {"double arrow",
         [] { return std::make_unique<ArrowAnnotation>(Point2F(15, 20), Point2F(100, 70), ArrowStyle::DoubleArrow); }},
        {"measure line", [] { return std::make_unique<MeasureLineAnnotation>(Point2F(20, 45), Point2F(100, 45)); }},
        {"freehand",
         [] {
             // The freehand stroke gets two more points after its start, so its ink spans several
             // segments and joints.
             auto stroke = std::make_unique<FreehandAnnotation>(Point2F(20, 20), 4.0f);
             stroke->AddPoint(Point2F(60, 60));
             stroke->AddPoint(Point2F(95, 25));
             return stroke;
         }},
        {"step number", [] { return std::make_unique<StepNumberAnnotation>(Point2F(60, 45), 3, 14.0f); }},
        {"rectangle", [] { return std::make_unique<RectangleAnnotation>(Rect2F(20, 15, 100, 75), 6.0f, true); }},
        {"ellipse", [] { return std::make_unique<EllipseAnnotation>(Rect2F(20, 15, 100, 75), 4.0f); }},
        {"highlight", [] { return std::make_unique<HighlightAnnotation>(Rect2F(20, 15, 100, 75)); }},
        {"blur region", [] { return std::make_unique<BlurRegionAnnotation>(Rect2F(20, 15, 100, 75), 10); }},
    };
}

TEST(AnnotationKinds, ResizeThroughTheHistoryOnlyWhereTheKindAllowsIt) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        AnnotationList list;
        list.push_back(kind.make());
        Annotation* annotation = list[0].get();
        const std::string name = kind.name;
        // The resizable kinds are listed by name; a new kind must be added here if it accepts a
        // resize.
        const bool resizable = name == "rectangle" || name == "ellipse" || name == "highlight" || name == "blur region";
        EXPECT_EQ(annotation->CanResize(), resizable);

        const Rect2F before = annotation->GetRect();
        // Left 300 is greater than right 200, and top 260 is greater than bottom 210, as a drag up
        // and to the left produces. Resizable kinds must keep it unnormalised, yet their bounds
        // must still cover x from 200 to 300.
        const Rect2F crossed(300, 260, 200, 210);  // dragged up and to the left
        CommandHistory history(100);
        // Run through the history so that Undo below must restore the rectangle given as before.
        history.PushAndExecute(std::make_unique<ResizeAnnotationCommand>(annotation, before, crossed));
        const Rect2F after = annotation->GetRect();
        if (resizable) {
            EXPECT_EQ(after.left, 300);  // stored as given
            EXPECT_EQ(after.bottom, 210);
            EXPECT_GE(annotation->GetBounds().right, 300);
            EXPECT_LE(annotation->GetBounds().left, 200);
        } else {
            // Kinds that cannot resize must ignore the command and keep their rectangle.
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.bottom, before.bottom);
        }
        history.Undo();
        EXPECT_EQ(annotation->GetRect().left, before.left);
        EXPECT_EQ(annotation->GetRect().bottom, before.bottom);
    }
}

TEST(AnnotationKinds, CloneIsIndependentWithAFreshIdAndNoSelection) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto original = kind.make();
        original->SetSelected(true);
        // 0.625 is 5/8 and exact in a float, so the clone's opacity can be compared with
        // EXPECT_EQ.
        original->SetOpacity(0.625f);
        const Rect2F bounds = original->GetBounds();
        auto copy = original->Clone();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetType(), original->GetType());
        EXPECT_NE(copy->GetId(), original->GetId());
        EXPECT_FALSE(copy->IsSelected());
        EXPECT_EQ(copy->GetOpacity(), 0.625f);
        // The ids differ by design, so the JSON is compared with them removed; every other field
        // must match.
        EXPECT_EQ(testing::WithoutId(original->ToJson()), testing::WithoutId(copy->ToJson()));
        copy->MoveBy(500, 500);
        EXPECT_EQ(original->GetBounds().left, bounds.left);
        // Moving only the copy must leave the original's bounds where they were, so the two share
        // no geometry.
        EXPECT_EQ(copy->GetBounds().left, bounds.left + 500);
    }
}

using AnnotationKindsRender = testing::RenderFixture;

TEST_F(AnnotationKindsRender, InvisibleDrawsNothingEvenWhenSelected) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto annotation = kind.make();
        annotation->SetSelected(true);
        annotation->SetVisible(false);
        DrawAnnotation(120, 90, *annotation);
        // Even the selection marks must not appear while the annotation is hidden.
        EXPECT_TRUE(Blank());
    }
}

TEST_F(AnnotationKindsRender, ZeroOpacityLeavesNothingButHalfShowsInTheAlpha) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto annotation = kind.make();
        annotation->SetOpacity(1.0f);  // the highlight starts at 0.38
        DrawAnnotation(120, 90, *annotation, false);
        const int opaqueMax = MaxAlpha();
        annotation->SetOpacity(0.0f);
        DrawAnnotation(120, 90, *annotation, false);
        EXPECT_TRUE(Blank());
        annotation->SetOpacity(0.5f);
        DrawAnnotation(120, 90, *annotation, false);
        const int halfMax = MaxAlpha();
        // Overlapping parts of one kind (a stroke's joints, a disc over its shadow) compound,
        // but nothing reaches the full alpha of the opaque drawing.
        EXPECT_LT(halfMax, opaqueMax);
        // With a full-opacity maximum of 255, the half-opacity maximum must lie from 124 (255 / 2
        // - 3 in integers) up to 254. The 3 allows for rounding.
        EXPECT_GE(halfMax, opaqueMax / 2 - 3);
    }
}

TEST_F(AnnotationKindsRender, InkStaysInsideTheBounds) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto annotation = kind.make();
        // The measuring line's label may reach beyond its bounds by design: drawn without it.
        DrawAnnotation(120, 90, *annotation, false);
        // A blank drawing would pass InkInside trivially, so ink is required first.
        EXPECT_FALSE(Blank());
        EXPECT_TRUE(InkInside(annotation->GetBounds()));
    }
}

TEST_F(AnnotationKindsRender, SuppressorHidesEverySelectionMarkAndRestoresTheFlags) {
    const std::vector<Kind> kinds = Kinds();
    AnnotationList list;
    for (const Kind& kind : kinds) {
        list.push_back(kind.make());
    }
    // Packs each pixel as ARGB into one integer, row by row, so two drawings compare exactly as
    // vectors.
    auto snapshot = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 120; ++x) {
                const testing::Pixel p = At(x, y);
                pixels.push_back((static_cast<uint32_t>(p.a) << 24) | (static_cast<uint32_t>(p.r) << 16) |
                                 (static_cast<uint32_t>(p.g) << 8) | p.b);
            }
        }
        return pixels;
    };
    // Each annotation is drawn alone, but the suppressor is given the whole list.
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        Annotation& annotation = *list[i];
        DrawAnnotation(120, 90, annotation, false);
        const std::vector<uint32_t> unselected = snapshot();
        annotation.SetSelected(true);
        DrawAnnotation(120, 90, annotation, false);
        // Whether selection changed any pixel is kept and checked against the kind after the
        // suppressor has been tested.
        const bool marked = snapshot() != unselected;
        {
            ScopedSelectionSuppressor suppressor(list);
            DrawAnnotation(120, 90, annotation, false);
            EXPECT_EQ(snapshot(), unselected);
        }
        // Leaving the suppressor's scope must put back the selected flag it hid.
        EXPECT_TRUE(annotation.IsSelected());
        // Every kind but the plain line shows marks when selected.
        EXPECT_EQ(marked, std::string(kinds[i].name) != "line");
    }
}

// Writes every kind, plain and selected, into one PNG. TESSELORA_GALLERY_PNG names the file to
// keep; otherwise it goes to a temporary folder and is removed.
TEST_F(AnnotationKindsRender, Gallery) {
    const std::vector<Kind> kinds = Kinds();
    std::vector<std::unique_ptr<Annotation>> plain;
    std::vector<std::unique_ptr<Annotation>> selected;
    for (const Kind& kind : kinds) {
        plain.push_back(kind.make());
        selected.push_back(kind.make());
        selected.back()->SetSelected(true);
    }
    // Ten kinds in 5 columns give 2 rows of kinds, each with a plain row and a selected row: 4
    // rows of 90. For kind 7, x is 240, and y is 180 when plain and 270 when selected.
    const UINT columns = 5;
    Draw(columns * 120, 4 * 90, [&](ID2D1RenderTarget* target) {
        target->Clear(D2D1::ColorF(0.92f, 0.92f, 0.9f, 1.0f));
        for (size_t i = 0; i < kinds.size(); ++i) {
            for (int pass = 0; pass < 2; ++pass) {
                const float x = static_cast<float>((i % columns) * 120);
                const float y = static_cast<float>(((i / columns) * 2 + pass) * 90);
                target->SetTransform(D2D1::Matrix3x2F::Translation(x, y));
                (pass == 0 ? plain : selected)[i]->Render(target, DWrite());
            }
        }
        // Reset so that later drawing on the target is not left shifted by the last cell's offset.
        target->SetTransform(D2D1::Matrix3x2F::Identity());
    });
    testing_support::TempFolder folder;
    wchar_t keep[1024] = {};
    const DWORD kept = GetEnvironmentVariableW(L"TESSELORA_GALLERY_PNG", keep, 1024);
    // GetEnvironmentVariableW returns 0 when the variable is unset, and the needed size when the
    // buffer is too small. Only a result from 1 to 1023 is a complete name.
    const std::wstring path = kept > 0 && kept < 1024 ? std::wstring(keep) : (folder / L"gallery.png").wstring();
    EXPECT_TRUE(SavePng(path));
}

}  // namespace
}  // namespace tesselora::editor
