/*
 * Draws each editor tool's icon on a Direct2D target, with figures given in icon units around the
 * origin, reaching about seven units each way. Each figure is handed to an IconCanvas built for
 * the target rectangle, brush and scale. Plain icons are lines, rounded rectangles and ellipses.
 * Shape pairs share one figure function, which OutlineOrFill either outlines or fills. The
 * step-number icon is drawn as text rather than figures, so it needs the text format. Tools with
 * no case here draw nothing.
 */
#include "ui/tool_icons.h"

#include <cmath>

#include "ui/icon_canvas.h"

namespace tesselora::ui {

namespace {

// Pi as a float, for turning StarFigure's degree angles into radians.
constexpr float kPi = 3.14159265358979323846f;

using Sink = ID2D1GeometrySink;

// The shape icons' figures, shared by the outline and the filled variant of each pair.
void TriangleFigure(const IconCanvas& c, Sink* sink) {
    // The apex sits at the top and the base lies along y = 5, twelve units wide.
    c.Begin(sink, 0.0f, -5.8f, true);
    c.LineTo(sink, 6.0f, 5.0f);
    c.LineTo(sink, -6.0f, 5.0f);
    IconCanvas::End(sink, true);
}

// The four vertices sit on the axes, each 5.8 units from the centre.
void DiamondFigure(const IconCanvas& c, Sink* sink) {
    c.Begin(sink, 0.0f, -5.8f, true);
    c.LineTo(sink, 5.8f, 0.0f);
    c.LineTo(sink, 0.0f, 5.8f);
    c.LineTo(sink, -5.8f, 0.0f);
    IconCanvas::End(sink, true);
}

// Five points at radius 6.2 and five inner ones at 0.382 of it, starting straight up.
void StarFigure(const IconCanvas& c, Sink* sink) {
    // For example, i = 0 gives -90° and radius 6.2, which is the top point (0, -6.2). Then i = 1
    // gives -54° and radius 2.3684, which is the inner vertex near (1.392, -1.916). Each step
    // turns 36°, with even steps outer and odd steps inner, giving ten vertices.
    for (int i = 0; i < 10; ++i) {
        const float angle = (36.0f * static_cast<float>(i) - 90.0f) * kPi / 180.0f;
        const float radius = (i % 2 == 0) ? 6.2f : 6.2f * 0.382f;
        const float x = radius * std::cos(angle);
        const float y = radius * std::sin(angle);
        // The first vertex opens the figure, and every later one is joined to it by a straight
        // line.
        if (i == 0) {
            c.Begin(sink, x, y, true);
        } else {
            c.LineTo(sink, x, y);
        }
    }
    IconCanvas::End(sink, true);
}

void HeartFigure(const IconCanvas& c, Sink* sink) {
    // The heart starts at the dip between the lobes. It runs round the left lobe down to the point
    // at (0, 5.51), then back round the right lobe. The control points mirror in x, so the two
    // halves match.
    c.Begin(sink, 0.0f, -2.03f, false);
    c.BezierTo(sink, 0.0f, -5.104f, -5.28f, -5.684f, -5.76f, -2.32f);
    c.BezierTo(sink, -6.0f, 0.87f, -2.28f, 4.06f, 0.0f, 5.51f);
    c.BezierTo(sink, 2.28f, 4.06f, 6.0f, 0.87f, 5.76f, -2.32f);
    c.BezierTo(sink, 5.28f, -5.684f, 0.0f, -5.104f, 0.0f, -2.03f);
    IconCanvas::End(sink, true);
}

// A speech bubble with rounded corners and its tail at the bottom left.
void CalloutFigure(const IconCanvas& c, Sink* sink) {
    // Each straight edge stops 1.6 short of the bubble's outer bounds, for example the top edge
    // ends at 4.9 = 6.5 - 1.6. That way each ArcTo of radius r lands exactly where the next edge
    // starts.
    constexpr float r = 1.6f;
    c.Begin(sink, -4.9f, -5.8f, false);
    c.LineTo(sink, 4.9f, -5.8f);
    c.ArcTo(sink, 6.5f, -4.2f, r);
    c.LineTo(sink, 6.5f, 1.2f);
    c.ArcTo(sink, 4.9f, 2.8f, r);
    // The tail leaves the bottom edge at x = -2.9, reaches its tip at (-6.5, 6.0), and rejoins the
    // edge at x = -5.3.
    c.LineTo(sink, -2.9f, 2.8f);
    c.LineTo(sink, -6.5f, 6.0f);
    c.LineTo(sink, -5.3f, 2.8f);
    // This short piece brings the edge to x = -4.9, so the bottom-left corner gets the same 1.6
    // radius as the others.
    c.LineTo(sink, -4.9f, 2.8f);
    c.ArcTo(sink, -6.5f, 1.2f, r);
    c.LineTo(sink, -6.5f, -4.2f);
    c.ArcTo(sink, -4.9f, -5.8f, r);
    IconCanvas::End(sink, true);
}

// The outline and the filled variant of a shape are one figure; the filled one has no outline.
void OutlineOrFill(const IconCanvas& c, void (*figure)(const IconCanvas&, Sink*), bool filled) {
    // Adapts the figure function to the builder form OutlinePath and FillPath take, which is given
    // only the sink.
    const auto build = [&](Sink* sink) { figure(c, sink); };
    if (filled) {
        c.FillPath(build);
    } else {
        // The outline uses the canvas's own stroke width and round style, the same ones the other
        // outlined icons use.
        c.OutlinePath(build, c.Stroke(), c.Round());
    }
}

// The digits are laid out in the whole target rectangle by DirectWrite, not in icon units, so the
// scale plays no part here.
void DrawStepNumber(ID2D1RenderTarget* target, const D2D_RECT_F& rect, ID2D1Brush* brush,
                    IDWriteTextFormat* textFormat) {
    // Without a text format the step-number icon is left blank.
    if (!textFormat) {
        return;
    }
    static constexpr wchar_t kDigits[] = L"123";
    // A length of 3 draws the three digits without the terminating null.
    target->DrawText(kDigits, 3, textFormat, rect, brush, D2D1_DRAW_TEXT_OPTIONS_NONE,
                     DWRITE_MEASURING_MODE_NATURAL);
}

}  // namespace

void DrawToolVectorIcon(ID2D1RenderTarget* target, ID2D1Factory* factory, ToolType tool, const D2D_RECT_F& rect,
                        ID2D1Brush* brush, float scale, IDWriteTextFormat* textFormat) {
    // Nothing can be drawn without a target and a brush.
    if (!target || !brush) {
        return;
    }
    // The stroke width and round style are fetched once, so every case below strokes alike.
    const IconCanvas c(target, factory, rect, brush, scale);
    const float w = c.Stroke();
    ID2D1StrokeStyle* round = c.Round();

    switch (tool) {
        case ToolType::Select:
            // A cross-hair, open in the middle.
            c.Line(0.0f, -6.6f, 0.0f, -2.2f, w, round);
            c.Line(0.0f, 2.2f, 0.0f, 6.6f, w, round);
            c.Line(-6.6f, 0.0f, -2.2f, 0.0f, w, round);
            c.Line(2.2f, 0.0f, 6.6f, 0.0f, w, round);
            break;
        case ToolType::Arrow:
            // The shaft runs from bottom left to top right. Two barbs 4.3 units long leave the
            // head at (5.5, -5.5), one along the top and one down the right.
            c.Line(-5.5f, 5.5f, 5.5f, -5.5f, w, round);
            c.Line(5.5f, -5.5f, 1.2f, -5.5f, w, round);
            c.Line(5.5f, -5.5f, 5.5f, -1.2f, w, round);
            break;
        case ToolType::Line:
            c.Line(-5.5f, 5.5f, 5.5f, -5.5f, w, round);
            break;
        case ToolType::DoubleArrow:
            c.Line(-5.0f, 5.0f, 5.0f, -5.0f, w, round);
            c.Line(5.0f, -5.0f, 1.5f, -5.0f, w, round);
            c.Line(5.0f, -5.0f, 5.0f, -1.5f, w, round);
            // The second head mirrors the first at the shaft's bottom-left end.
            c.Line(-5.0f, 5.0f, -1.5f, 5.0f, w, round);
            c.Line(-5.0f, 5.0f, -5.0f, 1.5f, w, round);
            break;
        case ToolType::Rectangle:
            c.RoundRectOutline(-5.5f, -4.5f, 5.5f, 4.5f, 1.5f, w);
            break;
        case ToolType::FilledRectangle:
            c.RoundRectFill(-5.5f, -4.5f, 5.5f, 4.5f, 1.5f);
            break;
        case ToolType::RoundedRectangle:
            // This differs from the plain rectangle only in its corner radius, 3.0 against 1.5.
            c.RoundRectOutline(-5.5f, -4.5f, 5.5f, 4.5f, 3.0f, w);
            break;
        case ToolType::Ellipse:
            c.EllipseOutline(0.0f, 0.0f, 6.0f, 4.8f, w);
            break;
        case ToolType::FilledEllipse:
            c.EllipseFill(0.0f, 0.0f, 6.0f, 4.8f);
            break;
        case ToolType::Triangle:
        case ToolType::FilledTriangle:
            OutlineOrFill(c, TriangleFigure, tool == ToolType::FilledTriangle);
            break;
        case ToolType::Diamond:
        case ToolType::FilledDiamond:
            OutlineOrFill(c, DiamondFigure, tool == ToolType::FilledDiamond);
            break;
        case ToolType::Star:
        case ToolType::FilledStar:
            OutlineOrFill(c, StarFigure, tool == ToolType::FilledStar);
            break;
        case ToolType::Heart:
            // The heart has no filled variant, so its figure is outlined directly.
            c.OutlinePath([&](Sink* sink) { HeartFigure(c, sink); }, w, round);
            break;
        case ToolType::Checkmark:
            c.OutlinePath(
                [&](Sink* sink) {
                    c.Begin(sink, -5.5f, 0.5f, false);
                    c.LineTo(sink, -1.8f, 5.0f);
                    c.LineTo(sink, 5.5f, -4.8f);
                    IconCanvas::End(sink, false);
                },
                w, round);
            break;
        case ToolType::Cross:
            c.Line(-5.0f, -5.0f, 5.0f, 5.0f, w, round);
            c.Line(5.0f, -5.0f, -5.0f, 5.0f, w, round);
            break;
        case ToolType::Text:
            // A letter T, a little heavier than the other strokes.
            c.Line(-5.2f, -5.0f, 5.2f, -5.0f, 1.25f * w, round);
            c.Line(0.0f, -5.0f, 0.0f, 5.5f, 1.25f * w, round);
            break;
        case ToolType::StepNumber:
            DrawStepNumber(target, rect, brush, textFormat);
            break;
        case ToolType::Callout:
            c.OutlinePath([&](Sink* sink) { CalloutFigure(c, sink); }, w, nullptr);
            // Two text lines sit inside the bubble, the second one shorter. Both lie above the
            // bubble's bottom edge at y = 2.8.
            c.Line(-3.5f, -1.8f, 3.5f, -1.8f, w, nullptr);
            c.Line(-3.5f, 0.6f, 0.2f, 0.6f, w, nullptr);
            break;
        case ToolType::BlurRegion:
            // An eye, struck through.
            c.OutlinePath(
                [&](Sink* sink) {
                    c.Begin(sink, -7.0f, 0.0f, false);
                    c.BezierTo(sink, -3.5f, -5.0f, 3.5f, -5.0f, 7.0f, 0.0f);
                    c.BezierTo(sink, 3.5f, 5.0f, -3.5f, 5.0f, -7.0f, 0.0f);
                    IconCanvas::End(sink, true);
                },
                w, round);
            c.EllipseOutline(0.0f, 0.0f, 2.4f, 2.4f, w);
            // The strike line is 1.15 times the stroke width, so it stands out over the eye's
            // outline.
            c.Line(-5.4f, 4.4f, 5.4f, -4.4f, 1.15f * w, round);
            break;
        case ToolType::Highlight:
            // A marker pen, tip down, leaning right.
            c.Rotated(45.0f, [&] {
                c.RoundRectOutline(-4.2f, -7.5f, 4.2f, 2.0f, 2.0f, w);
                c.Line(-4.2f, 2.0f, 4.2f, 2.0f, w, nullptr);
                c.OutlinePath(
                    [&](Sink* sink) {
                        c.Begin(sink, -2.2f, 2.0f, false);
                        c.LineTo(sink, -1.2f, 5.8f);
                        c.LineTo(sink, 1.2f, 5.8f);
                        c.LineTo(sink, 2.2f, 2.0f);
                        IconCanvas::End(sink, false);
                    },
                    w, nullptr);
            });
            break;
        case ToolType::MeasureLine:
            // A ruler with four ticks along its left edge.
            c.Rotated(45.0f, [&] {
                c.RoundRectOutline(-4.2f, -7.7f, 4.2f, 7.7f, 2.0f, w);
                // The ticks fall at y = 7.7 × t, which gives -4.235, -1.54, 1.155 and 3.85. Each
                // tick is 2.5 units long, from the left edge inward.
                for (const float t : {-0.55f, -0.2f, 0.15f, 0.5f}) {
                    const float y = 7.7f * t;
                    c.Line(-4.2f, y, -1.7f, y, w, nullptr);
                }
            });
            break;
        case ToolType::Eraser:
            c.Rotated(45.0f, [&] {
                c.RoundRectOutline(-4.3f, -7.7f, 4.3f, 7.7f, 2.0f, w);
                // A band across the body at y = 2.5 marks off one end of the eraser.
                c.Line(-4.3f, 2.5f, 4.3f, 2.5f, w, nullptr);
            });
            break;
        case ToolType::Freehand:
            // A pen nib above a wavy stroke.
            c.OutlinePath(
                [&](Sink* sink) {
                    // The nib is a closed shape. It rises from its tip at (-3.2, 2.4) to (1.2,
                    // -6.0), crosses to (4.8, -2.4), and curves back to the tip.
                    c.Begin(sink, -3.2f, 2.4f, false);
                    c.BezierTo(sink, -3.8f, -1.0f, -2.0f, -4.5f, 1.2f, -6.0f);
                    c.LineTo(sink, 4.8f, -2.4f);
                    c.BezierTo(sink, 3.3f, 0.8f, -0.2f, 3.0f, -3.2f, 2.4f);
                    IconCanvas::End(sink, true);
                },
                w, nullptr);
            // The slit runs from the tip up to the small dot drawn at (-0.2, -0.6).
            c.Line(-3.2f, 2.4f, -0.5f, -0.3f, w, nullptr);
            c.EllipseFill(-0.2f, -0.6f, 0.7f, 0.7f);
            c.OutlinePath(
                [&](Sink* sink) {
                    // An open wave under the nib, from (-6.0, 5.5) to (3.5, 5.5), stands for the
                    // drawn stroke.
                    c.Begin(sink, -6.0f, 5.5f, false);
                    c.BezierTo(sink, -3.5f, 3.5f, -1.0f, 7.5f, 3.5f, 5.5f);
                    IconCanvas::End(sink, false);
                },
                w, nullptr);
            break;
        // Tools without an icon here draw nothing.
        default:
            break;
    }
}

}  // namespace tesselora::ui
