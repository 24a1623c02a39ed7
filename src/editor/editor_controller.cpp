/*
 * Turns pointer, key, character, timer and focus events into changes to the annotation list, and
 * reports through EditorAction flags what the window must do next (repaint, capture or release the
 * mouse, start or stop the caret timer, beep, copy). A press starts a gesture for the current
 * tool, remembered in m_gestureTool; moves grow a pending annotation, move or resize the
 * selection, stretch a marquee or erase along the path; the release, or a lost capture, ends it in
 * FinishGesture, which hands at most one command to the history. Text editing runs beside the
 * gestures: m_text holds the typed text and caret, Publish copies them into m_editTarget, and
 * EndTextEditing keeps, reverts or removes the text. m_primary, m_resizeTarget and m_editTarget
 * point into m_annotations and are cleared wherever their annotation can leave it. History changes
 * are noticed through m_historyChanged and turned into flags by TakeHistoryChange.
 */
#include "editor/editor_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/annotations/arrow_annotation.h"
#include "editor/annotations/callout_annotation.h"
#include "editor/annotations/freehand_annotation.h"
#include "editor/annotations/measure_line_annotation.h"
#include "editor/annotations/region_annotations.h"
#include "editor/annotations/step_number_annotation.h"
#include "editor/annotations/text_annotation.h"

