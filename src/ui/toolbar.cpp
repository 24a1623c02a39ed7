/*
 * Lays out, paints and hit-tests a floating bar with one row of four groups: capture buttons, tool
 * slots, colour swatches and command buttons, with a thin line between each pair of groups.
 * ComputeToolbarLayout turns the group sizes and a scale into rectangles. Layout copies those
 * rectangles onto the items, sets whether undo and redo are enabled, rebinds the click callbacks
 * and sets m_laidOut, which hit testing and PaintWithin require. Paint draws the panel and then
 * each piece, or only the pieces whose reach meets a given area. PaintState describes each piece
 * by its reach and by a key of the values Paint draws it from. Mouse handlers update the hover
 * indices, the active tool and the active colour, and the rainbow swatch draws its colours through
 * the injected clock and random sources.
 */
#include "ui/toolbar.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "editor/annotations/annotation.h"
#include "ui/action_icons.h"
#include "ui/text_format.h"
#include "ui/tool_icons.h"

namespace tesselora::ui {

namespace {

using Microsoft::WRL::ComPtr;

// Sizes in units of the scale.
constexpr float kButton = 32.0f;
constexpr float kGap = 5.0f;
constexpr float kSwatch = 16.0f;
constexpr float kMarginX = 12.0f;
constexpr float kMarginY = 6.0f;
constexpr float kSeparatorSpace = 7.0f;
constexpr float kSeparatorLine = 1.0f;
// 44 = kMarginY above + kButton + kMarginY below, so the row of buttons sits in the middle of the
// panel.
constexpr float kPanelHeight = 44.0f;
constexpr float kPanelTop = 16.0f;
constexpr float kPanelRadius = 10.0f;
constexpr float kHighlightRadius = 6.0f;
// How far beyond its rectangle a piece's painting may reach, in units of the scale.
constexpr float kPieceReach = 2.0f;

// Milliseconds on m_clock that the Copy button shows its feedback after TriggerCopyFeedback.
constexpr uint64_t kCopyFeedbackMs = 1200;
// Passed to the delayed-capture handler when its button is clicked.
constexpr int kDelayedCaptureMs = 3000;
// Two colours count as the same swatch when every channel is this close.
constexpr float kSwatchMatch = 0.05f;

// AdvanceRainbowColor picks from these ten colours; kRainbowCount is used to wrap the index.
const Color4F RAINBOW_PALETTE[] = {
    {0.92f, 0.18f, 0.18f, 1.0f}, {0.95f, 0.45f, 0.05f, 1.0f}, {0.95f, 0.75f, 0.05f, 1.0f},
    {0.12f, 0.75f, 0.35f, 1.0f}, {0.0f, 0.7f, 0.85f, 1.0f},   {0.18f, 0.45f, 0.95f, 1.0f},
    {0.6f, 0.22f, 0.95f, 1.0f},  {0.95f, 0.2f, 0.65f, 1.0f},  {0.5f, 0.82f, 0.12f, 1.0f},
    {0.98f, 0.35f, 0.25f, 1.0f},
};
constexpr int kRainbowCount = static_cast<int>(sizeof(RAINBOW_PALETTE) / sizeof(RAINBOW_PALETTE[0]));

// Paint passes these with a hard-coded count of 5, so that count must change with the array.
const D2D1_GRADIENT_STOP RAINBOW_STOPS[] = {
    {0.0f, {0.95f, 0.2f, 0.2f, 1.0f}},  {0.25f, {1.0f, 0.65f, 0.05f, 1.0f}}, {0.5f, {0.1f, 0.8f, 0.3f, 1.0f}},
    {0.75f, {0.15f, 0.5f, 1.0f, 1.0f}}, {1.0f, {0.75f, 0.15f, 0.95f, 1.0f}},
};

// The items of one group, with a gap only between neighbours. For example, 3 buttons at s=1 take
// 3*32 + 2*5 = 106.
float GroupWidth(size_t count, float item, float s) {
    if (count == 0) {
        return 0.0f;
    }
    return static_cast<float>(count) * item * s + static_cast<float>(count - 1) * kGap * s;
}

uint64_t SystemClock() { return GetTickCount64(); }

// The runtime's generator, seeded once per process on the first rainbow colour.
int SystemRandom() {
    static bool seeded = false;
    if (!seeded) {
        // The seed is the low 32 bits of the milliseconds since boot.
        srand(static_cast<unsigned>(GetTickCount64() & 0xFFFFFFFFu));
        seeded = true;
    }
    return rand();
}

void FillHighlight(ID2D1RenderTarget* target, const Rect2F& rect, float s, ID2D1Brush* brush) {
    if (brush) {
        target->FillRoundedRectangle(
            D2D1::RoundedRect(rect.ToD2D1(), kHighlightRadius * s, kHighlightRadius * s), brush);
    }
}

// The small triangle in the bottom-right corner of a button that opens a menu.
void DrawDropDownMarker(ID2D1RenderTarget* target, ID2D1Factory* factory, const Rect2F& rect, float s,
                        ID2D1Brush* brush) {
    ComPtr<ID2D1PathGeometry> path;
    ComPtr<ID2D1GeometrySink> sink;
    // Nothing is drawn when the factory or brush is missing or the path cannot be made.
    if (!factory || !brush || FAILED(factory->CreatePathGeometry(&path)) || FAILED(path->Open(&sink))) {
        return;
    }
    // The anchor sits 2.5 units in from the bottom-right corner. At s=1 with right=100 and
    // bottom=50, the top edge runs from 94 to 97.5 at y=44, and the tip is at (95.75, 47.5), so
    // the triangle points down.
    const float ax = rect.right - 2.5f * s;
    const float ay = rect.bottom - 2.5f * s;
    sink->BeginFigure(D2D1::Point2F(ax - 3.5f * s, ay - 3.5f * s), D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLine(D2D1::Point2F(ax, ay - 3.5f * s));
    sink->AddLine(D2D1::Point2F(ax - 1.75f * s, ay));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    // The shape is filled only when the sink closes without error.
    if (SUCCEEDED(sink->Close())) {
        target->FillGeometry(path.Get(), brush);
    }
}

// Where the painting of a button, slot or swatch circle with this rectangle may reach: the icons
// keep inside their button, a swatch's ring reaches a pixel beyond its circle, and antialiasing
// less than one more. Neighbours' reaches never overlap, so a repaint clipped to one paints it
// alone.
Rect2F PieceReach(const Rect2F& rect, float s) {
    // Neighbours are kGap (5) units apart and each reach adds 2 units, so the reaches of two
    // neighbours leave 1 unit between them. Separators have kSeparatorSpace (7) on each side,
    // which leaves even more room.
    return Rect2F(rect.left - kPieceReach * s, rect.top - kPieceReach * s, rect.right + kPieceReach * s,
                  rect.bottom + kPieceReach * s);
}

Rect2F SeparatorReach(float x, float rowTop, float s) {
    // The reach runs the full height of the row and 2 units to each side of the line.
    return Rect2F(x - kPieceReach * s, rowTop, x + kPieceReach * s, rowTop + kButton * s);
}

// Areas sharing more than an edge: a painting that keeps within `a` leaves the pixels of an
// area that only touches it alone.
bool Meet(const Rect2F& a, const Rect2F& b) {
    // The comparisons are strict, so rectangles that only share an edge do not meet.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void DrawSeparator(ID2D1RenderTarget* target, float x, float rowTop, float s, ID2D1Brush* brush) {
    if (brush) {
        // The line is inset 4 units at the top and bottom of the row and is one unit thick at the
        // scale.
        target->DrawLine(D2D1::Point2F(x, rowTop + 4.0f * s), D2D1::Point2F(x, rowTop + kButton * s - 4.0f * s),
                         brush, 1.0f * s, nullptr);
    }
}

}  // namespace

float ToolbarRequiredWidth(float s, size_t captureCount, size_t toolCount, size_t swatchCount,
                           size_t commandCount) {
    // The three separators are always counted, even for an empty group. At s=1 the default 3
    // capture buttons, 11 tools, 9 swatches and 4 commands give 12+106+15+402+15+184+15+143+12 =
    // 904.
    const float separator = (2.0f * kSeparatorSpace + kSeparatorLine) * s;
    return kMarginX * s + GroupWidth(captureCount, kButton, s) + separator + GroupWidth(toolCount, kButton, s) +
           separator + GroupWidth(swatchCount, kSwatch, s) + separator + GroupWidth(commandCount, kButton, s) +
           kMarginX * s;
}

ToolbarLayout ComputeToolbarLayout(float width, float s, size_t captureCount, size_t toolCount, size_t swatchCount,
                                   size_t commandCount) {
    ToolbarLayout layout;
    const float required = ToolbarRequiredWidth(s, captureCount, toolCount, swatchCount, commandCount);
    // Never shrunk or wrapped: a window narrower than the bar lets it run past the right edge.
    const float left = std::max((width - required) * 0.5f, kMarginX * s);
    const float top = kPanelTop * s;
    layout.panel = Rect2F(left, top, left + required, top + kPanelHeight * s);

    // x is a cursor that moves right as each group and separator is placed.
    float x = left + kMarginX * s;
    const float y = top + kMarginY * s;
    layout.rowTop = y;
    auto buttons = [&](size_t count, std::vector<Rect2F>& rects) {
        for (size_t i = 0; i < count; ++i) {
            rects.emplace_back(x, y, x + kButton * s, y + kButton * s);
            // No gap follows the last item, so x ends exactly at the group's right edge.
            x += kButton * s + (i + 1 < count ? kGap * s : 0.0f);
        }
    };
    auto separator = [&] {
        x += kSeparatorSpace * s;
        // The stored x is where the line is drawn, kSeparatorSpace past the previous group. The
        // cursor then moves on past the line and the same space again.
        layout.separators.push_back(x);
        x += (kSeparatorLine + kSeparatorSpace) * s;
    };

    // Paint and PaintState follow this order: capture, separator 0, tools, separator 1, swatches,
    // separator 2, commands. Paint indexes exactly these three separators.
    buttons(captureCount, layout.captureButtons);
    separator();
    buttons(toolCount, layout.toolSlots);
    separator();
    for (size_t i = 0; i < swatchCount; ++i) {
        // The circle takes units 8 to 24 of the 32-unit row, so it is centred vertically.
        layout.swatchCircles.emplace_back(x, y + 8.0f * s, x + kSwatch * s, y + 24.0f * s);
        // Easier to hit than the circle: a little wider and as tall as the buttons.
        layout.swatchHits.emplace_back(x - s, y, x + kSwatch * s + s, y + kButton * s);
        x += kSwatch * s + (i + 1 < swatchCount ? kGap * s : 0.0f);
    }
    separator();
    buttons(commandCount, layout.commandButtons);
    return layout;
}

Toolbar::Toolbar() : Toolbar(SystemClock, SystemRandom) {}

// The button order fixes indices that Layout depends on: captures 0–2 get the new, delayed and
// scrolling callbacks, and commands 0 and 1 take the undo and redo enabled flags.
Toolbar::Toolbar(Clock clock, RandomSource random) : m_clock(std::move(clock)), m_random(std::move(random)) {
    const Rect2F none;
    for (ActionButtonType type :
         {ActionButtonType::NewCapture, ActionButtonType::DelayedCapture, ActionButtonType::ScrollingCapture}) {
        m_captureButtons.push_back(ActionButton{type, none, nullptr, true});
    }
    // The Arrow and Rectangle slots each stand for a family; SetVariant replaces the type in that
    // slot.
    for (ToolType tool : {ToolType::Select, ToolType::Arrow, ToolType::Rectangle, ToolType::Freehand, ToolType::Text,
                          ToolType::StepNumber, ToolType::Callout, ToolType::BlurRegion, ToolType::Highlight,
                          ToolType::MeasureLine, ToolType::Eraser}) {
        m_tools.push_back(ToolButton{tool, none});
    }
    const Color4F swatchColors[] = {
        {0.863f, 0.149f, 0.149f, 1.0f}, {0.918f, 0.345f, 0.047f, 1.0f}, {0.086f, 0.639f, 0.290f, 1.0f},
        {0.145f, 0.388f, 0.922f, 1.0f}, {0.576f, 0.200f, 0.918f, 1.0f}, {0.918f, 0.702f, 0.031f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},       {0.118f, 0.161f, 0.231f, 1.0f},
    };
    for (const Color4F& color : swatchColors) {
        m_swatches.push_back(ColorSwatch{color, none, false});
    }
    // The rainbow swatch's colour plays no part.
    m_swatches.push_back(ColorSwatch{Color4F(1.0f, 1.0f, 1.0f, 1.0f), none, true});
    // Undo and Redo start disabled until Layout passes in their state.
    m_rightButtons.push_back(ActionButton{ActionButtonType::Undo, none, nullptr, false});
    m_rightButtons.push_back(ActionButton{ActionButtonType::Redo, none, nullptr, false});
    m_rightButtons.push_back(ActionButton{ActionButtonType::Copy, none, nullptr, true});
    m_rightButtons.push_back(ActionButton{ActionButtonType::Settings, none, nullptr, true});
}

float Toolbar::GetRequiredWidth(float scale) const {
    return ToolbarRequiredWidth(scale, m_captureButtons.size(), m_tools.size(), m_swatches.size(),
                                m_rightButtons.size());
}

// Must run before hit testing, PaintState or PaintWithin can work on real rectangles. Render calls
// it on every frame.
void Toolbar::Layout(float width, float scale, bool canUndo, bool canRedo) {
    m_canUndo = canUndo;
    m_canRedo = canRedo;
    if (m_rightButtons.size() > 0) {
        m_rightButtons[0].enabled = canUndo;
    }
    if (m_rightButtons.size() > 1) {
        m_rightButtons[1].enabled = canRedo;
    }

    m_layout = ComputeToolbarLayout(width, scale, m_captureButtons.size(), m_tools.size(), m_swatches.size(),
                                    m_rightButtons.size());
    m_bounds = m_layout.panel;
    m_laidOut = true;
    // The layout vectors are built from these same counts, so the indices match.
    for (size_t i = 0; i < m_captureButtons.size(); ++i) {
        m_captureButtons[i].rect = m_layout.captureButtons[i];
    }
    for (size_t i = 0; i < m_tools.size(); ++i) {
        m_tools[i].rect = m_layout.toolSlots[i];
    }
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        // A swatch's hit rectangle, not its circle, becomes its rect. Paint draws from
        // m_layout.swatchCircles.
        m_swatches[i].rect = m_layout.swatchHits[i];
    }
    for (size_t i = 0; i < m_rightButtons.size(); ++i) {
        m_rightButtons[i].rect = m_layout.commandButtons[i];
    }

