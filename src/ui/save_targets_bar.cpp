/*
 * Lays out and draws the editor's row of save-profile buttons, and hit-tests clicks on it.
 * SetProfiles keeps only the profiles that have a target folder and clears the rectangles. Each
 * Render measures the names with DirectWrite and runs Layout, which passes the widths to
 * ComputeSaveTargetsBarLayout and stores the rectangles; Render then paints from them. FindButton,
 * and so both mouse handlers, read the rectangles left by the last Render or Layout, so after
 * SetProfiles no point hits a button until one of them runs. The multiset of saving profile ids,
 * filled by BeginSaving and drained by EndSaving, keeps a button blue until every save of its
 * profile has ended.
 */
#include "ui/save_targets_bar.h"

#include <wrl/client.h>

#include <algorithm>
#include <numeric>

#include "editor/annotations/annotation.h"
#include "ui/text_format.h"

namespace tesselora::ui {

namespace {

using Microsoft::WRL::ComPtr;

// Sizes in units of the scale.
constexpr float kButtonHeight = 34.0f;
constexpr float kButtonGap = 8.0f;
constexpr float kPanelPaddingX = 14.0f;
constexpr float kPanelPaddingY = 8.0f;
constexpr float kBottomDistance = 18.0f;
constexpr float kPanelRadius = 12.0f;
constexpr float kButtonRadius = 8.0f;
// Around the name: the dot and its space on the left, the badge and its space on the right.
constexpr float kNameSpaceLeft = 24.0f;
constexpr float kNameSpaceRight = 30.0f;
constexpr float kMinButtonWidth = 85.0f;
constexpr float kDotCenterX = 12.0f;
constexpr float kDotRadius = 5.0f;
constexpr float kNameLeft = 23.0f;   // 6 right of the dot
constexpr float kNameRight = 24.0f;  // from the button's right edge: the badge's left edge
constexpr float kNameTop = 6.0f;
constexpr float kBadgeSize = 16.0f;
constexpr float kBadgeRadius = 4.0f;
// Names are measured in a box this large; longer ones are cut off there.
constexpr float kMeasureWidth = 500.0f;
constexpr float kMeasureHeight = 100.0f;

// The drawn width of `name` without trailing white space; 0 when it cannot be measured.
float MeasureName(IDWriteFactory* factory, IDWriteTextFormat* format, const std::wstring& name) {
    ComPtr<IDWriteTextLayout> layout;
    DWRITE_TEXT_METRICS metrics{};
    if (!format || FAILED(factory->CreateTextLayout(name.c_str(), static_cast<UINT32>(name.size()), format,
                                                    kMeasureWidth, kMeasureHeight, &layout)) ||
        FAILED(layout->GetMetrics(&metrics))) {
        return 0.0f;
    }
    return metrics.width;
}

}  // namespace

// Each button is its name width plus the dot and badge margins, scaled, but never narrower than
// the minimum. The panel adds the gaps and padding, is centred horizontally and sits 18 units
// above the bottom. Example at s = 1 with widths {40, 100} in 800 x 600: the buttons are 94 and
// 154 wide, and the panel is 94 + 154 + 8 + 28 = 284 by 50, at left (800 - 284) / 2 = 258 and top
// 600 - 50 - 18 = 532. The buttons span x 272 to 366 and 374 to 528, at y 540 to 574.
SaveTargetsBarLayout ComputeSaveTargetsBarLayout(const std::vector<float>& nameWidths, float width, float height,
                                                 float s) {
    SaveTargetsBarLayout layout;
    // No names means no buttons and an empty bar rectangle; returning here also keeps size() - 1
    // below from wrapping around on an unsigned zero.
    if (nameWidths.empty()) {
        return layout;
    }
    std::vector<float> buttonWidths;
    for (float nameWidth : nameWidths) {
        buttonWidths.push_back(std::max((nameWidth + kNameSpaceLeft + kNameSpaceRight) * s, kMinButtonWidth * s));
    }
    const float panelWidth = std::accumulate(buttonWidths.begin(), buttonWidths.end(), 0.0f) +
                             static_cast<float>(buttonWidths.size() - 1) * kButtonGap * s + 2.0f * kPanelPaddingX * s;
    const float panelHeight = 2.0f * kPanelPaddingY * s + kButtonHeight * s;
    // A panel wider than the target gets a negative left and overhangs both sides equally.
    const float left = (width - panelWidth) * 0.5f;
    const float top = height - panelHeight - kBottomDistance * s;
    layout.bar = Rect2F(left, top, left + panelWidth, top + panelHeight);

    float x = left + kPanelPaddingX * s;
    const float y = top + kPanelPaddingY * s;
    // Buttons come out in the order of nameWidths, and Layout relies on that to pair them with
    // m_buttons by index.
    for (float buttonWidth : buttonWidths) {
        layout.buttons.emplace_back(x, y, x + buttonWidth, y + kButtonHeight * s);
        x += buttonWidth + kButtonGap * s;
    }
    return layout;
}

// Hover is reset because old indices would point into the new list; every new rectangle stays
// empty until the next Layout.
void SaveTargetsBar::SetProfiles(const std::vector<profiles::Profile>& profiles) {
    m_buttons.clear();
    m_barRect = Rect2F();
    m_hoverIndex = -1;
    for (const profiles::Profile& profile : profiles) {
        // A profile without a folder has nowhere to save to.
        if (!profile.targetFolder.empty()) {
            ButtonInfo button;
            button.profile = profile;
            m_buttons.push_back(std::move(button));
        }
    }
}

// Returns without touching m_barRect when there are no buttons; in that case SetProfiles has
// already emptied it.
void SaveTargetsBar::Layout(const NameMeasurer& measure, float width, float height, float scale) {
    if (m_buttons.empty()) {
        return;
    }
    std::vector<float> nameWidths;
    for (const ButtonInfo& button : m_buttons) {
        nameWidths.push_back(measure(button.profile.name));
    }
    const SaveTargetsBarLayout layout = ComputeSaveTargetsBarLayout(nameWidths, width, height, scale);
    m_barRect = layout.bar;
    // The layout holds one rectangle per measured name, so index i is in range for both vectors.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i].rect = layout.buttons[i];
    }
}

