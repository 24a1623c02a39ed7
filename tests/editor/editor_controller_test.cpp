/*
 * Tests drive an EditorController through the pointer, key and character entry points a window
 * would call. They check the annotation list, the undo history, the selection and the EditorAction
 * flags each call returns. A fixture holds one controller and an off-screen target whose
 * DirectWrite factory the controller uses for text. Helpers build PointerInput values, replay
 * press, move and release sequences, and put annotations straight into the list with no command.
 * Text kinds get hit boxes only after DrawAll renders them, so tests that click into text draw
 * first. Free rules such as the handle radius, the highlight band and the tool-to-shape mapping
 * are checked without a controller.
 */
#include "editor/editor_controller.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/callout_annotation.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/measure_line_annotation.h"
#include "test_support/offscreen_target.h"
#include "editor/annotations/region_annotations.h"
#include "editor/annotations/shape_annotation.h"
#include "editor/annotations/step_number_annotation.h"
#include "editor/annotations/text_annotation.h"
#include "editor/annotations/text_hit_testing.h"

namespace tesselora::editor {
namespace {

using ui::ToolType;

// The toolbar colour given to every tool; the tests compare only its green component, 0.6, to tell
// whether a made annotation took the toolbar colour.
const Color4F kToolColor{0.1f, 0.6f, 0.3f, 1.0f};
// Compared against GetThickness to tell which kinds take the toolbar thickness; 5 differs from
// each default the cases expect.
constexpr float kToolThickness = 5.0f;

// Exact float equality on each edge, in stored order, so a box stored backwards (left > right)
// does not match its normalised form; the resize and reversed-drag tests depend on that.
bool SameRect(const Rect2F& a, const Rect2F& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const Rect2F& actual, float l, float t, float r, float b) {
    // The expected edges are built in argument order with no normalising, so callers must pass a
    // backwards box exactly as it is stored.
    if (SameRect(actual, Rect2F(l, t, r, b))) {
        return ::testing::AssertionSuccess();
    }
    // The failure message prints both boxes so a mismatch shows which edge moved.
    return ::testing::AssertionFailure() << "rect (" << actual.left << ", " << actual.top << ", " << actual.right
                                         << ", " << actual.bottom << ") expected (" << l << ", " << t << ", " << r
                                         << ", " << b << ")";
}

// The controller with a DirectWrite factory for the text kinds, and an off-screen target to draw
// them on once (their hit boxes come from their last drawing).
class ControllerTest : public ::testing::Test {
protected:
    // The target must be ready before its factory is handed on; the Select tool is set last so
    // that a test's first plain click selects rather than draws.
    void SetUp() override {
        ASSERT_TRUE(m_canvas.Ready());
        // Text and Callout need this factory to lay out their text; without it, the text tests
        // have no layout to hit-test.
        m_ctl.SetTextFactory(m_canvas.DWrite());
        Use(ToolType::Select);
    }

    // Replaces the whole tool state each time, so colour and thickness are always the test
    // constants; only the creation test passes rainbow as true.
    void Use(ToolType tool, bool rainbow = false) {
        ToolState state;
        state.tool = tool;
        state.color = kToolColor;
        state.thickness = kToolThickness;
        state.rainbow = rainbow;
        m_ctl.SetToolState(state);
    }

    // Zoom defaults to 1, where the handle radius is 9; the hover test passes other zooms to scale
    // it.
    static PointerInput At(float x, float y, bool shift = false, bool ctrl = false, float zoom = 1.0f) {
        PointerInput input;
        input.point = Point2F(x, y);
        input.shift = shift;
        input.ctrl = ctrl;
        input.zoom = zoom;
        return input;
    }
    // Returns the action so tests can read flags such as captureMouse or startCaretTimer from the
    // press.
    EditorAction Press(float x, float y, bool shift = false, bool ctrl = false, float zoom = 1.0f) {
        return m_ctl.OnLeftButtonDown(At(x, y, shift, ctrl, zoom));
    }
    // Moves carry the modifiers too, because a Shift rubber band must stay additive for the whole
    // drag.
    EditorAction Move(float x, float y, bool shift = false, bool ctrl = false, float zoom = 1.0f) {
        return m_ctl.OnMouseMove(At(x, y, shift, ctrl, zoom));
    }
    // A release carries no modifiers, so Drag drops Shift on its last step.
    EditorAction Release(float x, float y) { return m_ctl.OnLeftButtonUp(At(x, y)); }
    // Press, a midpoint move, a move to the end, then release: two moves, which is why a freehand
    // drag made here has three points.
    EditorAction Drag(Point2F from, Point2F to, bool shift = false) {
        Press(from.x, from.y, shift);
        Move((from.x + to.x) / 2, (from.y + to.y) / 2, shift);
        Move(to.x, to.y, shift);
        return Release(to.x, to.y);
    }
    // Each character goes in as OnChar with Ctrl and Shift off, as plain typing would arrive.
    void Type(const std::wstring& text) {
        for (wchar_t c : text) {
            m_ctl.OnChar(c, false, false);
        }
    }

    // An annotation put straight into the list (no command), as a loaded scene would be.
    template <typename T>
    T* Put(std::unique_ptr<T> annotation) {
        // The raw pointer is taken before the move; it stays valid only while the list owns the
        // annotation, so after ClearAnnotations it must not be used.
        T* raw = annotation.get();
        // Pushing straight into the list makes no command, so the history stays empty; the tests'
        // CanUndo checks rely on this.
        m_ctl.Annotations().push_back(std::move(annotation));
        return raw;
    }
    // A shape drawn with the Rectangle tool from `from` to `to`, then clicked with Select at `at`.
    Annotation* DrawAndSelectShape(Point2F from, Point2F to, Point2F at) {
        // Drawing a rectangle pushes one command, which callers check for with UndoDepth 1.
        Use(ToolType::Rectangle);
        Drag(from, to);
        Use(ToolType::Select);
        // The tool is back to Select before this click, so it selects the shape rather than
        // drawing another.
        Press(at.x, at.y);
        Release(at.x, at.y);
        // Returns the last annotation in the list, which the callers take to be the shape just
        // drawn.
        return m_ctl.Annotations().back().get();
    }
    // A highlight serves as a plain box: its GetRect equals the rectangle it was built with.
    HighlightAnnotation* Box(float l, float t, float r, float b) {
        return Put(std::make_unique<HighlightAnnotation>(Rect2F(l, t, r, b)));
    }
    // Draws every annotation once, so the text kinds know their boxes.
    void DrawAll() {
        // An ASSERT inside this helper leaves only the helper, not the calling test.
        ASSERT_TRUE(m_canvas.DrawWith([&](ID2D1RenderTarget* target) {
            for (const auto& entry : m_ctl.Annotations()) {
                entry->Render(target, m_canvas.DWrite());
            }
        }));
    }
    // Counts the flags on the annotations themselves, so it also sees selections the controller
    // keeps no other record of.
    int SelectedCount() const {
        int count = 0;
        for (const auto& entry : m_ctl.Annotations()) {
            count += entry->IsSelected() ? 1 : 0;
        }
        return count;
    }