    // The handlers are copied again on every Layout, so a handler set later only reaches the
    // buttons at the next Layout. The delayed lambda keeps its own copy of the handler and adds
    // the fixed delay.
    const std::function<void()> captureCallbacks[] = {
        m_onNewCaptureClicked,
        [delayed = m_onDelayedCaptureClicked] {
            if (delayed) {
                delayed(kDelayedCaptureMs);
            }
        },
        m_onScrollingCaptureClicked,
    };
    // The limits of 3 and 4 keep the index inside the callback arrays.
    for (size_t i = 0; i < m_captureButtons.size() && i < 3; ++i) {
        m_captureButtons[i].onClick = captureCallbacks[i];
    }
    const std::function<void()> commandCallbacks[] = {m_onUndoClicked, m_onRedoClicked, m_onCopyClicked,
                                                      m_onSettingsClicked};
    for (size_t i = 0; i < m_rightButtons.size() && i < 4; ++i) {
        m_rightButtons[i].onClick = commandCallbacks[i];
    }
}

void Toolbar::Render(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float width, float scale, bool canUndo,
                     bool canRedo) {
    if (!writeFactory || !target) {
        return;
    }
    // Render always paints the whole bar, with no area to clip to.
    Layout(width, scale, canUndo, canRedo);
    Paint(target, writeFactory, scale);
}

// Returns how many buttons, slots and swatches were painted. The panel and separators are not
// counted, and the panel is filled even when an area is given.
size_t Toolbar::Paint(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float s,
                      const std::optional<Rect2F>& within) const {
    size_t painted = 0;
    // With no area, every piece counts as reaching it.
    const auto reaches = [&within](const Rect2F& reach) { return !within || Meet(reach, *within); };
    const auto piece = [&](const Rect2F& rect) {
        const bool paint = reaches(PieceReach(rect, s));
        painted += paint ? 1 : 0;
        return paint;
    };
    // Path-based icons and the drop-down markers need this factory; without it they are left out.
    const ComPtr<ID2D1Factory> factory = editor::GetTargetFactory(target);

    // Brushes are made anew on each paint. A brush that fails to be created is null, and the fills
    // and lines that check for it are skipped.
    const auto panelBrush = editor::CreateBrush(target, D2D1::ColorF(0.09f, 0.09f, 0.11f, 0.9f));
    const auto borderBrush = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.14f));
    const auto iconBrush = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f));
    const auto disabledBrush = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.22f));
    const auto activeBrush = editor::CreateBrush(target, D2D1::ColorF(0.145f, 0.388f, 0.922f, 0.9f));
    const auto hoverBrush = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.15f));

    const D2D1_ROUNDED_RECT panel = D2D1::RoundedRect(m_bounds.ToD2D1(), kPanelRadius * s, kPanelRadius * s);
    if (panelBrush) {
        target->FillRoundedRectangle(panel, panelBrush.Get());
    }
    if (borderBrush) {
        target->DrawRoundedRectangle(panel, borderBrush.Get(), 1.0f, nullptr);
    }

    // Only the StepNumber icon writes text.
    const auto textFormat = CreateBarTextFormat(writeFactory, DWRITE_FONT_WEIGHT_BOLD, 13.0f * s, true);

    // Read once per paint so that every button sees the same feedback state.
    const bool copied = IsCopyFeedbackShown();
    auto drawActions = [&](const std::vector<ActionButton>& buttons, int hovered, bool withMarkers) {
        for (size_t i = 0; i < buttons.size(); ++i) {
            const ActionButton& button = buttons[i];
            if (!piece(button.rect)) {
                continue;
            }
            // Checking enabled here as well covers a button that was hovered before a later Layout
            // disabled it.
            if (static_cast<int>(i) == hovered && button.enabled) {
                FillHighlight(target, button.rect, s, hoverBrush.Get());
            }
            ID2D1Brush* brush = button.enabled ? iconBrush.Get() : disabledBrush.Get();
            DrawActionVectorIcon(target, factory.Get(), button.type, button.rect.ToD2D1(), brush, s,
                                 button.type == ActionButtonType::Copy && copied);
            // Only the command row passes markers; the marker is drawn with the full icon brush
            // whether or not the button is enabled.
            if (withMarkers && (button.type == ActionButtonType::NewCapture ||
                                button.type == ActionButtonType::DelayedCapture)) {
                DrawDropDownMarker(target, factory.Get(), button.rect, s, iconBrush.Get());
            }
        }
    };
    const auto separator = [&](size_t index) {
        const float x = m_layout.separators[index];
        if (reaches(SeparatorReach(x, m_layout.rowTop, s))) {
            DrawSeparator(target, x, m_layout.rowTop, s, borderBrush.Get());
        }
    };

    drawActions(m_captureButtons, m_hoveredCapture, true);
    separator(0);

    for (size_t i = 0; i < m_tools.size(); ++i) {
        const ToolButton& slot = m_tools[i];
        if (!piece(slot.rect)) {
            continue;
        }
        // The active highlight wins over the hover highlight.
        if (slot.type == m_activeTool) {
            FillHighlight(target, slot.rect, s, activeBrush.Get());
        } else if (static_cast<int>(i) == m_hoveredTool) {
            FillHighlight(target, slot.rect, s, hoverBrush.Get());
        }
        DrawToolVectorIcon(target, factory.Get(), slot.type, slot.rect.ToD2D1(), iconBrush.Get(), s,
                           textFormat.Get());
        // Slots that hold an arrow or shape variant get the menu marker.
        if (IsArrowTool(slot.type) || IsShapeTool(slot.type)) {
            DrawDropDownMarker(target, factory.Get(), slot.rect, s, iconBrush.Get());
        }
    }
    separator(1);

    for (size_t i = 0; i < m_swatches.size(); ++i) {
        const ColorSwatch& swatch = m_swatches[i];
        const Rect2F& box = m_layout.swatchCircles[i];
        if (!piece(box)) {
            continue;
        }
        const D2D1_ELLIPSE circle = D2D1::Ellipse(D2D1::Point2F((box.left + box.right) * 0.5f,
                                                                (box.top + box.bottom) * 0.5f),
                                                  box.Width() * 0.5f, box.Height() * 0.5f);
        if (swatch.isRainbow) {
            ComPtr<ID2D1GradientStopCollection> stops;
            ComPtr<ID2D1LinearGradientBrush> gradient;
            // The gradient runs diagonally from the box's top-left to its bottom-right. If either
            // object cannot be created, the circle is left unfilled.
            if (SUCCEEDED(target->CreateGradientStopCollection(RAINBOW_STOPS, 5, D2D1_GAMMA_2_2,
                                                               D2D1_EXTEND_MODE_CLAMP, &stops)) &&
                SUCCEEDED(target->CreateLinearGradientBrush(
                    D2D1::LinearGradientBrushProperties(D2D1::Point2F(box.left, box.top),
                                                        D2D1::Point2F(box.right, box.bottom)),
                    stops.Get(), &gradient))) {
                target->FillEllipse(circle, gradient.Get());
            }
        } else if (const auto fill = editor::CreateBrush(target, swatch.color.ToD2D1())) {
            target->FillEllipse(circle, fill.Get());
        }
        // The selected ring is 2 pixels wide and the plain border 1 pixel; neither is scaled, and
        // both fit within the 2-unit reach.
        if (IsSwatchSelected(swatch)) {
            if (iconBrush) {
                target->DrawEllipse(circle, iconBrush.Get(), 2.0f, nullptr);
            }
        } else if (borderBrush) {
            target->DrawEllipse(circle, borderBrush.Get(), 1.0f, nullptr);
        }
    }
    separator(2);

    drawActions(m_rightButtons, m_hoveredRight, false);
    return painted;
}