namespace tesselora::editor {

using ui::ToolType;

// ---- plain rules -----------------------------------------------------------------------------

float HandleHitRadius(float zoom) {
    // The negated test also catches zero, negative and NaN zooms, which all fall back to the 6 px
    // floor.
    if (!(zoom > 0.0f)) {
        return 6.0f;
    }
    // 9 screen pixels expressed in capture pixels: zoom 0.5 gives 18, zoom 2 gives 4.5, which the
    // floor raises to 6.
    return std::max(6.0f, 9.0f / zoom);
}

std::optional<ShapeType> ShapeTypeForTool(ToolType tool) {
    // The toolbar lists the diamonds before the stars; the shape model the stars first.
    switch (tool) {
    case ToolType::Rectangle: return ShapeType::Rectangle;
    case ToolType::FilledRectangle: return ShapeType::FilledRectangle;
    case ToolType::RoundedRectangle: return ShapeType::RoundedRectangle;
    case ToolType::Ellipse: return ShapeType::Ellipse;
    case ToolType::FilledEllipse: return ShapeType::FilledEllipse;
    case ToolType::Triangle: return ShapeType::Triangle;
    case ToolType::FilledTriangle: return ShapeType::FilledTriangle;
    case ToolType::Diamond: return ShapeType::Diamond;
    case ToolType::FilledDiamond: return ShapeType::FilledDiamond;
    case ToolType::Star: return ShapeType::Star;
    case ToolType::FilledStar: return ShapeType::FilledStar;
    case ToolType::Heart: return ShapeType::Heart;
    case ToolType::Checkmark: return ShapeType::Checkmark;
    case ToolType::Cross: return ShapeType::Cross;
    // Every tool that is not a shape gives nullopt, which lets UpdatePending fall through to its
    // other kinds.
    default: return std::nullopt;
    }
}

// A drag that is nearly flat becomes a band 22 tall centred between the two y values. For example,
// start (10,100) and end (200,105) have height 5 (under 18) and width 190 (over 4), so mid is
// 102.5 and the band runs from 91.5 to 113.5. Any other drag keeps its rect unnormalised.
Rect2F HighlightRectForDrag(Point2F start, Point2F end) {
    Rect2F rect(start.x, start.y, end.x, end.y);
    const float height = rect.bottom - rect.top;
    const float width = rect.right - rect.left;
    if ((height < 0 ? -height : height) < 18.0f && (width < 0 ? -width : width) > 4.0f) {
        const float mid = (start.y + end.y) / 2.0f;
        rect.top = mid - 11.0f;
        rect.bottom = mid + 11.0f;
    }
    return rect;
}

// Handles 0 to 3 are the top-left, top-right, bottom-left and bottom-right corners of the
// normalised rect; any other value gives the bottom-right corner.
Point2F HandlePosition(const Rect2F& rect, int handle) {
    const Rect2F n = NormalizeRect(rect);
    switch (handle) {
    case 0: return Point2F(n.left, n.top);
    case 1: return Point2F(n.right, n.top);
    case 2: return Point2F(n.left, n.bottom);
    default: return Point2F(n.right, n.bottom);
    }
}

// Corners are tried in order 0 to 3 and the first one within the radius (edge included) wins, so
// on a rect smaller than the radius the lower index is chosen. Returns -1 when no corner is near.
int HandleAtPoint(const Rect2F& rect, Point2F point, float radius) {
    for (int handle = 0; handle < 4; ++handle) {
        const Point2F corner = HandlePosition(rect, handle);
        const float dx = point.x - corner.x;
        const float dy = point.y - corner.y;
        if (dx * dx + dy * dy <= radius * radius) {
            return handle;
        }
    }
    return -1;
}

// Only the corner named by `handle` follows the point, so dragging past the opposite edge gives
// reversed edges, which FinishGesture normalises. An unknown handle returns the normalised
// original.
Rect2F ResizedRect(const Rect2F& original, int handle, Point2F point) {
    Rect2F r = NormalizeRect(original);
    switch (handle) {
    case 0: r.left = point.x; r.top = point.y; break;
    case 1: r.right = point.x; r.top = point.y; break;
    case 2: r.left = point.x; r.bottom = point.y; break;
    case 3: r.right = point.x; r.bottom = point.y; break;
    default: break;
    }
    return r;
}

bool RectsTouch(const Rect2F& a, const Rect2F& b) {
    // Edges count as touching, so rects that share only a border, or a zero-size marquee lying on
    // an edge, still touch.
    return !(a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom);
}

const std::array<VariantMenuItem, 3> ARROW_MENU_ITEMS{{
    {kArrowMenuArrowId, "editor.tools.arrow", ToolType::Arrow, false},
    {kArrowMenuDoubleArrowId, "editor.tools.double_arrow", ToolType::DoubleArrow, false},
    {kArrowMenuLineId, "editor.tools.line", ToolType::Line, false},
}};

// One entry per shape tool, in toolbar order, each a tool that ShapeTypeForTool maps.
const std::array<VariantMenuItem, 14> SHAPE_MENU_ITEMS{{
    {2101, "editor.tools.rectangle", ToolType::Rectangle, false},
    {2102, "editor.tools.filled_rectangle", ToolType::FilledRectangle, false},
    {2103, "editor.tools.rounded_rectangle", ToolType::RoundedRectangle, false},
    {2104, "editor.tools.ellipse", ToolType::Ellipse, false},
    {2105, "editor.tools.filled_ellipse", ToolType::FilledEllipse, false},
    {2106, "editor.tools.triangle", ToolType::Triangle, false},
    {2107, "editor.tools.filled_triangle", ToolType::FilledTriangle, false},
    {2108, "editor.tools.diamond", ToolType::Diamond, false},
    {2109, "editor.tools.filled_diamond", ToolType::FilledDiamond, false},
    {2110, "editor.tools.star", ToolType::Star, true},
    {2111, "editor.tools.filled_star", ToolType::FilledStar, false},
    {2112, "editor.tools.heart", ToolType::Heart, false},
    {2113, "editor.tools.checkmark", ToolType::Checkmark, false},
    {2114, "editor.tools.cross", ToolType::Cross, false},
}};

// Both tables are searched in turn; an id found in neither gives nullopt, and the arrow table is
// read first.
std::optional<ToolType> ToolForVariantMenuCommand(int commandId) {
    for (const VariantMenuItem& item : ARROW_MENU_ITEMS) {
        if (item.id == commandId) {
            return item.tool;
        }
    }
    for (const VariantMenuItem& item : SHAPE_MENU_ITEMS) {
        if (item.id == commandId) {
            return item.tool;
        }
    }
    return std::nullopt;
}

namespace {

// The eraser samples the path between two pointer positions this far apart (capture pixels),
// closer than any annotation's hit tolerance; a very long jump takes at most so many samples.
constexpr float kEraserStep = 2.0f;
// A 100 px jump takes ceil(100 / 2) = 50 samples; past 8000 px the cap of 4000 spreads the samples
// wider than kEraserStep.
constexpr int kMaxEraserSamples = 4000;

// An answer that leaves the message to the window's next step or its default processing.
EditorAction NotConsumed() {
    // Every other flag keeps its default.
    EditorAction action;
    action.consumed = false;
    return action;
}

}  // namespace

// Each flag is ORed, so a request made by either action survives. copyText is replaced only when
// `other` carries one. `consumed` is not merged and keeps this action's value.
EditorAction& EditorAction::Merge(const EditorAction& other) {
    repaint = repaint || other.repaint;
    captureMouse = captureMouse || other.captureMouse;
    releaseMouse = releaseMouse || other.releaseMouse;
    updateCursor = updateCursor || other.updateCursor;
    startCaretTimer = startCaretTimer || other.startCaretTimer;
    stopCaretTimer = stopCaretTimer || other.stopCaretTimer;
    advanceRainbow = advanceRainbow || other.advanceRainbow;
    annotationsChanged = annotationsChanged || other.annotationsChanged;
    pasteRequested = pasteRequested || other.pasteRequested;
    beep = beep || other.beep;
    caretBlink = caretBlink || other.caretBlink;
    if (other.copyText) {
        copyText = other.copyText;
    }
    return *this;
}

// ---- the controller --------------------------------------------------------------------------

EditorController::EditorController() {
    // The history reports every change through this flag; TakeHistoryChange collects it, so
    // several commands in one event give a single report.
    m_history.m_onChanged = [this] { m_historyChanged = true; };
}

EditorController::~EditorController() {
    // The commands may name annotations of the list; they go first.
    m_history.Clear();
}

// Reading clears the flag, so a second call without a new change returns an empty action.
EditorAction EditorController::TakeHistoryChange() {
    EditorAction action;
    if (m_historyChanged) {
        m_historyChanged = false;
        action.annotationsChanged = true;
        action.repaint = true;
    }
    return action;
}

// The edit is committed first so that typed text is kept; capture is released only when a drawing
// or text-drag gesture held it, and CancelGesture puts back a half-done move or resize.
EditorAction EditorController::Reset() {
    EditorAction action = CommitTextEditing();
    if (m_drawing || m_textDragSelecting) {
        action.releaseMouse = true;
    }
    CancelGesture();
    action.repaint = true;
    action.updateCursor = true;
    return action;
}

// Reset comes first so that a put-back resize still reaches an annotation in the list. The history
// is cleared before the list, for the same reason as in the destructor, and a change reported by
// the clearing is dropped.
void EditorController::ClearAnnotations() {
    Reset();
    m_primary = nullptr;
    m_history.Clear();
    m_annotations.clear();
    m_historyChanged = false;
}

// The list is swapped out before ClearAnnotations, so the clearing only empties the history and
// the caller receives the annotations untouched.
AnnotationList EditorController::TakeAnnotations() {
    Reset();
    AnnotationList taken;
    taken.swap(m_annotations);
    ClearAnnotations();
    return taken;
}

// The loaded annotations come with an empty history, so no undo step can remove them.
void EditorController::LoadAnnotations(AnnotationList annotations) {
    ClearAnnotations();
    m_annotations = std::move(annotations);
}

// Afterwards no gesture is running and a pending annotation is dropped without being added; the
// selection and m_primary are kept.
void EditorController::CancelGesture() {
    // A half-done move or resize is put back, so the list matches what the history knows.
    if (m_moving && (m_moveTotalX != 0.0f || m_moveTotalY != 0.0f)) {
        for (const auto& entry : m_annotations) {
            if (entry && entry->IsSelected()) {
                entry->MoveBy(-m_moveTotalX, -m_moveTotalY);
            }
        }
    }
    if (m_resizing && m_resizeTarget) {
        m_resizeTarget->SetRect(m_resizeOriginalRect);
    }
    m_drawing = false;
    m_pending.reset();
    m_moving = false;
    m_moveTotalX = 0.0f;
    m_moveTotalY = 0.0f;
    m_marqueeActive = false;
    m_resizing = false;
    m_resizeHandle = -1;
    m_resizeTarget = nullptr;
    m_hoverHandle = -1;
    m_textDragSelecting = false;
}

// ---- selection helpers -----------------------------------------------------------------------

int EditorController::TopmostHit(Point2F point) const {
    // Walks from the end of the list, where the last-drawn annotation sits, so the topmost hit
    // wins; null entries are skipped.
    for (size_t i = m_annotations.size(); i-- > 0;) {
        const Annotation* entry = m_annotations[i].get();
        // What is not drawn cannot be picked.
        if (entry && entry->IsVisible() && entry->HitTest(point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first selected one in list order, which is the bottom-most.
Annotation* EditorController::FirstSelected() const {
    for (const auto& entry : m_annotations) {
        if (entry && entry->IsSelected()) {
            return entry.get();
        }
    }
    return nullptr;
}

bool EditorController::AnySelected() const {
    return FirstSelected() != nullptr;
}

// m_primary is left as it is; each caller clears or resets it.
void EditorController::ClearSelectionFlags() {
    for (const auto& entry : m_annotations) {
        if (entry) {
            entry->SetSelected(false);
        }
    }
}

Rect2F EditorController::MarqueeRect() const {
    return NormalizeRect(Rect2F(m_marqueeStart.x, m_marqueeStart.y, m_marqueeEnd.x, m_marqueeEnd.y));
}

// Repaint is asked for only when something was selected; the cursor is always updated because the
// hover handle is cleared.
EditorAction EditorController::DeselectAll() {
    EditorAction action;
    const bool anySelected = AnySelected();
    ClearSelectionFlags();
    m_primary = nullptr;
    m_moving = false;
    m_resizing = false;
    m_resizeHandle = -1;
    m_hoverHandle = -1;
    m_resizeTarget = nullptr;
    action.repaint = anySelected;
    action.updateCursor = true;
    return action;
}

int EditorController::GetNextStepNumber() const {
    return StepNumberAnnotation::GetNextStep(m_annotations);
}

// An edit shows the I-beam whatever the tool. Handles 0 and 3 lie on the top-left to bottom-right
// diagonal, hence NWSE.
EditorCursor EditorController::GetCursor() const {
    if (m_editing) {
        return EditorCursor::IBeam;
    }
    if (m_tool.tool != ToolType::Select) {
        return EditorCursor::Default;
    }
    const int handle = m_resizing ? m_resizeHandle : m_hoverHandle;
    if (handle == 0 || handle == 3) {
        return EditorCursor::SizeNWSE;
    }
    if (handle == 1 || handle == 2) {
        return EditorCursor::SizeNESW;
    }
    return m_moving ? EditorCursor::SizeAll : EditorCursor::Default;
}

// Only the primary annotation shows handles, and only when it can be resized; the result tells
// callers whether a repaint and a cursor update are needed.
bool EditorController::UpdateHoverHandle(const PointerInput& input) {
    const int old = m_hoverHandle;
    m_hoverHandle = -1;
    if (m_tool.tool == ToolType::Select && m_primary && m_primary->CanResize()) {
        m_hoverHandle = HandleAtPoint(m_primary->GetRect(), input.point, HandleHitRadius(input.zoom));
    }
    return m_hoverHandle != old;
}

// ---- creating annotations --------------------------------------------------------------------

void EditorController::StyleNew(Annotation& annotation, bool withThickness) const {
    // Text blocks, step numbers and highlights are styled without thickness.
    annotation.SetColor(m_tool.color);
    if (withThickness) {
        annotation.SetThickness(m_tool.thickness);
    }
}

// advanceRainbow is set when the tool's rainbow option is on, so the window can move on after each
// added annotation.
EditorAction EditorController::AddAnnotation(std::unique_ptr<Annotation> annotation) {
    m_history.PushAndExecute(std::make_unique<AddAnnotationCommand>(m_annotations, std::move(annotation)));
    EditorAction action = TakeHistoryChange();
    action.advanceRainbow = m_tool.rainbow;
    return action;
}

// The pointer is kept before ownership moves into the command; StartTextEditing checks it against
// the list before using it.
EditorAction EditorController::PlaceForEditing(std::unique_ptr<Annotation> annotation) {
    Annotation* placed = annotation.get();
    EditorAction action = AddAnnotation(std::move(annotation));
    // The gesture ends at the press: typing follows, not a drag.
    m_drawing = false;
    action.Merge(StartTextEditing(placed, true));
    return action;
}

// The pending annotation is rebuilt from the drag start and end on every move. Arrows and measure
// lines take the two points, shapes and blur take the unnormalised rect, and blur takes no colour.
// A tool matched by none leaves m_pending null, so FinishGesture adds nothing.
void EditorController::UpdatePending(ToolType tool) {
    const Rect2F dragged(m_dragStart.x, m_dragStart.y, m_dragEnd.x, m_dragEnd.y);
    std::unique_ptr<Annotation> pending;
    if (ui::IsArrowTool(tool)) {
        const ArrowStyle style = tool == ToolType::Line          ? ArrowStyle::Line
                                 : tool == ToolType::DoubleArrow ? ArrowStyle::DoubleArrow
                                                                 : ArrowStyle::Arrow;
        pending = std::make_unique<ArrowAnnotation>(m_dragStart, m_dragEnd, style);
        StyleNew(*pending, true);
    } else if (const std::optional<ShapeType> shape = ShapeTypeForTool(tool)) {
        pending = std::make_unique<ShapeAnnotation>(dragged, *shape);
        StyleNew(*pending, true);
    } else if (tool == ToolType::BlurRegion) {
        pending = std::make_unique<BlurRegionAnnotation>(dragged, kBlurBlockSize);
    } else if (tool == ToolType::Highlight) {
        pending = std::make_unique<HighlightAnnotation>(HighlightRectForDrag(m_dragStart, m_dragEnd));
        StyleNew(*pending, false);
    } else if (tool == ToolType::MeasureLine) {
        pending = std::make_unique<MeasureLineAnnotation>(m_dragStart, m_dragEnd);
        StyleNew(*pending, true);
    }
    m_pending = std::move(pending);
}

// Only the topmost annotation under the point goes per sample; m_primary and the hover handle are
// cleared so nothing keeps naming the deleted annotation.
void EditorController::EraseAt(Point2F point, EditorAction& action) {
    const int index = TopmostHit(point);
    if (index < 0) {
        return;
    }
    Annotation* victim = m_annotations[static_cast<size_t>(index)].get();
    // Nothing may keep pointing at it once the command holds it.
    victim->SetSelected(false);
    if (m_primary == victim) {
        m_primary = nullptr;
        m_hoverHandle = -1;
    }
    m_history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_annotations, static_cast<size_t>(index)));
    action.Merge(TakeHistoryChange());
}

void EditorController::EraseAlong(Point2F from, Point2F to, EditorAction& action) {
    // A quick sweep reports positions far apart: everything the pointer passed over between them
    // goes, not only what lay under the reported positions.
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    // A 10 px move from (0,0) to (10,0) gives ceil(10 / 2) = 5 steps, sampling x = 2, 4, 6, 8 and
    // 10. A zero-length move still takes one sample, at `to`. `from` itself was already sampled by
    // the press or the previous move.
    const int steps = std::clamp(static_cast<int>(std::ceil(length / kEraserStep)), 1, kMaxEraserSamples);
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        EraseAt(Point2F(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), action);
    }
}

// ---- the left button -------------------------------------------------------------------------

EditorAction EditorController::OnLeftButtonDown(const PointerInput& input) {
    EditorAction action;
    // The window normally ends an edit on its own first (OnTextEditPress); a press never runs a
    // tool under a running edit.
    if (m_editing) {
        action.Merge(CommitTextEditing());
    }
    // A press whose release never came (the capture went elsewhere) ends that gesture first.
    if (m_drawing) {
        action.Merge(FinishGesture());
    }
    const Point2F p = input.point;
    const ToolType tool = m_tool.tool;
    // Drawing tools drop the selection, while Select leaves it for SelectionPress to decide.
    if (tool != ToolType::Select) {
        action.Merge(DeselectAll());
    }
    m_gestureTool = tool;
    m_drawing = true;
    m_dragStart = p;
    m_dragEnd = p;
    m_pending.reset();
    // The freehand stroke starts at the press point; moves only add points to it.
    if (tool == ToolType::Freehand) {
        auto stroke = std::make_unique<FreehandAnnotation>(p, m_tool.thickness);
        stroke->SetColor(m_tool.color);
        m_pending = std::move(stroke);
    }

    switch (tool) {
    case ToolType::Select:
        action.Merge(SelectionPress(input));
        break;
    case ToolType::Text: {
        auto text = std::make_unique<TextBlockAnnotation>(p, std::wstring());
        StyleNew(*text, false);
        action.Merge(PlaceForEditing(std::move(text)));
        break;
    }
    // A step number is complete at the press, so the gesture ends here and no capture is asked
    // for.
    case ToolType::StepNumber: {
        auto step = std::make_unique<StepNumberAnnotation>(p, GetNextStepNumber(), kStepNumberRadius);
        StyleNew(*step, false);
        action.Merge(AddAnnotation(std::move(step)));
        m_drawing = false;
        break;
    }
    case ToolType::Callout: {
        auto callout = std::make_unique<CalloutAnnotation>(p, p.Offset(kCalloutOffsetX, kCalloutOffsetY), std::wstring());
        StyleNew(*callout, true);
        action.Merge(PlaceForEditing(std::move(callout)));
        break;
    }
    // The press point is erased now and remembered, so the first move sweeps from it.
    case ToolType::Eraser:
        m_eraseLast = p;
        EraseAt(p, action);
        break;
    default:
        break;
    }
    // Capture is asked for only while a gesture still runs; text, callout and step number have
    // already ended theirs.
    action.captureMouse = m_drawing;
    action.repaint = true;
    action.updateCursor = true;
    return action;
}

// Tried in order: a handle of the primary annotation starts a resize, otherwise an annotation
// under the point is selected and moved, otherwise a marquee starts.
EditorAction EditorController::SelectionPress(const PointerInput& input) {
    EditorAction action;
    action.repaint = true;
    const Point2F p = input.point;
    // The handle under the press itself, so a press that no move preceded still finds it.
    UpdateHoverHandle(input);
    if (m_hoverHandle >= 0 && m_primary && m_primary->CanResize()) {
        m_resizing = true;
        m_resizeHandle = m_hoverHandle;
        m_resizeTarget = m_primary;
        m_resizeOriginalRect = m_primary->GetRect();
        return action;
    }

    const int index = TopmostHit(p);
    const bool toggle = input.shift || input.ctrl;
    if (index >= 0) {
        Annotation* hit = m_annotations[static_cast<size_t>(index)].get();
        // Shift or Ctrl toggles the hit annotation. Unselecting the primary hands that role to the
        // first still-selected annotation, or to none.
        if (toggle) {
            const bool nowSelected = !hit->IsSelected();
            hit->SetSelected(nowSelected);
            if (nowSelected) {
                m_primary = hit;
            } else if (m_primary == hit) {
                m_primary = FirstSelected();
            }
        } else {
            // A plain press on an already-selected annotation keeps the whole selection so the
            // group can be dragged; a press on an unselected one selects it alone.
            if (!hit->IsSelected()) {
                for (const auto& entry : m_annotations) {
                    if (entry) {
                        entry->SetSelected(entry.get() == hit);
                    }
                }
            }
            m_primary = hit;
        }
        // A move starts only when the hit annotation ends up selected; toggling one off starts
        // neither a move nor a marquee.
        if (hit->IsSelected()) {
            m_moving = true;
            m_moveLast = p;
            m_moveTotalX = 0.0f;
            m_moveTotalY = 0.0f;
        }
    } else {
        // A plain press on empty space clears the selection; with Shift or Ctrl the marquee adds
        // to it instead.
        if (!toggle) {
            ClearSelectionFlags();
            m_primary = nullptr;
        }
        m_marqueeActive = true;
        m_marqueeStart = p;
        m_marqueeEnd = p;
    }
    // The hover handle is worked out again, since the primary may have changed.
    m_hoverHandle = -1;
    UpdateHoverHandle(input);
    return action;
}

// The additive mode only ever adds, so what was selected before the press stays selected;
// otherwise the selection becomes exactly what the band touches. Hidden annotations are left
// alone, and m_primary is settled only at the release.
void EditorController::UpdateMarquee(bool additive) {
    const Rect2F band = MarqueeRect();
    for (const auto& entry : m_annotations) {
        if (!entry || !entry->IsVisible()) {
            continue;
        }
        const bool touches = RectsTouch(band, entry->GetBounds());
        if (additive) {
            if (touches) {
                entry->SetSelected(true);
            }
        } else {
            entry->SetSelected(touches);
        }
    }
}

EditorAction EditorController::OnMouseMove(const PointerInput& input) {
    EditorAction action;
    const Point2F p = input.point;
    // During a text drag the caret follows the pointer and nothing else runs.
    if (m_textDragSelecting) {
        if (m_editing && m_editTarget) {
            const size_t pos = m_editTarget->GetTextPositionFromPoint(p, m_textFactory.Get());
            if (m_text.DragCaretTo(pos)) {
                Publish(false);
                action.repaint = true;
            }
        }
        return action;
    }
    // Without a gesture a move only updates the hover handle.
    if (!m_drawing) {
        if (UpdateHoverHandle(input)) {
            action.repaint = true;
            action.updateCursor = true;
        }
        return action;
    }

    m_dragEnd = p;
    switch (m_gestureTool) {
    case ToolType::Select:
        if (m_resizing && m_resizeTarget) {
            // Each move resizes from the original rect, so the result depends only on the current
            // point, not on the path taken.
            m_resizeTarget->SetRect(ResizedRect(m_resizeOriginalRect, m_resizeHandle, p));
        } else if (m_moving) {
            // The delta since the last move is applied live, and the running total is kept for the
            // single undo step or for putting the move back.
            const float dx = p.x - m_moveLast.x;
            const float dy = p.y - m_moveLast.y;
            for (const auto& entry : m_annotations) {
                if (entry && entry->IsSelected()) {
                    entry->MoveBy(dx, dy);
                }
            }
            m_moveTotalX += dx;
            m_moveTotalY += dy;
            m_moveLast = p;
        } else if (m_marqueeActive) {
            m_marqueeEnd = p;
            UpdateMarquee(input.shift || input.ctrl);
        }
        break;
    case ToolType::Eraser:
        EraseAlong(m_eraseLast, p, action);
        m_eraseLast = p;
        break;
    case ToolType::Freehand:
        if (m_pending) {
            // The cast holds because under Freehand m_pending is only the stroke made at the
            // press; UpdatePending is never reached for this tool.
            static_cast<FreehandAnnotation*>(m_pending.get())->AddPoint(p);
        }
        break;
    default:
        UpdatePending(m_gestureTool);
        break;
    }
    action.repaint = true;
    return action;
}

EditorAction EditorController::FinishGesture() {
    EditorAction action;
    m_drawing = false;
    action.releaseMouse = true;
    action.repaint = true;
    action.updateCursor = true;
    if (m_gestureTool == ToolType::Select) {
        if (m_resizing) {
            if (m_resizeTarget) {
                const Rect2F normalized = NormalizeRect(m_resizeTarget->GetRect());
                // Compared with the start normalised too: a shape drawn right to left keeps its
                // edges reversed, and a click on its handle (or a drag back) must change nothing
                // and leave no empty undo step.
                const Rect2F start = NormalizeRect(m_resizeOriginalRect);
                if (normalized.left == start.left && normalized.top == start.top && normalized.right == start.right &&
                    normalized.bottom == start.bottom) {
                    // An unchanged rect gets its original back exactly, reversed edges included,
                    // and nothing is pushed.
                    m_resizeTarget->SetRect(m_resizeOriginalRect);
                } else {
                    // The stored rect is the normalised one, which the command records as the new
                    // state.
                    m_resizeTarget->SetRect(normalized);
                    m_history.PushAndExecute(
                        std::make_unique<ResizeAnnotationCommand>(m_resizeTarget, m_resizeOriginalRect, normalized));
                }
            }
            m_resizing = false;
            m_resizeHandle = -1;
            m_resizeTarget = nullptr;
        } else if (m_moving) {
            // A press that never moved pushes nothing.
            if (m_moveTotalX != 0.0f || m_moveTotalY != 0.0f) {
                // Moved live; put back, then moved forward once more by the command, so that one
                // undo step holds the whole drag.
                std::vector<Annotation*> moved;
                for (const auto& entry : m_annotations) {
                    if (entry && entry->IsSelected()) {
                        entry->MoveBy(-m_moveTotalX, -m_moveTotalY);
                        moved.push_back(entry.get());
                    }
                }
                if (!moved.empty()) {
                    m_history.PushAndExecute(
                        std::make_unique<MoveAnnotationCommand>(std::move(moved), m_moveTotalX, m_moveTotalY));
                }
            }
            m_moving = false;
            m_moveTotalX = 0.0f;
            m_moveTotalY = 0.0f;
        } else if (m_marqueeActive) {
            m_marqueeActive = false;
            // After a marquee the primary becomes the first selected annotation in list order.
            m_primary = FirstSelected();
        }
        action.Merge(TakeHistoryChange());
    } else if (m_gestureTool != ToolType::Eraser) {
        if (m_pending) {
            action.Merge(AddAnnotation(std::move(m_pending)));
        }
        action.Merge(DeselectAll());
    }
    m_pending.reset();
    return action;
}

EditorAction EditorController::OnLeftButtonUp(const PointerInput& /*input*/) {
    EditorAction action;
    if (m_textDragSelecting) {
        m_textDragSelecting = false;
        action.releaseMouse = true;
        return action;
    }
    if (!m_drawing) {
        return action;
    }
    return FinishGesture();
}

// The capture is already gone, so the finished gesture must not ask to release it; a text drag
// simply ends.
EditorAction EditorController::OnCaptureLost() {
    EditorAction action;
    m_textDragSelecting = false;
    if (m_drawing) {
        action = FinishGesture();
        action.releaseMouse = false;
    }
    return action;
}

// Inside the edited text a double-click selects a word. Elsewhere it commits the edit and starts
// editing a text or callout under the point; otherwise it is left unconsumed for the default
// processing.
EditorAction EditorController::OnLeftButtonDoubleClick(const PointerInput& input) {
    EditorAction action;
    const Point2F p = input.point;
    if (m_editing && m_editTarget && m_editTarget->HitTest(p)) {
        m_text.SelectWordAt(m_editTarget->GetTextPositionFromPoint(p, m_textFactory.Get()));
        Publish(false);
        action.repaint = true;
        return action;
    }
    action.Merge(CommitTextEditing());
    const int index = TopmostHit(p);
    if (index >= 0) {
        Annotation* hit = m_annotations[static_cast<size_t>(index)].get();
        if (hit->GetType() == AnnotationType::Text || hit->GetType() == AnnotationType::Callout) {
            action.Merge(StartTextEditing(hit, false));
            return action;
        }
    }
    action.consumed = false;
    return action;
}

// ---- text editing ----------------------------------------------------------------------------

void EditorController::Publish(bool textChanged) {
    // The text is copied only when it changed; the caret, its blink state and the anchor are
    // always copied.
    if (!m_editTarget) {
        return;
    }
    if (textChanged) {
        m_editTarget->SetText(m_text.Text());
    }
    m_editTarget->SetEditing(true, m_text.Caret(), m_text.IsCaretVisible(), m_text.Anchor());
}

// Refuses an annotation that is not in the list, and a second start on the one already being
// edited. Any other edit is committed first. A new text starts empty and records the undo depth,
// so that EndTextEditing can recognise its addition later.
EditorAction EditorController::StartTextEditing(Annotation* annotation, bool isNew) {
    EditorAction action;
    if (!annotation) {
        return action;
    }
    const bool inList = std::any_of(m_annotations.begin(), m_annotations.end(),
                                    [annotation](const auto& entry) { return entry.get() == annotation; });
    if (!inList || (m_editing && m_editTarget == annotation)) {
        return action;
    }
    if (m_editing) {
        action.Merge(CommitTextEditing());
    }
    m_editing = true;
    m_editTarget = annotation;
    m_editIsNew = isNew;
    m_originalText = annotation->GetText();
    m_text.Begin(isNew ? std::wstring() : m_originalText);
    m_textDragSelecting = false;
    if (isNew) {
        m_editAddDepth = m_history.UndoDepth();
    }
    Publish(true);
    action.startCaretTimer = true;
    action.repaint = true;
    action.updateCursor = true;
    return action;
}

// The pointers that may name the annotation are cleared before the entry is erased, so none of
// them keeps naming it.
void EditorController::RemoveFromList(const Annotation* annotation) {
    if (m_primary == annotation) {
        m_primary = nullptr;
    }
    if (m_resizeTarget == annotation) {
        m_resizeTarget = nullptr;
        m_resizing = false;
    }
    const auto found = std::find_if(m_annotations.begin(), m_annotations.end(),
                                    [annotation](const auto& entry) { return entry.get() == annotation; });
    if (found != m_annotations.end()) {
        m_annotations.erase(found);
    }
}

// There are three outcomes: kept non-empty text is set; a new text that ends empty, or any
// cancelled new text, leaves the list; an existing text gets its original back. For example,
// committing an existing text whose typed text is now empty restores the original, because
// keepText is true but `typed` is empty and the text is not new.
EditorAction EditorController::EndTextEditing(bool keepText) {
    EditorAction action;
    if (!m_editing) {
        return action;
    }
    action.stopCaretTimer = true;
    action.repaint = true;
    action.updateCursor = true;
    if (m_textDragSelecting) {
        action.releaseMouse = true;
    }
    m_editing = false;
    m_textDragSelecting = false;
    if (Annotation* target = m_editTarget) {
        target->SetEditing(false, 0, false, 0);
        const std::wstring& typed = m_text.Text();
        if (keepText && !typed.empty()) {
            target->SetText(typed);
            action.annotationsChanged = true;
        } else if (m_editIsNew) {
            // The text never came to be: it leaves the list, and the history forgets its addition
            // (still the newest command: nothing is pushed while an edit runs), so neither undo
            // nor redo can find it.
            const bool addIsNewest = m_history.UndoDepth() == m_editAddDepth && !m_history.CanRedo();
            RemoveFromList(target);
            if (addIsNewest) {
                m_history.DiscardLast();
            }
        } else {
            target->SetText(m_originalText);
        }
    }
    m_editTarget = nullptr;
    m_editIsNew = false;
    m_originalText.clear();
    m_text.Clear();
    return action;
}

EditorAction EditorController::CommitTextEditing() {
    return EndTextEditing(true);
}

EditorAction EditorController::CancelTextEditing() {
    return EndTextEditing(false);
}

// `refused` becomes a beep. Commit is checked before cancel, so a result asking for both commits.
EditorAction EditorController::ApplyTextResult(const TextEditResult& result) {
    EditorAction action;
    action.consumed = result.consumed;
    if (result.Changed()) {
        Publish(result.textChanged);
        action.repaint = true;
    }
    action.copyText = result.copyText;
    action.pasteRequested = result.pasteRequested;
    action.beep = result.refused;
    if (result.commit) {
        action.Merge(CommitTextEditing());
    } else if (result.cancel) {
        action.Merge(CancelTextEditing());
    }
    return action;
}

// A press inside the edited annotation places the caret (Shift extends the selection) and starts a
// text drag with capture. A press outside commits and stays unconsumed, so the tool still handles
// it.
EditorAction EditorController::OnTextEditPress(const PointerInput& input) {
    if (!m_editing) {
        return NotConsumed();
    }
    EditorAction action;
    if (m_editTarget && m_editTarget->HitTest(input.point)) {
        const size_t pos = m_editTarget->GetTextPositionFromPoint(input.point, m_textFactory.Get());
        m_text.PlaceCaret(pos, input.shift);
        m_textDragSelecting = true;
        Publish(false);
        action.captureMouse = true;
        action.repaint = true;
        return action;
    }
    action = CommitTextEditing();
    action.consumed = false;
    return action;
}

EditorAction EditorController::OnKeyDown(unsigned virtualKey, bool ctrl, bool shift, bool alt) {
    if (!m_editing) {
        return NotConsumed();
    }
    // Ctrl together with Alt, as AltGr sends it, is not treated as Ctrl, so AltGr characters reach
    // OnChar. Every key is consumed while an edit runs.
    EditorAction action = ApplyTextResult(m_text.OnKeyDown(virtualKey, ctrl && !alt, shift));
    action.consumed = true;
    return action;
}

EditorAction EditorController::OnChar(wchar_t code, bool ctrl, bool shift) {
    if (!m_editing) {
        return NotConsumed();
    }
    return ApplyTextResult(m_text.OnChar(code, ctrl, shift));
}

EditorAction EditorController::PasteText(const std::optional<std::wstring>& clipboardText) {
    // Without an edit or without clipboard text nothing happens.
    if (!m_editing || !clipboardText) {
        return EditorAction();
    }
    return ApplyTextResult(m_text.Paste(*clipboardText));
}

// Each tick flips the caret's visibility and publishes it; without an edit the tick does nothing.
EditorAction EditorController::OnCaretTimer() {
    EditorAction action;
    if (m_editing && m_editTarget) {
        m_text.ToggleCaretBlink();
        Publish(false);
        action.caretBlink = true;
    }
    return action;
}

// The edit is committed, and the message is left for the window's own focus handling.
EditorAction EditorController::OnFocusLost() {
    EditorAction action = CommitTextEditing();
    action.consumed = false;
    return action;
}

// A repaint is asked for even when no edit runs.
EditorAction EditorController::RecolorEditedText(const Color4F& color) {
    EditorAction action;
    if (m_editing && m_editTarget) {
        m_editTarget->SetColor(color);
    }
    action.repaint = true;
    return action;
}

// ---- commands --------------------------------------------------------------------------------

EditorAction EditorController::RunHistory(bool undo) {
    // The edit is committed and any gesture put back first, so the list matches what the history
    // knows before it is stepped.
    EditorAction action = CommitTextEditing();
    if (m_drawing || m_textDragSelecting) {
        action.releaseMouse = true;
    }
    CancelGesture();
    // Deselected before, so whatever leaves the list leaves unselected, and after, so whatever
    // comes back comes back unselected: no handle of a vanished annotation can be grabbed.
    action.Merge(DeselectAll());
    if (undo) {
        m_history.Undo();
    } else {
        m_history.Redo();
    }
    action.Merge(DeselectAll());
    action.Merge(TakeHistoryChange());
    action.repaint = true;
    action.updateCursor = true;
    return action;
}

EditorAction EditorController::Undo() {
    return RunHistory(true);
}

EditorAction EditorController::Redo() {
    return RunHistory(false);
}

// Walking from the back means erasing index i never shifts the indices of the selected entries
// still to visit. Each deletion is its own command, so each undo brings back one annotation.
EditorAction EditorController::DeleteSelected() {
    if (!AnySelected()) {
        return NotConsumed();
    }
    EditorAction action;
    if (m_drawing) {
        action.releaseMouse = true;
    }
    CancelGesture();
    for (size_t i = m_annotations.size(); i-- > 0;) {
        Annotation* entry = m_annotations[i].get();
        if (entry && entry->IsSelected()) {
            entry->SetSelected(false);
            m_history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_annotations, i));
        }
    }
    m_primary = nullptr;
    action.Merge(TakeHistoryChange());
    action.repaint = true;
    action.updateCursor = true;
    return action;
}

// Escape works in layers: first it ends a marquee and keeps the selection it made; then it cancels
// the gesture and deselects; with neither it is left unconsumed.
EditorAction EditorController::EscapeSelection() {
    EditorAction action;
    if (m_marqueeActive) {
        m_marqueeActive = false;
        action.repaint = true;
        return action;
    }
    if (AnySelected()) {
        if (m_drawing) {
            action.releaseMouse = true;
        }
        CancelGesture();
        action.Merge(DeselectAll());
        action.repaint = true;
        return action;
    }
    action.consumed = false;
    return action;
}

}  // namespace tesselora::editor
