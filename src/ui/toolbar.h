#pragma once

#include <d2d1.h>
#include <dwrite.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/geometry.h"

namespace tesselora::ui {

// The editor's tools. The values are fixed: the shape menu maps its fourteen commands onto 4-17
// in order.
enum class ToolType : int {
    Select = 0,
    Arrow = 1,
    Line = 2,
    DoubleArrow = 3,
    Rectangle = 4,
    FilledRectangle = 5,
    RoundedRectangle = 6,
    Ellipse = 7,
    FilledEllipse = 8,
    Triangle = 9,
    FilledTriangle = 10,
    Diamond = 11,
    FilledDiamond = 12,
    Star = 13,
    FilledStar = 14,
    Heart = 15,
    Checkmark = 16,
    Cross = 17,
    Text = 18,
    StepNumber = 19,
    Callout = 20,
    BlurRegion = 21,
    Highlight = 22,
    MeasureLine = 23,
    Eraser = 24,
    Freehand = 25,
};

// What `Toolbar::GetToolAtPoint` answers for a point on no tool slot.
inline constexpr ToolType kNoTool = static_cast<ToolType>(-1);

// The variants the arrow slot and the shape slot switch between.
constexpr bool IsArrowTool(ToolType tool) {
    return static_cast<int>(tool) >= 1 && static_cast<int>(tool) <= 3;
}
constexpr bool IsShapeTool(ToolType tool) {
    return static_cast<int>(tool) >= 4 && static_cast<int>(tool) <= 17;
}

// The toolbar's command buttons: three capture buttons on the left, four commands on the right.
enum class ActionButtonType : int {
    NewCapture = 0,
    DelayedCapture = 1,
    ScrollingCapture = 2,
    Undo = 3,
    Redo = 4,
    Copy = 5,
    Settings = 6,
};

// Every rectangle of the bar for one width and scale. Painting and hit-testing both come from
// this one computation, so a click lands where the button is drawn.
struct ToolbarLayout {
    Rect2F panel;
    std::vector<Rect2F> captureButtons;
    std::vector<Rect2F> toolSlots;
    std::vector<Rect2F> swatchCircles;  // the circle's bounding box
    std::vector<Rect2F> swatchHits;     // 1s wider than the circle each side, the full row high
    std::vector<Rect2F> commandButtons;
    std::vector<float> separators;      // x of each separator line
    float rowTop = 0.0f;                // top of the 32s button row
};

// A part of the bar that paints on its own: a button, a tool slot or a swatch. Its painting
// never leaves `reach`, and two pieces with equal keys paint the same pixels.
struct ToolbarPiece {
    Rect2F reach;
    std::vector<float> key;
    bool operator==(const ToolbarPiece&) const = default;
};

// Everything a paint of the bar draws from. `frame` holds what places the pieces (the panel, the
// separators, the scale); the pieces follow in painting order. Equal states paint the same
// pixels; states with the same frame differ only where their differing pieces reach.
struct ToolbarPaintState {
    std::vector<float> frame;
    std::vector<ToolbarPiece> pieces;
    bool operator==(const ToolbarPaintState&) const = default;
};

// Width of the panel with groups of these sizes (904 x scale with the toolbar's own groups).
float ToolbarRequiredWidth(float scale, size_t captureCount, size_t toolCount, size_t swatchCount,
                           size_t commandCount);

// Lays the groups out, centred across `width` but never left of 12 x scale.
ToolbarLayout ComputeToolbarLayout(float width, float scale, size_t captureCount, size_t toolCount,
                                   size_t swatchCount, size_t commandCount);

// The editor's floating tool bar: capture buttons, tool slots, colour swatches and commands. It
// owns the drawing state (tool, colour, rainbow mode, thickness), paints itself into the editor's
// target on every frame and hit-tests the rectangles of its last painting.
class Toolbar {
public:
    struct ToolButton {
        ToolType type;
        Rect2F rect;
    };
    struct ActionButton {
        ActionButtonType type;
        Rect2F rect;
        std::function<void()> onClick;
        bool enabled;
    };
    struct ColorSwatch {
        Color4F color;
        Rect2F rect;
        bool isRainbow;
    };

    // Milliseconds on a steady clock (GetTickCount64 in the program).
    using Clock = std::function<uint64_t()>;
    // A non-negative pseudo-random number on each call (the runtime's rand, seeded once per
    // process, in the program).
    using RandomSource = std::function<int()>;

    Toolbar();
    // Tests give their own clock and random numbers.
    Toolbar(Clock clock, RandomSource random);

    void SetOnNewCaptureClicked(std::function<void()> callback) { m_onNewCaptureClicked = std::move(callback); }
    void SetOnDelayedCaptureClicked(std::function<void(int)> callback) {
        m_onDelayedCaptureClicked = std::move(callback);
    }
    void SetOnScrollingCaptureClicked(std::function<void()> callback) {
        m_onScrollingCaptureClicked = std::move(callback);
    }
    void SetOnUndoClicked(std::function<void()> callback) { m_onUndoClicked = std::move(callback); }
    void SetOnRedoClicked(std::function<void()> callback) { m_onRedoClicked = std::move(callback); }
    void SetOnCopyClicked(std::function<void()> callback) { m_onCopyClicked = std::move(callback); }
    void SetOnSettingsClicked(std::function<void()> callback) { m_onSettingsClicked = std::move(callback); }

