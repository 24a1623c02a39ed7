/*
 * Turns the overlay's mouse and keyboard input into capture decisions, without drawing or touching
 * windows itself. Each handler updates the region selector, the drag mode and the hovered window,
 * then returns an OverlayAction telling the caller whether to capture the mouse, repaint, update
 * the cursor, close, or start a region, window or scrolling capture. BeginShowing is needed before
 * each showing so the screen rectangle and the remembered-selection state are current, and
 * EndShowing drops any drag under way. The free functions at the end build the label texts, place
 * the labels and split the overlay into tiles.
 */
#include "overlay/overlay_controller.h"

#include <algorithm>
#include <cstdlib>

#include "i18n/i18n.h"
#include "ui/dip_scale.h"

namespace tesselora::overlay {

namespace {

using HitHandle = RegionSelector::HitHandle;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
// An empty or inverted rectangle has no area; Width and Height can be zero or negative for it.
bool HasArea(const RECT& r) { return r.left < r.right && r.top < r.bottom; }

// Opposite corners share one diagonal cursor; None and Inside fall back to the crosshair.
CursorKind SizingCursor(HitHandle handle) {
    switch (handle) {
        case HitHandle::TopLeft:
        case HitHandle::BottomRight: return CursorKind::SizeNWSE;
        case HitHandle::Top:
        case HitHandle::Bottom: return CursorKind::SizeNS;
        case HitHandle::TopRight:
        case HitHandle::BottomLeft: return CursorKind::SizeNESW;
        case HitHandle::Left:
        case HitHandle::Right: return CursorKind::SizeWE;
        default: return CursorKind::Crosshair;
    }
}

// Inside is the selection's body, which moves rather than resizes, so it is not a handle.
bool IsHandle(HitHandle handle) { return handle != HitHandle::None && handle != HitHandle::Inside; }

}  // namespace

OverlayController::OverlayController(WindowFinder finder) : m_finder(std::move(finder)) {}

// Without a finder the result is an empty WindowInfo, whose null handle every caller treats as no
// window.
WindowInfo OverlayController::FindWindowAt(POINT p) const { return m_finder ? m_finder(p) : WindowInfo{}; }

void OverlayController::BeginShowing(const RECT& screenRect) {
    m_screenRect = screenRect;
    m_dragMode = DragMode::None;
    m_activeHandle = HitHandle::None;
    // A selection still present from the previous showing becomes remembered: a click inside it
    // captures it again instead of starting a move.
    m_rememberedSelection = m_selector.HasSelection();
}

void OverlayController::DetectHoveredWindow(POINT cursor) {
    // Region mode ignores windows, so nothing is looked up there.
    if (m_mode != OverlayMode::Region) {
        AdoptWindowAt(cursor);
    }
}

void OverlayController::EndShowing() {
    m_dragMode = DragMode::None;
    m_activeHandle = HitHandle::None;
    // Only the handle is cleared; the rest of m_hovered stays, but each use tests the handle
    // first.
    m_hovered.handle = nullptr;
}

// Keeps the previous hovered window when nothing is found at `p`, unlike the hover tracking in
// OnMouseMove, which clears it.
void OverlayController::AdoptWindowAt(POINT p) {
    WindowInfo found = FindWindowAt(p);
    if (found.handle) {
        m_hovered = std::move(found);
    }
}

// Escape first drops a selection and only closes on a press with none, so leaving from a selection
// takes two presses; the right-button release behaves the same.
OverlayAction OverlayController::Escape() {
    OverlayAction action;
    if (m_selector.HasSelection()) {
        m_selector.CancelSelection();
        m_rememberedSelection = false;
        action.invalidate = true;
        action.updateCursor = true;
    } else {
        action.kind = OverlayAction::Kind::Close;
    }
    return action;
}

OverlayAction OverlayController::OnRightButtonUp() { return Escape(); }

OverlayAction OverlayController::OnKeyDown(UINT virtualKey) {
    if (virtualKey == VK_ESCAPE) {
        return Escape();
    }
    if (virtualKey != VK_RETURN && virtualKey != VK_SPACE) {
        return {};
    }
    // Scrolling prefers a selection at least kMinScrollingSize on both sides, then the hovered
    // window's rectangle; otherwise it falls through to TriggerCapture, which in this mode
    // forwards to scrolling as well.
    if (m_mode == OverlayMode::ScrollingTarget) {
        const RECT selection = m_selector.GetSelectionRect();
        if (m_selector.HasSelection() && Width(selection) >= kMinScrollingSize &&
            Height(selection) >= kMinScrollingSize) {
            return TriggerScrolling(selection, m_hovered.handle);
        }
        // A hovered window whose rectangle has no width is not taken.
        if (m_hovered.handle && m_hovered.rect.left < m_hovered.rect.right) {
            return TriggerScrolling(m_hovered.rect, m_hovered.handle);
        }
    } else if (m_mode == OverlayMode::Window && m_hovered.handle) {
        return TriggerWindowCapture(m_hovered);
    }
    // A drag that is still under way is not a selection yet: the whole screen is meant.
    return TriggerCapture(m_selector.HasSelection() ? m_selector.GetSelectionRect() : m_screenRect);
}

OverlayAction OverlayController::StartNewSelection(POINT p) {
    // Starting afresh ends the remembered state, so after release the new rectangle is an ordinary
    // one that can be moved.
    m_dragMode = DragMode::Selecting;
    m_rememberedSelection = false;
    m_dragStart = p;
    m_selector.StartSelection(p);
    OverlayAction action;
    action.captureMouse = true;
    action.updateCursor = true;
    action.invalidate = true;
    return action;
}

OverlayAction OverlayController::PressInRegion(POINT p) {
    if (!m_selector.HasSelection()) {
        return StartNewSelection(p);
    }
    // A press outside the selection and its handles replaces it with a new drag from the press
    // point.
    const HitHandle hit = HitTestAt(p);
    if (hit == HitHandle::None) {
        return StartNewSelection(p);
    }
    m_dragStart = p;
    // Resizing and moving record the rectangle at the press, so each move applies the whole offset
    // from m_dragStart rather than summing steps; a resize also ends the remembered state.
    if (IsHandle(hit)) {
        m_dragMode = DragMode::Resizing;
        m_activeHandle = hit;
        m_dragStartRect = m_selector.GetSelectionRect();
        m_rememberedSelection = false;
    } else if (m_rememberedSelection) {
        m_dragMode = DragMode::ClickPending;
    } else {
        m_dragMode = DragMode::Moving;
        m_dragStartRect = m_selector.GetSelectionRect();
    }
    OverlayAction action;
    action.captureMouse = true;
    action.updateCursor = true;
    return action;
}

OverlayAction OverlayController::OnLeftButtonDown(POINT p) {
    switch (m_mode) {
        case OverlayMode::Window:
            if (!m_hovered.handle) {
                AdoptWindowAt(p);
            }
            // A window under the press is captured at once, on the press rather than the release.
            if (m_hovered.handle && m_hovered.rect.left < m_hovered.rect.right) {
                return TriggerWindowCapture(m_hovered);
            }
            // No window here: a region can still be dragged.
            return PressInRegion(p);
        case OverlayMode::ScrollingTarget: {
            if (!m_hovered.handle) {
                AdoptWindowAt(p);
            }
            // Scrolling always starts a selection drag; the release decides whether it was a drag
            // or a click on a window.
            m_dragMode = DragMode::Selecting;
            m_dragStart = p;
            m_selector.StartSelection(p);
            OverlayAction action;
            action.captureMouse = true;
            // No repaint or cursor change until the pointer moves.
            return action;
        }
        case OverlayMode::Region:
        default:
            return PressInRegion(p);
    }
}

OverlayAction OverlayController::OnMouseMove(POINT p) {
    OverlayAction action;
    switch (m_dragMode) {
        case DragMode::ClickPending:
            // A move of exactly kClickSlop on each axis still counts as a click; one pixel more on
            // either axis starts a selection.
            if (std::abs(p.x - m_dragStart.x) <= kClickSlop && std::abs(p.y - m_dragStart.y) <= kClickSlop) {
                return action;
            }
            m_dragMode = DragMode::Selecting;
            m_rememberedSelection = false;
            // The new selection starts at the press point, not at the current pointer, so the
            // distance moved within the slop is not lost.
            m_selector.StartSelection(m_dragStart);
            m_selector.UpdateSelection(p);
            action.invalidate = true;
            break;
        case DragMode::Selecting:
            m_selector.UpdateSelection(p);
            action.invalidate = true;
            break;
        case DragMode::Moving: {
            // Example: a rectangle (100,100)-(300,200) pressed at (150,150) and dragged to
            // (170,140) becomes (120,90)-(320,190); it may leave the screen, and TriggerCapture
            // clips it later.
            const int dx = p.x - m_dragStart.x;
            const int dy = p.y - m_dragStart.y;
            m_selector.SetSelectionRect(RECT{m_dragStartRect.left + dx, m_dragStartRect.top + dy,
                                             m_dragStartRect.right + dx, m_dragStartRect.bottom + dy});
            action.invalidate = true;
            break;
        }
        case DragMode::Resizing:
            m_selector.ResizeHandle(m_activeHandle, p);
            action.invalidate = true;
            break;
        case DragMode::None:
            // Hover tracking repaints only when the window under the pointer changes or
            // disappears.
            if (m_mode != OverlayMode::Region) {
                WindowInfo found = FindWindowAt(p);
                if (found.handle) {
                    if (found.handle != m_hovered.handle) {
                        m_hovered = std::move(found);
                        action.invalidate = true;
                    }
                } else if (m_hovered.handle) {
                    m_hovered = WindowInfo{};
                    action.invalidate = true;
                }
            }
            break;
    }
    // Every move asks for a cursor update, since CursorAt depends on where the pointer is even
    // when nothing else changed.
    action.updateCursor = true;
    return action;
}

OverlayAction OverlayController::OnLeftButtonUp(POINT p) {
    OverlayAction action;
    if (m_mode == OverlayMode::ScrollingTarget) {
        // A release without a press on the overlay (the press went to a menu or window that
        // has since gone) is no click.
        if (m_dragMode != DragMode::Selecting) {
            action.updateCursor = true;
            return action;
        }
        m_dragMode = DragMode::None;
        // The selection is finished before it is measured, so the size test sees the release
        // point.
        m_selector.FinishSelection(p);
        const RECT selection = m_selector.GetSelectionRect();
        if (m_selector.HasSelection() && Width(selection) >= kMinScrollingSize &&
            Height(selection) >= kMinScrollingSize) {
            // TriggerScrolling returns a fresh action, so updateCursor is set after it.
            action = TriggerScrolling(selection, m_hovered.handle);
            action.updateCursor = true;
            return action;
        }
        // A click: the window under the pointer is the target.
        WindowInfo target = m_hovered;
        // Falls back to a fresh lookup at the release point when nothing was hovered.
        if (!target.handle) {
            target = FindWindowAt(p);
        }
        // The tiny drag of a click is no selection; left behind, it would come back as a
        // remembered selection at the next region capture.
        m_selector.CancelSelection();
        m_rememberedSelection = false;
        // A window without area gives only a repaint, and the overlay stays open.
        if (target.handle && HasArea(target.rect)) {
            action = TriggerScrolling(target.rect, target.handle);
        } else {
            action.invalidate = true;
        }
        action.updateCursor = true;
        return action;
    }

    switch (m_dragMode) {
        case DragMode::ClickPending:
            // A click inside a remembered selection captures it unchanged.
            m_dragMode = DragMode::None;
            return TriggerCapture(m_selector.GetSelectionRect());
        case DragMode::Selecting: {
            m_dragMode = DragMode::None;
            m_selector.FinishSelection(p);
            const RECT selection = m_selector.GetSelectionRect();
            // A drag below kMinRegionSize on either side counts as a stray click: the selection is
            // dropped and the overlay stays open.
            if (Width(selection) < kMinRegionSize || Height(selection) < kMinRegionSize) {
                m_selector.CancelSelection();
                m_rememberedSelection = false;
                action.invalidate = true;
            } else {
                action = TriggerCapture(selection);
            }
            break;
        }
        case DragMode::Moving:
        case DragMode::Resizing: {
            m_dragMode = DragMode::None;
            m_activeHandle = HitHandle::None;
            // A handle dragged onto the opposite edge leaves nothing to take: back to no
            // selection (and its label), where Enter takes the whole screen.
            const RECT selection = m_selector.GetSelectionRect();
            if (Width(selection) <= 0 || Height(selection) <= 0) {
                m_selector.CancelSelection();
                m_rememberedSelection = false;
            }
            action.invalidate = true;
            break;
        }
        case DragMode::None:
            break;
    }
    action.updateCursor = true;
    return action;
}

OverlayAction OverlayController::OnLeftButtonDoubleClick(POINT p) {
    // In window modes a double-click takes the hovered window; otherwise it captures the selection
    // when the point lies inside it.
    if (m_mode == OverlayMode::ScrollingTarget && m_hovered.handle) {
        return TriggerScrolling(m_hovered.rect, m_hovered.handle);
    }
    if (m_mode == OverlayMode::Window && m_hovered.handle) {
        return TriggerWindowCapture(m_hovered);
    }
    if (m_selector.HasSelection()) {
        const RECT selection = m_selector.GetSelectionRect();
        // Inclusive bounds on all four sides, so a double-click on the right or bottom border
        // still counts.
        if (p.x >= selection.left && p.x <= selection.right && p.y >= selection.top && p.y <= selection.bottom) {
            return TriggerCapture(selection);
        }
    }
    return {};
}

OverlayAction OverlayController::TriggerCapture(const RECT& rect) {
    // An empty or inverted rectangle yields an empty action, which does nothing.
    if (Width(rect) <= 0 || Height(rect) <= 0) {
        return {};
    }
    if (m_mode == OverlayMode::ScrollingTarget) {
        // In scrolling mode a plain capture becomes a scrolling one, with the window looked up at
        // the rectangle's centre.
        return TriggerScrolling(rect, nullptr);
    }
    // A selection moved partly off the screen captures what lies on the screen; there is no
    // image beyond it.
    RECT onScreen{};
    // Example: with a screen of (0,0)-(1920,1080), a selection (1800,50)-(2000,150) is captured as
    // (1800,50)-(1920,150); one wholly off the screen gives an empty action.
    if (!IntersectRect(&onScreen, &rect, &m_screenRect)) {
        return {};
    }
    OverlayAction action;
    action.kind = OverlayAction::Kind::Capture;
    action.rect = onScreen;
    return action;
}

OverlayAction OverlayController::TriggerScrolling(const RECT& rect, HWND window) {
    if (Width(rect) < 1 || Height(rect) < 1) {
        return {};
    }
    if (!window) {
        // The centre uses integer division: (0,0)-(101,51) probes (50,25). The window can still be
        // null when nothing lies there.
        window = FindWindowAt(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}).handle;
    }
    OverlayAction action;
    action.kind = OverlayAction::Kind::Scrolling;
    action.rect = rect;
    action.window = window;
    return action;
}

