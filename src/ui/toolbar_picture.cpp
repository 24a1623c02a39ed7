/*
 * Keeps the toolbar as an offscreen bitmap that matches the device target and is copied onto every
 * frame. Update compares the toolbar's paint state with the one stored after the last successful
 * paint. A new place, frame or piece count repaints the whole bitmap; otherwise only the pieces
 * whose state differs are cleared and painted again under a clip. Any failure resets the picture
 * and returns false so the caller paints the bar itself, and Draw then draws nothing.
 */
#include "ui/toolbar_picture.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "editor/annotations/annotation.h"

namespace tesselora::ui {

namespace {

using Microsoft::WRL::ComPtr;

// Transparent black, so cleared areas let the frame show through wherever the bar paints nothing.
constexpr D2D1_COLOR_F kNothing{0.0f, 0.0f, 0.0f, 0.0f};
// Whole units of room around the bar, for its border's antialiasing.
constexpr LONG kPlaceMargin = 2;

// The smallest rectangle holding both, so a repaint covers a piece's old place and its new one.
Rect2F Union(const Rect2F& a, const Rect2F& b) {
    return Rect2F(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
}

}  // namespace

// Dropping the stored state and place along with the bitmap makes the next Update paint the bar
// whole.
void ToolbarPicture::Reset() {
    m_picture.Reset();
    m_state = ToolbarPaintState{};
    m_place = RECT{};
}

// Leaves the drawing open: Update ends it with the EndDraw it shares with the partial path.
void ToolbarPicture::PaintWhole(IDWriteFactory* writeFactory, const Toolbar& toolbar, float scale) {
    const Rect2F all(static_cast<float>(m_place.left), static_cast<float>(m_place.top),
                     static_cast<float>(m_place.right), static_cast<float>(m_place.bottom));
    m_picture->BeginDraw();
    m_picture->Clear(kNothing);
    // Shifts toolbar coordinates so the place's top-left corner lands on the bitmap's origin.
    m_picture->SetTransform(D2D1::Matrix3x2F::Translation(-all.left, -all.top));
    m_lastPainted = toolbar.PaintWithin(m_picture.Get(), writeFactory, scale, all);
    m_picture->SetTransform(D2D1::Matrix3x2F::Identity());
}

bool ToolbarPicture::Update(ID2D1RenderTarget* device, IDWriteFactory* writeFactory, const Toolbar& toolbar,
                            float scale) {
    // Cleared first so every early return reports no pieces painted.
    m_lastPainted = 0;
    const Rect2F bounds = toolbar.GetBounds();
    // Bounds widened to whole units, plus the margin: bounds from 10.3 to 913.7 across give a
    // place from 8 to 916, which is 908 units wide.
    const RECT place{static_cast<LONG>(std::floor(bounds.left)) - kPlaceMargin,
                     static_cast<LONG>(std::floor(bounds.top)) - kPlaceMargin,
                     static_cast<LONG>(std::ceil(bounds.right)) + kPlaceMargin,
                     static_cast<LONG>(std::ceil(bounds.bottom)) + kPlaceMargin};
    // A missing device or factory, or a bar with no area, leaves no picture at all.
    if (!device || !writeFactory || IsRectEmpty(&place)) {
        Reset();
        return false;
    }
    ToolbarPaintState state = toolbar.PaintState(scale);
    // Anything that moves pieces or changes their count can touch every area, so the bitmap is
    // rebuilt.
    const bool whole = !m_picture || !EqualRect(&place, &m_place) || state.frame != m_state.frame ||
                       state.pieces.size() != m_state.pieces.size();
    if (whole) {
        Reset();
        const D2D1_SIZE_F size = D2D1::SizeF(static_cast<float>(place.right - place.left),
                                             static_cast<float>(place.bottom - place.top));
        const D2D1_PIXEL_FORMAT format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
        // Compatible with the device so its pixel format and DPI match the target that Draw copies
        // onto; the size is in the device's units.
        if (FAILED(device->CreateCompatibleRenderTarget(&size, nullptr, &format,
                                                        D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &m_picture)) ||
            !m_picture) {
            Reset();
            return false;
        }
        m_place = place;
        PaintWhole(writeFactory, toolbar, scale);
    } else {
        // Each changed piece where it was and where it is, in whole pixels of the picture.
        std::vector<Rect2F> areas;
        for (size_t i = 0; i < state.pieces.size(); ++i) {
            // Pieces are compared by position, since equal counts mean index i is the same piece
            // in both states.
            if (!(state.pieces[i] == m_state.pieces[i])) {
                areas.push_back(Union(state.pieces[i].reach, m_state.pieces[i].reach));
            }
        }
        // Nothing changed: no drawing is begun, and the stored state already equals the new one.
        if (areas.empty()) {
            return true;
        }
        const float originX = static_cast<float>(m_place.left);
        const float originY = static_cast<float>(m_place.top);
        m_picture->BeginDraw();
        for (const Rect2F& area : areas) {
            // The area is moved into bitmap coordinates and widened to whole pixels; when that
            // gives no area, the piece is skipped.
            const std::optional<Rect2F> pixels = editor::WholePixelArea(m_picture.Get(), area.Offset(-originX, -originY), 0.0f);
            if (!pixels) {
                continue;
            }
            m_picture->SetTransform(D2D1::Matrix3x2F::Identity());
            // The clip is aliased and on whole pixels, so clearing and painting touch exactly
            // those pixels and leave no half-blended seam with the untouched ones.
            m_picture->PushAxisAlignedClip(pixels->ToD2D1(), D2D1_ANTIALIAS_MODE_ALIASED);
            m_picture->Clear(kNothing);
            // Paints in toolbar coordinates again, with the clipped area handed back in those
            // coordinates.
            m_picture->SetTransform(D2D1::Matrix3x2F::Translation(-originX, -originY));
            m_lastPainted += toolbar.PaintWithin(m_picture.Get(), writeFactory, scale, pixels->Offset(originX, originY));
            m_picture->SetTransform(D2D1::Matrix3x2F::Identity());
            m_picture->PopAxisAlignedClip();
        }
    }
    if (FAILED(m_picture->EndDraw())) {
        Reset();
        return false;
    }
    // The state is stored only after EndDraw succeeds; a failed paint has already reset the
    // picture, so the next Update paints whole.
    m_state = std::move(state);
    return true;
}

void ToolbarPicture::Draw(ID2D1RenderTarget* target) const {
    ComPtr<ID2D1Bitmap> bitmap;
    if (!target || !m_picture || FAILED(m_picture->GetBitmap(&bitmap)) || !bitmap) {
        return;
    }
    // Copies the bitmap onto its place unscaled, with nearest-neighbour sampling so its pixels are
    // not smoothed.
    target->DrawBitmap(bitmap.Get(),
                       D2D1::RectF(static_cast<float>(m_place.left), static_cast<float>(m_place.top),
                                   static_cast<float>(m_place.right), static_cast<float>(m_place.bottom)),
                       1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
}

}  // namespace tesselora::ui