    // 480 by 360 holds every coordinate the tests click, including the empty spot at 400,300.
    testing::OffscreenTarget m_canvas{480, 360};
    // Declared after the canvas, so it is destroyed first and never outlives the factory it was
    // given.
    EditorController m_ctl;
};

// ---- plain rules -----------------------------------------------------------------------------

TEST(EditorRules, HandleRadiusHighlightBandAndShapeMapping) {
    // At zoom 1 the radius is 9 and at 0.5 it is 18, so it scales as 9 divided by the zoom. At
    // zoom 2 that would be 4.5, which is raised to a floor of 6.
    EXPECT_FLOAT_EQ(HandleHitRadius(1.0f), 9.0f);
    EXPECT_FLOAT_EQ(HandleHitRadius(2.0f), 6.0f);  // 4.5 on screen would be too small a target
    EXPECT_FLOAT_EQ(HandleHitRadius(0.5f), 18.0f);
    // Zoom 0 also gives the floor of 6 rather than an unbounded radius.
    EXPECT_FLOAT_EQ(HandleHitRadius(0.0f), 6.0f);

    struct Band {
        Point2F start;
        Point2F end;
        Rect2F expected;
    };
    // A shallow drag becomes a 22-high band centred on its middle, with x as dragged. Worked case:
    // 100 to 117.9 has its middle at 108.95, so plus or minus 11 gives 97.95 to 119.95. Drags 4
    // wide or less, or 30 high, keep their rectangle.
    const Band bands[] = {
        {{10, 100}, {210, 108}, {10, 93, 210, 115}},   // flat: a 22-pixel band around the middle
        {{210, 108}, {10, 100}, {210, 93, 10, 115}},   // dragged backwards: the band is the same height
        {{10, 100}, {13, 108}, {10, 100, 13, 108}},    // not wider than 4: as dragged
        {{10, 100}, {210, 130}, {10, 100, 210, 130}},  // 30 high: as dragged
        {{10, 100}, {210, 117.9f}, {10, 97.95f, 210, 119.95f}},
    };
    // Compared in stored order, so the backwards drag checks that left stays 210 and right stays
    // 10.
    for (const Band& band : bands) {
        const Rect2F r = HighlightRectForDrag(band.start, band.end);
        EXPECT_TRUE(RectIs(r, band.expected.left, band.expected.top, band.expected.right, band.expected.bottom));
    }

    EXPECT_EQ(ShapeTypeForTool(ToolType::Diamond), ShapeType::Diamond);
    EXPECT_EQ(ShapeTypeForTool(ToolType::FilledDiamond), ShapeType::FilledDiamond);
    EXPECT_EQ(ShapeTypeForTool(ToolType::Star), ShapeType::Star);
    EXPECT_EQ(ShapeTypeForTool(ToolType::Cross), ShapeType::Cross);
    // Arrow maps to no shape, so the controller must build it some other way.
    EXPECT_FALSE(ShapeTypeForTool(ToolType::Arrow).has_value());
    // ToolType values 4 to 17, fourteen in all, are each a shape tool; the creation test relies on
    // this range.
    for (int tool = 4; tool <= 17; ++tool) {
        EXPECT_TRUE(ShapeTypeForTool(static_cast<ToolType>(tool)).has_value()) << tool;
    }

    // Ids 2001 to 2003 are the arrow variants.
    EXPECT_EQ(ToolForVariantMenuCommand(2001), ToolType::Arrow);
    EXPECT_EQ(ToolForVariantMenuCommand(2002), ToolType::DoubleArrow);
    EXPECT_EQ(ToolForVariantMenuCommand(2003), ToolType::Line);
    // The shape menu maps kShapeMenuFirstId+k to ToolType 4+k for all fourteen shapes, with a
    // separator only before the tenth item, k 9.
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(ToolForVariantMenuCommand(kShapeMenuFirstId + k), static_cast<ToolType>(4 + k));
        EXPECT_EQ(SHAPE_MENU_ITEMS[static_cast<size_t>(k)].separatorBefore, k == 9);
    }
    // Ids outside both menus give no tool.
    EXPECT_FALSE(ToolForVariantMenuCommand(0).has_value());
    EXPECT_FALSE(ToolForVariantMenuCommand(2115).has_value());

