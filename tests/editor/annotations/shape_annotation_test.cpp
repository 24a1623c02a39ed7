/*
 * Tests the shape annotation at four levels. The first is the pure figure that ComputeShapeFigure
 * derives for each shape type from a rectangle dragged either way. Then come hit testing, bounds,
 * moving and cloning of ShapeAnnotation, followed by its pixels on an offscreen canvas. Last are
 * its JSON reader and writer. Path and line figures are flattened by FigurePoints into point lists
 * so each type can be compared with hand-worked coordinates. Pixel tests draw on a 120 x 120
 * OffscreenTarget and compare probes with tolerance through Near, and JSON tests feed ToJson
 * output back through FromJson.
 */
#include "editor/annotations/shape_annotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/offscreen_target.h"

namespace tesselora::editor {
namespace {

using nlohmann::json;
using testing::Blend;
using testing::Near;
using testing::OffscreenTarget;
using testing::Rgb;

// The 0.01 tolerance absorbs float error in the trigonometry behind the star's points; `what`
// names the type and point index in any failure message.
void ExpectPoint(Point2F actual, float x, float y, const std::string& what) {
    EXPECT_NEAR(actual.x, x, 0.01f) << what;
    EXPECT_NEAR(actual.y, y, 0.01f) << what;
}

// The points a path or line figure passes through, in drawing order.
std::vector<Point2F> FigurePoints(const ShapeFigure& figure) {
    // Bezier control points are left out, so only on-curve points are compared here; the heart's
    // controls are checked on their own further down.
    std::vector<Point2F> points;
    // A path contributes its start and then each segment's end, so a closed heart lists its first
    // point again as its last (five points for four segments), while the triangle's closure shows
    // only in the `closed` flag.
    if (figure.kind == ShapeFigure::Kind::Path) {
        points.push_back(figure.start);
        for (const ShapePathSegment& segment : figure.segments) {
            points.push_back(segment.end);
        }
    } else if (figure.kind == ShapeFigure::Kind::Lines) {
        for (const auto& line : figure.lines) {
            points.push_back(line.first);
            points.push_back(line.second);
        }
    }
    // Rectangles and ellipses give an empty list, which is why their cases carry no expected
    // points and skip the point comparison.
    return points;
}

// The rectangle (10, 20)-(110, 220): W 100, H 200, centre (60, 120). Dragged from its
// bottom-right corner, so every figure must come from the normalised edges.
const Rect2F DRAGGED_BACKWARDS(110, 220, 10, 20);

// One expected figure per shape type; an empty `points` means the points are not compared.
struct FigureCase {
    ShapeType type;
    ShapeFigure::Kind kind;
    bool filled;
    bool closed;
    // Marks (checkmark and cross) get 4.5 at thickness 3 rather than the thickness itself; other
    // types keep 3.
    float strokeWidth;  // for thickness 3
    std::vector<Point2F> points;
};

// Expected points for W 100, H 200: the triangle runs from the top centre (60, 20) to the
// bottom-right and bottom-left corners, and the diamond visits the edge midpoints clockwise from
// the top. The star alternates outer and inner points from the top centre, with its bottom inner
// point at (60, 158.2).
TEST(ShapeFigures, EveryTypeHasItsExactPointsForAGivenRectangle) {
    using Kind = ShapeFigure::Kind;
    const std::vector<FigureCase> cases = {
        {ShapeType::Rectangle, Kind::RoundedRectangle, false, false, 3.0f, {}},
        {ShapeType::FilledRectangle, Kind::RoundedRectangle, true, false, 3.0f, {}},
        {ShapeType::RoundedRectangle, Kind::RoundedRectangle, false, false, 3.0f, {}},
        {ShapeType::Ellipse, Kind::Ellipse, false, false, 3.0f, {}},
        {ShapeType::FilledEllipse, Kind::Ellipse, true, false, 3.0f, {}},
        {ShapeType::Triangle, Kind::Path, false, true, 3.0f, {{60, 20}, {110, 220}, {10, 220}}},
        {ShapeType::FilledTriangle, Kind::Path, true, true, 3.0f, {{60, 20}, {110, 220}, {10, 220}}},
        {ShapeType::Star, Kind::Path, false, true, 3.0f,
         {{60, 20}, {71.2267f, 89.0955f}, {107.5528f, 89.0983f}, {78.1652f, 131.8045f}, {89.3893f, 200.9017f},
          {60, 158.2f}, {30.6107f, 200.9017f}, {41.8348f, 131.8045f}, {12.4472f, 89.0983f}, {48.7733f, 89.0955f}}},
        {ShapeType::FilledStar, Kind::Path, true, true, 3.0f, {}},
        {ShapeType::Diamond, Kind::Path, false, true, 3.0f, {{60, 20}, {110, 120}, {60, 220}, {10, 120}}},
        {ShapeType::FilledDiamond, Kind::Path, true, true, 3.0f, {{60, 20}, {110, 120}, {60, 220}, {10, 120}}},
        {ShapeType::Heart, Kind::Path, true, true, 3.0f, {{60, 76}, {12, 76}, {60, 216}, {108, 76}, {60, 76}}},
        {ShapeType::Checkmark, Kind::Path, false, false, 4.5f, {{22, 124}, {48, 192}, {100, 48}}},
        {ShapeType::Cross, Kind::Lines, false, false, 4.5f, {{22, 44}, {98, 196}, {98, 44}, {22, 196}}},
    };
    // Ties the table to the type count, so a new ShapeType without a case fails here instead of
    // going untested.
    ASSERT_EQ(cases.size(), static_cast<size_t>(kShapeTypeCount));
    for (const FigureCase& c : cases) {
        const std::string name = "type " + std::to_string(static_cast<int>(c.type));
        const ShapeFigure figure = ComputeShapeFigure(c.type, DRAGGED_BACKWARDS, 3.0f);
        EXPECT_EQ(figure.kind, c.kind) << name;
        EXPECT_EQ(figure.filled, c.filled) << name;
        EXPECT_FLOAT_EQ(figure.strokeWidth, c.strokeWidth) << name;
        // `closed` and `roundStroke` only mean something for path figures, so other kinds skip
        // them.
        if (c.kind == Kind::Path) {
            EXPECT_EQ(figure.closed, c.closed) << name;
            EXPECT_TRUE(figure.roundStroke) << name;
        }
        if (!c.points.empty()) {
            const std::vector<Point2F> points = FigurePoints(figure);
            ASSERT_EQ(points.size(), c.points.size()) << name;
            for (size_t i = 0; i < points.size(); ++i) {
                ExpectPoint(points[i], c.points[i].x, c.points[i].y, name + " point " + std::to_string(i));
            }
        }
        // The dragged rectangle has left 110 and bottom 20; box left 10 and bottom 220 show the
        // figure box is the normalised rectangle.
        EXPECT_FLOAT_EQ(figure.box.left, 10.0f) << name;
        EXPECT_FLOAT_EQ(figure.box.bottom, 220.0f) << name;
    }
    // The filled star is the outlined one's figure.
    EXPECT_EQ(FigurePoints(ComputeShapeFigure(ShapeType::FilledStar, DRAGGED_BACKWARDS, 3)).size(), 10u);
    // Point 5 is the star's bottom inner point, the same as in the outlined star's case.
    ExpectPoint(FigurePoints(ComputeShapeFigure(ShapeType::FilledStar, DRAGGED_BACKWARDS, 3))[5], 60, 158.2f, "star");
}

TEST(ShapeFigures, RectanglesEllipseAndHeartControlPoints) {
    const ShapeFigure plain = ComputeShapeFigure(ShapeType::Rectangle, DRAGGED_BACKWARDS, 3);
    // A plain rectangle is still a rounded-rectangle figure, but with a fixed radius of 2 and
    // without round stroke ends.
    EXPECT_FLOAT_EQ(plain.radius, 2.0f);
    EXPECT_FALSE(plain.roundStroke);
    const ShapeFigure ellipse = ComputeShapeFigure(ShapeType::Ellipse, DRAGGED_BACKWARDS, 3);
    // The centre (60, 120) and radii 50 and 100 are half the normalised width and height.
    ExpectPoint(ellipse.center, 60, 120, "ellipse centre");
    EXPECT_FLOAT_EQ(ellipse.radiusX, 50.0f);
    EXPECT_FLOAT_EQ(ellipse.radiusY, 100.0f);

    const ShapeFigure heart = ComputeShapeFigure(ShapeType::Heart, DRAGGED_BACKWARDS, 3);
    ASSERT_EQ(heart.segments.size(), 4u);
    // Two control points for each of the four heart segments, in order from the top notch at (60,
    // 76) round the left lobe to the bottom tip and back.
    const Point2F controls[4][2] = {{{60, 30}, {16, 20}}, {{9, 130}, {40, 188}}, {{80, 188}, {111, 130}},
                                    {{104, 20}, {60, 30}}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(heart.segments[i].isBezier);
        ExpectPoint(heart.segments[i].control1, controls[i][0].x, controls[i][0].y, "heart c1 " + std::to_string(i));
        ExpectPoint(heart.segments[i].control2, controls[i][1].x, controls[i][1].y, "heart c2 " + std::to_string(i));
    }
}

TEST(ShapeFigures, RoundedRadiusAndMarkWidth) {
    // A box 20 high gets radius 5 while one 80 high gets 12, and the next line shows the
    // rounded-rectangle figure uses this same radius.
    EXPECT_FLOAT_EQ(ShapeRoundedRadius(100, 20), 5.0f);
    EXPECT_FLOAT_EQ(ShapeRoundedRadius(100, 80), 12.0f);
    EXPECT_FLOAT_EQ(ComputeShapeFigure(ShapeType::RoundedRectangle, Rect2F(0, 0, 100, 20), 3).radius, 5.0f);
    // Thickness 2 gives a mark stroke of 3.5 and thickness 4 gives 6.0; the cross at thickness 4
    // then draws with 6.0.
    EXPECT_FLOAT_EQ(ShapeMarkStrokeWidth(2), 3.5f);
    EXPECT_FLOAT_EQ(ShapeMarkStrokeWidth(4), 6.0f);
    EXPECT_FLOAT_EQ(ComputeShapeFigure(ShapeType::Cross, Rect2F(0, 0, 50, 50), 4).strokeWidth, 6.0f);
}

TEST(ShapeFigures, TooSmallOrUnknownGivesNoFigure) {
    // A side of half a pixel, whichever way it was dragged, is too small and gives no figure.
    EXPECT_EQ(ComputeShapeFigure(ShapeType::FilledRectangle, Rect2F(0, 0, 0.5f, 50), 3).kind, ShapeFigure::Kind::None);
    EXPECT_EQ(ComputeShapeFigure(ShapeType::Star, Rect2F(0, 50, 50, 49.5f), 3).kind, ShapeFigure::Kind::None);
    // The case table holds kShapeTypeCount entries, so 14 is the first value past the last type;
    // it and -1 both give no figure instead of failing.
    EXPECT_EQ(ComputeShapeFigure(static_cast<ShapeType>(14), Rect2F(0, 0, 50, 50), 3).kind, ShapeFigure::Kind::None);
    EXPECT_EQ(ComputeShapeFigure(static_cast<ShapeType>(-1), Rect2F(0, 0, 50, 50), 3).kind, ShapeFigure::Kind::None);
    // A 1 x 1 box is still large enough to draw.
    EXPECT_NE(ComputeShapeFigure(ShapeType::Rectangle, Rect2F(0, 0, 1, 1), 3).kind, ShapeFigure::Kind::None);
}

TEST(ShapeAnnotationGeometry, HitAndBoundsCoverTheGrownRectangleWhicheverWayItWasDragged) {
    struct Case {
        float thickness;
        Point2F point;
        bool hit;
    };
    // At thickness 3 the pad is 6, so the box (10, 20)-(110, 220) grows to (4, 14)-(116, 226). At
    // thickness 10 the pad reaches (0, 10), so the pad is 10.
    const Case cases[] = {
        {3, {4, 14}, true},      // corner of the grown box (pad 6)
        {3, {3.9f, 50}, false},  // just left of it
        {3, {60, 120}, true},    // the inside of an outline counts
        {3, {116, 226}, true},   {3, {116.1f, 100}, false},
        {10, {0, 10}, true},     // pad follows a thick stroke
        {10, {-0.1f, 50}, false},
    };
    for (const Case& c : cases) {
        // Every case runs on both the forward and the backward rectangle, so hit testing must
        // normalise the edges itself.
        for (const Rect2F& rect : {Rect2F(10, 20, 110, 220), DRAGGED_BACKWARDS}) {
            ShapeAnnotation shape(rect, ShapeType::Heart);
            shape.SetThickness(c.thickness);
            EXPECT_EQ(shape.HitTest(c.point), c.hit) << c.point.x << "," << c.point.y << " t=" << c.thickness;
        }
    }
    ShapeAnnotation backwards(DRAGGED_BACKWARDS, ShapeType::Star);
    // Bounds are the normalised rectangle grown by the same pad of 6, while GetRect keeps the
    // corners as they were dragged.
    const Rect2F bounds = backwards.GetBounds();
    EXPECT_FLOAT_EQ(bounds.left, 4);
    EXPECT_FLOAT_EQ(bounds.top, 14);
    EXPECT_FLOAT_EQ(bounds.right, 116);
    EXPECT_FLOAT_EQ(bounds.bottom, 226);
    EXPECT_FLOAT_EQ(backwards.GetRect().left, 110);  // kept as dragged
    EXPECT_FLOAT_EQ(backwards.GetRect().top, 220);

    // Too thin to draw, but still picked within the pad.
    ShapeAnnotation thin(Rect2F(50, 50, 50.5f, 90), ShapeType::Rectangle);
    EXPECT_TRUE(thin.HitTest(Point2F(44, 70)));
    EXPECT_TRUE(thin.HitTest(Point2F(56.5f, 70)));
    EXPECT_FALSE(thin.HitTest(Point2F(56.6f, 70)));
}

TEST(ShapeAnnotationGeometry, MoveResizeAndClone) {
    ShapeAnnotation shape(DRAGGED_BACKWARDS, ShapeType::FilledDiamond);
    EXPECT_TRUE(shape.CanResize());
    EXPECT_EQ(shape.GetType(), AnnotationType::Shape);
    // MoveBy shifts both stored corners without reordering them: left 110 + 5 = 115, right 10 + 5
    // = 15, top 220 - 10 = 210, bottom 20 - 10 = 10.
    shape.MoveBy(5, -10);
    EXPECT_FLOAT_EQ(shape.GetRect().left, 115);
    EXPECT_FLOAT_EQ(shape.GetRect().top, 210);
    EXPECT_FLOAT_EQ(shape.GetRect().right, 15);
    EXPECT_FLOAT_EQ(shape.GetRect().bottom, 10);
    // SetRect also stores the corners as given, backward ones included.
    shape.SetRect(Rect2F(300, 300, 200, 250));
    EXPECT_FLOAT_EQ(shape.GetRect().left, 300);
    EXPECT_FLOAT_EQ(shape.GetRect().bottom, 250);

    shape.SetColor(Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    shape.SetThickness(7);
    shape.SetOpacity(0.6f);
    shape.SetVisible(false);
    shape.SetSelected(true);
    // The clone carries the shape type, rectangle, colour, thickness, opacity and hidden state,
    // but not the selection, and it gets an id of its own.
    const std::unique_ptr<Annotation> copy = shape.Clone();
    auto* clone = dynamic_cast<ShapeAnnotation*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetShapeType(), ShapeType::FilledDiamond);
    EXPECT_FLOAT_EQ(clone->GetRect().left, 300);
    EXPECT_FLOAT_EQ(clone->GetRect().bottom, 250);
    EXPECT_FLOAT_EQ(clone->GetColor().b, 0.3f);
    EXPECT_FLOAT_EQ(clone->GetThickness(), 7);
    EXPECT_FLOAT_EQ(clone->GetOpacity(), 0.6f);
    EXPECT_FALSE(clone->IsVisible());
    EXPECT_FALSE(clone->IsSelected());
    EXPECT_NE(clone->GetId(), shape.GetId());
}

// ---- pixels -------------------------------------------------------------------------------------

const Rgb kInk{219, 38, 38};                        // (0.86, 0.15, 0.15) opaque
// The fill is the shape colour at alpha 0.28 over the white canvas, whatever alpha the colour
// itself has.
const Rgb kFill = Blend(0.86f, 0.15f, 0.15f, 0.28f);  // the light fill over white
const Rgb kBlank = testing::kWhitePixel;

struct PixelProbe {
    int x;
    int y;
    Rgb expected;
};

struct PixelCase {
    ShapeType type;
    std::vector<PixelProbe> probes;
};

// Every figure in the box (10, 10)-(110, 110), thickness 3: ink on the outline, the light fill
// (or nothing) in the middle, nothing where the box is but the figure is not.
TEST(ShapeAnnotationRender, EachFigureInksItsOutlineAndFillsOnlyWhenFilled) {
    OffscreenTarget canvas(120, 120);
    ASSERT_TRUE(canvas.Ready());
    const std::vector<PixelCase> cases = {
        {ShapeType::Rectangle, {{60, 60, kBlank}, {10, 60, kInk}, {60, 10, kInk}, {3, 3, kBlank}}},
        {ShapeType::FilledRectangle, {{60, 60, kFill}, {20, 20, kFill}, {10, 60, kInk}, {3, 3, kBlank}}},
        {ShapeType::RoundedRectangle, {{60, 60, kBlank}, {10, 60, kInk}, {3, 3, kBlank}}},
        {ShapeType::Ellipse, {{60, 60, kBlank}, {10, 60, kInk}, {60, 110, kInk}, {15, 15, kBlank}}},
        {ShapeType::FilledEllipse, {{60, 60, kFill}, {10, 60, kInk}, {15, 15, kBlank}}},
        {ShapeType::Triangle, {{60, 80, kBlank}, {60, 110, kInk}, {20, 60, kBlank}}},
        {ShapeType::FilledTriangle, {{60, 80, kFill}, {60, 110, kInk}, {20, 60, kBlank}}},
        {ShapeType::Star, {{60, 60, kBlank}, {60, 12, kInk}, {20, 20, kBlank}, {60, 105, kBlank}}},
        {ShapeType::FilledStar, {{60, 60, kFill}, {60, 12, kInk}, {20, 20, kBlank}}},
        {ShapeType::Diamond, {{60, 60, kBlank}, {85, 85, kInk}, {20, 20, kBlank}}},
        {ShapeType::FilledDiamond, {{60, 60, kFill}, {85, 85, kInk}, {20, 20, kBlank}}},
        {ShapeType::Heart, {{60, 60, kFill}, {15, 100, kBlank}, {105, 100, kBlank}}},
        {ShapeType::Checkmark, {{60, 60, kBlank}, {74, 60, kInk}, {30, 30, kBlank}}},
        {ShapeType::Cross, {{60, 60, kInk}, {60, 20, kBlank}, {22, 22, kInk}}},
    };
    ASSERT_EQ(cases.size(), static_cast<size_t>(kShapeTypeCount));
    for (const PixelCase& c : cases) {
        // Drawn from (110, 110) to (10, 10), so every figure must come from the normalised box
        // (10, 10)-(110, 110).
        ShapeAnnotation shape(Rect2F(110, 110, 10, 10), c.type);
        ASSERT_TRUE(canvas.Draw(shape));
        for (const PixelProbe& probe : c.probes) {
            const Rgb actual = canvas.At(probe.x, probe.y);
            EXPECT_TRUE(Near(actual, probe.expected))
                << "type " << static_cast<int>(c.type) << " at (" << probe.x << ", " << probe.y << "): got "
                << actual.r << "," << actual.g << "," << actual.b << " expected " << probe.expected.r << ","
                << probe.expected.g << "," << probe.expected.b;
        }
    }
}

TEST(ShapeAnnotationRender, FillAlphaIgnoresTheColoursAlphaWhileTheOutlineKeepsIt) {
    OffscreenTarget canvas(120, 120);
    ASSERT_TRUE(canvas.Ready());
    ShapeAnnotation star(Rect2F(10, 10, 110, 110), ShapeType::FilledStar);
    // A colour alpha of 0.5 leaves the fill at kFill but makes the outline half transparent over
    // that fill.
    star.SetColor(Color4F(0.86f, 0.15f, 0.15f, 0.5f));
    ASSERT_TRUE(canvas.Draw(star));
    EXPECT_TRUE(Near(canvas.At(60, 60), kFill));
    // Just below the top corner the outline lies over the fill (nearer the corner the two edges'
    // strokes overlap, which some Direct2D builds blend twice).
    EXPECT_TRUE(Near(canvas.At(60, 14), Blend(0.86f, 0.15f, 0.15f, 0.5f, kFill)));

    // Opacity scales both.
    star.SetColor(Color4F(0.86f, 0.15f, 0.15f, 1.0f));
    // Opacity multiplies both: the fill drops from 0.28 to 0.14, and the outline's alpha drops
    // from 1 to 0.5.
    star.SetOpacity(0.5f);
    ASSERT_TRUE(canvas.Draw(star));
    const Rgb faintFill = Blend(0.86f, 0.15f, 0.15f, 0.14f);
    EXPECT_TRUE(Near(canvas.At(60, 60), faintFill));
    EXPECT_TRUE(Near(canvas.At(60, 14), Blend(0.86f, 0.15f, 0.15f, 0.5f, faintFill)));
}

TEST(ShapeAnnotationRender, SelectionMarksAndWhatDrawsNothing) {
    OffscreenTarget canvas(120, 120);
    ASSERT_TRUE(canvas.Ready());
    // The selection accent as it lands on white at 0.9 coverage.
    const Rgb accent = Blend(0.145f, 0.388f, 0.922f, 0.9f);

    // An unknown type from a file: only the frame and the four handles.
    ShapeAnnotation unknown(Rect2F(20, 20, 100, 100), static_cast<ShapeType>(14));
    unknown.SetSelected(true);
    ASSERT_TRUE(canvas.Draw(unknown));
    EXPECT_TRUE(Near(canvas.At(60, 60), kBlank));
    EXPECT_TRUE(Near(canvas.At(20, 60), kBlank));  // no rectangle outline
    EXPECT_GT(canvas.Count(17, 50, 19, 70, [&](Rgb p) { return Near(p, accent); }), 10);  // frame at 18
    for (const Point2F corner : {Point2F(20, 20), Point2F(100, 20), Point2F(20, 100), Point2F(100, 100)}) {
        const int x = static_cast<int>(corner.x);
        const int y = static_cast<int>(corner.y);
        EXPECT_TRUE(Near(canvas.At(x, y), kBlank)) << "white handle centre";
        EXPECT_GT(canvas.Count(x - 6, y - 6, x + 6, y + 6, [&](Rgb p) { return Near(p, accent); }), 8)
            << "handle ring at " << x << "," << y;
    }
    // Unselected, the same unknown type leaves the canvas entirely white.
    unknown.SetSelected(false);
    ASSERT_TRUE(canvas.Draw(unknown));
    EXPECT_EQ(canvas.CountNotWhite(), 0);

    // Half a pixel wide: nothing at all, not even when selected.
    ShapeAnnotation thin(Rect2F(50, 20, 50.5f, 100), ShapeType::FilledRectangle);
    thin.SetSelected(true);
    ASSERT_TRUE(canvas.Draw(thin));
    EXPECT_EQ(canvas.CountNotWhite(), 0);

    // Hidden: nothing.
    ShapeAnnotation hidden(Rect2F(20, 20, 100, 100), ShapeType::FilledRectangle);
    // Hiding wins over selection: neither the figure nor the marks are drawn.
    hidden.SetSelected(true);
    hidden.SetVisible(false);
    ASSERT_TRUE(canvas.Draw(hidden));
    EXPECT_EQ(canvas.CountNotWhite(), 0);
}

// ---- JSON ---------------------------------------------------------------------------------------

TEST(ShapeAnnotationJson, RoundTripKeepsEveryFieldAndTheId) {
    // Rectangle corners are written in dragged order with their fractions, as the rect array below
    // shows.
    ShapeAnnotation shape(Rect2F(110.5f, 220, 10, 20.25f), ShapeType::Checkmark);
    shape.SetColor(Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    shape.SetThickness(5.5f);
    shape.SetOpacity(0.75f);
    const json layer = shape.ToJson();
    // Seven keys in all; shapeType is written as an integer, and 12 is the checkmark's position in
    // the type order.
    EXPECT_EQ(layer.size(), 7u);
    EXPECT_EQ(layer.at("type"), "shape");
    EXPECT_TRUE(layer.at("shapeType").is_number_integer());
    EXPECT_EQ(layer.at("shapeType"), 12);
    EXPECT_EQ(layer.at("rect"), json::parse("[110.5, 220.0, 10.0, 20.25]"));
    // The float colour channels are widened to double on writing, hence the long decimals.
    EXPECT_EQ(layer.at("color").dump(), "[0.10000000149011612,0.20000000298023224,0.30000001192092896,0.4000000059604645]");

    // Reading keeps the id, and writing the loaded shape again gives the identical layer.
    const std::unique_ptr<ShapeAnnotation> loaded = ShapeAnnotation::FromJson(json::parse(layer.dump()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetId(), shape.GetId());
    EXPECT_EQ(loaded->ToJson(), layer);

    // A type no tool makes survives unchanged.
    ShapeAnnotation odd(Rect2F(0, 0, 10, 10), static_cast<ShapeType>(14));
    // Type 14 has no figure but is still read and written back as 14.
    EXPECT_EQ(ShapeAnnotation::FromJson(odd.ToJson())->ToJson().at("shapeType"), 14);
}

TEST(ShapeAnnotationJson, ReaderDefaults) {
    // A rect with five numbers is accepted, and the first four are used. Missing keys default to a
    // rectangle of thickness 3 at opacity 1 with red 0.86, and a 38-character id is generated.
    const std::unique_ptr<ShapeAnnotation> shape = ShapeAnnotation::FromJson(json::parse(R"({"rect": [1, 2, 3, 4, 5]})"));
    EXPECT_EQ(shape->GetShapeType(), ShapeType::Rectangle);
    EXPECT_FLOAT_EQ(shape->GetRect().left, 1);
    EXPECT_FLOAT_EQ(shape->GetRect().bottom, 4);
    EXPECT_FLOAT_EQ(shape->GetThickness(), 3);
    EXPECT_FLOAT_EQ(shape->GetOpacity(), 1);
    EXPECT_FLOAT_EQ(shape->GetColor().r, 0.86f);
    EXPECT_EQ(shape->GetId().size(), 38u);
    // Keys of the wrong type other than the strict ones take their defaults.
    const std::unique_ptr<ShapeAnnotation> lenient =
        ShapeAnnotation::FromJson(json::parse(R"({"rect": [1, 2, 3, 4], "shapeType": "star", "thickness": "x", "opacity": null})"));
    EXPECT_EQ(lenient->GetShapeType(), ShapeType::Rectangle);
    EXPECT_FLOAT_EQ(lenient->GetThickness(), 3);
    EXPECT_FLOAT_EQ(lenient->GetOpacity(), 1);
}

TEST(ShapeAnnotationJson, StrictKeysRejectTheLayer) {
    // Each of these throws json::type_error. The strict keys are rect, which must be an array of
    // at least four numbers, colour, which if present must be an array of at least four numbers,
    // and id, which must be a string. A layer that is not an object is rejected too.
    const char* layers[] = {
        R"({})",                                                  // no rectangle at all
        R"({"rect": [10, 10, 50]})",                              // too short
        R"({"rect": "10,10,50,50"})",                             // not an array
        R"({"rect": [10, "10", 50, 50]})",                        // not a number
        R"({"rect": [10, 10, 50, 50], "color": [1, 0, 0]})",      // colour too short
        R"({"rect": [10, 10, 50, 50], "color": "red"})",          // colour not an array
        R"({"rect": [10, 10, 50, 50], "color": [1, 0, 0, "a"]})", // colour element not a number
        R"({"rect": [10, 10, 50, 50], "id": 7})",                 // id not a string
        R"([1, 2, 3, 4])",                                        // not an object
    };
    for (const char* text : layers) {
        EXPECT_THROW(ShapeAnnotation::FromJson(json::parse(text)), json::type_error) << text;
    }
}

}  // namespace
}  // namespace tesselora::editor