// The text formats, the brushes and the layout are all built again on every call, so a changed
// scale or target size takes effect on the next paint.
void SaveTargetsBar::Render(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, float width, float height,
                            float scale) {
    if (m_buttons.empty() || !writeFactory || !target) {
        return;
    }
    const float s = scale;
    const auto nameFormat = CreateBarTextFormat(writeFactory, DWRITE_FONT_WEIGHT_SEMI_BOLD, 13.0f * s, false);
    const auto shortcutFormat = CreateBarTextFormat(writeFactory, DWRITE_FONT_WEIGHT_BOLD, 11.0f * s, true);
    Layout([&](const std::wstring& name) { return MeasureName(writeFactory, nameFormat.Get(), name); }, width,
           height, scale);

    const auto panelFill = editor::CreateBrush(target, D2D1::ColorF(0.08f, 0.08f, 0.1f, 0.88f));
    const auto panelOutline = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.12f));
    const auto hoverFill = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.22f));
    const auto buttonFill = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.08f));
    const auto badgeFill = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.18f));
    const auto textBrush = editor::CreateBrush(target, D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f));
    const auto savingFill = editor::CreateBrush(target, D2D1::ColorF(0.145f, 0.388f, 0.922f, 0.9f));

    const D2D1_ROUNDED_RECT panel = D2D1::RoundedRect(m_barRect.ToD2D1(), kPanelRadius * s, kPanelRadius * s);
    if (panelFill) {
        target->FillRoundedRectangle(panel, panelFill.Get());
    }
    if (panelOutline) {
        target->DrawRoundedRectangle(panel, panelOutline.Get(), 1.0f, nullptr);
    }

    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ButtonInfo& button = m_buttons[i];
        const Rect2F& r = button.rect;
        // A button whose save is being written is blue, with an ellipsis for its digit.
        const bool saving = IsSaving(button.profile.id);
        // Saving takes precedence over hover, and hover over the plain fill.
        ID2D1SolidColorBrush* fill = saving                                ? savingFill.Get()
                                     : static_cast<int>(i) == m_hoverIndex ? hoverFill.Get()
                                                                           : buttonFill.Get();
        if (fill) {
            target->FillRoundedRectangle(D2D1::RoundedRect(r.ToD2D1(), kButtonRadius * s, kButtonRadius * s), fill);
        }
        // The dot's brush is made per button from the profile colour; if the brush cannot be made,
        // the dot is skipped.
        if (const auto dot = editor::CreateBrush(target, button.profile.color.ToD2D1())) {
            target->FillEllipse(
                D2D1::Ellipse(D2D1::Point2F(r.left + kDotCenterX * s, r.top + kButtonHeight * s * 0.5f),
                              kDotRadius * s, kDotRadius * s),
                dot.Get());
        }
        if (nameFormat && textBrush) {
            const std::wstring& name = button.profile.name;
            target->DrawText(name.c_str(), static_cast<UINT32>(name.size()), nameFormat.Get(),
                             D2D1::RectF(r.left + kNameLeft * s, r.top + kNameTop * s, r.right - kNameRight * s,
                                         r.bottom),
                             textBrush.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
        }
        // The badge starts 24 units in from the right edge and is 16 wide, leaving 8 to the edge;
        // its top centres it vertically, (34 - 16) / 2 = 9 units down.
        const float badgeLeft = r.right - kNameRight * s;
        const float badgeTop = r.top + (kButtonHeight - kBadgeSize) * s * 0.5f;
        const D2D1_RECT_F badge = D2D1::RectF(badgeLeft, badgeTop, badgeLeft + kBadgeSize * s, badgeTop + kBadgeSize * s);
        if (badgeFill) {
            target->FillRoundedRectangle(D2D1::RoundedRect(badge, kBadgeRadius * s, kBadgeRadius * s),
                                         badgeFill.Get());
        }
        if (shortcutFormat && textBrush) {
            const std::wstring shortcut = saving ? std::wstring(L"\u2026") : button.profile.shortcut;
            target->DrawText(shortcut.c_str(), static_cast<UINT32>(shortcut.size()), shortcutFormat.Get(), badge,
                             textBrush.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
        }
    }
}

