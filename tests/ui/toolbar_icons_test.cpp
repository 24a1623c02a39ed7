/*
 * Renders every toolbar icon into an offscreen target and judges the pixels. The checks cover
 * where ink falls, how much there is, and what colour it has. Each Icon wraps a draw call in a
 * common painter signature, so one fixture can paint tool and action icons alike. The fixture
 * paints a single icon in black, centred on a white canvas twice the slot's size. Optionally it
 * paints with no factory, a prior transform, another brush colour, or a readback of the transform
 * the painter left. The tests then compare ink boxes, anti-aliased areas and mirrored bitmaps
 * between paints of the same canvas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "test_support/offscreen_target.h"
#include "ui/action_icons.h"
#include "ui/text_format.h"
#include "ui/tool_icons.h"

namespace tesselora::ui {
namespace {

using editor::testing::OffscreenTarget;
using editor::testing::Rgb;
using Microsoft::WRL::ComPtr;

// Paints one icon into `rect` with `brush`; `factory` may be null.
using IconPainter = std::function<void(ID2D1RenderTarget* target, ID2D1Factory* factory, const D2D_RECT_F& rect,
                                       ID2D1Brush* brush, float scale, IDWriteTextFormat* format)>;

// isText marks icons drawn from a text format, which are exempt from the geometric reach checks.
// pathOnly marks icons that must draw nothing without a factory.
struct Icon {
    std::string name;
    IconPainter paint;
    bool isText = false;
    bool pathOnly = false;  // built from paths alone: nothing without a factory
};

// Only StepNumber is marked as text. The text format passes through to the draw call, while the
// pathOnly flag comes from the caller's list.
Icon ToolIcon(const std::string& name, ToolType tool, bool pathOnly = false) {
    return {name,
            [tool](ID2D1RenderTarget* t, ID2D1Factory* f, const D2D_RECT_F& r, ID2D1Brush* b, float s,
                   IDWriteTextFormat* format) { DrawToolVectorIcon(t, f, tool, r, b, s, format); },
            tool == ToolType::StepNumber, pathOnly};
}

// The text format is ignored. The copied flag also sets pathOnly, because the check mark is
// expected to vanish without a factory.
Icon ActionIcon(const std::string& name, ActionButtonType type, bool copied = false) {
    return {name,
            [type, copied](ID2D1RenderTarget* t, ID2D1Factory* f, const D2D_RECT_F& r, ID2D1Brush* b, float s,
                           IDWriteTextFormat*) { DrawActionVectorIcon(t, f, type, r, b, s, copied); },
            false, copied};
}

// Every icon the toolbar can show: the 26 tools, the 7 commands and the copied check.
std::vector<Icon> AllIcons() {
    return {
        ToolIcon("Select", ToolType::Select),
        ToolIcon("Arrow", ToolType::Arrow),
        ToolIcon("Line", ToolType::Line),
        ToolIcon("DoubleArrow", ToolType::DoubleArrow),
        ToolIcon("Rectangle", ToolType::Rectangle),
        ToolIcon("FilledRectangle", ToolType::FilledRectangle),
        ToolIcon("RoundedRectangle", ToolType::RoundedRectangle),
        ToolIcon("Ellipse", ToolType::Ellipse),
        ToolIcon("FilledEllipse", ToolType::FilledEllipse),
        ToolIcon("Triangle", ToolType::Triangle, true),
        ToolIcon("FilledTriangle", ToolType::FilledTriangle, true),
        ToolIcon("Diamond", ToolType::Diamond, true),
        ToolIcon("FilledDiamond", ToolType::FilledDiamond, true),
        ToolIcon("Star", ToolType::Star, true),
        ToolIcon("FilledStar", ToolType::FilledStar, true),
        ToolIcon("Heart", ToolType::Heart, true),
        ToolIcon("Checkmark", ToolType::Checkmark, true),
        ToolIcon("Cross", ToolType::Cross),
        ToolIcon("Text", ToolType::Text),
        ToolIcon("StepNumber", ToolType::StepNumber),
        ToolIcon("Callout", ToolType::Callout),
        ToolIcon("BlurRegion", ToolType::BlurRegion),
        ToolIcon("Highlight", ToolType::Highlight),
        ToolIcon("MeasureLine", ToolType::MeasureLine),
        ToolIcon("Eraser", ToolType::Eraser),
        ToolIcon("Freehand", ToolType::Freehand),
        ActionIcon("NewCapture", ActionButtonType::NewCapture),
        ActionIcon("DelayedCapture", ActionButtonType::DelayedCapture),
        ActionIcon("ScrollingCapture", ActionButtonType::ScrollingCapture),
        ActionIcon("Undo", ActionButtonType::Undo),
        ActionIcon("Redo", ActionButtonType::Redo),
        ActionIcon("Copy", ActionButtonType::Copy),
        ActionIcon("Settings", ActionButtonType::Settings),
        ActionIcon("CopiedCheck", ActionButtonType::Copy, true),
    };
}

// Any channel below 255 counts as ink, so faint anti-aliased edges are included.
bool Ink(Rgb p) { return p.r != 255 || p.g != 255 || p.b != 255; }

// The bounding box of the ink, and how much there is.
struct InkBox {
    int count = 0;
    // The sentinels make the first inked pixel set every bound. With no ink, count stays 0 and
    // left is left greater than right.
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;  // inclusive
    int bottom = -1;
};

// Scans the whole canvas row by row. Right and bottom are the last inked column and row, not one
// past them.
InkBox FindInk(const OffscreenTarget& canvas) {
    InkBox box;
    for (int y = 0; y < static_cast<int>(canvas.Height()); ++y) {
        for (int x = 0; x < static_cast<int>(canvas.Width()); ++x) {
            if (Ink(canvas.At(x, y))) {
                ++box.count;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// The inked area in pixels, a partly covered pixel counting by its share (black on white), so
// anti-aliased edges weigh what they cover.
double InkArea(const OffscreenTarget& canvas) {
    double area = 0.0;
    for (int y = 0; y < static_cast<int>(canvas.Height()); ++y) {
        for (int x = 0; x < static_cast<int>(canvas.Width()); ++x) {
            const Rgb p = canvas.At(x, y);
            // White adds 0 and black adds 1. A pixel at (128, 128, 128) adds (765 - 384) / 765,
            // about 0.5.
            area += (765.0 - p.r - p.g - p.b) / 765.0;
        }
    }
    return area;
}

// One icon in the middle of a white canvas twice its box's size, in black (the dimmed brush and
// the check's green are given separately).
class IconCanvasFixture : public ::testing::Test {
protected:
    // The slot box of `scale`: 32 x scale, centred in a canvas of 64 x scale.
    static D2D_RECT_F Box(float scale) { return D2D1::RectF(16 * scale, 16 * scale, 48 * scale, 48 * scale); }

    // Draws the icon in the slot box with a bold 13-DIP-times-scale text format, over whatever
    // transform is passed in. With withFactory false the painter gets a null factory even though
    // the target has one.
    bool Paint(const IconPainter& paint, float scale, bool withFactory = true,
               const D2D1_MATRIX_3X2_F& transform = D2D1::Matrix3x2F::Identity(),
               D2D1_COLOR_F color = D2D1::ColorF(0, 0, 0, 1), D2D1_MATRIX_3X2_F* transformAfter = nullptr) {
        const UINT size = static_cast<UINT>(64 * scale);
        // The canvas is resized only when the scale changes, so consecutive paints at one scale
        // reuse one surface.
        if (m_canvas.Width() != size) {
            m_canvas.Resize(size, size);
        }
        return m_canvas.DrawWith(
            [&](ID2D1RenderTarget* target) {
                ComPtr<ID2D1Factory> factory;
                // The factory comes from the render target itself, so the geometry the icon builds
                // matches that target.
                target->GetFactory(&factory);
                ComPtr<ID2D1SolidColorBrush> brush;
                ASSERT_TRUE(SUCCEEDED(target->CreateSolidColorBrush(color, &brush)));
                const auto format = CreateBarTextFormat(m_canvas.DWrite(), DWRITE_FONT_WEIGHT_BOLD, 13.0f * scale, true);
                ASSERT_TRUE(format);
                paint(target, withFactory ? factory.Get() : nullptr, Box(scale), brush.Get(), scale, format.Get());
                // The transform is read inside the draw callback, right after painting, so it
                // shows what the icon left behind.
                if (transformAfter) {
                    target->GetTransform(transformAfter);
                }
            },
            transform);
    }

    OffscreenTarget m_canvas;
};

TEST_F(IconCanvasFixture, EveryIconInksInsideItsBoxOnlyAtTwoScales) {
    ASSERT_TRUE(m_canvas.Resize(64, 64));
    for (const Icon& icon : AllIcons()) {
        for (const float s : {1.0f, 2.0f}) {
            const std::string what = icon.name + " at scale " + std::to_string(s);
            // Each icon is painted at scale 1 and at scale 2 (a 128-pixel canvas), and every bound
            // is checked against the scaled slot box.
            ASSERT_TRUE(Paint(icon.paint, s)) << what;
            const InkBox ink = FindInk(m_canvas);
            // Something recognisable, not a dot (a bare line is one pixel wide without anti-aliasing).
            EXPECT_GT(ink.count, static_cast<int>(8 * s)) << what;
            const D2D_RECT_F box = Box(s);
            EXPECT_GE(ink.left, static_cast<int>(box.left)) << what;
            EXPECT_GE(ink.top, static_cast<int>(box.top)) << what;
            EXPECT_LT(ink.right, static_cast<int>(box.right)) << what;
            EXPECT_LT(ink.bottom, static_cast<int>(box.bottom)) << what;
            if (!icon.isText) {
                // Drawings stay within 9 of the centre, plus the stroke.
                const float reach = 9.0f * s + 1.35f * s;
                const float centre = 32.0f * s;
                EXPECT_GE(ink.left, std::floor(centre - reach)) << what;
                EXPECT_GE(ink.top, std::floor(centre - reach)) << what;
                EXPECT_LE(ink.right + 1, std::ceil(centre + reach)) << what;
                EXPECT_LE(ink.bottom + 1, std::ceil(centre + reach)) << what;
                // Spread over the box, not huddled in one corner.
                EXPECT_GE(ink.right - ink.left, static_cast<int>(6 * s)) << what;
                EXPECT_GE(ink.bottom - ink.top, static_cast<int>(2 * s)) << what;
            }
        }
    }
}

// A painter that leaves a transform behind would move every later slot; the rotated icons
// put theirs back, and draw inside whatever transform the caller had set.
TEST_F(IconCanvasFixture, EveryIconLeavesTheTransformAsItFoundIt) {
    // A whole-pixel shift keeps pixel alignment, so the ink must move exactly 5 right and 7 down
    // with an identical pixel count. The painter must also leave exactly the translation in place.
    const D2D1_MATRIX_3X2_F shift = D2D1::Matrix3x2F::Translation(5.0f, 7.0f);
    for (const Icon& icon : AllIcons()) {
        ASSERT_TRUE(Paint(icon.paint, 1.0f));
        const InkBox plain = FindInk(m_canvas);
        D2D1_MATRIX_3X2_F after{};
        ASSERT_TRUE(Paint(icon.paint, 1.0f, true, shift, D2D1::ColorF(0, 0, 0, 1), &after));
        const InkBox shifted = FindInk(m_canvas);
        EXPECT_EQ(std::vector<float>({after._11, after._12, after._21, after._22, after._31, after._32}),
                  std::vector<float>({1, 0, 0, 1, 5, 7}))
            << icon.name;
        EXPECT_EQ(shifted.left, plain.left + 5) << icon.name;
        EXPECT_EQ(shifted.top, plain.top + 7) << icon.name;
        EXPECT_EQ(shifted.count, plain.count) << icon.name;
    }
}

TEST_F(IconCanvasFixture, FilledShapesCoverTheirMiddleAndMoreThanTheirOutlines) {
    const std::pair<ToolType, ToolType> pairs[] = {
        {ToolType::Rectangle, ToolType::FilledRectangle}, {ToolType::Ellipse, ToolType::FilledEllipse},
        {ToolType::Triangle, ToolType::FilledTriangle},   {ToolType::Diamond, ToolType::FilledDiamond},
        {ToolType::Star, ToolType::FilledStar},
    };
    for (const auto& [outline, filled] : pairs) {
        ASSERT_TRUE(Paint(ToolIcon("outline", outline).paint, 2.0f));
        const InkBox outlineInk = FindInk(m_canvas);
        const double outlineArea = InkArea(m_canvas);
        // At scale 2 the canvas is 128 pixels wide, so (64, 64) is its centre pixel. The outline
        // must leave it white, and the fill must ink it.
        const bool outlineCentre = Ink(m_canvas.At(64, 64));
        ASSERT_TRUE(Paint(ToolIcon("filled", filled).paint, 2.0f));
        const InkBox filledInk = FindInk(m_canvas);
        // A star's thin points hold less area than its outline's stroke; every other figure's
        // fill outweighs its outline.
        if (filled != ToolType::FilledStar) {
            EXPECT_GT(InkArea(m_canvas), outlineArea) << static_cast<int>(filled);
        }
        // The middle is ink only when filled, and the fill stays within the outline's box.
        EXPECT_FALSE(outlineCentre) << static_cast<int>(outline);
        EXPECT_TRUE(Ink(m_canvas.At(64, 64))) << static_cast<int>(filled);
        // The fill is only bounded horizontally by the outline's box. Top and bottom are not
        // compared.
        EXPECT_GE(filledInk.left, outlineInk.left) << static_cast<int>(filled);
        EXPECT_LE(filledInk.right, outlineInk.right) << static_cast<int>(filled);
    }
}

// Catches a sign slip in either drawing: Undo flipped about the button's vertical centre line is
// Redo, give or take the rasteriser's rounding at a pixel edge.
TEST_F(IconCanvasFixture, UndoMirroredIsRedo) {
    // The Undo bitmap is stored mirrored, as column size - 1 - x, and then compared pixel by pixel
    // with a fresh Redo paint on the same canvas.
    for (const float s : {1.0f, 2.0f}) {
        ASSERT_TRUE(Paint(ActionIcon("Undo", ActionButtonType::Undo).paint, s));
        const OffscreenTarget& canvas = m_canvas;
        const int size = static_cast<int>(canvas.Width());
        std::vector<bool> undo(static_cast<size_t>(size * size));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                undo[static_cast<size_t>(y * size + x)] = Ink(canvas.At(size - 1 - x, y));  // mirrored
            }
        }
        ASSERT_TRUE(Paint(ActionIcon("Redo", ActionButtonType::Redo).paint, s));
        int both = 0;
        int onlyOne = 0;
        int farApart = 0;
        // Looks for ink in the 3 x 3 neighbourhood of (x, y), clipped at the canvas edges. It
        // reads the live Redo canvas when redoSide is true, and the stored mirrored Undo
        // otherwise.
        auto inkNear = [&](const std::vector<bool>& inkOf, bool redoSide, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= size || ny >= size) {
                        continue;
                    }
                    if (redoSide ? Ink(canvas.At(nx, ny)) : inkOf[static_cast<size_t>(ny * size + nx)]) {
                        return true;
                    }
                }
            }
            return false;
        };
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const bool a = undo[static_cast<size_t>(y * size + x)];
                const bool b = Ink(canvas.At(x, y));
                both += a && b;
                onlyOne += a != b;
                // A pixel counts as far apart when it is inked in one drawing and the other
                // drawing has no ink within one pixel of it. A single such pixel fails the test.
                if ((a && !inkNear(undo, true, x, y)) || (b && !inkNear(undo, false, x, y))) {
                    ++farApart;
                }
            }
        }
        EXPECT_GT(both, 0) << s;
        EXPECT_EQ(farApart, 0) << s;
        // Pixels inked in just one of the two drawings may number at most a fifth of those inked
        // in both.
        EXPECT_LE(onlyOne, both / 5) << s;
    }
}

TEST_F(IconCanvasFixture, TheCopiedCheckIsGreenEvenOnADimmedButton) {
    const D2D1_COLOR_F dimmed = D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.22f);
    // The brush is nearly transparent white, which would leave almost no mark. The check must draw
    // its own colour regardless of the brush.
    ASSERT_TRUE(Paint(ActionIcon("check", ActionButtonType::Copy, true).paint, 1.0f, true,
                      D2D1::Matrix3x2F::Identity(), dimmed));
    int green = 0;
    int other = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgb p = m_canvas.At(x, y);
            if (!Ink(p)) {
                continue;
            }
            // (46, 204, 112), or its blend with the white below at an anti-aliased edge.
            (p.g > p.r && p.g > p.b && p.r < 200 ? green : other)++;
        }
    }
    // Green means the green channel dominates and red stays under 200, which excludes near-white
    // blends. There must be more than 20 such pixels, and other ink may make up at most a quarter
    // of their count.
    EXPECT_GT(green, 20);
    EXPECT_LE(other, green / 4);

    // Without a factory there is no path, so no check at all.
    ASSERT_TRUE(Paint(ActionIcon("check", ActionButtonType::Copy, true).paint, 1.0f, false));
    EXPECT_EQ(FindInk(m_canvas).count, 0);
}

TEST_F(IconCanvasFixture, TheCopiedFlagMattersOnlyForCopy) {
    for (ActionButtonType type : {ActionButtonType::NewCapture, ActionButtonType::DelayedCapture,
                                  ActionButtonType::ScrollingCapture, ActionButtonType::Undo, ActionButtonType::Redo,
                                  ActionButtonType::Settings}) {
        // Each non-Copy action is painted with and without the copied flag, and the two RGBA pixel
        // buffers must match exactly.
        ASSERT_TRUE(Paint(ActionIcon("plain", type, false).paint, 1.0f));
        const std::vector<editor::testing::Pixel> plain = m_canvas.Pixels();
        ASSERT_TRUE(Paint(ActionIcon("copied", type, true).paint, 1.0f));
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), m_canvas.Pixels().begin(),
                               [](const auto& a, const auto& b) {
                                   return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
                               }))
            << static_cast<int>(type);
    }
}

TEST_F(IconCanvasFixture, WithoutAFactoryOnlyThePathFiguresAreMissing) {
    for (const Icon& icon : AllIcons()) {
        ASSERT_TRUE(Paint(icon.paint, 1.0f));
        const InkBox full = FindInk(m_canvas);
        // Without a factory, pathOnly icons must leave a blank canvas. Every other icon must still
        // draw something, and never more pixels than with the factory.
        ASSERT_TRUE(Paint(icon.paint, 1.0f, false));
        const InkBox bare = FindInk(m_canvas);
        if (icon.pathOnly) {
            EXPECT_EQ(bare.count, 0) << icon.name;
        } else {
            EXPECT_GT(bare.count, 0) << icon.name;
            EXPECT_LE(bare.count, full.count) << icon.name;
        }
    }
    // The gear keeps only its inner circle.
    ASSERT_TRUE(Paint(ActionIcon("Settings", ActionButtonType::Settings).paint, 2.0f, false));
    const InkBox circle = FindInk(m_canvas);
    // At scale 2 the bounds work out to 64 ± 6.9, which truncates to columns 57 and 70.
    EXPECT_GE(circle.left, static_cast<int>(64 - 2 * (2.1f + 1.35f)));
    EXPECT_LE(circle.right, static_cast<int>(64 + 2 * (2.1f + 1.35f)));
}

// Values outside both enums, and StepNumber with a null text format, must return without inking
// any pixel.
TEST_F(IconCanvasFixture, UnknownValuesAndAMissingTextFormatDrawNothing) {
    const std::vector<IconPainter> nothing = {
        ToolIcon("26", static_cast<ToolType>(26)).paint,
        ToolIcon("-1", static_cast<ToolType>(-1)).paint,
        ActionIcon("7", static_cast<ActionButtonType>(7)).paint,
        [](ID2D1RenderTarget* t, ID2D1Factory* f, const D2D_RECT_F& r, ID2D1Brush* b, float s, IDWriteTextFormat*) {
            DrawToolVectorIcon(t, f, ToolType::StepNumber, r, b, s, nullptr);
        },
    };
    for (size_t i = 0; i < nothing.size(); ++i) {
        ASSERT_TRUE(Paint(nothing[i], 1.0f));
        EXPECT_EQ(FindInk(m_canvas).count, 0) << i;
    }
}

}  // namespace
}  // namespace tesselora::ui