    // Lays out and paints between the caller's BeginDraw and EndDraw. `width` is the target's
    // width in the units of the mouse points (DIPs in the editor). Nothing happens without a
    // DirectWrite factory.
    void Render(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float width, float scale, bool canUndo,
                bool canRedo);
    // The layout half of Render: stores the rectangles and the Undo/Redo state and binds the
    // callbacks, without painting.
    void Layout(float width, float scale, bool canUndo, bool canRedo);
    float GetRequiredWidth(float scale) const;
    // Everything a paint after the last Layout draws from, piece by piece, so a picture of the bar
    // can be kept and only the pieces that changed painted again.
    ToolbarPaintState PaintState(float scale) const;
    // Paints after the last Layout what reaches `area`: the panel, the separators and the pieces
    // that meet it. A caller clipped to `area` gets the pixels a whole paint gives there. Returns
    // how many pieces it painted.
    size_t PaintWithin(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float scale, const Rect2F& area) const;

    // True when a hover index changed (repaint).
    bool HandleMouseMove(Point2F point);
    // True when the point hit a button, slot or swatch, whether or not anything ran.
    bool HandleMouseDown(Point2F point);
    // The tool of the slot under the point, or kNoTool.
    ToolType GetToolAtPoint(Point2F point) const;
    bool ContainsPoint(Point2F point) const;
    Rect2F GetNewCaptureButtonRect() const { return CaptureRect(0); }
    Rect2F GetDelayedCaptureButtonRect() const { return CaptureRect(1); }
    Rect2F GetScrollingCaptureButtonRect() const { return CaptureRect(2); }

    ToolType GetActiveTool() const { return m_activeTool; }
    Color4F GetActiveColor() const { return m_activeColor; }
    float GetActiveThickness() const { return m_activeThickness; }
    bool IsRainbowMode() const { return m_rainbowMode; }

    void SetShapeTool(ToolType shape);
    void SetArrowTool(ToolType arrow);
    void SetToolVariant(ToolType oldTool, ToolType newTool);
    void SetRainbowMode(bool on);
    void AdvanceRainbowColor();
    void TriggerCopyFeedback();
    // The Copy button shows the copied check in a frame painted now.
    bool IsCopyFeedbackShown() const;

    // What the last layout and the mouse left behind (for tests and the editor's cursor).
    Rect2F GetBounds() const { return m_bounds; }
    const std::vector<ActionButton>& GetCaptureButtons() const { return m_captureButtons; }
    const std::vector<ToolButton>& GetToolSlots() const { return m_tools; }
    const std::vector<ColorSwatch>& GetSwatches() const { return m_swatches; }
    const std::vector<ActionButton>& GetCommandButtons() const { return m_rightButtons; }
    int GetHoveredCapture() const { return m_hoveredCapture; }
    int GetHoveredTool() const { return m_hoveredTool; }
    int GetHoveredSwatch() const { return m_hoveredSwatch; }
    int GetHoveredCommand() const { return m_hoveredRight; }
    // The swatch drawn with the selection ring, or -1.
    int GetSelectedSwatch() const;

private:
    Rect2F CaptureRect(size_t index) const;
    void SetVariant(bool (*isVariant)(ToolType), ToolType tool);
    // With `within`, only what reaches that area (see PaintWithin). Returns how many pieces it painted.
    size_t Paint(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float scale,
               const std::optional<Rect2F>& within = std::nullopt) const;
    bool IsSwatchSelected(const ColorSwatch& swatch) const;

    ToolType m_activeTool = ToolType::Freehand;
    Color4F m_activeColor{0.863f, 0.149f, 0.149f, 1.0f};
    bool m_rainbowMode = false;
    int m_rainbowIndex = -1;
    float m_activeThickness = 3.5f;
    std::vector<ActionButton> m_captureButtons;
    std::vector<ToolButton> m_tools;
    std::vector<ColorSwatch> m_swatches;
    std::vector<ActionButton> m_rightButtons;
    std::function<void()> m_onNewCaptureClicked;
    std::function<void(int)> m_onDelayedCaptureClicked;
    std::function<void()> m_onScrollingCaptureClicked;
    std::function<void()> m_onUndoClicked;
    std::function<void()> m_onRedoClicked;
    std::function<void()> m_onCopyClicked;
    std::function<void()> m_onSettingsClicked;
    bool m_canUndo = false;
    bool m_canRedo = false;
    uint64_t m_copyFeedbackUntil = 0;
    Rect2F m_bounds;
    int m_hoveredCapture = -1;
    int m_hoveredTool = -1;
    int m_hoveredSwatch = -1;
    int m_hoveredRight = -1;
    Clock m_clock;
    RandomSource m_random;
    // The last layout's geometry that is not in the button lists (separators, swatch circles).
    ToolbarLayout m_layout;
    // Before the first layout every rectangle is empty at the origin; nothing is hit then.
    bool m_laidOut = false;
};

}  // namespace tesselora::ui