OverlayAction OverlayController::TriggerWindowCapture(const WindowInfo& window) {
    if (!window.handle) {
        return {};
    }
    OverlayAction action;
    action.kind = OverlayAction::Kind::WindowCapture;
    action.rect = window.rect;
    action.window = window.handle;
    action.title = window.title;
    return action;
}

CursorKind OverlayController::CursorAt(POINT p) const {
    // Outside region mode the pointer is a hand over the screen, except during a selection drag.
    if (m_mode != OverlayMode::Region) {
        return m_dragMode == DragMode::Selecting ? CursorKind::Crosshair : CursorKind::Hand;
    }
    switch (m_dragMode) {
        case DragMode::Selecting: return CursorKind::Crosshair;
        case DragMode::Moving: return CursorKind::SizeAll;
        case DragMode::Resizing: return SizingCursor(m_activeHandle);
        default: break;
    }
    if (!m_selector.HasSelection()) {
        return CursorKind::Crosshair;
    }
    const HitHandle hit = HitTestAt(p);
    if (hit == HitHandle::Inside) {
        // Inside a remembered selection a press either recaptures or starts over, so the move
        // cursor would mislead.
        return m_rememberedSelection ? CursorKind::Crosshair : CursorKind::SizeAll;
    }
    return IsHandle(hit) ? SizingCursor(hit) : CursorKind::Crosshair;
}

