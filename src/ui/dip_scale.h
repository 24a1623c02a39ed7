#pragma once

#include "app/geometry.h"

namespace tesselora::ui {

// The launcher and the settings window lay themselves out in DIPs. Their windows are sized at
// the DPI of the monitor they are on, their render targets run at that DPI, and pointer
// positions are mapped by the ratio of render-target size to client size, so the two can never
// disagree.

// A size in DIPs as whole pixels at `dpi`, rounded as MulDiv rounds; a dpi of 0 counts as 96.
constexpr int DipsToPixels(int dips, int dpi) {
    const long long scale = dpi == 0 ? 96 : dpi;
    const long long product = static_cast<long long>(dips) * scale;
    return static_cast<int>(product >= 0 ? (product + 48) / 96 : -((-product + 48) / 96));
}

// A float size, as client rectangles and render targets report theirs.
struct Size2F {
    float width = 0.0f;
    float height = 0.0f;
};

// A client pixel as a DIP: scaled by target / client. Without a target, or with an empty client
// area, the pixel is taken as it is.
inline Point2F PixelToDip(Point2F pixel, Size2F client, Size2F target) {
    if (target.width <= 0.0f || target.height <= 0.0f || client.width <= 0.0f || client.height <= 0.0f) {
        return pixel;
    }
    return Point2F(pixel.x * target.width / client.width, pixel.y * target.height / client.height);
}

// A DIP as a client pixel: scaled by client / target, the client at least 1 x 1 and a missing
// target counted as `fallbackTarget`.
inline Point2F DipToPixel(Point2F dip, Size2F client, Size2F target, Size2F fallbackTarget) {
    if (target.width <= 0.0f || target.height <= 0.0f) {
        target = fallbackTarget;
    }
    const float clientWidth = client.width < 1.0f ? 1.0f : client.width;
    const float clientHeight = client.height < 1.0f ? 1.0f : client.height;
    return Point2F(dip.x * clientWidth / target.width, dip.y * clientHeight / target.height);
}

}  // namespace tesselora::ui
