#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_support/offscreen_target.h"
#include "ui/action_icons.h"
#include "ui/save_targets_bar.h"
#include "ui/text_format.h"
#include "ui/tool_icons.h"
#include "ui/toolbar.h"
#include "ui/toolbar_picture.h"

// The toolbar and the save-targets bar painted as the editor paints them, off screen, checked at
// the pixels that tell the states apart. With TESSELORA_SNAPSHOT_DIR set (a Windows path), the
// frames are also written there as PNG files for a person to look at.
namespace tesselora::ui {
namespace {

using editor::testing::OffscreenTarget;
using editor::testing::Rgb;
using Microsoft::WRL::ComPtr;

// The editor's canvas colour, and a light capture below the bars.
const D2D1_COLOR_F DARK_CANVAS = D2D1::ColorF(0.09f, 0.09f, 0.11f, 1.0f);
const D2D1_COLOR_F LIGHT_CAPTURE = D2D1::ColorF(0.96f, 0.96f, 0.97f, 1.0f);

int Brightness(Rgb p) { return p.r + p.g + p.b; }

Rgb At(const OffscreenTarget& canvas, float x, float y) {
    return canvas.At(static_cast<int>(x), static_cast<int>(y));
}

// The brightest pixel inside a rectangle.
int MaxBrightness(const OffscreenTarget& canvas, const Rect2F& r) {
    int best = 0;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y) {
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
            best = std::max(best, Brightness(canvas.At(x, y)));
        }
    }
    return best;
}

void SaveSnapshot(const OffscreenTarget& canvas, const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"TESSELORA_SNAPSHOT_DIR", folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        EXPECT_TRUE(canvas.SavePng(std::wstring(folder) + L"\\" + name));
    }
}

std::vector<profiles::Profile> SampleProfiles() {
    using profiles::ImageFormat;
    using profiles::Profile;
    return {
        Profile(L"", L"Documents", Color4F(0.145f, 0.388f, 0.922f, 1.0f), L"1", L"C:\\Docs", ImageFormat::PNG),
        Profile(L"", L"No folder", Color4F(1.0f, 0.0f, 0.0f, 1.0f), L"2", L"", ImageFormat::PNG),
        Profile(L"", L"Web", Color4F(0.086f, 0.639f, 0.290f, 1.0f), L"3", L"C:\\Web", ImageFormat::JPEG),
        Profile(L"", L"Bug reports", Color4F(0.918f, 0.702f, 0.031f, 1.0f), L"4", L"C:\\Bugs", ImageFormat::PNG),
    };
}

class BarsFixture : public ::testing::Test {
protected:
    static constexpr float kWidth = 1000.0f;
    static constexpr float kHeight = 150.0f;

    BarsFixture()
        : m_toolbar([this] { return m_now; }, [] { return 3; }),
          m_canvas(static_cast<UINT>(kWidth), static_cast<UINT>(kHeight), DARK_CANVAS) {
        m_bar.SetProfiles(SampleProfiles());
    }

    bool Frame(bool canUndo, bool canRedo) { return FrameOn(m_canvas, canUndo, canRedo); }

    bool FrameOn(OffscreenTarget& canvas, bool canUndo, bool canRedo) {
        return canvas.DrawWith([&](ID2D1RenderTarget* target) {
            m_toolbar.Render(target, canvas.DWrite(), kWidth, 1.0f, canUndo, canRedo);
            m_bar.Render(target, canvas.DWrite(), kWidth, kHeight, 1.0f);
        });
    }

    uint64_t m_now = 10000;
    Toolbar m_toolbar;
    SaveTargetsBar m_bar;
    OffscreenTarget m_canvas;
};

