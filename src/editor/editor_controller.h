#pragma once

#include <dwrite.h>
#include <wrl/client.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/geometry.h"
#include "editor/annotations/annotation.h"
#include "editor/annotations/command_history.h"
#include "editor/annotations/shape_annotation.h"
#include "editor/text_edit_model.h"
#include "ui/toolbar.h"

namespace tesselora::editor {

// ---- plain rules of the tools ------------------------------------------------------------------

inline constexpr size_t kHistoryDepth = 100;
inline constexpr float kStepNumberRadius = 14.0f;
inline constexpr int kBlurBlockSize = 10;
// A new callout's bubble sits this far from the clicked anchor.
inline constexpr float kCalloutOffsetX = 50.0f;
inline constexpr float kCalloutOffsetY = -30.0f;

// Hit radius of a corner handle in image pixels: 9 DIPs on screen, never under 6 image pixels.
float HandleHitRadius(float zoom);
// The shape a shape tool (4-17) draws; nullopt for any other tool.
std::optional<ShapeType> ShapeTypeForTool(ui::ToolType tool);
// The rectangle of a highlight dragged from `start` to `end`: as dragged, except that a flat
// drag (under 18 high, over 4 wide) becomes a 22-pixel band centred on it.
Rect2F HighlightRectForDrag(Point2F start, Point2F end);
// Corner `handle` (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of the normalised
// `rect`.
Point2F HandlePosition(const Rect2F& rect, int handle);
// The first corner of the normalised `rect` within `radius` of `point`, or -1.
int HandleAtPoint(const Rect2F& rect, Point2F point, float radius);
// The rectangle while corner `handle` is dragged to `point`: the original normalised, that corner
// moved, not normalised again (dragging past the opposite corner inverts it until the release).
Rect2F ResizedRect(const Rect2F& original, int handle, Point2F point);
// Touching edges count as intersecting.
bool RectsTouch(const Rect2F& a, const Rect2F& b);

// The variant menus' entries: command id, localisation key, the tool it chooses.
struct VariantMenuItem {
    int id;
    const char* textKey;
    ui::ToolType tool;
    bool separatorBefore;
};
inline constexpr int kArrowMenuArrowId = 2001;
inline constexpr int kArrowMenuDoubleArrowId = 2002;
inline constexpr int kArrowMenuLineId = 2003;
inline constexpr int kShapeMenuFirstId = 2101;
inline constexpr int kShapeMenuLastId = 2114;
extern const std::array<VariantMenuItem, 3> ARROW_MENU_ITEMS;
extern const std::array<VariantMenuItem, 14> SHAPE_MENU_ITEMS;
// The tool a variant menu's result chooses; nullopt for a dismissed menu or an unknown id.
std::optional<ui::ToolType> ToolForVariantMenuCommand(int commandId);

// ---- the controller ----------------------------------------------------------------------------

// The drawing state the toolbar owns, mirrored in before each pointer event.
struct ToolState {
    ui::ToolType tool = ui::ToolType::Freehand;
    Color4F color{0.863f, 0.149f, 0.149f, 1.0f};
    float thickness = 3.5f;
    bool rainbow = false;
};

// One pointer event on the canvas: the point in image (capture) pixels, the modifiers held and
// the view's zoom (DIPs per image pixel).
struct PointerInput {
    Point2F point;
    bool shift = false;
    bool ctrl = false;
    float zoom = 1.0f;
};

// The pointer shape the controller asks for; Default leaves it to the window.
enum class EditorCursor { Default, IBeam, SizeAll, SizeNWSE, SizeNESW };

// What the window must do after one call. Flags add up when actions are merged.
struct EditorAction {
    bool consumed = true;           // false: default processing (or the window's next step)
    bool repaint = false;           // invalidate, no erase (only when the window exists)
    bool captureMouse = false;      // SetCapture
    bool releaseMouse = false;      // ReleaseCapture
    bool updateCursor = false;      // the cursor may have changed
    bool startCaretTimer = false;   // an edit began: caret timer 2003 every 500 ms, SetFocus
    bool stopCaretTimer = false;    // the edit ended: kill timer 2003
    bool advanceRainbow = false;    // an annotation was added in rainbow mode
    bool annotationsChanged = false;  // the history changed or a text was committed (clipboard dirty)
    bool pasteRequested = false;    // read CF_UNICODETEXT and call PasteText (nothing when none)
    std::optional<std::wstring> copyText;  // put as CF_UNICODETEXT on the clipboard
    bool beep = false;              // text refused at the length limit
    bool caretBlink = false;        // only the caret changed: redraw its area alone

