/*
 * Tracks a rectangular selection as two points, the anchor where the press began and the current
 * point, plus a state. StartSelection moves to Selecting. FinishSelection moves from Selecting to
 * Selected, and SetSelectionRect moves to Selected from any state. CancelSelection returns to
 * None. Drag updates count only while Selecting, and hit testing and handle resizing work only
 * once Selected. ResizeHandle goes through GetSelectionRect and SetSelectionRect, so after any
 * resize the anchor is the top-left corner and the current point the bottom-right.
 */
#include "overlay/region_selector.h"

#include <algorithm>
#include <cstdlib>

namespace tesselora::overlay {

namespace {

// Square test: both axes must be within tolerance, so the hot zone is a box of side 2 × tolerance
// + 1 centred on the point.
bool IsNearPoint(POINT p, int x, int y, int tolerance) {
    return std::abs(p.x - x) <= tolerance && std::abs(p.y - y) <= tolerance;
}

}  // namespace

// Allowed from any state: a new press drops the old rectangle, since both points restart at p.
void RegionSelector::StartSelection(POINT p) {
    m_state = SelectionState::Selecting;
    m_anchor = p;
    m_current = p;
}

void RegionSelector::UpdateSelection(POINT p) {
    if (m_state == SelectionState::Selecting) {
        m_current = p;
    }
}

void RegionSelector::FinishSelection(POINT p) {
    if (m_state == SelectionState::Selecting) {
        m_current = p;
        m_state = SelectionState::Selected;
    }
}

// Only the state changes; the points remain, so GetSelectionRect still reports the old rectangle.
void RegionSelector::CancelSelection() { m_state = SelectionState::None; }

RECT RegionSelector::GetSelectionRect() const {
    return RECT{std::min(m_anchor.x, m_current.x), std::min(m_anchor.y, m_current.y),
                std::max(m_anchor.x, m_current.x), std::max(m_anchor.y, m_current.y)};
}

void RegionSelector::SetSelectionRect(const RECT& r) {
    m_anchor = POINT{std::min(r.left, r.right), std::min(r.top, r.bottom)};
    m_current = POINT{std::max(r.left, r.right), std::max(r.top, r.bottom)};
    m_state = SelectionState::Selected;
}

// Also moves a rectangle that is still being dragged; only None is ignored.
void RegionSelector::MoveBy(int dx, int dy) {
    if (m_state == SelectionState::None) {
        return;
    }
    m_anchor.x += dx;
    m_anchor.y += dy;
    m_current.x += dx;
    m_current.y += dy;
}

RegionSelector::HitHandle RegionSelector::HitTest(POINT p, int tolerance) const {
    if (m_state != SelectionState::Selected) {
        return HitHandle::None;
    }
    const RECT r = GetSelectionRect();
    // Example: tolerance 4 gives m = 8 and corner = 10; tolerance 12 gives m = 12 and corner = 15.
    const int m = std::max(tolerance, 8);
    const int corner = m + m / 4;

    if (IsNearPoint(p, r.left, r.top, corner)) return HitHandle::TopLeft;
    if (IsNearPoint(p, r.right, r.top, corner)) return HitHandle::TopRight;
    if (IsNearPoint(p, r.left, r.bottom, corner)) return HitHandle::BottomLeft;
    if (IsNearPoint(p, r.right, r.bottom, corner)) return HitHandle::BottomRight;

    const bool inXBand = p.x >= r.left - m && p.x <= r.right + m;
    const bool inYBand = p.y >= r.top - m && p.y <= r.bottom + m;
    // Top is tested before Bottom, and both before Left and Right, so on a selection thinner than
    // 2m a point within m of two edges gets the top or left one.
    if (inXBand && std::abs(p.y - r.top) <= m) return HitHandle::Top;
    if (inXBand && std::abs(p.y - r.bottom) <= m) return HitHandle::Bottom;
    if (inYBand && std::abs(p.x - r.left) <= m) return HitHandle::Left;
    if (inYBand && std::abs(p.x - r.right) <= m) return HitHandle::Right;

    // Reached only after every corner box and edge band has failed, so Inside covers the rectangle
    // minus a margin of m along each edge.
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
        return HitHandle::Inside;
    }
    return HitHandle::None;
}

void RegionSelector::ResizeHandle(HitHandle handle, POINT p) {
    if (m_state != SelectionState::Selected) {
        return;
    }
    RECT r = GetSelectionRect();
    // Example: (10,10)-(100,100) with Left dragged to x 150 gives left 150 and right 100, which
    // SetSelectionRect turns into (100,10)-(150,100).
    switch (handle) {
        case HitHandle::TopLeft: r.left = p.x; r.top = p.y; break;
        case HitHandle::Top: r.top = p.y; break;
        case HitHandle::TopRight: r.right = p.x; r.top = p.y; break;
        case HitHandle::Right: r.right = p.x; break;
        case HitHandle::BottomRight: r.right = p.x; r.bottom = p.y; break;
        case HitHandle::Bottom: r.bottom = p.y; break;
        case HitHandle::BottomLeft: r.left = p.x; r.bottom = p.y; break;
        case HitHandle::Left: r.left = p.x; break;
        case HitHandle::None:
        case HitHandle::Inside: break;
    }
    SetSelectionRect(r);
}

std::wstring RegionSelector::GetDimensionsText() const {
    const RECT r = GetSelectionRect();
    return std::to_wstring(r.right - r.left) + L" \u00D7 " + std::to_wstring(r.bottom - r.top);
}

}  // namespace tesselora::overlay