    // Touching is inclusive: a shared corner counts, while a half-pixel gap does not.
    EXPECT_TRUE(RectsTouch(Rect2F(0, 0, 10, 10), Rect2F(10, 10, 20, 20)));  // touching corners
    EXPECT_FALSE(RectsTouch(Rect2F(0, 0, 10, 10), Rect2F(10.5f, 0, 20, 10)));
}

// ---- every tool makes its kind ---------------------------------------------------------------

TEST_F(ControllerTest, EachToolCreatesItsKindWithTheToolbarsColourAndThickness) {
    // colour and thickness say whether the made kind takes the toolbar's values; check holds any
    // kind-specific assertions, or null for none.
    struct Case {
        ToolType tool;
        AnnotationType type;
        bool colour;
        bool thickness;
        std::function<void(const Annotation&)> check;
    };
    // A 100 by 60 drag, so every box-based kind should end with exactly 40,40,140,100.
    const Point2F from(40, 40);
    const Point2F to(140, 100);
    // Each style gets its own check; start x 40 and end y 100 show that the arrow keeps the drag's
    // endpoints.
    auto arrowStyle = [](ArrowStyle style) {
        return [style](const Annotation& a) {
            const auto& arrow = static_cast<const ArrowAnnotation&>(a);
            EXPECT_EQ(arrow.GetStyle(), style);
            EXPECT_EQ(arrow.GetStart().x, 40.0f);
            EXPECT_EQ(arrow.GetEnd().y, 100.0f);
        };
    };
    std::vector<Case> cases = {
        {ToolType::Arrow, AnnotationType::Arrow, true, true, arrowStyle(ArrowStyle::Arrow)},
        {ToolType::Line, AnnotationType::Arrow, true, true, arrowStyle(ArrowStyle::Line)},
        {ToolType::DoubleArrow, AnnotationType::Arrow, true, true, arrowStyle(ArrowStyle::DoubleArrow)},
        {ToolType::BlurRegion, AnnotationType::BlurRegion, false, false,
         [](const Annotation& a) {
             // Blur takes neither the toolbar colour nor the thickness; its block size is 10.
             EXPECT_EQ(static_cast<const BlurRegionAnnotation&>(a).GetBlockSize(), 10);
             EXPECT_TRUE(RectIs(a.GetRect(), 40, 40, 140, 100));
         }},
        {ToolType::Highlight, AnnotationType::Highlight, true, false,
         [](const Annotation& a) { EXPECT_TRUE(RectIs(a.GetRect(), 40, 40, 140, 100)); }},
        {ToolType::MeasureLine, AnnotationType::MeasureLine, true, true, nullptr},
        {ToolType::Freehand, AnnotationType::Freehand, true, false,
         [](const Annotation& a) {
             // Freehand uses the toolbar thickness as its stroke width but not as GetThickness.
             // Its three points come from the press and Drag's two moves; the release at the last
             // point adds none.
             const auto& stroke = static_cast<const FreehandAnnotation&>(a);
             EXPECT_EQ(stroke.GetStrokeWidth(), kToolThickness);
             EXPECT_EQ(stroke.GetPoints().size(), 3u);
         }},
        {ToolType::StepNumber, AnnotationType::StepNumber, true, false,
         [](const Annotation& a) {
             // The first step on an empty canvas is 1, and the radius is 14 whatever the toolbar
             // thickness.
             EXPECT_EQ(static_cast<const StepNumberAnnotation&>(a).GetStep(), 1);
             EXPECT_EQ(static_cast<const StepNumberAnnotation&>(a).GetRadius(), 14.0f);
         }},
    };
    // Appends one case per shape tool, 4 to 17, each expecting the ShapeType it maps to.
    for (int tool = 4; tool <= 17; ++tool) {
        const ShapeType shape = *ShapeTypeForTool(static_cast<ToolType>(tool));
        cases.push_back({static_cast<ToolType>(tool), AnnotationType::Shape, true, true, [shape](const Annotation& a) {
                             EXPECT_EQ(static_cast<const ShapeAnnotation&>(a).GetShapeType(), shape);
                             EXPECT_TRUE(RectIs(a.GetRect(), 40, 40, 140, 100));
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        // Clearing also empties the history here, since every case expects an undo depth of
        // exactly 1.
        m_ctl.ClearAnnotations();
        // Rainbow is on so that the release can report advanceRainbow.
        Use(c.tool, true);
        const EditorAction released = Drag(from, to);
        ASSERT_EQ(m_ctl.Annotations().size(), 1u);
        const Annotation& made = *m_ctl.Annotations()[0];
        EXPECT_EQ(made.GetType(), c.type);
        EXPECT_EQ(m_ctl.History().UndoDepth(), 1u);
        EXPECT_EQ(m_ctl.PendingAnnotation(), nullptr);
        // Only green is compared; kToolColor's 0.6 marks the toolbar colour.
        const bool colourSet = made.GetColor().g == kToolColor.g;
        EXPECT_EQ(colourSet, c.colour);
        EXPECT_EQ(made.GetThickness() == kToolThickness, c.thickness);
        // The step number's release flags are not asserted here.
        if (c.tool != ToolType::StepNumber) {
            EXPECT_TRUE(released.advanceRainbow);
            EXPECT_TRUE(released.annotationsChanged);
        }
        if (c.check) {
            c.check(made);
        }
    }

    // The tools that place at the press: text and callout start an edit at once.
    for (ToolType tool : {ToolType::Text, ToolType::Callout}) {
        // These kinds are placed by the press alone: no mouse capture, and the caret timer starts
        // at once.
        SCOPED_TRACE(static_cast<int>(tool));
        m_ctl.ClearAnnotations();
        Use(tool);
        const EditorAction pressed = Press(300, 300);
        EXPECT_FALSE(pressed.captureMouse);
        EXPECT_TRUE(pressed.startCaretTimer);
        ASSERT_EQ(m_ctl.Annotations().size(), 1u);
        EXPECT_EQ(m_ctl.Annotations()[0]->GetType(), tool == ToolType::Text ? AnnotationType::Text : AnnotationType::Callout);
        EXPECT_EQ(m_ctl.Annotations()[0]->GetColor().g, kToolColor.g);
        EXPECT_TRUE(m_ctl.IsEditing());
        EXPECT_EQ(m_ctl.EditTarget(), m_ctl.Annotations()[0].get());
        if (tool == ToolType::Callout) {
            const auto& callout = static_cast<const CalloutAnnotation&>(*m_ctl.Annotations()[0]);
            // The anchor stays at the press; the text starts 50 right and 30 above it, at 350,270.
            EXPECT_EQ(callout.GetAnchor().x, 300.0f);
            EXPECT_EQ(callout.GetTextPosition().x, 350.0f);
            EXPECT_EQ(callout.GetTextPosition().y, 270.0f);
            EXPECT_EQ(callout.GetThickness(), kToolThickness);
        }
        // Cancelling leaves the controller out of editing before the next case clears the list.
        m_ctl.CancelTextEditing();
    }

    // Select and the eraser make nothing.
    for (ToolType tool : {ToolType::Select, ToolType::Eraser}) {
        // On an empty canvas a Select drag is only a rubber band and an eraser drag meets nothing,
        // so neither makes an annotation or a command.
        m_ctl.ClearAnnotations();
        Use(tool);
        Drag(from, to);
        EXPECT_TRUE(m_ctl.Annotations().empty());
        EXPECT_FALSE(m_ctl.History().CanUndo());
    }
}

TEST_F(ControllerTest, DragToolsNeedAMoveButAFreehandClickIsAStroke) {
    // A selected box checks that pressing with a drawing tool deselects.
    HighlightAnnotation* selected = Box(300, 300, 320, 320);
    selected->SetSelected(true);
    Use(ToolType::Arrow);
    // Drag tools capture the mouse on the press so the release arrives even outside the window.
    const EditorAction pressed = Press(50, 50);
    EXPECT_TRUE(pressed.captureMouse);
    EXPECT_FALSE(selected->IsSelected());  // a drawing tool clears the selection
    // With no move, no arrow is added: the list holds only the box, and no command is pushed.
    const EditorAction released = Release(50, 50);
    EXPECT_TRUE(released.releaseMouse);
    EXPECT_EQ(m_ctl.Annotations().size(), 1u);
    EXPECT_FALSE(m_ctl.History().CanUndo());

    // Freehand keeps a click as a one-point stroke, with one undo step.
    Use(ToolType::Freehand);
    Press(80, 80);
    Release(80, 80);
    ASSERT_EQ(m_ctl.Annotations().size(), 2u);
    EXPECT_EQ(static_cast<const FreehandAnnotation&>(*m_ctl.Annotations()[1]).GetPoints().size(), 1u);
    EXPECT_EQ(m_ctl.History().UndoDepth(), 1u);

    // The dot it leaves can be selected and erased like any stroke.
    Use(ToolType::Select);
    // A click one pixel off on each axis still hits the dot.
    Press(81, 79);
    Release(81, 79);
    EXPECT_TRUE(m_ctl.Annotations()[1]->IsSelected());
    // The eraser takes the dot back out, leaving only the box.
    Use(ToolType::Eraser);
    Press(80, 80);
    Release(80, 80);
    EXPECT_EQ(m_ctl.Annotations().size(), 1u);
}

// A quick sweep reports pointer positions far apart; all that lay between them is erased.
TEST_F(ControllerTest, AQuickEraserSweepErasesWhatItPassedBetweenPositions) {
    // Ten boxes 10 wide with 20-pixel gaps, spanning x 40 to 320 at y 100 to 110.
    for (int i = 0; i < 10; ++i) {
        Box(40.0f + 30.0f * static_cast<float>(i), 100, 50.0f + 30.0f * static_cast<float>(i), 110);
    }
    Use(ToolType::Eraser);
    // The press is left of every box, so it erases nothing on its own.
    Press(10, 105);
    // From 10 to 200 the pointer jumps over the boxes at 40 to 170 in one message; they go because
    // the segment between positions is tested, not just its end point.
    Move(200, 105);  // past five boxes at once
    Move(400, 106);
    Release(400, 106);
    EXPECT_EQ(m_ctl.Annotations().size(), 0u);
    // Each erased box is its own command: ten boxes give ten undo steps.
    EXPECT_EQ(m_ctl.History().UndoDepth(), 10u);
}

TEST_F(ControllerTest, ReversedShapeDragStaysAsDragged) {
    Use(ToolType::Rectangle);
    // Drawn from the bottom right up to the top left.
    Drag(Point2F(200, 200), Point2F(100, 150));
    ASSERT_EQ(m_ctl.Annotations().size(), 1u);
    // The stored rectangle keeps the drag's order and is not normalised on creation.
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[0]->GetRect(), 200, 200, 100, 150));
}

TEST_F(ControllerTest, StepNumbersCountOnFromTheLargest) {
    Use(ToolType::StepNumber);
    for (float x : {50.0f, 100.0f, 150.0f}) {
        // One click per step number: steps 1, 2 and 3.
        Press(x, 50);
        Release(x, 50);
    }
    ASSERT_EQ(m_ctl.Annotations().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<const StepNumberAnnotation&>(*m_ctl.Annotations()[static_cast<size_t>(i)]).GetStep(), i + 1);
    }
    Use(ToolType::Eraser);
    // Erasing step 2 leaves steps 1 and 3.
    Press(100, 50);
    Release(100, 50);
    EXPECT_EQ(m_ctl.Annotations().size(), 2u);
    // The next number follows the largest, 3, not the count, 2.
    EXPECT_EQ(m_ctl.GetNextStepNumber(), 4);
    Use(ToolType::StepNumber);
    Press(200, 50);
    // A press alone places the step; no release is needed before reading it.
    EXPECT_EQ(static_cast<const StepNumberAnnotation&>(*m_ctl.Annotations().back()).GetStep(), 4);
}

// ---- selection ---------------------------------------------------------------------------------

TEST_F(ControllerTest, ClickSelectsAloneAndShiftOrCtrlTogglesWithThePrimaryHandedOn) {
    // Three boxes in a row, each 40 square.
    HighlightAnnotation* a = Box(10, 10, 50, 50);
    HighlightAnnotation* b = Box(100, 10, 140, 50);
    HighlightAnnotation* c = Box(200, 10, 240, 50);

    Press(20, 20);
    Release(20, 20);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(m_ctl.PrimarySelection(), a);

    // Shift adds b to the selection.
    Press(110, 20, true);  // Shift adds b, which becomes primary
    Release(110, 20);
    // Ctrl adds c and makes it primary.
    Press(210, 20, false, true);  // Ctrl adds c
    Release(210, 20);
    EXPECT_EQ(SelectedCount(), 3);
    EXPECT_EQ(m_ctl.PrimarySelection(), c);

    Press(210, 20, false, true);  // toggling the primary off hands it to the first selected
    Release(210, 20);
    EXPECT_FALSE(c->IsSelected());
    EXPECT_EQ(m_ctl.PrimarySelection(), a);
    // A modifier click toggles and does not start a move.
    EXPECT_FALSE(m_ctl.IsMoving());

    // A plain click on a selected box keeps the group so it can be dragged, and makes the clicked
    // one primary.
    Press(110, 20);  // an already selected one keeps the others selected
    Release(110, 20);
    EXPECT_EQ(SelectedCount(), 2);
    EXPECT_EQ(m_ctl.PrimarySelection(), b);

    Press(210, 20);  // an unselected one is selected alone
    Release(210, 20);
    EXPECT_EQ(SelectedCount(), 1);
    EXPECT_TRUE(c->IsSelected());

    // Deselection happens on the press, not the release; the band lasts until the release.
    Press(400, 300);  // nothing hit: everything deselected, a rubber band starts
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_EQ(m_ctl.PrimarySelection(), nullptr);
    EXPECT_TRUE(m_ctl.IsMarqueeActive());
    Release(400, 300);
    EXPECT_FALSE(m_ctl.IsMarqueeActive());
}

TEST_F(ControllerTest, DraggingTheSelectionPushesOneMoveAndAClickPushesNone) {
    HighlightAnnotation* a = Box(10, 10, 50, 50);
    HighlightAnnotation* b = Box(100, 10, 140, 50);
    Press(20, 20);
    Release(20, 20);
    Press(110, 20, true);
    Release(110, 20);
    // Building a selection pushes no command.
    EXPECT_FALSE(m_ctl.History().CanUndo());

    // A press on a selected annotation starts moving the whole selection.
    Press(20, 20);
    EXPECT_TRUE(m_ctl.IsMoving());
    EXPECT_EQ(m_ctl.GetCursor(), EditorCursor::SizeAll);
    Move(30, 15);
    // The total offset from the press at 20,20 is 25,-10, so a goes from 10,10 to 35,0.
    Move(45, 10);  // live: the annotations follow
    EXPECT_TRUE(RectIs(a->GetRect(), 35, 0, 75, 40));
    const EditorAction released = Release(45, 10);
    EXPECT_TRUE(released.annotationsChanged);
    // The whole drag is one command, not one per move.
    EXPECT_EQ(m_ctl.History().UndoDepth(), 1u);
    EXPECT_TRUE(RectIs(a->GetRect(), 35, 0, 75, 40));
    EXPECT_TRUE(RectIs(b->GetRect(), 125, 0, 165, 40));

    // One undo puts both boxes back.
    m_ctl.Undo();
    EXPECT_TRUE(RectIs(a->GetRect(), 10, 10, 50, 50));
    EXPECT_TRUE(RectIs(b->GetRect(), 100, 10, 140, 50));

    // A press and release without a move pushes nothing.
    Press(20, 20);
    Release(20, 20);
    EXPECT_EQ(m_ctl.History().UndoDepth(), 0u);
}

TEST_F(ControllerTest, HandlesResizeAndAResizeBackToTheStartPushesNothing) {
    HighlightAnnotation* box = Box(100, 100, 200, 200);
    // Selects the box so its handles appear.
    Press(150, 150);
    Release(150, 150);

    // There and back again: no command.
    Press(200, 200);
    // The press lands on the bottom-right handle, whose cursor is the NW-SE diagonal.
    EXPECT_TRUE(m_ctl.IsResizing());
    EXPECT_EQ(m_ctl.GetCursor(), EditorCursor::SizeNWSE);
    // The resize is live: the bottom-right corner follows the pointer.
    Move(250, 260);
    EXPECT_TRUE(RectIs(box->GetRect(), 100, 100, 250, 260));
    // The release compares the box with its start; they are equal, so no command is pushed.
    Move(200, 200);
    Release(200, 200);
    EXPECT_FALSE(m_ctl.History().CanUndo());
    EXPECT_FALSE(m_ctl.IsResizing());

    // Past the opposite corner: inverted while dragging, normalised at the release, one command.
    Press(200, 200);
    // Past the top-left corner, the box is held inverted while dragging.
    Move(50, 40);
    EXPECT_TRUE(RectIs(box->GetRect(), 100, 100, 50, 40));
    // The release normalises the box and pushes one command; undo restores the box before the
    // drag.
    Release(50, 40);
    EXPECT_TRUE(RectIs(box->GetRect(), 50, 40, 100, 100));
    EXPECT_EQ(m_ctl.History().UndoDepth(), 1u);
    m_ctl.Undo();
    EXPECT_TRUE(RectIs(box->GetRect(), 100, 100, 200, 200));
}

TEST_F(ControllerTest, AClickOnAHandleOfAShapeDrawnBackwardsChangesNothing) {
    // The shape is stored backwards as 200,200,100,150, while its handles are placed on the
    // normalised box.
    DrawAndSelectShape(Point2F(200, 200), Point2F(100, 150), Point2F(150, 175));
    ASSERT_EQ(m_ctl.History().UndoDepth(), 1u);
    // 100,150 is the normalised box's top-left corner.
    Press(100, 150);  // the top-left handle of the normalised box
    ASSERT_TRUE(m_ctl.IsResizing());
    // A click with no move pushes nothing and leaves the backwards order as stored.
    Release(100, 150);
    EXPECT_EQ(m_ctl.History().UndoDepth(), 1u);
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[0]->GetRect(), 200, 200, 100, 150));

    // A real drag of 10 pixels each way pushes one command and stores the result normalised.
    Press(100, 150);
    Move(90, 140);
    Release(90, 140);
    EXPECT_EQ(m_ctl.History().UndoDepth(), 2u);
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[0]->GetRect(), 90, 140, 200, 200));
    // Undo brings back the backwards order, not a normalised copy.
    m_ctl.Undo();
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[0]->GetRect(), 200, 200, 100, 150));
}