// The handle hit tolerance, given in DIPs, converted to pixels for a monitor's DPI.
int HandleTolerance(int dpi) { return ui::DipsToPixels(OverlayController::kHandleTolerance, dpi); }

RegionSelector::HitHandle OverlayController::HitTestAt(POINT p) const {
    // Uses the DPI at the point, or 96 when no DPI finder is set, so handles keep one physical
    // size across monitors of different DPI.
    return m_selector.HitTest(p, HandleTolerance(m_dpiFinder ? m_dpiFinder(p) : 96));
}

// Appends the mode hint: always in scrolling mode, the remembered hint for a carried-over
// selection, else the confirm hint only when its text is not empty; with no selection outside
// scrolling mode the dimensions stand alone.
std::wstring SelectionLabelText(OverlayMode mode, const RegionSelector& selector, bool remembered) {
    const auto& i18n = i18n::I18n::Instance();
    std::wstring text = selector.GetDimensionsText();
    const std::wstring separator = L"  \u2022  ";
    if (mode == OverlayMode::ScrollingTarget) {
        text += separator + i18n.Get("scrolling.select_app_hint");
    } else if (selector.HasSelection()) {
        if (remembered) {
            text += separator + i18n.Get("capture.remembered_hint");
        } else if (const std::wstring hint = i18n.Get("capture.confirm_hint"); !hint.empty()) {
            text += separator + hint;
        }
    }
    return text;
}