    EditorAction& Merge(const EditorAction& other);
};

// The editor's canvas rules without a window: the annotation list and its undo history, the
// tool gestures, the selection and the text edit. Pointer events arrive in image pixels after
// the window has given the toolbar, the save bar, the zoom badge and the area outside the image
// their turn (see the window's press order).
class EditorController {
public:
    EditorController();
    ~EditorController();
    EditorController(const EditorController&) = delete;
    EditorController& operator=(const EditorController&) = delete;

    // ---- state from the window ----
    void SetToolState(const ToolState& state) { m_tool = state; }
    const ToolState& GetToolState() const { return m_tool; }
    // The factory the text kinds use to turn a click into a text index (may be null: index 0).
    void SetTextFactory(Microsoft::WRL::ComPtr<IDWriteFactory> factory) { m_textFactory = std::move(factory); }

    // ---- lifetime ----
    // Ends every gesture, hover, text drag and pending annotation, and commits a running edit,
    // so that nothing points at an annotation and nothing is added later. Show and Hide call it.
    EditorAction Reset();
    // A new capture: Reset, then an empty list and history.
    void ClearAnnotations();
    // The list handed over whole (a running edit committed), leaving an empty list and history.
    AnnotationList TakeAnnotations();
    // A capture opened again with the annotations it had: they replace the list, with no history.
    void LoadAnnotations(AnnotationList annotations);

    // ---- the left button and the mouse on the canvas ----
    // While an edit runs: a press inside the edited text places the caret (Shift extends) and
    // starts a drag selection (consumed); any other press commits the edit and is not consumed,
    // so the window goes on with its press order. Without an edit: not consumed.
    EditorAction OnTextEditPress(const PointerInput& input);
    // A press inside the image that reached the tools.
    EditorAction OnLeftButtonDown(const PointerInput& input);
    // Text drag selection first (consumed); then the running gesture, or the handle hover.
    EditorAction OnMouseMove(const PointerInput& input);
    EditorAction OnLeftButtonUp(const PointerInput& input);
    // Word selection inside the edited text, else commit and open the topmost text or callout
    // under the point; not consumed when neither happened.
    EditorAction OnLeftButtonDoubleClick(const PointerInput& input);
    // The mouse capture went elsewhere mid-gesture: the gesture ends as a release where it was.
    EditorAction OnCaptureLost();

    // ---- keys while an edit runs (the window calls these only when IsEditing()) ----
    // `alt`: Alt is held too. Ctrl with Alt is AltGr, which types characters (AltGr+A gives a
    // letter on many layouts), so it never counts as Ctrl here: the letter must not select all,
    // copy or cut first.
    EditorAction OnKeyDown(unsigned virtualKey, bool ctrl, bool shift, bool alt = false);
    EditorAction OnChar(wchar_t code, bool ctrl, bool shift);
    // The clipboard's text after a pasteRequested action; nullopt when there was none.
    EditorAction PasteText(const std::optional<std::wstring>& clipboardText);
    EditorAction OnCaretTimer();
    EditorAction OnFocusLost();
    // A toolbar click during an edit: the edited text takes the toolbar's colour.
    EditorAction RecolorEditedText(const Color4F& color);

    // ---- text editing ----
    EditorAction StartTextEditing(Annotation* annotation, bool isNew);
    EditorAction CommitTextEditing();
    EditorAction CancelTextEditing();