TEST_F(ControllerTest, HandleHoverRadiusFollowsTheZoom) {
    // The box is pressed and released so it is selected and shows handles.
    Box(100, 100, 200, 200);
    Press(150, 150);
    Release(150, 150);
    struct Case {
        float zoom;
        float dx;
        int handle;
    };
    // The radius is inclusive: at zoom 1, 9 pixels from the top-left handle hits and 9.5 misses.
    // At zoom 2 the limit is the floor of 6; at 0.5 it is 18, so 17.5 hits.
    const Case cases[] = {
        {1.0f, 9.0f, 0}, {1.0f, 9.5f, -1}, {2.0f, 6.0f, 0}, {2.0f, 6.5f, -1}, {0.5f, 17.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " dx " << c.dx);
        // A move far away first clears the hover, so each case starts with no handle hovered.
        Move(300, 300, false, false, c.zoom);
        Move(100 + c.dx, 100, false, false, c.zoom);
        EXPECT_EQ(m_ctl.HoverHandle(), c.handle);
    }
    // Top-right and bottom-left take the other diagonal cursor.
    Move(200, 100);
    // Handle 1 is the top-right corner at 200,100.
    EXPECT_EQ(m_ctl.HoverHandle(), 1);
    EXPECT_EQ(m_ctl.GetCursor(), EditorCursor::SizeNESW);
    // Handles belong to the Select tool only.
    Use(ToolType::Arrow);
    // Under the Arrow tool no handle is reported, even over the selected box's corner.
    Move(100, 100);
    EXPECT_EQ(m_ctl.HoverHandle(), -1);
}