TEST_F(BarsFixture, ActiveAndHoveredSlotsAreFilled) {
    ASSERT_TRUE(m_canvas.Ready());
    ASSERT_TRUE(Frame(false, false));
    const auto& slots = m_toolbar.GetToolSlots();
    ASSERT_EQ(slots[3].type, ToolType::Freehand);
    // Left of the icon, inside the slot's rounded fill.
    auto fillPixel = [&](size_t slot) { return At(m_canvas, slots[slot].rect.left + 2, slots[slot].rect.top + 16); };
    const Rgb active = fillPixel(3);
    EXPECT_GT(active.b, active.r + 80) << active.r << "," << active.g << "," << active.b;
    const Rgb plain = fillPixel(5);
    EXPECT_LT(Brightness(plain), 120);

    m_toolbar.HandleMouseMove(Point2F(slots[5].rect.left + 16, slots[5].rect.top + 16));
    ASSERT_TRUE(Frame(false, false));
    const Rgb hovered = fillPixel(5);
    EXPECT_GT(Brightness(hovered), Brightness(plain) + 40);
    EXPECT_LT(hovered.b, hovered.r + 20);  // a white veil, not the active blue
}

TEST_F(BarsFixture, DisabledUndoIsDimmedAndOnlyByItsBrush) {
    ASSERT_TRUE(Frame(false, true));
    const auto& commands = m_toolbar.GetCommandButtons();
    const int undo = MaxBrightness(m_canvas, commands[0].rect);
    const int redo = MaxBrightness(m_canvas, commands[1].rect);
    EXPECT_GT(redo, 700);
    EXPECT_LT(undo, 350);
    EXPECT_GT(undo, 150);  // still drawn
}

TEST_F(BarsFixture, CopyShowsTheGreenCheckUntil1200Milliseconds) {
    m_toolbar.TriggerCopyFeedback();
    auto greenPixels = [&] {
        const Rect2F r = m_toolbar.GetCommandButtons()[2].rect;
        return m_canvas.Count(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                              static_cast<int>(r.bottom), [](Rgb p) { return p.g > 150 && p.r < 120 && p.b < 160; });
    };
    m_now += 1199;
    ASSERT_TRUE(Frame(false, false));
    EXPECT_GT(greenPixels(), 10);
    m_now += 1;
    ASSERT_TRUE(Frame(false, false));
    EXPECT_EQ(greenPixels(), 0);
}

TEST_F(BarsFixture, SwatchesShowTheirColoursTheSelectionRingAndTheRainbow) {
    ASSERT_TRUE(Frame(false, false));
    const auto& swatches = m_toolbar.GetSwatches();
    // Swatch circles are centred 9 right of the hit rectangle's left edge and 16 below the row top.
    auto centre = [&](size_t i) { return At(m_canvas, swatches[i].rect.left + 9, swatches[i].rect.top + 16); };
    const Rgb green = centre(2);
    EXPECT_NEAR(green.r, 22, 3);
    EXPECT_NEAR(green.g, 163, 3);
    EXPECT_NEAR(green.b, 74, 3);
    // The selected swatch (red, the first colour) has a white ring 2 wide, reaching the row just
    // above its circle; the others a faint one, 1 wide.
    auto ringTop = [&](size_t i) { return At(m_canvas, swatches[i].rect.left + 9, swatches[i].rect.top + 7); };
    EXPECT_GT(Brightness(ringTop(0)), 600);
    EXPECT_LT(Brightness(ringTop(1)), 300);

    // The rainbow swatch runs from red at its top-left to violet at its bottom-right.
    const Rect2F rainbow = swatches[8].rect;
    const Rgb upperLeft = At(m_canvas, rainbow.left + 5, rainbow.top + 12);
    const Rgb lowerRight = At(m_canvas, rainbow.left + 13, rainbow.top + 20);
    EXPECT_GT(upperLeft.r, upperLeft.b + 60);
    EXPECT_GT(lowerRight.b, lowerRight.g + 60);

    // In rainbow mode the ring moves to the rainbow swatch.
    m_toolbar.HandleMouseDown(Point2F(rainbow.left + 9, rainbow.top + 16));
    ASSERT_TRUE(Frame(false, false));
    EXPECT_LT(Brightness(ringTop(0)), 300);
    EXPECT_GT(Brightness(ringTop(8)), 600);
}