size_t Toolbar::PaintWithin(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float scale,
                            const Rect2F& area) const {
    // Returns 0 and paints nothing before the first Layout or when either pointer is null.
    return target && writeFactory && m_laidOut ? Paint(target, writeFactory, scale, area) : 0;
}

ToolbarPaintState Toolbar::PaintState(float scale) const {
    ToolbarPaintState state;
    // The frame holds the values the whole bar depends on: scale, row top, panel bounds, then each
    // separator's x.
    state.frame = {scale, m_layout.rowTop, m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom};
    state.frame.insert(state.frame.end(), m_layout.separators.begin(), m_layout.separators.end());
    // Each key lists the values Paint draws that piece from, followed by its rectangle. The pieces
    // come in Paint's order.
    const auto piece = [&](const Rect2F& rect, std::initializer_list<float> paintedFrom) {
        ToolbarPiece made;
        made.reach = PieceReach(rect, scale);
        made.key.assign(paintedFrom);
        made.key.insert(made.key.end(), {rect.left, rect.top, rect.right, rect.bottom});
        state.pieces.push_back(std::move(made));
    };
    const bool copied = IsCopyFeedbackShown();
    const auto actions = [&](const std::vector<ActionButton>& buttons, int hovered) {
        for (size_t i = 0; i < buttons.size(); ++i) {
            const ActionButton& button = buttons[i];
            // Each key is the type, enabled, hover-and-enabled and Copy-feedback flag, matching
            // the conditions Paint tests.
            piece(button.rect,
                  {static_cast<float>(button.type), button.enabled ? 1.0f : 0.0f,
                   static_cast<int>(i) == hovered && button.enabled ? 1.0f : 0.0f,
                   button.type == ActionButtonType::Copy && copied ? 1.0f : 0.0f});
        }
    };
    actions(m_captureButtons, m_hoveredCapture);
    for (size_t i = 0; i < m_tools.size(); ++i) {
        const ToolButton& slot = m_tools[i];
        // Tool hover has no enabled condition, which matches Paint.
        piece(slot.rect,
              {static_cast<float>(slot.type), slot.type == m_activeTool ? 1.0f : 0.0f,
               static_cast<int>(i) == m_hoveredTool ? 1.0f : 0.0f});
    }
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        const ColorSwatch& swatch = m_swatches[i];
        // Before any Layout, swatchCircles is empty, so the piece gets an empty rectangle.
        const Rect2F circle = i < m_layout.swatchCircles.size() ? m_layout.swatchCircles[i] : Rect2F();
        piece(circle,
              {swatch.color.r, swatch.color.g, swatch.color.b, swatch.color.a, swatch.isRainbow ? 1.0f : 0.0f,
               IsSwatchSelected(swatch) ? 1.0f : 0.0f});
    }
    actions(m_rightButtons, m_hoveredRight);
    return state;
}