// Prefixes a mode symbol and falls back to a default name for a window without a title.
std::wstring WindowLabelText(OverlayMode mode, const std::wstring& title) {
    const auto& i18n = i18n::I18n::Instance();
    const std::wstring separator = L"  \u2022  ";
    if (mode == OverlayMode::ScrollingTarget) {
        return L"\U0001F4DC " + (title.empty() ? i18n.Get("capture.default_app") : title) + separator +
               i18n.Get("scrolling.select_app_hint");
    }
    return L"\U0001F5D4 " + (title.empty() ? i18n.Get("capture.default_window") : title) + separator +
           i18n.Get("capture.window_hint");
}

// Places the label just below the selection's bottom-right, 8 scaled units in. It flips above the
// bottom edge when it would leave the screen's bottom, moves to the left edge when it starts too
// far left, and is pulled back from the screen's right edge last, so that rule wins; e.g. at scale
// 1 with s.right 50 and w 100, x is -58, so it becomes s.left + 8.
Point2F PlaceSelectionLabel(const Rect2F& s, float w, float h, float screenWidth, float screenHeight, float scale) {
    float x = s.right - w - 8.0f * scale;
    float y = s.bottom + 8.0f * scale;
    if (y + h + 4.0f * scale > screenHeight) {
        y = s.bottom - h - 12.0f * scale;
    }
    if (x < 8.0f * scale) {
        x = s.left + 8.0f * scale;
    }
    if (x + w + 8.0f * scale > screenWidth) {
        x = screenWidth - w - 16.0f * scale;
    }
    return Point2F{x, y};
}

