#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tesselora::overlay {

// The rectangle the user drags, moves and resizes on the frozen screen, in screen pixels. The
// rectangle is never stored: it is always derived from the two corner points, so it is
// normalised by construction. The overlay keeps one selector for the whole run, which is how
// the last selection can be offered again at the next capture.
class RegionSelector {
public:
    enum class SelectionState : int32_t { None = 0, Selecting = 1, Selected = 2 };

    enum class HitHandle : int32_t {
        None = 0,
        Inside = 1,
        TopLeft = 2,
        Top = 3,
        TopRight = 4,
        Right = 5,
        BottomRight = 6,
        Bottom = 7,
        BottomLeft = 8,
        Left = 9,
    };

    RegionSelector() = default;

    bool HasSelection() const { return m_state == SelectionState::Selected; }
    bool IsSelecting() const { return m_state == SelectionState::Selecting; }

    void StartSelection(POINT p);
    void UpdateSelection(POINT p);
    void FinishSelection(POINT p);
    void CancelSelection();

    // Width is right - left (no +1): a press and release on one pixel is 0 x 0.
    RECT GetSelectionRect() const;
    void SetSelectionRect(const RECT& r);
    void MoveBy(int dx, int dy);

    // Corners win over edges, with a margin a quarter wider (never less than 8 and 10 pixels), so
    // a tiny selection is all corner.
    HitHandle HitTest(POINT p, int tolerance) const;
    // Moves the edges the handle names to the pointer and normalises again, so a handle dragged
    // across the opposite edge keeps its name while the rectangle flips.
    void ResizeHandle(HitHandle handle, POINT p);

    // "640 × 480".
    std::wstring GetDimensionsText() const;

private:
    SelectionState m_state = SelectionState::None;
    POINT m_anchor{0, 0};
    POINT m_current{0, 0};
};

}  // namespace tesselora::overlay
