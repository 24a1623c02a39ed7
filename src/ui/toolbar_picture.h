#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstddef>

#include "ui/toolbar.h"

namespace tesselora::ui {

// The toolbar kept as a picture of its own, drawn onto every frame. Painting the whole bar costs
// about 0.1 s under a software renderer (its icons are path geometries), and a frame that only
// copies the picture costs almost nothing. A change of state (an undo enabling Redo, a hovered
// button) paints again only the pieces it changed, each clipped to the whole pixels it reaches,
// so the picture stays the one a whole paint gives.
class ToolbarPicture {
public:
    // Brings the picture up to the toolbar's state after its last Layout. `device` is the target
    // the picture is drawn onto. False when no picture can be had: the caller paints the bar.
    bool Update(ID2D1RenderTarget* device, IDWriteFactory* writeFactory, const Toolbar& toolbar, float scale);
    // The picture at its place (between the caller's BeginDraw and EndDraw).
    void Draw(ID2D1RenderTarget* target) const;
    // Forgets the picture (a new target).
    void Reset();
    // How many pieces the last Update painted: all of them when it painted the bar whole, none
    // when nothing changed.
    size_t LastPaintedPieces() const { return m_lastPainted; }

private:
    void PaintWhole(IDWriteFactory* writeFactory, const Toolbar& toolbar, float scale);

    Microsoft::WRL::ComPtr<ID2D1BitmapRenderTarget> m_picture;
    ToolbarPaintState m_state;
    RECT m_place{};  // in the drawing units of the target, whole units around the bar
    size_t m_lastPainted = 0;
};

}  // namespace tesselora::ui