Rect2F Toolbar::CaptureRect(size_t index) const {
    // An index out of range gives an empty rectangle.
    return index < m_captureButtons.size() ? m_captureButtons[index].rect : Rect2F();
}

namespace {

// The first rectangle of `items` holding the point, or -1.
template <typename Items>
int FindHit(const Items& items, Point2F point) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].rect.Contains(point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

bool Toolbar::HandleMouseMove(Point2F point) {
    // Returns true when any hover index changed, so a move across empty space causes no repaint.
    const int before[] = {m_hoveredCapture, m_hoveredTool, m_hoveredSwatch, m_hoveredRight};
    m_hoveredCapture = m_hoveredTool = m_hoveredSwatch = m_hoveredRight = -1;
    if (m_laidOut) {
        // A disabled button is never highlighted.
        const int capture = FindHit(m_captureButtons, point);
        if (capture >= 0 && m_captureButtons[static_cast<size_t>(capture)].enabled) {
            m_hoveredCapture = capture;
        }
        // Tools and swatches have no enabled state, so any hit counts as hovered.
        m_hoveredTool = FindHit(m_tools, point);
        m_hoveredSwatch = FindHit(m_swatches, point);
        const int command = FindHit(m_rightButtons, point);
        if (command >= 0 && m_rightButtons[static_cast<size_t>(command)].enabled) {
            m_hoveredRight = command;
        }
    }
    return before[0] != m_hoveredCapture || before[1] != m_hoveredTool || before[2] != m_hoveredSwatch ||
           before[3] != m_hoveredRight;
}

// Items are checked in row order. A hit on a disabled button still returns true, so the click is
// consumed even though nothing runs.
bool Toolbar::HandleMouseDown(Point2F point) {
    if (!m_laidOut) {
        return false;
    }
    // A callback may open a menu whose message loop paints the editor, and painting rebinds the
    // buttons' callbacks; running a copy keeps the one that runs alive until it returns.
    auto runButton = [](const ActionButton& button) {
        if (button.enabled && button.onClick) {
            const std::function<void()> callback = button.onClick;
            callback();
        }
    };
    if (const int capture = FindHit(m_captureButtons, point); capture >= 0) {
        runButton(m_captureButtons[static_cast<size_t>(capture)]);
        return true;
    }
    if (const int slot = FindHit(m_tools, point); slot >= 0) {
        // A tool click changes only the active tool; no callback runs.
        m_activeTool = m_tools[static_cast<size_t>(slot)].type;
        return true;
    }
    if (const int index = FindHit(m_swatches, point); index >= 0) {
        const ColorSwatch& swatch = m_swatches[static_cast<size_t>(index)];
        if (swatch.isRainbow) {
            // Every click on the rainbow swatch picks a new colour.
            m_rainbowMode = true;
            AdvanceRainbowColor();
        } else {
            m_rainbowMode = false;
            m_activeColor = swatch.color;
        }
        return true;
    }
    if (const int command = FindHit(m_rightButtons, point); command >= 0) {
        runButton(m_rightButtons[static_cast<size_t>(command)]);
        return true;
    }
    return false;
}

ToolType Toolbar::GetToolAtPoint(Point2F point) const {
    if (!m_laidOut) {
        // kNoTool comes back before the first Layout or when no slot is hit.
        return kNoTool;
    }
    const int slot = FindHit(m_tools, point);
    return slot >= 0 ? m_tools[static_cast<size_t>(slot)].type : kNoTool;
}

bool Toolbar::ContainsPoint(Point2F point) const { return m_laidOut && m_bounds.Contains(point); }

void Toolbar::SetShapeTool(ToolType shape) { SetVariant(IsShapeTool, shape); }

void Toolbar::SetArrowTool(ToolType arrow) { SetVariant(IsArrowTool, arrow); }

// Changes only the first slot whose type the predicate accepts and makes the new tool active;
// nothing happens if no slot matches.
void Toolbar::SetVariant(bool (*isVariant)(ToolType), ToolType tool) {
    // The one slot that holds this family; it shows the variant chosen last.
    for (ToolButton& slot : m_tools) {
        if (isVariant(slot.type)) {
            slot.type = tool;
            m_activeTool = tool;
            return;
        }
    }
}

void Toolbar::SetToolVariant(ToolType oldTool, ToolType newTool) {
    if (IsShapeTool(newTool)) {
        SetShapeTool(newTool);
    } else if (IsArrowTool(newTool)) {
        SetArrowTool(newTool);
    } else {
        // Other tools replace the first slot holding oldTool and leave the active tool as it is.
        for (ToolButton& slot : m_tools) {
            if (slot.type == oldTool) {
                slot.type = newTool;
                return;
            }
        }
    }
}

// Turning the mode off keeps the last rainbow colour as m_activeColor, so a fixed swatch shows as
// selected only if it matches that colour.
void Toolbar::SetRainbowMode(bool on) {
    m_rainbowMode = on;
    if (on) {
        AdvanceRainbowColor();
    }
}

void Toolbar::AdvanceRainbowColor() {
    if (!m_rainbowMode) {
        return;
    }
    // Never the same colour twice in a row: step 1-9 places on from the last one.
    const int random = std::abs(m_random());
    // The first pick is random % 10. After that, the step is random % 9 + 1. For example, from
    // index 3 with random 20: 20 % 9 + 1 = 3, so the next index is (3 + 3) % 10 = 6.
    m_rainbowIndex = m_rainbowIndex < 0 ? random % kRainbowCount
                                        : (m_rainbowIndex + random % (kRainbowCount - 1) + 1) % kRainbowCount;
    m_activeColor = RAINBOW_PALETTE[m_rainbowIndex];
}

// Only the deadline is stored; whether the feedback shows is worked out from the clock at each
// paint.
void Toolbar::TriggerCopyFeedback() { m_copyFeedbackUntil = m_clock() + kCopyFeedbackMs; }

bool Toolbar::IsCopyFeedbackShown() const { return m_clock() < m_copyFeedbackUntil; }

// Alpha is ignored, and each channel may differ by up to 0.05. In rainbow mode only the rainbow
// swatch counts as selected.
bool Toolbar::IsSwatchSelected(const ColorSwatch& swatch) const {
    if (swatch.isRainbow) {
        return m_rainbowMode;
    }
    return !m_rainbowMode && std::fabs(swatch.color.r - m_activeColor.r) < kSwatchMatch &&
           std::fabs(swatch.color.g - m_activeColor.g) < kSwatchMatch &&
           std::fabs(swatch.color.b - m_activeColor.b) < kSwatchMatch;
}

// The first selected swatch in row order, or -1 when the active colour matches none of them.
int Toolbar::GetSelectedSwatch() const {
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        if (IsSwatchSelected(m_swatches[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace tesselora::ui