// Centred across the window 16 scaled units below its top, then clamped to a 10-unit margin; when
// the box is wider than the screen the right clamp wins and x can be negative.
Point2F PlaceWindowLabel(const Rect2F& r, float boxWidth, float screenWidth, float scale) {
    float x = r.left + (r.right - r.left - boxWidth) / 2.0f;
    const float y = r.top + 16.0f * scale;
    if (x < 10.0f * scale) {
        x = 10.0f * scale;
    }
    if (x + boxWidth > screenWidth - 10.0f * scale) {
        x = screenWidth - boxWidth - 10.0f * scale;
    }
    return Point2F{x, y};
}

// Splits a width x height area into the fewest columns and rows whose sides are at most maxSide,
// spread evenly, in row-major order; invalid input yields no tiles. Example: width 5000 with
// maxSide 2048 gives 3 columns with edges 0, 1666, 3333 and 5000.
std::vector<RECT> OverlayTiles(int width, int height, int maxSide) {
    std::vector<RECT> tiles;
    if (width <= 0 || height <= 0 || maxSide < 1) {
        return tiles;
    }
    const int columns = (width + maxSide - 1) / maxSide;
    const int rows = (height + maxSide - 1) / maxSide;
    // Edge i of n parts of `length`: the parts differ by one pixel at most.
    auto edge = [](int length, int parts, int i) {
        // The long long product keeps length * i from overflowing int for large areas.
        return static_cast<int>(static_cast<long long>(length) * i / parts);
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            tiles.push_back(RECT{edge(width, columns, column), edge(height, rows, row),
                                 edge(width, columns, column + 1), edge(height, rows, row + 1)});
        }
    }
    return tiles;
}

}  // namespace tesselora::overlay