TEST_F(BarsFixture, MenusAreMarkedWithATriangle) {
    ASSERT_TRUE(Frame(false, false));
    auto marker = [&](const Rect2F& r) { return Brightness(At(m_canvas, r.right - 5, r.bottom - 6)); };
    const auto& slots = m_toolbar.GetToolSlots();
    EXPECT_GT(marker(slots[1].rect), 700);  // arrow variants
    EXPECT_GT(marker(slots[2].rect), 700);  // shape variants
    EXPECT_LT(marker(slots[4].rect), 200);  // text: no menu
    EXPECT_GT(marker(m_toolbar.GetNewCaptureButtonRect()), 700);
    EXPECT_GT(marker(m_toolbar.GetDelayedCaptureButtonRect()), 700);
    EXPECT_LT(marker(m_toolbar.GetScrollingCaptureButtonRect()), 200);
}

// A variant slot draws the variant chosen last: the shape slot's white pixels are exactly the
// heart's once the shape menu chose it (apart from the drop-down corner).
TEST_F(BarsFixture, TheShapeSlotShowsTheChosenVariant) {
    m_toolbar.SetShapeTool(ToolType::Heart);
    ASSERT_TRUE(Frame(false, false));  // lays out
    m_toolbar.HandleMouseDown(Point2F(m_toolbar.GetToolSlots()[0].rect.left + 16, 38));  // Select: no fill on slot 2
    ASSERT_TRUE(Frame(false, false));
    const Rect2F slot = m_toolbar.GetToolSlots()[2].rect;
    auto whitePixels = [&](const OffscreenTarget& canvas) {
        std::vector<std::pair<int, int>> white;
        for (int y = static_cast<int>(slot.top); y < static_cast<int>(slot.bottom); ++y) {
            for (int x = static_cast<int>(slot.left); x < static_cast<int>(slot.right); ++x) {
                const bool marker = x >= slot.right - 7 && y >= slot.bottom - 7;
                if (!marker && Brightness(canvas.At(x, y)) > 600) {
                    white.emplace_back(x, y);
                }
            }
        }
        return white;
    };
    const auto inToolbar = whitePixels(m_canvas);

    OffscreenTarget reference(static_cast<UINT>(kWidth), static_cast<UINT>(kHeight), DARK_CANVAS);
    ASSERT_TRUE(reference.DrawWith([&](ID2D1RenderTarget* target) {
        ComPtr<ID2D1Factory> factory;
        target->GetFactory(&factory);
        ComPtr<ID2D1SolidColorBrush> white;
        ASSERT_TRUE(SUCCEEDED(target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white)));
        DrawToolVectorIcon(target, factory.Get(), ToolType::Heart, slot.ToD2D1(), white.Get(), 1.0f, nullptr);
    }));
    EXPECT_GT(inToolbar.size(), 20u);
    EXPECT_EQ(inToolbar, whitePixels(reference));
}