TEST_F(ControllerTest, RubberBandReplacesOrAddsAndSkipsHiddenAnnotations) {
    // a, b and c are in a row, with a hidden box between a and b that lies inside every band drawn
    // here.
    HighlightAnnotation* a = Box(10, 10, 50, 50);
    HighlightAnnotation* b = Box(100, 10, 140, 50);
    HighlightAnnotation* c = Box(200, 10, 240, 50);
    HighlightAnnotation* hidden = Box(60, 20, 80, 40);
    hidden->SetVisible(false);

    // c is selected first to show that Shift keeps it.
    c->SetSelected(true);
    // The press is below and left of the boxes; the band grows up and right from it.
    Press(5, 70, true);  // Shift: the selection stays and the band adds to it
    Move(60, 40, true);
    // The band spans x 5 to 98; b starts at 100, and its 2-pixel margin reaches 98, so touching is
    // enough.
    Move(98, 5, true);   // b's bounds (2 px margin) just touch the band's right edge
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_TRUE(c->IsSelected());
    EXPECT_FALSE(hidden->IsSelected());
    Release(98, 5);
    // a ends as primary after the band.
    EXPECT_EQ(m_ctl.PrimarySelection(), a);

    // Without a modifier the press clears everything before the band is drawn.
    Press(5, 70);  // without a modifier the band replaces the selection
    EXPECT_EQ(SelectedCount(), 0);
    Move(120, 5);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    // The selection is recomputed from the band on every move, so b drops out once the band no
    // longer reaches it.
    Move(60, 5);  // shrinking the band drops what it no longer touches
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_FALSE(c->IsSelected());
    EXPECT_FALSE(hidden->IsSelected());
    // The press at 5,70 and the point at 60,5 give a normalised band.
    EXPECT_TRUE(RectIs(m_ctl.MarqueeRect(), 5, 5, 60, 70));
    Release(60, 5);
    // Band selection pushes no command.
    EXPECT_FALSE(m_ctl.History().CanUndo());
}

TEST_F(ControllerTest, EraserDeletesOnePerMessageEachUndoableAlone) {
    Box(10, 10, 50, 50);
    Box(100, 10, 140, 50);
    Box(200, 10, 240, 50);
    Use(ToolType::Eraser);
    // The press itself erases the first box.
    Press(30, 30);
    // The segment from 30 to 70 meets nothing that is left.
    Move(70, 30);  // between them: nothing
    Move(120, 30);
    Move(220, 30);
    Release(220, 30);
    EXPECT_TRUE(m_ctl.Annotations().empty());
    // Three erasures give three separate undo steps.
    EXPECT_EQ(m_ctl.History().UndoDepth(), 3u);
    for (size_t expected = 1; expected <= 3; ++expected) {
        m_ctl.Undo();
        EXPECT_EQ(m_ctl.Annotations().size(), expected);
    }
    // Each undo restores its box at its old index, so the list order comes back.
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[0]->GetRect(), 10, 10, 50, 50));
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[2]->GetRect(), 200, 10, 240, 50));
}

TEST_F(ControllerTest, DeleteEscapeAndDeselect) {
    Box(10, 10, 50, 50);
    Box(100, 10, 140, 50);
    Box(200, 10, 240, 50);
    // Not consuming the key lets the window handle Delete itself.
    EXPECT_FALSE(m_ctl.DeleteSelected().consumed);  // nothing selected: the key goes on
    for (const auto& entry : m_ctl.Annotations()) {
        entry->SetSelected(true);
    }
    // Deleting three selected annotations pushes three commands.
    EXPECT_TRUE(m_ctl.DeleteSelected().consumed);
    EXPECT_TRUE(m_ctl.Annotations().empty());
    EXPECT_EQ(m_ctl.History().UndoDepth(), 3u);
    m_ctl.Undo();
    m_ctl.Undo();
    m_ctl.Undo();
    ASSERT_EQ(m_ctl.Annotations().size(), 3u);
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[1]->GetRect(), 100, 10, 140, 50));
    // Restored annotations come back unselected.
    EXPECT_EQ(SelectedCount(), 0);  // they come back unselected

    // Escape: the rubber band first, then the selection, then nothing left (the window closes).
    m_ctl.Annotations()[0]->SetSelected(true);
    // A Shift press on empty space starts a band but keeps the existing selection.
    Press(300, 300, true);
    // The first Escape ends only the band.
    EXPECT_TRUE(m_ctl.EscapeSelection().consumed);
    EXPECT_FALSE(m_ctl.IsMarqueeActive());
    EXPECT_EQ(SelectedCount(), 1);
    Release(300, 300);
    // The second Escape deselects; the third is not consumed, so the caller may close the window.
    EXPECT_TRUE(m_ctl.EscapeSelection().consumed);
    EXPECT_EQ(SelectedCount(), 0);
    EXPECT_FALSE(m_ctl.EscapeSelection().consumed);

    m_ctl.Annotations()[1]->SetSelected(true);
    // A repaint is asked for only when something was deselected.
    EXPECT_TRUE(m_ctl.DeselectAll().repaint);
    EXPECT_FALSE(m_ctl.DeselectAll().repaint);  // nothing was selected: no repaint
}

