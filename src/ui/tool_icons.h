#pragma once

#include <d2d1.h>
#include <dwrite.h>

#include "ui/toolbar.h"

namespace tesselora::ui {

// Paints the line drawing of one tool around the centre of `rect`, `scale` times its 32-unit
// design size, all in `brush`. The StepNumber icon is text in `textFormat` (nothing when null);
// the figures built from paths need `factory` and are left out without one. The target's
// transform is as it was when this returns.
void DrawToolVectorIcon(ID2D1RenderTarget* target, ID2D1Factory* factory, ToolType tool, const D2D_RECT_F& rect,
                        ID2D1Brush* brush, float scale, IDWriteTextFormat* textFormat);

}  // namespace tesselora::ui