// The bar kept as a picture through a run of changes, each painting only the pieces it changed
// into the picture: after every change the picture is pixel for pixel the one painted whole, and
// no piece that stayed as it was is painted again (an undo that enables Redo paints two buttons,
// not the 27 pieces of the bar).
TEST_F(BarsFixture, AKeptPictureOfTheBarRepaintsOnlyWhatChangedAndShowsWhatAWholePaintShows) {
    ASSERT_TRUE(m_canvas.Ready());
    constexpr float kOddWidth = 1001.0f;  // the bar on half pixels: the repaints' rounding counts
    bool canUndo = false;
    bool canRedo = false;
    const auto layOut = [&] { m_toolbar.Layout(kOddWidth, 1.0f, canUndo, canRedo); };
    layOut();
    const auto centre = [](const Rect2F& r) { return Point2F((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    struct Change {
        std::string name;
        std::function<void()> apply;
    };
    std::vector<Change> changes;
    const auto hoverEach = [&](const char* group, size_t count, const std::function<Rect2F(size_t)>& rect) {
        for (size_t i = 0; i < count; ++i) {
            changes.push_back({std::string("hovering ") + group + " " + std::to_string(i),
                               [&, i, rect] { m_toolbar.HandleMouseMove(centre(rect(i))); }});
        }
    };
    hoverEach("capture button", m_toolbar.GetCaptureButtons().size(),
              [&](size_t i) { return m_toolbar.GetCaptureButtons()[i].rect; });
    hoverEach("tool slot", m_toolbar.GetToolSlots().size(), [&](size_t i) { return m_toolbar.GetToolSlots()[i].rect; });
    changes.push_back({"Undo enabled", [&] { canUndo = true; }});
    changes.push_back({"an undo: Undo disabled, Redo enabled", [&] {
                           canUndo = false;
                           canRedo = true;
                       }});
    hoverEach("command", m_toolbar.GetCommandButtons().size(),
              [&](size_t i) { return m_toolbar.GetCommandButtons()[i].rect; });
    changes.push_back({"leaving the bar", [&] { m_toolbar.HandleMouseMove(Point2F(5, 140)); }});
    for (size_t i = 0; i < m_toolbar.GetToolSlots().size(); ++i) {
        changes.push_back({"choosing tool slot " + std::to_string(i),
                           [&, i] { m_toolbar.HandleMouseDown(centre(m_toolbar.GetToolSlots()[i].rect)); }});
    }
    changes.push_back({"another shape", [&] { m_toolbar.SetShapeTool(ToolType::FilledStar); }});
    changes.push_back({"another arrow", [&] { m_toolbar.SetArrowTool(ToolType::DoubleArrow); }});
    for (size_t i = 1; i < m_toolbar.GetSwatches().size(); ++i) {  // the first is the colour at start
        changes.push_back({"choosing swatch " + std::to_string(i),
                           [&, i] { m_toolbar.HandleMouseDown(centre(m_toolbar.GetSwatches()[i].rect)); }});
    }
    changes.push_back({"back to the first swatch", [&] { m_toolbar.HandleMouseDown(centre(m_toolbar.GetSwatches()[0].rect)); }});
    changes.push_back({"the copy check", [&] { m_toolbar.TriggerCopyFeedback(); }});
    changes.push_back({"the copy check's end", [&] { m_now += 1200; }});

    const auto shown = [&](const ToolbarPicture& picture) {
        EXPECT_TRUE(m_canvas.DrawWith([&](ID2D1RenderTarget* target) { picture.Draw(target); }));
        return m_canvas.Pixels();
    };
    const auto differing = [](const std::vector<editor::testing::Pixel>& a,
                              const std::vector<editor::testing::Pixel>& b) {
        if (a.size() != b.size()) {
            return a.size() + b.size();
        }
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            count += std::memcmp(&a[i], &b[i], sizeof(a[i])) != 0 ? 1 : 0;
        }
        return count;
    };
    ToolbarPicture kept;
    ASSERT_TRUE(kept.Update(m_canvas.Target(), m_canvas.DWrite(), m_toolbar, 1.0f));
    EXPECT_EQ(kept.LastPaintedPieces(), 27u);  // the first paint is whole
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        layOut();
        ASSERT_TRUE(kept.Update(m_canvas.Target(), m_canvas.DWrite(), m_toolbar, 1.0f));
        // Each change here alters one or two pieces: what leaves a state and what takes it.
        EXPECT_GE(kept.LastPaintedPieces(), 1u);
        EXPECT_LE(kept.LastPaintedPieces(), 2u);
        const std::vector<editor::testing::Pixel> partly = shown(kept);
        ToolbarPicture whole;
        ASSERT_TRUE(whole.Update(m_canvas.Target(), m_canvas.DWrite(), m_toolbar, 1.0f));
        EXPECT_EQ(differing(partly, shown(whole)), 0u);
    }
    // Nothing changed: nothing painted.
    ASSERT_TRUE(kept.Update(m_canvas.Target(), m_canvas.DWrite(), m_toolbar, 1.0f));
    EXPECT_EQ(kept.LastPaintedPieces(), 0u);
}

TEST_F(BarsFixture, SaveBarShowsOneButtonPerProfileWithAFolder) {
    ASSERT_TRUE(Frame(false, false));
    const auto& buttons = m_bar.GetButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1].profile.name, L"Web");
    const Rect2F bar = m_bar.GetBarRect();
    EXPECT_FLOAT_EQ(bar.bottom, kHeight - 18.0f);
    EXPECT_FLOAT_EQ(bar.Height(), 50.0f);
    EXPECT_NEAR((bar.left + bar.right) * 0.5f, kWidth * 0.5f, 0.01f);
    // Each button's dot in its profile's colour.
    for (const auto& button : buttons) {
        const Rgb dot = At(m_canvas, button.rect.left + 12, button.rect.top + 17);
        const Color4F& c = button.profile.color;
        EXPECT_NEAR(dot.r, c.r * 255, 3);
        EXPECT_NEAR(dot.g, c.g * 255, 3);
        EXPECT_NEAR(dot.b, c.b * 255, 3);
    }
    // The names are written in white, and the badge holds the digit.
    EXPECT_GT(MaxBrightness(m_canvas, Rect2F(buttons[0].rect.left + 23, buttons[0].rect.top,
                                             buttons[0].rect.right - 24, buttons[0].rect.bottom)),
              700);
    // Hover lightens the button.
    const Rgb before = At(m_canvas, buttons[2].rect.left + 4, buttons[2].rect.top + 17);
    m_bar.HandleMouseMove(Point2F(buttons[2].rect.left + 4, buttons[2].rect.top + 17));
    ASSERT_TRUE(Frame(false, false));
    const Rgb after = At(m_canvas, buttons[2].rect.left + 4, buttons[2].rect.top + 17);
    EXPECT_GT(Brightness(after), Brightness(before) + 40);
}