TEST_F(ControllerTest, DoubleClickOpensTextsAndCalloutsOnly) {
    auto* text = Put(std::make_unique<TextBlockAnnotation>(Point2F(20, 20), L"hello world"));
    auto* callout = Put(std::make_unique<CalloutAnnotation>(Point2F(40, 200), Point2F(120, 160), L"note"));
    auto* step = Put(std::make_unique<StepNumberAnnotation>(Point2F(400, 300), 1, 14.0f));
    // Drawing once gives the text and callout the boxes the double-click tests hit.
    DrawAll();
    const Rect2F box = text->GetLayoutRect();
    ASSERT_GT(box.Width(), 20.0f);

    // A double-click on a step number is not consumed and opens no edit.
    EXPECT_FALSE(m_ctl.OnLeftButtonDoubleClick(At(400, 300)).consumed);
    EXPECT_FALSE(m_ctl.IsEditing());
    (void)step;

    // 12 pixels into the text, at its middle height, opens it for editing.
    const EditorAction opened = m_ctl.OnLeftButtonDoubleClick(At(box.left + 12, (box.top + box.bottom) / 2));
    EXPECT_TRUE(opened.consumed);
    EXPECT_TRUE(opened.startCaretTimer);
    ASSERT_TRUE(m_ctl.IsEditing());
    EXPECT_EQ(m_ctl.EditTarget(), text);
    // With anchor 0 and caret 11, the length of "hello world", the whole text is selected.
    EXPECT_EQ(m_ctl.TextEdit().Anchor(), 0u);  // all of it selected
    EXPECT_EQ(m_ctl.TextEdit().Caret(), 11u);
    EXPECT_TRUE(text->IsEditing());
    EXPECT_EQ(m_ctl.GetCursor(), EditorCursor::IBeam);

    // A double-click on another text commits this one and opens that.
    const Rect2F bubble = callout->GetBubbleRect();
    // Double-clicking the callout's bubble commits the open text unchanged and moves the edit
    // there.
    m_ctl.OnLeftButtonDoubleClick(At((bubble.left + bubble.right) / 2, (bubble.top + bubble.bottom) / 2));
    EXPECT_EQ(m_ctl.EditTarget(), callout);
    EXPECT_FALSE(text->IsEditing());
    EXPECT_EQ(text->GetText(), L"hello world");
}

// ---- text editing ------------------------------------------------------------------------------

