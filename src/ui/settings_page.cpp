// The settings page drawn in the settings window: the header, the three switches, the format
// card, the profiles and the footer, and what a press on each does. Every change is applied and
// saved at the click.
#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include <string>
#include <utility>
#include <vector>

#include "app/log.h"
#include "app/app.h"
#include "app/app_config.h"
#include "app/scoped_handles.h"
#include "app/system_integration.h"
#include "i18n/i18n.h"
#include "profiles/profile_manager.h"
#include "profiles/save_folder.h"
#include "ui/keyboard_focus.h"
#include "ui/settings_dialog.h"
#include "ui/window_support.h"

namespace tesselora::ui {

namespace {

// This is the edit's child-window id, passed through the HMENU argument of CreateWindowExW.
constexpr int kProfileNameEditId = 2001;
// Menu item ids are this base plus the locale's index, and ShowLanguagePopup maps a chosen id back
// by subtracting it.
constexpr UINT kSettingsLanguageMenuBaseId = 3000;
// The same limit sets EM_SETLIMITTEXT and sizes CommitRename's buffer (plus one for the
// terminator), so the text read back is never cut.
constexpr int kMaxNameLength = 255;

// What a profile's folder row shows, and a screen reader reads: its own folder, the default one
// marked as such, or the prompt to choose one when there is neither.
std::wstring FolderText(const profiles::Profile& profile) {
    // An empty description falls back to the localised prompt.
    const std::wstring folder = profiles::DescribeSaveFolder(profile, InterfaceText("settings.profiles_default_folder"));
    return folder.empty() ? InterfaceText("settings.profiles_prompt_empty") : folder;
}

const Color4F kPrimaryText{1.0f, 1.0f, 1.0f, 0.95f};
const Color4F kSecondaryText{1.0f, 1.0f, 1.0f, 0.6f};
const Color4F kCardColor{0.15f, 0.15f, 0.17f, 0.4f};
const Color4F kGreen{0.086f, 0.639f, 0.29f, 1.0f};
const Color4F kGrey{0.42f, 0.447f, 0.502f, 1.0f};
const Color4F kOutline{1.0f, 1.0f, 1.0f, 0.15f};
const Color4F kKnob{1.0f, 1.0f, 1.0f, 1.0f};
const Color4F kWarningText{0.98f, 0.75f, 0.25f, 1.0f};

// The order must match the numbering of profiles::ImageFormat. ChooseFormat casts a button index
// straight to the format, and DrawPage compares the format's value with the index.
const wchar_t* const FORMAT_LABELS[4] = {L"PNG", L"JPEG", L"WebP", L"BMP"};

struct SwitchText {
    const char* titleKey;
    const char* descriptionKey;
};
// Indexed by switch position, the same order as SettingsSwitch and the states arrays in DrawPage
// and AccessibleList.
const SwitchText SWITCH_TEXTS[3] = {
    {"settings.hotkey", "settings.hotkey_status"},
    {"settings.show_editor", "settings.show_editor_desc"},
    {"settings.startup", "settings.startup_desc"},
};

// Scales 0–255 to 0–1 for Direct2D; for example, 37 → 0.145.
Color4F ChipColor(int row) {
    const Rgb8 rgb = ProfileChipColor(row);
    return Color4F(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, 1.0f);
}

// One test decides three things: the quality buttons drawn, the hit-test and the Tab list. This
// keeps them from disagreeing.
bool ShowsQuality(profiles::ImageFormat format) {
    return format == profiles::ImageFormat::JPEG || format == profiles::ImageFormat::WebP;
}

// The one brush behind the rename edit, for the whole process: replaced whenever the edit asks
// for its colours.
core::UniqueBrush& EditBrush() {
    // A function-local static. reset() deletes the previous brush before storing the next, so at
    // most one is alive at a time.
    static core::UniqueBrush brush;
    return brush;
}

}  // namespace

// ---- drawing ----------------------------------------------------------------------------------

void SettingsDialog::DrawPage(ID2D1RenderTarget* rt, float width) {
    // The brushes and text formats are made for this paint only. If any creation fails, the whole
    // page is skipped for this frame rather than drawn in part.
    IDWriteFactory* dwrite = m_dwriteFactory.Get();
    const auto primary = MakeBrush(rt, kPrimaryText);
    const auto secondary = MakeBrush(rt, kSecondaryText);
    const auto card = MakeBrush(rt, kCardColor);
    const auto accent = MakeBrush(rt, kOwnAccent);
    const auto green = MakeBrush(rt, kGreen);
    const auto grey = MakeBrush(rt, kGrey);
    const auto outline = MakeBrush(rt, kOutline);
    const auto knob = MakeBrush(rt, kKnob);
    const auto warning = MakeBrush(rt, kWarningText);
    const auto title = MakeTextFormat(dwrite, DWRITE_FONT_WEIGHT_BOLD, 20.0f);
    const auto label = MakeTextFormat(dwrite, DWRITE_FONT_WEIGHT_SEMI_BOLD, 13.5f);
    const auto body = MakeTextFormat(dwrite, DWRITE_FONT_WEIGHT_NORMAL, 11.5f);
    if (!primary || !secondary || !card || !accent || !green || !grey || !outline || !knob || !warning || !title ||
        !label || !body) {
        return;
    }
    // Body text stays on one line. Long names and folder paths are cut at a character and end with
    // an ellipsis inside their rectangles.
    body->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    Microsoft::WRL::ComPtr<IDWriteInlineObject> ellipsis;
    dwrite->CreateEllipsisTrimmingSign(body.Get(), ellipsis.GetAddressOf());
    body->SetTrimming(&trimming, ellipsis.Get());

    constexpr auto kLeading = DWRITE_TEXT_ALIGNMENT_LEADING;
    constexpr auto kCentre = DWRITE_TEXT_ALIGNMENT_CENTER;
    constexpr auto kTop = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
    constexpr auto kMiddle = DWRITE_PARAGRAPH_ALIGNMENT_CENTER;
    auto rounded = [](const Rect2F& r, float radius) { return D2D1::RoundedRect(r.ToD2D1(), radius, radius); };
    // A button: selected ones filled with the accent, the others with the card colour and outlined.
    auto button = [&](const Rect2F& r, float radius, bool selected, const std::wstring& text) {
        if (selected) {
            rt->FillRoundedRectangle(rounded(r, radius), accent.Get());
        } else {
            rt->FillRoundedRectangle(rounded(r, radius), card.Get());
            rt->DrawRoundedRectangle(rounded(r, radius), outline.Get(), 1.0f);
        }
        DrawTextIn(rt, body.Get(), text, r, selected ? primary.Get() : secondary.Get(), kCentre, kMiddle);
    };

    profiles::ProfileManager& manager = profiles::ProfileManager::Instance();
    // A copy: nothing said during the paint may change the list under it.
    const std::vector<profiles::Profile> profileList = manager.GetProfiles();
    // Laid out from the copy's size, so page.rows and profileList have the same length in the row
    // loop below.
    const SettingsPageLayout page = LayoutSettingsPage(width, m_iconBitmap != nullptr, profileList.size());
    // The config is held by reference, so the switch states are the live values.
    const AppConfig& config = AppConfigManager::Instance().m_config;

    // Header.
    if (m_iconBitmap) {
        rt->DrawBitmap(m_iconBitmap.Get(), page.icon.ToD2D1(), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    }
    DrawTextIn(rt, title.Get(), L"Tesselora", page.name, primary.Get(), kLeading, kTop);
    rt->FillRoundedRectangle(rounded(page.versionBadge, 4.0f), card.Get());
    DrawTextIn(rt, body.Get(), L"v1.0.0", page.versionBadge, secondary.Get(), kCentre, kMiddle);
    rt->FillRoundedRectangle(rounded(page.languageButton, 6.0f), card.Get());
    rt->DrawRoundedRectangle(rounded(page.languageButton, 6.0f), outline.Get(), 1.0f);
    // The globe sign is followed by the current locale's native name.
    DrawTextIn(rt, body.Get(),
               L"\U0001F310  " + LanguageButtonName(i18n::I18n::Instance().GetAvailableLocales(), m_locale),
               page.languageButton, primary.Get(), kCentre, kMiddle);
    DrawTextIn(rt, body.Get(), InterfaceText("app.tagline"), page.tagline, secondary.Get(), kLeading, kTop);

    // The switches.
    const bool states[3] = {config.interceptPrintScreen, config.showEditorAfterCapture, m_autoStartEnabled};
    for (size_t i = 0; i < page.switches.size(); ++i) {
        const SwitchCardLayout& s = page.switches[i];
        rt->FillRoundedRectangle(rounded(s.card, 8.0f), card.Get());
        DrawTextIn(rt, label.Get(), InterfaceText(SWITCH_TEXTS[i].titleKey), s.title, primary.Get(), kLeading, kTop);
        // A capture key another program took is said beside the keys' switch, in place of its
        // description.
        const bool keyTaken = i == 0 && App::GetInstance().IsHotkeyTaken();
        DrawTextIn(rt, body.Get(), InterfaceText(keyTaken ? "hotkey.taken" : SWITCH_TEXTS[i].descriptionKey),
                   s.description, keyTaken ? warning.Get() : secondary.Get(), kLeading, kTop);
        // The track is accent-filled when on, grey when off. The knob takes the matching end.
        rt->FillRoundedRectangle(rounded(s.track, 12.0f), states[i] ? accent.Get() : grey.Get());
        const Point2F centre = states[i] ? s.knobOn : s.knobOff;
        rt->FillEllipse(D2D1::Ellipse(centre.ToD2D1(), 8.0f, 8.0f), knob.Get());
    }

    // Format and quality, shared by every profile.
    const profiles::ImageFormat format = manager.GetGlobalFormat();
    rt->FillRoundedRectangle(rounded(page.formatCard, 8.0f), card.Get());
    DrawTextIn(rt, label.Get(), InterfaceText("settings.format_quality.title"), page.formatTitle, primary.Get(),
               kLeading, kTop);
    DrawTextIn(rt, body.Get(), InterfaceText("settings.format_quality.desc"), page.formatDescription, secondary.Get(),
               kLeading, kTop);
    for (size_t i = 0; i < page.formatButtons.size(); ++i) {
        // Exactly one button is highlighted: the one whose index equals the format's value.
        button(page.formatButtons[i], 5.0f, static_cast<int>(format) == static_cast<int>(i), FORMAT_LABELS[i]);
    }
    DrawTextIn(rt, body.Get(), InterfaceText("settings.quality.label"), page.qualityLabel, primary.Get(), kLeading,
               kMiddle);
    // The quality buttons and the lossless badge share the same strip, so only one of them is
    // drawn.
    if (ShowsQuality(format)) {
        // -1 for a quality not among the five, so no button is highlighted.
        const int selected = SelectedQualityIndex(manager.GetGlobalQuality());
        for (size_t i = 0; i < page.qualityButtons.size(); ++i) {
            button(page.qualityButtons[i], 4.0f, selected == static_cast<int>(i),
                   std::to_wstring(QUALITY_VALUES[i]) + L"%");
        }
    } else {
        rt->FillRoundedRectangle(rounded(page.losslessBadge, 4.0f), green.Get());
        DrawTextIn(rt, body.Get(), InterfaceText("settings.quality.lossless"), page.losslessBadge, primary.Get(),
                   kCentre, kMiddle);
    }

    // Profiles.
    rt->FillRoundedRectangle(rounded(page.profilesCard, 8.0f), card.Get());
    DrawTextIn(rt, label.Get(), InterfaceText("settings.profiles_title"), page.profilesTitle, primary.Get(), kLeading,
               kTop);
    DrawTextIn(rt, body.Get(), InterfaceText("settings.profiles_sub"), page.profilesSubtitle, secondary.Get(), kLeading,
               kTop);
    for (size_t i = 0; i < page.rows.size(); ++i) {
        const ProfileRowLayout& row = page.rows[i];
        const profiles::Profile& profile = profileList[i];
        // A failed chip brush only skips the fill; the name is still drawn over the card.
        if (const auto chip = MakeBrush(rt, ChipColor(static_cast<int>(i)))) {
            rt->FillRoundedRectangle(rounded(row.chip, 4.0f), chip.Get());
        }
        DrawTextIn(rt, body.Get(), profile.name, row.chip, primary.Get(), kCentre, kMiddle);
        // The clear button is drawn only when a folder is set, the same test FolderSet gives the
        // hit-test and the Tab list.
        if (profile.targetFolder.empty()) {
            // Without a folder of its own the profile saves into the default one, shown as such.
            DrawTextIn(rt, body.Get(), FolderText(profile), row.prompt, secondary.Get(), kLeading, kMiddle);
        } else {
            DrawTextIn(rt, body.Get(), profile.targetFolder, row.path, primary.Get(), kLeading, kMiddle);
            rt->FillRoundedRectangle(rounded(row.clearButton, 4.0f), card.Get());
            rt->DrawRoundedRectangle(rounded(row.clearButton, 4.0f), outline.Get(), 1.0f);
            DrawTextIn(rt, body.Get(), L"\u2715", row.clearButton, secondary.Get(), kCentre, kMiddle);
        }
    }

    // Footer.
    DrawTextIn(rt, body.Get(), InterfaceText("settings.footer_note"), page.footerNote, secondary.Get(), kLeading, kTop);
    rt->FillRoundedRectangle(rounded(page.closeButton, 6.0f), card.Get());
    DrawTextIn(rt, label.Get(), InterfaceText("settings.close_btn"), page.closeButton, primary.Get(), kCentre, kMiddle);

    // Drawn last, so the ring lies above whatever it surrounds.
    DrawFocusRing(rt, page);
    UpdateAccessible();  // the names follow the language and the settings, the places the scroll
}

// ---- presses ------------------------------------------------------------------------------------

namespace {

// One flag per profile, in list order. This gives HitTestSettingsPage and SettingsPageControls the
// same view of which rows have a clear button.
std::vector<bool> FolderSet(const std::vector<profiles::Profile>& profileList) {
    std::vector<bool> folderSet;
    for (const auto& profile : profileList) {
        folderSet.push_back(!profile.targetFolder.empty());
    }
    return folderSet;
}

// Controls are matched by kind and index, so the focus follows a control across relayouts.
bool SameControl(const PageHit& a, const PageHit& b) {
    return a.kind == b.kind && a.index == b.index;
}

}  // namespace

SettingsPageLayout SettingsDialog::CurrentLayout() const {
    // Without a render target the layout uses the default width of 580.
    const float width = m_renderTarget ? ViewSize().width : kSettingsDefaultWidth;
    // The profile count is read fresh, so presses and keys see the rows the list has now.
    const size_t profileCount = profiles::ProfileManager::Instance().GetProfiles().size();
    return LayoutSettingsPage(width, m_iconBitmap != nullptr, profileCount);
}

std::vector<SettingsControl> SettingsDialog::PageControls(const SettingsPageLayout& page) const {
    const profiles::ProfileManager& manager = profiles::ProfileManager::Instance();
    return SettingsPageControls(page, ShowsQuality(manager.GetGlobalFormat()), FolderSet(manager.GetProfiles()),
                                static_cast<int>(manager.GetGlobalFormat()),
                                SelectedQualityIndex(manager.GetGlobalQuality()));
}

// `pageDip` is in page coordinates (scroll included), while `clientPixel` is only where the
// language list would open.
bool SettingsDialog::OnPagePress(Point2F pageDip, POINT clientPixel) {
    profiles::ProfileManager& manager = profiles::ProfileManager::Instance();
    const SettingsPageLayout page = CurrentLayout();
    const PageHit hit = HitTestSettingsPage(page, pageDip, ShowsQuality(manager.GetGlobalFormat()),
                                            FolderSet(manager.GetProfiles()));
    return PerformPageHit(hit, page, clientPixel);
}

// True for every kind except None. FormatBand is reported as taken even though it does nothing.
bool SettingsDialog::PerformPageHit(const PageHit& hit, const SettingsPageLayout& page, POINT clientPixel) {
    switch (hit.kind) {
        case PageHitKind::Language:
            ShowLanguagePopup(clientPixel);
            return true;
        case PageHitKind::Switch:
            ToggleSwitch(static_cast<SettingsSwitch>(hit.index));
            return true;
        case PageHitKind::Format:
            ChooseFormat(hit.index);
            return true;
        case PageHitKind::Quality:
            ChooseQuality(hit.index);
            return true;
        case PageHitKind::FormatBand:
            return true;
        case PageHitKind::Rename:
            // The layout may have fewer rows than the hit's index; such a press is taken with no
            // edit opened.
            if (static_cast<size_t>(hit.index) < page.rows.size()) {
                OpenRenameEdit(hit.index, page.rows[static_cast<size_t>(hit.index)].top);
            }
            return true;
        case PageHitKind::PickFolder:
            PickFolder(hit.index);
            return true;
        case PageHitKind::ClearFolder:
            ClearFolder(hit.index);
            return true;
        case PageHitKind::Close:
            Hide();
            return true;
        case PageHitKind::None:
            break;
    }
    return false;
}

// ---- the keyboard ---------------------------------------------------------------------------------

POINT SettingsDialog::PageToClient(Point2F page) const {
    // sx and sy are client pixels per render-target DIP, 1 when the target has no size. Example:
    // page y 500 at scroll 74 with sy 1.5 → client y 639.
    const TargetAndClient sizes = MeasureTargetAndClient(m_hwnd, m_renderTarget.Get());
    const bool scaled = sizes.targetWidth > 0.0f && sizes.targetHeight > 0.0f;
    const float sx = scaled ? sizes.clientWidth / sizes.targetWidth : 1.0f;
    const float sy = scaled ? sizes.clientHeight / sizes.targetHeight : 1.0f;
    return POINT{static_cast<LONG>(page.x * sx), static_cast<LONG>((page.y - m_scrollY) * sy)};
}

bool SettingsDialog::OnPageKey(WPARAM key) {
    // Escape is handled before any layout is built.
    if (key == VK_ESCAPE) {
        Hide();
        return true;
    }
    const SettingsPageLayout page = CurrentLayout();
    const std::vector<SettingsControl> controls = PageControls(page);
    int current = -1;
    // current stays -1 when the focus is on nothing, or on a control no longer in the list, such
    // as a clear button after its folder was cleared.
    for (size_t i = 0; i < controls.size(); ++i) {
        if (SameControl(controls[i].hit, m_focusHit)) {
            current = static_cast<int>(i);
        }
    }
    // GetKeyState sets the high bit, making the SHORT negative, while the key is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    FocusMove move = FocusMove::Next;
    switch (key) {
        case VK_TAB:
            move = shift ? FocusMove::Previous : FocusMove::Next;
            break;
        case VK_LEFT:
        case VK_UP:
            move = FocusMove::GroupPrevious;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            move = FocusMove::GroupNext;
            break;
        case VK_RETURN:
        case VK_SPACE:
            DropTypedCharacter(m_hwnd);
            // With nothing focused, Enter and Space do nothing but are still reported as handled.
            if (current >= 0) {
                const SettingsControl& control = controls[static_cast<size_t>(current)];
                // The language list opens under its button, where a click there would open it.
                PerformPageHit(control.hit, page, PageToClient(Point2F(control.rect.left, control.rect.bottom)));
            }
            return true;
        default:
            return false;
    }
    // Tab from no focus still moves, letting MoveFocus pick the first stop.
    if (current < 0 && move != FocusMove::Next && move != FocusMove::Previous) {
        return true;  // the arrows move within a row once a control has the focus
    }
    std::vector<FocusStop> stops;
    for (const auto& control : controls) {
        // The stops are parallel to `controls`, so the index MoveFocus returns indexes `controls`.
        stops.push_back(FocusStop{control.group, control.selected});
    }
    const int chosen = MoveFocus(stops, current, move);
    // A negative result leaves the focus where it was.
    if (chosen >= 0) {
        FocusControl(controls[static_cast<size_t>(chosen)].hit, controls[static_cast<size_t>(chosen)].rect);
    }
    return true;
}

void SettingsDialog::FocusControl(const PageHit& hit, const Rect2F& rect) {
    // A keyboard move closes any open rename edit first and keeps its text.
    CommitRename();
    m_focusHit = hit;
    m_focusVisible = true;
    const Size2F view = ViewSize();
    // The maximum is recomputed from the current view, since the window may have been resized
    // since the last paint. The 8-DIP margin keeps the ring visible as well.
    m_maxScroll = SettingsMaxScroll(view.height);
    m_scrollY = ScrollToShow(rect.top - 8.0f, rect.bottom + 8.0f, m_scrollY, view.height, m_maxScroll);
    UpdateAccessible();
    // The announced index is the control's position in the list, the same order AccessibleList
    // uses for its items.
    const std::vector<SettingsControl> controls = PageControls(CurrentLayout());
    for (size_t i = 0; i < controls.size(); ++i) {
        if (SameControl(controls[i].hit, hit)) {
            AnnounceFocus(m_hwnd, static_cast<int>(i));
        }
    }
    Invalidate();
}

void SettingsDialog::DrawFocusRing(ID2D1RenderTarget* rt, const SettingsPageLayout& page) {
    // The ring appears only after a key moved the focus.
    if (!m_focusVisible) {
        return;
    }
    for (const SettingsControl& control : PageControls(page)) {
        if (SameControl(control.hit, m_focusHit)) {
            if (const auto ring = MakeBrush(rt, kKnob)) {
                const Rect2F& r = control.rect;
                // A 2-DIP white stroke, 2 DIPs outside the control's rectangle, with 6-DIP
                // corners.
                rt->DrawRoundedRectangle(
                    D2D1::RoundedRect(D2D1::RectF(r.left - 2.0f, r.top - 2.0f, r.right + 2.0f, r.bottom + 2.0f), 6.0f,
                                      6.0f),
                    ring.Get(), 2.0f);
            }
        }
    }
}

// Built in PageControls order, so item i describes control i, the index that FocusControl and
// UpdateAccessible report.
std::vector<AccessibleControl> SettingsDialog::AccessibleList() const {
    const profiles::ProfileManager& manager = profiles::ProfileManager::Instance();
    const std::vector<profiles::Profile> profileList = manager.GetProfiles();
    const AppConfig& config = AppConfigManager::Instance().m_config;
    const bool states[3] = {config.interceptPrintScreen, config.showEditorAfterCapture, m_autoStartEnabled};

    std::vector<AccessibleControl> list;
    for (const SettingsControl& control : PageControls(CurrentLayout())) {
        AccessibleControl item;
        // Format and quality buttons report `selected` as checked. Switches overwrite it with
        // their on state below.
        item.checked = control.selected;
        const size_t index = static_cast<size_t>(control.hit.index);
        switch (control.hit.kind) {
            case PageHitKind::Language:
                item.name = InterfaceText("settings.language") + L": " +
                            LanguageButtonName(i18n::I18n::Instance().GetAvailableLocales(), m_locale);
                item.role = ROLE_SYSTEM_BUTTONMENU;
                break;
            case PageHitKind::Switch:
                item.name = InterfaceText(SWITCH_TEXTS[index].titleKey);
                item.role = ROLE_SYSTEM_CHECKBUTTON;
                item.checked = states[index];
                break;
            case PageHitKind::Format:
                item.name = FORMAT_LABELS[index];
                item.role = ROLE_SYSTEM_RADIOBUTTON;
                break;
            case PageHitKind::Quality:
                item.name = InterfaceText("settings.quality.label") + L" " + std::to_wstring(QUALITY_VALUES[index]) +
                            L"%";
                item.role = ROLE_SYSTEM_RADIOBUTTON;
                break;
            case PageHitKind::Rename:
                // A row beyond the current list gets an empty name instead of reading past it.
                item.name = index < profileList.size() ? profileList[index].name : std::wstring();
                break;
            case PageHitKind::PickFolder:
                item.name = index < profileList.size() ? FolderText(profileList[index]) : std::wstring();
                break;
            case PageHitKind::ClearFolder:
                item.name = InterfaceText("settings.profiles_clear");
                break;
            case PageHitKind::Close:
                item.name = InterfaceText("settings.close_btn");
                break;
            case PageHitKind::FormatBand:
            case PageHitKind::None:
                break;
        }
        // Corners are converted at the current scroll. Controls scrolled away get coordinates
        // outside the client area.
        const POINT topLeft = PageToClient(Point2F(control.rect.left, control.rect.top));
        const POINT bottomRight = PageToClient(Point2F(control.rect.right, control.rect.bottom));
        item.rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        list.push_back(std::move(item));
    }
    return list;
}

void SettingsDialog::UpdateAccessible() {
    if (!m_accessible) {
        return;
    }
    std::vector<AccessibleControl> list = AccessibleList();
    // The focused index is -1 when no control in the list has the focus.
    int focused = -1;
    const std::vector<SettingsControl> controls = PageControls(CurrentLayout());
    for (size_t i = 0; i < controls.size(); ++i) {
        if (SameControl(controls[i].hit, m_focusHit)) {
            focused = static_cast<int>(i);
        }
    }
    m_accessible->Update(std::move(list), focused);
}

void SettingsDialog::ToggleSwitch(SettingsSwitch which) {
    AppConfigManager& configManager = AppConfigManager::Instance();
    AppConfig& config = configManager.m_config;
    // Each case flips a setting, saves it, and only then applies it where needed.
    switch (which) {
        case SettingsSwitch::InterceptPrintScreen:
            config.interceptPrintScreen = !config.interceptPrintScreen;
            configManager.Save();
            App::GetInstance().SetPrintScreenInterception(config.interceptPrintScreen);
            break;
        case SettingsSwitch::ShowEditor:
            config.showEditorAfterCapture = !config.showEditorAfterCapture;
            configManager.Save();
            break;
        case SettingsSwitch::StartWithWindows:
            // The switch asks for the opposite of its current state, then reads the state back.
            core::SystemIntegration::SetAutoStartEnabled(!m_autoStartEnabled);
            // The switch shows what the registry holds now: a failed write leaves it as it was.
            m_autoStartEnabled = core::SystemIntegration::IsAutoStartEnabled();
            config.autoStart = m_autoStartEnabled;
            configManager.Save();
            break;
    }
    Invalidate();
}

void SettingsDialog::SaveFormatChoice() {
    // The profiles are saved by their manager; config.json keeps the choice for the next start.
    AppConfigManager::Instance().Save();
    RefreshEditor();
    Invalidate();
}

void SettingsDialog::ChooseFormat(int index) {
    // The index comes from the hit-test or the Tab list, so it is 0..3 and in FORMAT_LABELS order.
    const auto format = static_cast<profiles::ImageFormat>(index);
    profiles::ProfileManager::Instance().SetGlobalFormat(format);
    // The config keeps the format as its text form.
    AppConfigManager::Instance().m_config.imageFormat = profiles::Profile::FormatToString(format);
    SaveFormatChoice();
}

void SettingsDialog::ChooseQuality(int index) {
    // The index is 0..4, from a quality hit or control.
    const int quality = QUALITY_VALUES[static_cast<size_t>(index)];
    profiles::ProfileManager::Instance().SetGlobalQuality(quality);
    AppConfigManager::Instance().m_config.imageQuality = quality;
    SaveFormatChoice();
}

void SettingsDialog::ShowLanguagePopup(POINT clientPixel) {
    i18n::I18n& i18n = i18n::I18n::Instance();
    const std::vector<i18n::LocaleInfo> locales = i18n.GetAvailableLocales();
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return;
    }
    for (size_t i = 0; i < locales.size(); ++i) {
        // The current locale is shown with a check mark.
        const UINT flags = MF_STRING | (locales[i].code == m_locale ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(menu, flags, kSettingsLanguageMenuBaseId + static_cast<UINT>(i),
                    (locales[i].nativeName + L" (" + locales[i].englishName + L")").c_str());
    }
    // The popup takes screen coordinates.
    ClientToScreen(m_hwnd, &clientPixel);
    const UINT chosen = TrackOwnPopupMenu(menu, m_hwnd, clientPixel);
    // The menu is destroyed before the choice is acted on. Only the id returned is needed.
    DestroyMenu(menu);
    // The lower bound is tested first, so the unsigned subtraction cannot wrap. An id past the
    // list is ignored.
    if (chosen < kSettingsLanguageMenuBaseId || chosen - kSettingsLanguageMenuBaseId >= locales.size()) {
        return;
    }
    // A reference into the local copy, which lives to the end of the function.
    const std::wstring& code = locales[chosen - kSettingsLanguageMenuBaseId].code;
    i18n.SetLocale(code);
    m_locale = code;
    // The config stores the code as UTF-8.
    AppConfigManager::Instance().m_config.language = i18n::WstringToUtf8(code);
    AppConfigManager::Instance().Save();
    App::GetInstance().OnLanguageChanged();  // retitles and repaints this window through UpdateLocale
    Invalidate();
}

void SettingsDialog::PickFolder(int index) {
    Microsoft::WRL::ComPtr<IFileDialog> dialog;
    // Without a dialog object the press does nothing.
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        return;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(dialog->GetOptions(&options))) {
        // Keeps the dialog's own options and adds folder picking. If the options cannot be read,
        // they are left as they are.
        dialog->SetOptions(options | FOS_PICKFOLDERS);
    }
    Microsoft::WRL::ComPtr<IShellItem> item;
    HRESULT shown = E_FAIL;
    {
        const ScopedModalLoop loop(ModalLoop::Dialog);
        shown = dialog->Show(m_hwnd);
    }
    if (SUCCEEDED(shown) && SUCCEEDED(dialog->GetResult(item.GetAddressOf()))) {
        PWSTR path = nullptr;
        // Items with no file-system path fail here and are only logged. The shell's string is
        // freed after the manager has been given the path.
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            profiles::ProfileManager::Instance().UpdateProfileTargetFolder(static_cast<size_t>(index), path);
            RefreshEditor();
            CoTaskMemFree(path);
        } else {
            core::Log(L"Folder picker: the chosen item has no file-system path");
        }
    } else if (shown != HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        core::Log(L"Folder picker failed: " + std::to_wstring(static_cast<long>(shown)));
    }
    // A capture requested during the dialog may have closed this window meanwhile.
    Invalidate();
}