// The frames a person looks at: both bars over the dark canvas and over a light capture, with
// hover, a disabled Undo, the copied check and the variant slots changed; and every icon large.
TEST_F(BarsFixture, Snapshots) {
    ASSERT_TRUE(Frame(false, true));
    SaveSnapshot(m_canvas, L"toolbar_dark.png");
    const Rect2F arrowSlot = m_toolbar.GetToolSlots()[1].rect;
    const Rect2F shapeSlot = m_toolbar.GetToolSlots()[2].rect;
    auto slotPixels = [](const OffscreenTarget& canvas, const Rect2F& r) {
        std::vector<int> pixels;
        for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y) {
            for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
                pixels.push_back(Brightness(canvas.At(x, y)));
            }
        }
        return pixels;
    };
    const std::vector<int> arrowBefore = slotPixels(m_canvas, arrowSlot);
    const std::vector<int> shapeBefore = slotPixels(m_canvas, shapeSlot);
    const Rect2F copyButton = m_toolbar.GetCommandButtons()[2].rect;
    auto greenIn = [&](const OffscreenTarget& canvas, const Rect2F& r) {
        return canvas.Count(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                            static_cast<int>(r.bottom), [](Rgb p) { return p.g > 150 && p.r < 120 && p.b < 160; });
    };
    EXPECT_EQ(greenIn(m_canvas, copyButton), 0);

    m_toolbar.SetArrowTool(ToolType::DoubleArrow);
    m_toolbar.SetShapeTool(ToolType::Heart);
    m_toolbar.HandleMouseMove(Point2F(m_toolbar.GetToolSlots()[6].rect.left + 10, 30));
    m_toolbar.TriggerCopyFeedback();
    m_bar.HandleMouseMove(Point2F(m_bar.GetButtons()[0].rect.left + 5, m_bar.GetButtons()[0].rect.top + 5));
    OffscreenTarget light(static_cast<UINT>(kWidth), static_cast<UINT>(kHeight), LIGHT_CAPTURE);
    ASSERT_TRUE(FrameOn(light, true, true));
    SaveSnapshot(light, L"toolbar_light.png");
    // The bars keep their dark panels over a light capture, and show what changed.
    EXPECT_LT(Brightness(At(light, m_toolbar.GetBounds().left + 8, m_toolbar.GetBounds().top + 30)), 150);
    EXPECT_NE(slotPixels(light, arrowSlot), arrowBefore) << "the arrow slot shows the double arrow";
    EXPECT_NE(slotPixels(light, shapeSlot), shapeBefore) << "the shape slot shows the heart";
    EXPECT_GT(greenIn(light, copyButton), 10) << "the copied check";

    // Every icon at scale 3 on the panel's colour, tools then commands then the check.
    constexpr float kScale = 3.0f;
    constexpr float kCell = 32.0f * kScale + 8.0f;
    OffscreenTarget sheet(static_cast<UINT>(kCell * 9), static_cast<UINT>(kCell * 4),
                          D2D1::ColorF(0.09f, 0.09f, 0.11f, 1.0f));
    ASSERT_TRUE(sheet.DrawWith([&](ID2D1RenderTarget* target) {
        ComPtr<ID2D1Factory> factory;
        target->GetFactory(&factory);
        ComPtr<ID2D1SolidColorBrush> white;
        ComPtr<ID2D1SolidColorBrush> frame;
        target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white);
        target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 0.15f), &frame);
        const auto format = CreateBarTextFormat(sheet.DWrite(), DWRITE_FONT_WEIGHT_BOLD, 13.0f * kScale, true);
        for (int i = 0; i < 34; ++i) {
            const float x = static_cast<float>(i % 9) * kCell + 4.0f;
            const float y = static_cast<float>(i / 9) * kCell + 4.0f;
            const D2D_RECT_F box = D2D1::RectF(x, y, x + 32 * kScale, y + 32 * kScale);
            target->DrawRectangle(box, frame.Get(), 1.0f);
            if (i < 26) {
                DrawToolVectorIcon(target, factory.Get(), static_cast<ToolType>(i), box, white.Get(), kScale,
                                   format.Get());
            } else {
                const int action = i - 26;
                DrawActionVectorIcon(target, factory.Get(), static_cast<ActionButtonType>(action == 7 ? 5 : action),
                                     box, white.Get(), kScale, action == 7);
            }
        }
    }));
    SaveSnapshot(sheet, L"toolbar_icons.png");

    // Every icon leaves ink in its own cell, and no two icons are the same drawing.
    std::vector<std::vector<bool>> inks;
    for (int i = 0; i < 34; ++i) {
        const int left = static_cast<int>(static_cast<float>(i % 9) * kCell + 6.0f);
        const int top = static_cast<int>(static_cast<float>(i / 9) * kCell + 6.0f);
        std::vector<bool> ink;
        for (int y = top; y < top + static_cast<int>(32 * kScale) - 4; ++y) {
            for (int x = left; x < left + static_cast<int>(32 * kScale) - 4; ++x) {
                ink.push_back(Brightness(sheet.At(x, y)) > 200);  // white, or the green of the check
            }
        }
        EXPECT_GT(std::count(ink.begin(), ink.end(), true), 60) << "icon " << i;
        for (size_t j = 0; j < inks.size(); ++j) {
            EXPECT_NE(ink, inks[j]) << "icons " << j << " and " << i << " are drawn alike";
        }
        inks.push_back(std::move(ink));
    }
}

}  // namespace
}  // namespace tesselora::ui
