/*
 * Draws the line icons of the command buttons with IconCanvas, each figure given in small
 * coordinates around the button's centre, about -6.5 to 6.5 each way. Each button type picks its
 * own set of lines, rounded rectangles, ellipses and paths. Undo and Redo share one arrow that is
 * mirrored by the sign of x, and the gear outline is built corner by corner. Path parts are drawn
 * only when the factory can make a geometry, so without a factory those strokes are left out.
 */
#include "ui/action_icons.h"

#include <wrl/client.h>

#include <cmath>

#include "editor/annotations/annotation.h"
#include "ui/icon_canvas.h"

namespace tesselora::ui {

namespace {

constexpr float kPi = 3.14159265358979323846f;

using Sink = ID2D1GeometrySink;

// Undo and Redo are one drawing: `side` 1 points the arrow left (Undo), -1 mirrors it (Redo).
void DrawCurvedArrow(const IconCanvas& c, float side) {
    // Both heads start from the tip at (-5.2, -1.2) and run 3 units back and 3 up or down.
    // Mirroring multiplies only x by side.
    const float w = c.Stroke();
    c.Line(-5.2f * side, -1.2f, -2.2f * side, -4.2f, w, c.Round());
    c.Line(-5.2f * side, -1.2f, -2.2f * side, 1.8f, w, c.Round());
    // The shaft starts a little behind the tip, runs straight, and then curves down to (5.2, 4.5)
    // on the far side.
    c.OutlinePath(
        [&](Sink* sink) {
            c.Begin(sink, -4.0f * side, -1.2f, false);
            c.LineTo(sink, 0.5f * side, -1.2f);
            c.BezierTo(sink, 4.2f * side, -1.2f, 5.2f * side, 1.8f, 5.2f * side, 4.5f);
            IconCanvas::End(sink, false);
        },
        w, c.Round());
}

// Six teeth: for each, two points on the root circle (4.3) and two on the tip circle (6.2).
void GearFigure(const IconCanvas& c, Sink* sink) {
    struct Corner {
        float radius;
        float offset;
    };
    // Offsets are radians from the tooth's centre line. The root corners at ±0.244 are wider apart
    // than the tip corners at ±0.148, which gives each tooth sloped flanks.
    static constexpr Corner kTooth[] = {{4.3f, -0.244f}, {6.2f, -0.148f}, {6.2f, 0.148f}, {4.3f, 0.244f}};
    bool first = true;
    for (int tooth = 0; tooth < 6; ++tooth) {
        // Teeth are centred every 60 degrees (pi/3), the first on the positive x axis.
        const float a = static_cast<float>(tooth) * kPi / 3.0f;
        for (const Corner& corner : kTooth) {
            const float x = corner.radius * std::cos(a + corner.offset);
            const float y = corner.radius * std::sin(a + corner.offset);
            // The first corner opens the figure and the other 23 are joined by lines. Closing the
            // figure links the last tip back to the first.
            if (first) {
                c.Begin(sink, x, y, false);
                first = false;
            } else {
                c.LineTo(sink, x, y);
            }
        }
    }
    IconCanvas::End(sink, true);
}

void DrawCopiedCheck(const IconCanvas& c, ID2D1RenderTarget* target, ID2D1Brush* brush) {
    // The green brush is made on every draw. If it cannot be made, the check falls back to the
    // caller's brush.
    const auto green = editor::CreateBrush(target, D2D1::ColorF(0.18f, 0.8f, 0.44f, 1.0f));
    c.OutlinePath(
        [&](Sink* sink) {
            c.Begin(sink, -4.2f, 0.5f, false);
            c.LineTo(sink, -1.2f, 3.8f);
            c.LineTo(sink, 4.8f, -3.2f);
            IconCanvas::End(sink, false);
        },
        1.35f * c.Stroke(), c.Round(), green ? static_cast<ID2D1Brush*>(green.Get()) : brush);
}

}  // namespace

void DrawActionVectorIcon(ID2D1RenderTarget* target, ID2D1Factory* factory, ActionButtonType type,
                          const D2D_RECT_F& rect, ID2D1Brush* brush, float scale, bool copied) {
    // Nothing is drawn without a target or a brush.
    if (!target || !brush) {
        return;
    }
    const IconCanvas c(target, factory, rect, brush, scale);
    const float w = c.Stroke();
    // This may be null when the stroke style could not be made; lines are then drawn with
    // Direct2D's default caps.
    ID2D1StrokeStyle* round = c.Round();

    switch (type) {
        case ActionButtonType::NewCapture:
            // A camera: body, lens, viewfinder, flash.
            c.RoundRectOutline(-6.5f, -3.2f, 6.5f, 5.5f, 1.8f, w);
            c.EllipseOutline(0.0f, 1.15f, 2.5f, 2.5f, w);
            c.OutlinePath(
                [&](Sink* sink) {
                    c.Begin(sink, -3.5f, -3.2f, false);
                    c.LineTo(sink, -3.5f, -5.4f);
                    c.LineTo(sink, -0.5f, -5.4f);
                    c.LineTo(sink, -0.5f, -3.2f);
                    IconCanvas::End(sink, false);
                },
                w, round);
            c.EllipseFill(3.8f, -1.0f, 0.85f, 0.85f);
            break;
        case ActionButtonType::DelayedCapture:
            // A stopwatch: dial, stem, crown, side button and two hands.
            c.EllipseOutline(0.0f, 0.8f, 5.2f, 5.2f, w);
            c.Line(0.0f, -4.4f, 0.0f, -5.8f, w, round);
            c.Line(-1.8f, -5.8f, 1.8f, -5.8f, w, round);
            c.Line(3.6f, -2.8f, 4.8f, -4.0f, w, round);
            c.Line(0.0f, 0.8f, 0.0f, -2.2f, w, round);
            c.Line(0.0f, 0.8f, 2.4f, 0.8f, w, round);
            break;
        case ActionButtonType::ScrollingCapture:
            // A page with two text lines and a downward arrow.
            c.RoundRectOutline(-5.0f, -6.0f, 5.0f, 6.0f, 1.5f, w);
            // Text lines are 1 unit times the scale, thinner than the 1.35-unit outline.
            c.Line(-2.8f, -3.4f, 2.8f, -3.4f, 1.0f * scale, round);
            c.Line(-2.8f, -1.4f, 1.2f, -1.4f, 1.0f * scale, round);
            c.Line(0.0f, 0.6f, 0.0f, 4.2f, w, round);
            c.Line(-2.0f, 2.4f, 0.0f, 4.2f, w, round);
            c.Line(2.0f, 2.4f, 0.0f, 4.2f, w, round);
            break;
        case ActionButtonType::Undo:
            DrawCurvedArrow(c, 1.0f);
            break;
        case ActionButtonType::Redo:
            DrawCurvedArrow(c, -1.0f);
            break;
        case ActionButtonType::Copy:
            // The check replaces the whole sheet drawing instead of adding to it.
            if (copied) {
                DrawCopiedCheck(c, target, brush);
                break;
            }
            // Two sheets: the corner of the one behind, the front one with two text lines.
            c.Line(-1.0f, -5.5f, -4.0f, -5.5f, w, round);
            c.Line(-5.5f, -4.0f, -5.5f, 2.0f, w, round);
            c.Line(-4.0f, -5.5f, -5.5f, -4.0f, w, round);
            c.RoundRectOutline(-3.2f, -2.2f, 5.2f, 5.8f, 1.5f, w);
            c.Line(-1.0f, 0.8f, 3.0f, 0.8f, 0.9f * w, round);
            c.Line(-1.0f, 3.0f, 1.8f, 3.0f, 0.9f * w, round);
            break;
        case ActionButtonType::Settings:
            // The gear outline, then the hub hole in its middle.
            c.OutlinePath([&](Sink* sink) { GearFigure(c, sink); }, w, round);
            c.EllipseOutline(0.0f, 0.0f, 2.1f, 2.1f, w);
            break;
        // Types without an icon draw nothing.
        default:
            break;
    }
}

}  // namespace tesselora::ui