    // ---- commands ----
    // Undo and Redo, from keys and toolbar buttons: a running edit is committed first and any
    // gesture ends; afterwards nothing is selected and nothing points at an annotation that left
    // the list.
    EditorAction Undo();
    EditorAction Redo();
    // Deletes every selected annotation, one command each (the Delete key); not consumed when
    // nothing is selected.
    EditorAction DeleteSelected();
    // The Escape rule's first two steps: ends a rubber band, else deselects; not consumed when
    // there was neither (the window closes).
    EditorAction EscapeSelection();
    // Deselects everything and ends the selection gestures; repaint only when something was
    // selected. The rubber band is left alone.
    EditorAction DeselectAll();
    int GetNextStepNumber() const;

    // ---- what the window draws and asks ----
    const AnnotationList& Annotations() const { return m_annotations; }
    AnnotationList& Annotations() { return m_annotations; }
    CommandHistory& History() { return m_history; }
    const CommandHistory& History() const { return m_history; }
    Annotation* PendingAnnotation() const { return m_pending.get(); }
    bool IsMarqueeActive() const { return m_marqueeActive; }
    // The rubber band normalised, in image pixels.
    Rect2F MarqueeRect() const;
    Annotation* PrimarySelection() const { return m_primary; }
    bool AnySelected() const;
    bool IsDrawing() const { return m_drawing; }
    bool IsMoving() const { return m_moving; }
    bool IsResizing() const { return m_resizing; }
    int HoverHandle() const { return m_hoverHandle; }
    int ResizeHandle() const { return m_resizeHandle; }
    // The cursor of the Select gestures (handles, move); Default otherwise. IBeam while editing.
    EditorCursor GetCursor() const;

    bool IsEditing() const { return m_editing; }
    bool IsTextDragSelecting() const { return m_textDragSelecting; }
    Annotation* EditTarget() const { return m_editTarget; }
    const TextEditModel& TextEdit() const { return m_text; }

private:
    EditorAction SelectionPress(const PointerInput& input);
    void EraseAt(Point2F point, EditorAction& action);
    void EraseAlong(Point2F from, Point2F to, EditorAction& action);
    void UpdatePending(ui::ToolType tool);
    void UpdateMarquee(bool additive);
    EditorAction FinishGesture();
    void CancelGesture();
    bool UpdateHoverHandle(const PointerInput& input);
    int TopmostHit(Point2F point) const;
    Annotation* FirstSelected() const;
    void ClearSelectionFlags();
    void Publish(bool textChanged);
    EditorAction ApplyTextResult(const TextEditResult& result);
    EditorAction EndTextEditing(bool keepText);
    void RemoveFromList(const Annotation* annotation);
    EditorAction RunHistory(bool undo);
    EditorAction AddAnnotation(std::unique_ptr<Annotation> annotation);
    // Adds a new text or callout and starts editing it.
    EditorAction PlaceForEditing(std::unique_ptr<Annotation> annotation);
    EditorAction TakeHistoryChange();
    void StyleNew(Annotation& annotation, bool withThickness) const;

    AnnotationList m_annotations;
    CommandHistory m_history{kHistoryDepth};
    bool m_historyChanged = false;
    ToolState m_tool;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_textFactory;

    // The gesture.
    bool m_drawing = false;
    ui::ToolType m_gestureTool = ui::ToolType::Select;
    Point2F m_dragStart;
    Point2F m_dragEnd;
    std::unique_ptr<Annotation> m_pending;
    Annotation* m_primary = nullptr;
    bool m_moving = false;
    Point2F m_moveLast;
    Point2F m_eraseLast;  // where the eraser was at the last press or move
    float m_moveTotalX = 0.0f;
    float m_moveTotalY = 0.0f;
    bool m_marqueeActive = false;
    Point2F m_marqueeStart;
    Point2F m_marqueeEnd;
    bool m_resizing = false;
    int m_resizeHandle = -1;
    Annotation* m_resizeTarget = nullptr;
    Rect2F m_resizeOriginalRect;
    int m_hoverHandle = -1;

    // The text edit.
    bool m_editing = false;
    Annotation* m_editTarget = nullptr;
    bool m_editIsNew = false;
    std::wstring m_originalText;
    bool m_textDragSelecting = false;
    size_t m_editAddDepth = 0;  // the undo depth right after a new text's add command
    TextEditModel m_text;
};

}  // namespace tesselora::editor