void SettingsDialog::ClearFolder(int index) {
    profiles::ProfileManager::Instance().ClearProfileTargetFolder(static_cast<size_t>(index));
    RefreshEditor();
    Invalidate();
}

// ---- the rename edit -----------------------------------------------------------------------------

void SettingsDialog::OpenRenameEdit(int index, float rowTop) {
    // A reference into the manager's list. The index is checked against it before use.
    const auto& profileList = profiles::ProfileManager::Instance().GetProfiles();
    if (!m_hwnd || index < 0 || static_cast<size_t>(index) >= profileList.size()) {
        return;
    }
    // The same scale as PageToClient, so the edit lands over the drawn chip.
    const TargetAndClient sizes = MeasureTargetAndClient(m_hwnd, m_renderTarget.Get());
    const bool scaled = sizes.targetWidth > 0.0f && sizes.targetHeight > 0.0f;
    const float sx = scaled ? sizes.clientWidth / sizes.targetWidth : 1.0f;
    const float sy = scaled ? sizes.clientHeight / sizes.targetHeight : 1.0f;
    const PixelRect rect = RenameEditRect(rowTop, m_scrollY, sx, sy);

    // The edit starts with the current name and is placed over the chip in client pixels.
    HWND edit = CreateWindowExW(0, L"EDIT", profileList[static_cast<size_t>(index)].name.c_str(),
                                WS_CHILD | WS_VISIBLE | ES_CENTER | ES_AUTOHSCROLL, rect.left, rect.top, rect.width,
                                rect.height, m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProfileNameEditId)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!edit) {
        return;
    }
    // These are set only after the edit exists, so CommitRename finds either both or neither.
    m_editIndex = index;
    m_nameEdit = edit;
    SendMessageW(edit, EM_SETLIMITTEXT, kMaxNameLength, 0);
    // The font belongs to the edit: the subclass deletes it when the edit is destroyed.
    core::UniqueFont font(CreateFontW(static_cast<int>(16.0f * sy), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                                      DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI"));
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    // If subclassing succeeds, the subclass owns the font through its reference data, and
    // release() keeps UniqueFont from deleting it here.
    if (SetWindowSubclass(edit, &SettingsEditSubclassProc, 0, reinterpret_cast<DWORD_PTR>(font.get()))) {
        font.release();
    } else {
        SendMessageW(edit, WM_SETFONT, 0, FALSE);  // the font goes at the end of this scope
    }
    SetFocus(edit);
    // The whole name is selected, so typing replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

void SettingsDialog::CommitRename() {
    // Forgotten before anything else: destroying the focused edit reports its loss of focus,
    // which comes back here and must find nothing left to commit.
    HWND edit = std::exchange(m_nameEdit, nullptr);
    const int index = std::exchange(m_editIndex, -1);
    if (!edit) {
        return;
    }
    wchar_t buffer[kMaxNameLength + 1] = {};
    // 256 characters hold the 255 the edit allows plus the terminator. The text is read before the
    // edit is destroyed.
    GetWindowTextW(edit, buffer, kMaxNameLength + 1);
    DestroyWindow(edit);
    // An empty text or a missing index keeps the old name. The window still repaints to drop the
    // edit's trace.
    if (index >= 0 && buffer[0] != L'\0') {
        profiles::ProfileManager::Instance().UpdateProfileName(static_cast<size_t>(index), buffer);
        RefreshEditor();
    }
    Invalidate();
}

LRESULT SettingsDialog::EditColors(HDC dc) const {
    // The edit takes its row's colour from the same table as the chip. An index of -1 gives the
    // first colour.
    const Rgb8 rgb = ProfileChipColor(m_editIndex);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    // A new brush on each call. The returned handle must outlive the edit's painting, which the
    // static holder ensures until the next call.
    EditBrush().reset(CreateSolidBrush(RGB(rgb.r, rgb.g, rgb.b)));
    return reinterpret_cast<LRESULT>(EditBrush().get());
}

LRESULT CALLBACK SettingsEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                          DWORD_PTR referenceData) {
    switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
                // Losing the focus commits; Escape keeps what was typed, as Enter does.
                SetFocus(GetParent(hwnd));
                return 0;
            }
            break;
        case WM_CHAR:
            // 27 is Escape's character code. This swallows the characters of the keys taken in
            // WM_KEYDOWN.
            if (wParam == L'\r' || wParam == 27) {
                return 0;  // no beep for the keys taken above
            }
            break;
        case WM_MOUSEWHEEL:
            // The wheel goes to the focused edit, which has nothing to scroll: the page scrolls
            // (and closes the edit) instead.
            return SendMessageW(GetParent(hwnd), message, wParam, lParam);
        case WM_NCDESTROY: {
            // The font goes back into a UniqueFont and is deleted when this case's scope ends,
            // after the edit can no longer use it.
            core::UniqueFont font(reinterpret_cast<HFONT>(referenceData));
            RemoveWindowSubclass(hwnd, &SettingsEditSubclassProc, subclassId);
            return DefSubclassProc(hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace tesselora::ui