TEST_F(ControllerTest, CommitAndCancelOutcomes) {
    struct Case {
        const char* name;
        bool existing;
        std::wstring typed;  // after deleting everything
        bool commit;
        size_t listSize;
        std::wstring text;   // of the annotation when it stays
        size_t undoDepth;
    };
    // New texts add one step only when committed with text; empty or cancelled ones are removed
    // with no history. Existing texts add no step here even when committed with new text.
    // Committing an emptied existing text keeps "old" rather than deleting it.
    const Case cases[] = {
        {"new, typed, committed", false, L"Hi", true, 1, L"Hi", 1},
        {"new, typed, cancelled", false, L"Hi", false, 0, L"", 0},
        {"new, empty, committed", false, L"", true, 0, L"", 0},
        {"new, empty, cancelled", false, L"", false, 0, L"", 0},
        {"existing, typed, committed", true, L"Hi", true, 1, L"Hi", 0},
        {"existing, typed, cancelled", true, L"Hi", false, 1, L"old", 0},
        {"existing, emptied, committed", true, L"", true, 1, L"old", 0},
        {"existing, emptied, cancelled", true, L"", false, 1, L"old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also empties the history, so each case's undo depth starts at 0.
        m_ctl.ClearAnnotations();
        if (c.existing) {
            Annotation* text = Put(std::make_unique<TextBlockAnnotation>(Point2F(20, 20), L"old"));
            m_ctl.StartTextEditing(text, false);
            // The edit starts with the whole text selected, so Delete empties it.
            m_ctl.OnKeyDown(VK_DELETE, false, false);  // the whole text starts selected
        } else {
            Use(ToolType::Text);
            // A Text-tool press makes a new text and starts editing it.
            Press(20, 20);
        }
        ASSERT_TRUE(m_ctl.IsEditing());
        Type(c.typed);
        // Enter commits and Escape cancels; each one ends the caret timer.
        const EditorAction ended = c.commit ? m_ctl.OnKeyDown(VK_RETURN, false, false)
                                            : m_ctl.OnKeyDown(VK_ESCAPE, false, false);
        EXPECT_TRUE(ended.stopCaretTimer);
        // The list changes only for a commit with something typed.
        EXPECT_EQ(ended.annotationsChanged, c.commit && !c.typed.empty());
        EXPECT_FALSE(m_ctl.IsEditing());
        EXPECT_EQ(m_ctl.EditTarget(), nullptr);
        ASSERT_EQ(m_ctl.Annotations().size(), c.listSize);
        if (c.listSize == 1) {
            EXPECT_EQ(m_ctl.Annotations()[0]->GetText(), c.text);
            EXPECT_FALSE(m_ctl.Annotations()[0]->IsEditing());
        }
        EXPECT_EQ(m_ctl.History().UndoDepth(), c.undoDepth);
        // No case ever leaves a redo behind.
        EXPECT_FALSE(m_ctl.History().CanRedo());  // a text that never came to be cannot be redone
    }
}

TEST_F(ControllerTest, ATypedTextIsOneUndoStepAndAnEmptyOneLeavesTheHistoryAsItWas) {
    Use(ToolType::Arrow);
    Drag(Point2F(200, 200), Point2F(300, 250));
    Use(ToolType::Text);
    Press(20, 20);
    // A new text committed empty is dropped, so the arrow's step is still the only one.
    m_ctl.OnKeyDown(VK_RETURN, false, false);  // nothing typed: the text goes
    ASSERT_EQ(m_ctl.Annotations().size(), 1u);
    EXPECT_EQ(m_ctl.History().UndoDepth(), 1u);
    // Undo takes the arrow, showing the dropped text left no step of its own.
    m_ctl.Undo();  // undoes the arrow, not a vanished text
    EXPECT_TRUE(m_ctl.Annotations().empty());
    m_ctl.Redo();
    ASSERT_EQ(m_ctl.Annotations().size(), 1u);
    EXPECT_EQ(m_ctl.Annotations()[0]->GetType(), AnnotationType::Arrow);

    // The Text tool is still active, so this press starts a new text.
    Press(20, 20);
    Type(L"Hi");
    m_ctl.OnKeyDown(VK_RETURN, false, false);
    // Committing "Hi" is one step, and one undo removes only it.
    ASSERT_EQ(m_ctl.Annotations().size(), 2u);
    m_ctl.Undo();
    EXPECT_EQ(m_ctl.Annotations().size(), 1u);
}

TEST_F(ControllerTest, MouseInsideTheEditedTextPlacesDragsAndSelectsWords) {
    auto* text = Put(std::make_unique<TextBlockAnnotation>(Point2F(20, 20), L"hello world"));
    DrawAll();
    const Rect2F box = text->GetLayoutRect();
    const float midY = (box.top + box.bottom) / 2;
    // Half a pixel past the text's inset from its position, a hit resolves to caret 0.
    const float startX = text->GetPosition().x + kTextBlockInsetX + 0.5f;
    m_ctl.StartTextEditing(text, false);

    // A press inside the edited text is consumed, captures the mouse and starts a drag selection
    // with the caret and anchor both at 0.
    const EditorAction placed = m_ctl.OnTextEditPress(At(startX, midY));
    EXPECT_TRUE(placed.consumed);
    EXPECT_TRUE(placed.captureMouse);
    EXPECT_TRUE(m_ctl.IsTextDragSelecting());
    EXPECT_EQ(m_ctl.TextEdit().Caret(), 0u);
    EXPECT_EQ(m_ctl.TextEdit().Anchor(), 0u);

    // Dragging to the right edge moves the caret to 11 while the anchor stays at the press.
    Move(box.right - 1, midY);  // dragging selects from the press
    EXPECT_EQ(m_ctl.TextEdit().Anchor(), 0u);
    EXPECT_EQ(m_ctl.TextEdit().Caret(), 11u);
    // The annotation's own caret mirrors the controller's edit state.
    EXPECT_EQ(text->GetCaretPosition(), 11u);
    // The release ends the drag selection and frees the mouse.
    EXPECT_TRUE(m_ctl.OnLeftButtonUp(At(box.right - 1, midY)).releaseMouse);
    EXPECT_FALSE(m_ctl.IsTextDragSelecting());

    // A plain click collapses the selection to the clicked caret, 11.
    m_ctl.OnTextEditPress(At(box.right - 1, midY));  // a plain click collapses the selection
    m_ctl.OnLeftButtonUp(At(box.right - 1, midY));
    EXPECT_EQ(m_ctl.TextEdit().Anchor(), 11u);
    // Shift moves only the caret, to 0, and keeps the anchor at 11.
    m_ctl.OnTextEditPress(At(startX, midY, true));  // Shift keeps the anchor
    m_ctl.OnLeftButtonUp(At(startX, midY));
    EXPECT_EQ(m_ctl.TextEdit().Caret(), 0u);
    EXPECT_EQ(m_ctl.TextEdit().Anchor(), 11u);

    // Two pixels into "hello" selects that word, 0 to 5, and keeps editing.
    m_ctl.OnLeftButtonDoubleClick(At(startX + 2, midY));  // the word under the point
    EXPECT_EQ(m_ctl.TextEdit().Anchor(), 0u);
    EXPECT_EQ(m_ctl.TextEdit().Caret(), 5u);
    EXPECT_TRUE(m_ctl.IsEditing());

    // A press elsewhere commits and goes on to the tools.
    const EditorAction outside = m_ctl.OnTextEditPress(At(400, 300));
    // Not consumed, so the press goes on to the active tool; the edit is committed and the caret
    // timer stops.
    EXPECT_FALSE(outside.consumed);
    EXPECT_TRUE(outside.stopCaretTimer);
    EXPECT_FALSE(m_ctl.IsEditing());
}

TEST_F(ControllerTest, BlinkRecolourFocusLossAndClipboardText) {
    auto* text = Put(std::make_unique<TextBlockAnnotation>(Point2F(20, 20), L"abc"));
    m_ctl.StartTextEditing(text, false);
    // The caret starts visible, and each timer tick toggles it.
    EXPECT_TRUE(text->IsCaretVisible());
    m_ctl.OnCaretTimer();
    EXPECT_FALSE(text->IsCaretVisible());
    m_ctl.OnKeyDown(VK_END, false, false);
    // End moves the caret and shows it at once, whatever the blink phase.
    EXPECT_TRUE(text->IsCaretVisible());  // a move shows the caret at once

    const Color4F blue{0.0f, 0.0f, 1.0f, 1.0f};
    // Recolouring keeps the edit open, with the caret still at 3 after End.
    m_ctl.RecolorEditedText(blue);
    EXPECT_EQ(text->GetColor().b, 1.0f);
    EXPECT_EQ(m_ctl.TextEdit().Caret(), 3u);

    // Ctrl+A selects all, so the copy below covers "abc".
    m_ctl.OnKeyDown('A', true, false);
    // The copied text comes back in the action for the caller to place on the clipboard.
    EditorAction copy = m_ctl.OnKeyDown('C', true, false);
    ASSERT_TRUE(copy.copyText.has_value());
    EXPECT_EQ(*copy.copyText, L"abc");
    // Ctrl+V only asks the caller for the clipboard's text, which arrives through PasteText.
    EXPECT_TRUE(m_ctl.OnKeyDown('V', true, false).pasteRequested);
    // With no text the selection stays, anchor still 0.
    m_ctl.PasteText(std::nullopt);  // no text on the clipboard: nothing changes
    EXPECT_EQ(text->GetText(), L"abc");
    EXPECT_EQ(m_ctl.TextEdit().Anchor(), 0u);
    // The paste replaces the selection, and CR LF becomes a single line feed.
    m_ctl.PasteText(L"x\r\ny");
    EXPECT_EQ(text->GetText(), L"x\ny");

    // AltGr (Ctrl and Alt) types letters: AltGr+A, +C, +X are not select all, copy and cut.
    m_ctl.OnKeyDown('A', true, false, true);
    // The fourth argument marks Alt; with it, 'A' does not select all.
    EXPECT_FALSE(m_ctl.TextEdit().HasSelection());
    // Shift+Left selects the final "y", so a copy or cut would have something to take.
    m_ctl.OnKeyDown(VK_LEFT, false, true);
    // AltGr+C and AltGr+X give no copy text, and the "y" stays in place.
    EXPECT_FALSE(m_ctl.OnKeyDown('C', true, false, true).copyText.has_value());
    EXPECT_FALSE(m_ctl.OnKeyDown('X', true, false, true).copyText.has_value());
    // An AltGr character arrives with Ctrl set and is still typed, replacing the selected "y".
    m_ctl.OnChar(L'\x0105', true, false);  // the letter AltGr+A gives on a Polish layout
    EXPECT_EQ(text->GetText(), L"x\n\x0105");

    // Losing focus commits the edit and is not consumed.
    EXPECT_FALSE(m_ctl.OnFocusLost().consumed);  // default processing follows
    EXPECT_FALSE(m_ctl.IsEditing());
    EXPECT_EQ(text->GetText(), L"x\n\x0105");
    // Once the edit is over, Ctrl+A is not consumed.
    EXPECT_FALSE(m_ctl.OnKeyDown('A', true, false).consumed);  // no edit: the shortcuts have the key
}

// ---- faults mended -----------------------------------------------------------------------------

TEST_F(ControllerTest, ResetMidGestureLeavesNoPointerAndNoGhost) {
    // A resize interrupted by the editor closing, then a new capture.
    Box(100, 100, 200, 200);
    // Select the box, then press its bottom-right handle and drag it.
    Press(150, 150);
    Release(150, 150);
    Press(200, 200);
    Move(260, 260);
    ASSERT_TRUE(m_ctl.IsResizing());
    // Reset ends the resize and tells the caller to release the captured mouse.
    EXPECT_TRUE(m_ctl.Reset().releaseMouse);
    EXPECT_FALSE(m_ctl.IsResizing());
    EXPECT_FALSE(m_ctl.IsDrawing());
    // The hover handle is cleared too, so no stale handle stays reported.
    EXPECT_EQ(m_ctl.HoverHandle(), -1);
    m_ctl.ClearAnnotations();
    // After the list is cleared, later moves and the release touch nothing and push no command.
    Move(300, 300);  // the old target is gone; nothing may touch it
    Release(300, 300);
    EXPECT_TRUE(m_ctl.Annotations().empty());
    EXPECT_FALSE(m_ctl.History().CanUndo());

    // An arrow half drawn when the editor closed is not added in the next window.
    Use(ToolType::Arrow);
    // The press and move leave a pending arrow that is not yet in the list.
    Press(10, 10);
    Move(80, 80);
    ASSERT_NE(m_ctl.PendingAnnotation(), nullptr);
    // Reset drops the pending arrow, so the release after it adds nothing.
    m_ctl.Reset();
    m_ctl.ClearAnnotations();
    EXPECT_EQ(m_ctl.PendingAnnotation(), nullptr);
    Release(80, 80);
    EXPECT_TRUE(m_ctl.Annotations().empty());

    // A text drag selection and its edit end as well.
    auto* text = Put(std::make_unique<TextBlockAnnotation>(Point2F(20, 20), L"abc"));
    DrawAll();
    m_ctl.StartTextEditing(text, false);
    // A press inside the drawn text starts a drag selection.
    m_ctl.OnTextEditPress(At(text->GetLayoutRect().left + 10, text->GetLayoutRect().top + 8));
    ASSERT_TRUE(m_ctl.IsTextDragSelecting());
    // Reset also stops the caret timer and ends both the drag and the edit.
    const EditorAction reset = m_ctl.Reset();
    EXPECT_TRUE(reset.stopCaretTimer);
    EXPECT_FALSE(m_ctl.IsEditing());
    EXPECT_FALSE(m_ctl.IsTextDragSelecting());
    EXPECT_EQ(m_ctl.EditTarget(), nullptr);
}

TEST_F(ControllerTest, UndoAndRedoClearTheSelectionSoAnOldHandleIsHarmless) {
    // Drawing pushes one command, and the click makes the shape primary.
    Annotation* shape = DrawAndSelectShape(Point2F(100, 100), Point2F(200, 200), Point2F(150, 150));
    ASSERT_EQ(m_ctl.PrimarySelection(), shape);

    // Undo asks for a repaint and clears the selection and the hover handle with the removed
    // shape.
    const EditorAction undone = m_ctl.Undo();
    EXPECT_TRUE(undone.repaint);
    EXPECT_TRUE(m_ctl.Annotations().empty());
    EXPECT_EQ(m_ctl.PrimarySelection(), nullptr);
    EXPECT_EQ(m_ctl.HoverHandle(), -1);

    // Grab where the old handle was and drag it: no resize, and the redo stays possible.
    Move(200, 200);
    // Nothing is hovered where the old handle was.
    EXPECT_EQ(m_ctl.HoverHandle(), -1);
    // The press there starts no resize; under Select the drag is only a band over empty space.
    Press(200, 200);
    EXPECT_FALSE(m_ctl.IsResizing());
    Move(260, 260);
    Release(260, 260);
    // No command is pushed, so the redo is kept.
    EXPECT_FALSE(m_ctl.History().CanUndo());
    ASSERT_TRUE(m_ctl.History().CanRedo());

    m_ctl.Redo();
    ASSERT_EQ(m_ctl.Annotations().size(), 1u);
    // The redone shape comes back unselected.
    EXPECT_FALSE(m_ctl.Annotations()[0]->IsSelected());  // not a hidden selection under another tool
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[0]->GetRect(), 100, 100, 200, 200));

    // An undo in the middle of a move puts the move back first.
    Press(150, 150);
    // A move is in progress when the undo comes.
    Move(170, 150);
    // Undo first drops the unfinished move, with no command, then undoes the shape.
    m_ctl.Undo();
    EXPECT_FALSE(m_ctl.IsMoving());
    EXPECT_TRUE(m_ctl.Annotations().empty());
    m_ctl.Redo();
    // Redo restores the shape where it was before the abandoned move.
    EXPECT_TRUE(RectIs(m_ctl.Annotations()[0]->GetRect(), 100, 100, 200, 200));
}