// Removes a single occurrence, so a profile begun twice stays saving until its second end; an id
// that is not saving is ignored.
void SaveTargetsBar::EndSaving(const std::wstring& profileId) {
    const auto found = m_saving.find(profileId);
    if (found != m_saving.end()) {
        m_saving.erase(found);
    }
}

// Returns the first button whose rectangle holds the point, or -1.
int SaveTargetsBar::FindButton(Point2F point) const {
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const Rect2F& r = m_buttons[i].rect;
        // A rectangle still empty (no drawing since the profiles changed) is not a button yet.
        if (r.Width() > 0.0f && r.Contains(point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Moving off every button sets the index to -1, which counts as a change when a button was
// hovered.
bool SaveTargetsBar::HandleMouseMove(Point2F point) {
    const int before = m_hoverIndex;
    m_hoverIndex = FindButton(point);
    return before != m_hoverIndex;
}

// Returns true on a hit even with no callback bound, so the caller still treats the click as the
// bar's.
bool SaveTargetsBar::HandleMouseDown(Point2F point) {
    const int index = FindButton(point);
    if (index < 0) {
        return false;
    }
    if (m_onProfileClicked) {
        // A copy of both: the save may close the editor and rebuild the bar before it returns.
        const ProfileCallback callback = m_onProfileClicked;
        const profiles::Profile profile = m_buttons[static_cast<size_t>(index)].profile;
        callback(profile);
    }
    return true;
}

}  // namespace tesselora::ui
