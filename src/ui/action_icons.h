#pragma once

#include <d2d1.h>

#include "ui/toolbar.h"

namespace tesselora::ui {

// Paints the line drawing of one command button around the centre of `rect` in `brush`. With
// `copied` the Copy button shows a green check mark instead (in green whatever the brush, so a
// dimmed button still confirms the copy); other buttons ignore the flag. Paths need `factory`.
void DrawActionVectorIcon(ID2D1RenderTarget* target, ID2D1Factory* factory, ActionButtonType type,
                          const D2D_RECT_F& rect, ID2D1Brush* brush, float scale, bool copied);

}  // namespace tesselora::ui