TEST_F(ControllerTest, CtrlBackspaceAndCtrlEnterCharactersFollowTheKeys) {
    Use(ToolType::Text);
    Press(20, 20);
    // Typing starts in a new text.
    Type(L"one two");
    // Each Ctrl+Backspace takes one word: first "two", then "one ". The control character that
    // follows the key (127 on Windows, 8 on Wine) deletes nothing more.
    m_ctl.OnKeyDown(VK_BACK, true, false);
    m_ctl.OnChar(127, true, false);  // Windows
    m_ctl.OnKeyDown(VK_BACK, true, false);
    m_ctl.OnChar(8, true, false);    // Wine
    EXPECT_EQ(m_ctl.EditTarget()->GetText(), L"");
    Type(L"ab");
    // Each key and character pair for Ctrl+Enter and Shift+Enter adds exactly one line feed and
    // does not commit, giving "ab" and two line feeds.
    m_ctl.OnKeyDown(VK_RETURN, true, false);
    m_ctl.OnChar(10, true, false);   // Ctrl+Enter
    m_ctl.OnKeyDown(VK_RETURN, false, true);
    m_ctl.OnChar(13, false, true);   // Shift+Enter
    EXPECT_TRUE(m_ctl.IsEditing());
    EXPECT_EQ(m_ctl.EditTarget()->GetText(), L"ab\n\n");
}

TEST_F(ControllerTest, CaretAfterALineFeedStandsAtTheStartOfTheNextLine) {
    Use(ToolType::Text);
    Press(20, 20);
    Type(L"ab");
    // Character 13 with Shift is stored as a line feed, and the caret ends at 3, after it.
    m_ctl.OnChar(13, false, true);
    Annotation* text = m_ctl.EditTarget();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), L"ab\n");
    EXPECT_EQ(text->GetCaretPosition(), 3u);
    // The text is laid out at the default size to see where the caret would be drawn.
    const auto layout = CreateAnnotationTextLayout(m_canvas.DWrite(), kTextBlockDefaultFontSize, text->GetText());
    const TextEdge caret = CaretPlacement(layout.Get(), text->GetText(), text->GetCaretPosition(), 10.0f);
    // At the end of the text after a line feed, the caret stands at the start of the next line: x
    // 0 and below the first line.
    EXPECT_EQ(caret.x, 0.0f);
    EXPECT_GT(caret.y, 0.0f);
}

TEST_F(ControllerTest, UndoDuringAnEditCommitsItFirst) {
    Use(ToolType::Text);
    Press(20, 20);
    Type(L"Hi");
    // Undo while typing commits "Hi" first, as one step, then undoes it and stops the caret timer.
    const EditorAction undone = m_ctl.Undo();  // the toolbar's Undo while typing
    EXPECT_TRUE(undone.stopCaretTimer);
    EXPECT_FALSE(m_ctl.IsEditing());
    EXPECT_TRUE(m_ctl.Annotations().empty());  // the committed text's addition was undone
    // Redo brings "Hi" back as committed text, not in editing.
    m_ctl.Redo();
    ASSERT_EQ(m_ctl.Annotations().size(), 1u);
    EXPECT_EQ(m_ctl.Annotations()[0]->GetText(), L"Hi");
    EXPECT_FALSE(m_ctl.Annotations()[0]->IsEditing());

    // A new text still empty is dropped by the commit, and the undo takes the step before it.
    Press(200, 200);
    // A press with the Text tool opens a new, still empty text.
    ASSERT_TRUE(m_ctl.IsEditing());
    // The commit drops the empty text, and the undo takes the step before it, the "Hi" text.
    m_ctl.Undo();
    EXPECT_FALSE(m_ctl.IsEditing());
    EXPECT_TRUE(m_ctl.Annotations().empty());
    m_ctl.Redo();
    ASSERT_EQ(m_ctl.Annotations().size(), 1u);
    EXPECT_EQ(m_ctl.Annotations()[0]->GetText(), L"Hi");
    // The dropped text left nothing to redo after "Hi".
    EXPECT_FALSE(m_ctl.History().CanRedo());
}

}  // namespace
}  // namespace tesselora::editor
