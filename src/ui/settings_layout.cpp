/*
 * Turns the settings window's width, the icon's presence and the profile count into a page of
 * rectangles in DIPs, and does the scroll arithmetic for that page. LayoutSettingsPage places
 * every part from fixed tops and from offsets off the right edge. HitTestSettingsPage and
 * SettingsPageControls then read that layout, together with the band constants below, to turn a
 * press or a keyboard stop into a PageHit. The scroll functions all derive the thumb from
 * ComputeScrollbar, so painting, track presses and drags agree. Every function is pure and keeps
 * no state between calls.
 */
#include "ui/settings_layout.h"

#include <algorithm>

namespace tesselora::ui {

namespace {

// Each switch band is 66 DIPs high at a step of 76, leaving 10-DIP gaps. The format card starts 10
// below the third band: 226 + 66 + 10 = 302.
constexpr float kSwitchTops[3] = {74.0f, 150.0f, 226.0f};
constexpr float kSwitchHeight = 66.0f;
constexpr float kFormatTop = 302.0f;
// The format band, 302..418, is what HitTestSettingsPage absorbs whole.
constexpr float kFormatBottom = 418.0f;
// Rows are 40 high at a step of 44. The fifth row spans 664..704, which still fits inside the
// profiles card ending at 708.
constexpr float kFirstRowTop = 488.0f;
constexpr float kRowStep = 44.0f;
constexpr float kRowHeight = 40.0f;
// The chip's column is shared by the layout, the hit-test, the keyboard rectangles and
// RenameEditRect.
constexpr float kChipLeft = 40.0f;
constexpr float kChipRight = 154.0f;

// ProfileChipColor indexes this table by row position, not by profile.
constexpr Rgb8 PROFILE_CHIP_COLORS[5] = {
    {37, 99, 235},    // accent
    {22, 163, 74},    // green
    {234, 88, 12},    // orange
    {220, 38, 38},    // red
    {107, 114, 128},  // grey
};

}  // namespace

// For a 720-DIP view the offset can reach 794 - 720 = 74. A view of 794 or more gets 0, meaning no
// scrolling.
float SettingsMaxScroll(float viewHeight) {
    return viewHeight < kSettingsPageHeight ? kSettingsPageHeight - viewHeight : 0.0f;
}

// std::clamp needs its lower bound not above its upper one. A negative maxScroll is therefore
// raised to 0, and every offset then becomes 0.
float ClampScroll(float scrollY, float maxScroll) {
    return std::clamp(scrollY, 0.0f, std::max(0.0f, maxScroll));
}

// The thumb's share of the track is the view's share of the page. At H = 720 the thumb is (720 -
// 16) * 720 / 794 ≈ 638.4 long, leaving 65.6 of travel. An offset of 37 out of 74 puts its top at
// 8 + 32.8 = 40.8.
ScrollbarGeometry ComputeScrollbar(float width, float height, float scrollY, float maxScroll) {
    ScrollbarGeometry bar;
    bar.track = Rect2F(width - 10.0f, kScrollbarInset, width - 4.0f, height - kScrollbarInset);
    // Short views keep a 40-DIP thumb, which shrinks the travel accordingly.
    bar.thumbLength = std::max(kScrollbarMinThumb, (height - 2.0f * kScrollbarInset) * (height / kSettingsPageHeight));
    bar.travel = height - 2.0f * kScrollbarInset - bar.thumbLength;
    // With nothing to scroll the thumb sits at the top of the track.
    const float fraction = maxScroll > 0.0f ? ClampScroll(scrollY, maxScroll) / maxScroll : 0.0f;
    const float top = kScrollbarInset + bar.travel * fraction;
    bar.thumb = Rect2F(width - 10.0f, top, width - 4.0f, top + bar.thumbLength);
    return bar;
}

// A forward notch (+120) moves the page up by 44 DIPs, and -240 moves it down by 88, both clamped
// to 0..maxScroll. A page that fits keeps its offset untouched.
float WheelScroll(float scrollY, int delta, float maxScroll) {
    if (maxScroll <= 0.0f) {
        return scrollY;
    }
    return ClampScroll(scrollY - (static_cast<float>(delta) / 120.0f) * kSettingsWheelStep, maxScroll);
}

// A press is taken only inside the rightmost 16 DIPs and only when there is something to scroll.
// Otherwise it is returned untaken with the offset unchanged.
ScrollbarPress PressScrollbar(Point2F dip, float width, float height, float scrollY, float maxScroll) {
    ScrollbarPress press;
    press.scrollY = scrollY;
    press.dragStartScroll = scrollY;
    if (maxScroll <= 0.0f || dip.x < width - kScrollbarHitWidth) {
        return press;
    }
    press.taken = true;
    const ScrollbarGeometry bar = ComputeScrollbar(width, height, scrollY, maxScroll);
    // The thumb is tested where it is drawn now, at the current offset.
    const bool onThumb = dip.y >= bar.thumb.top && dip.y <= bar.thumb.bottom;
    if (!onThumb && bar.travel > 0.0f) {
        // The thumb's centre jumps to the pointer and the drag goes on from there.
        const float fraction = std::clamp((dip.y - kScrollbarInset - bar.thumbLength / 2.0f) / bar.travel, 0.0f, 1.0f);
        // Example: at H = 720 with travel 65.6 and thumb 638.4, a press at y = 400 gives (400 - 8
        // - 319.2) / 65.6 ≈ 1.11, which clamps to 1, so the offset becomes 74.
        press.scrollY = fraction * maxScroll;
        press.dragStartScroll = press.scrollY;
    }
    return press;
}

// The drag scales pointer movement by maxScroll / travel. With travel 65.6 and max 74, moving 10
// DIPs shifts the page about 11.3. Width and offset do not change the travel, so 0 and the start
// offset are passed only to fill the call.
float DragScroll(float startScroll, float startY, float y, float height, float maxScroll) {
    if (maxScroll <= 0.0f) {
        return startScroll;
    }
    const ScrollbarGeometry bar = ComputeScrollbar(0.0f, height, startScroll, maxScroll);
    if (bar.travel <= 0.0f) {
        return startScroll;
    }
    return ClampScroll(startScroll + (y - startY) / bar.travel * maxScroll, maxScroll);
}

// The height is the smaller of 800 DIPs and the screen's pixel height less 90 DIPs, so the window
// clears the screen's bottom edge on short screens.
PixelSize SettingsClientSize(int dpi, int screenHeight) {
    const int width = DipsToPixels(580, dpi);
    const int height = std::min(DipsToPixels(800, dpi), screenHeight - DipsToPixels(90, dpi));
    return PixelSize{width, height};
}

// Integer halves. On a 1920 x 1080 screen a 870 x 1200 window gets x = 525 and y = max(30, -60) =
// 30.
PixelPoint SettingsWindowPosition(PixelSize screen, PixelSize window) {
    return PixelPoint{(screen.width - window.width) / 2, std::max(30, (screen.height - window.height) / 2)};
}

// The minimum is 520 x 450 DIPs, converted at the given dpi.
PixelSize SettingsMinTrackSize(int dpi) {
    return PixelSize{DipsToPixels(520, dpi), DipsToPixels(450, dpi)};
}

// Parts on the right are measured back from `width`, so they follow a resized window. Heights are
// fixed, so kSettingsPageHeight stays valid for any width.
SettingsPageLayout LayoutSettingsPage(float width, bool hasIcon, size_t profileCount) {
    const float w = width;
    SettingsPageLayout page;
    page.width = w;
    page.hasIcon = hasIcon;

    // With an icon (24..52) the name, badge and tagline start at 60 instead of 24.
    const float x0 = hasIcon ? 60.0f : 24.0f;
    page.icon = Rect2F(24.0f, 16.0f, 52.0f, 44.0f);
    page.name = Rect2F(x0, 16.0f, x0 + 110.0f, 44.0f);
    page.versionBadge = Rect2F(x0 + 115.0f, 20.0f, x0 + 175.0f, 40.0f);
    page.languageButton = Rect2F(w - 159.0f, 16.0f, w - 24.0f, 42.0f);
    // The tagline stops at w - 164, short of the language button's left edge at w - 159.
    page.tagline = Rect2F(x0, 44.0f, w - 164.0f, 64.0f);

    for (size_t i = 0; i < page.switches.size(); ++i) {
        const float y = kSwitchTops[i];
        SwitchCardLayout& card = page.switches[i];
        card.top = y;
        card.card = Rect2F(24.0f, y, w - 24.0f, y + kSwitchHeight);
        card.title = Rect2F(40.0f, y + 12.0f, w - 144.0f, y + 34.0f);
        card.description = Rect2F(40.0f, y + 36.0f, w - 104.0f, y + 58.0f);
        card.track = Rect2F(w - 84.0f, y + 21.0f, w - 40.0f, y + 45.0f);
        // The knob's centre sits 12 DIPs in from either end of the 44-wide track (w - 84..w - 40),
        // on the track's vertical middle, y + 33.
        card.knobOn = Point2F(w - 52.0f, y + 33.0f);
        card.knobOff = Point2F(w - 72.0f, y + 33.0f);
    }

    page.formatCard = Rect2F(24.0f, kFormatTop, w - 24.0f, kFormatBottom);
    page.formatTitle = Rect2F(40.0f, 312.0f, w - 40.0f, 332.0f);
    page.formatDescription = Rect2F(40.0f, 332.0f, w - 40.0f, 350.0f);
    for (size_t i = 0; i < page.formatButtons.size(); ++i) {
        // Four 68-wide buttons at a step of 76: lefts 40, 116, 192 and 268.
        const float left = 40.0f + 76.0f * static_cast<float>(i);
        page.formatButtons[i] = Rect2F(left, 350.0f, left + 68.0f, 376.0f);
    }
    page.qualityLabel = Rect2F(40.0f, 382.0f, 114.0f, 408.0f);
    for (size_t i = 0; i < page.qualityButtons.size(); ++i) {
        // Five 54-wide buttons at a step of 60, from 119 to 413. The lossless badge occupies the
        // start of this same strip when they are hidden.
        const float left = 119.0f + 60.0f * static_cast<float>(i);
        page.qualityButtons[i] = Rect2F(left, 382.0f, left + 54.0f, 408.0f);
    }
    page.losslessBadge = Rect2F(119.0f, 382.0f, 269.0f, 408.0f);

    // The card's fixed 428..708 holds five rows; more rows run on below it.
    page.profilesCard = Rect2F(24.0f, 428.0f, w - 24.0f, 708.0f);
    page.profilesTitle = Rect2F(40.0f, 438.0f, w - 40.0f, 460.0f);
    page.profilesSubtitle = Rect2F(40.0f, 460.0f, w - 40.0f, 478.0f);
    // Rows go on below the card at the same step when there are more than five.
    page.rows.resize(profileCount);
    for (size_t i = 0; i < profileCount; ++i) {
        // Row i's top is 488 + 44i; for example, row 2 starts at 576.
        const float r = kFirstRowTop + kRowStep * static_cast<float>(i);
        ProfileRowLayout& row = page.rows[i];
        row.top = r;
        row.chip = Rect2F(kChipLeft, r, kChipRight, r + kRowHeight);
        row.prompt = Rect2F(164.0f, r, w - 40.0f, r + kRowHeight);
        // The path stops at w - 72 so it does not run under the clear button (w - 68..w - 42). The
        // prompt, with no button beside it, runs on to w - 40.
        row.path = Rect2F(164.0f, r, w - 72.0f, r + kRowHeight);
        row.clearButton = Rect2F(w - 68.0f, r + 8.0f, w - 42.0f, r + 32.0f);
        // This is the chip's middle 20 DIPs, the same band RenameEditRect converts to pixels.
        row.nameEdit = Rect2F(kChipLeft, r + 10.0f, kChipRight, r + 30.0f);
    }

    // The footer ends at 760, inside the 794-DIP page.
    page.footerNote = Rect2F(24.0f, 728.0f, w - 164.0f, 760.0f);
    page.closeButton = Rect2F(w - 154.0f, 724.0f, w - 24.0f, 758.0f);
    return page;
}

// The tests run top to bottom in page order, and the first match returns.
PageHit HitTestSettingsPage(const SettingsPageLayout& page, Point2F dip, bool qualityShown,
                            const std::vector<bool>& folderSet) {
    const float x = dip.x;
    const float y = dip.y;
    const float w = page.width;
    if (page.languageButton.Contains(dip)) {
        return PageHit{PageHitKind::Language, 0};
    }
    // A switch flips from anywhere in its band, the margins beside the card included.
    for (size_t i = 0; i < page.switches.size(); ++i) {
        const float top = page.switches[i].top;
        // The bounds are inclusive: y = 140 still flips switch 0. Presses in the 10-DIP gaps
        // (140..150, 216..226) fall through to the later tests.
        if (y >= top && y <= top + kSwitchHeight) {
            return PageHit{PageHitKind::Switch, static_cast<int>(i)};
        }
    }
    // The format card takes every press in its band, so a miss never drags the window.
    if (y >= kFormatTop && y <= kFormatBottom) {
        for (size_t i = 0; i < page.formatButtons.size(); ++i) {
            if (page.formatButtons[i].Contains(dip)) {
                return PageHit{PageHitKind::Format, static_cast<int>(i)};
            }
        }
        // While quality is hidden, a press on the lossless badge lands on FormatBand.
        if (qualityShown) {
            for (size_t i = 0; i < page.qualityButtons.size(); ++i) {
                if (page.qualityButtons[i].Contains(dip)) {
                    return PageHit{PageHitKind::Quality, static_cast<int>(i)};
                }
            }
        }
        // FormatBand (index -1) marks a press that was taken but does nothing.
        return PageHit{PageHitKind::FormatBand, -1};
    }
    for (size_t i = 0; i < page.rows.size(); ++i) {
        const float r = page.rows[i].top;
        // Only the row whose 40-DIP band holds y is looked at. Presses in the 4-DIP gaps between
        // rows match no row.
        if (y < r || y > r + kRowHeight) {
            continue;
        }
        // x = 154 exactly is still the chip; the folder part starts just past it.
        if (x >= kChipLeft && x <= kChipRight) {
            return PageHit{PageHitKind::Rename, static_cast<int>(i)};
        }
        if (x > kChipRight && x <= w - 40.0f) {
            // A folderSet shorter than the rows counts the missing rows as having no folder. At w
            // = 580 a row with a folder clears for 508 ≤ x ≤ 540 and picks for 154 < x < 508.
            const bool hasFolder = i < folderSet.size() && folderSet[i];
            return PageHit{hasFolder && x >= w - 72.0f ? PageHitKind::ClearFolder : PageHitKind::PickFolder,
                           static_cast<int>(i)};
        }
    }
    if (page.closeButton.Contains(dip)) {
        return PageHit{PageHitKind::Close, 0};
    }
    // None with index -1; the presses this returns do nothing.
    return PageHit{};
}

// The list order is the Tab order. The page code also uses each position as the accessible child
// index and the focus announcement.
std::vector<SettingsControl> SettingsPageControls(const SettingsPageLayout& page, bool qualityShown,
                                                  const std::vector<bool>& folderSet, int selectedFormat,
                                                  int selectedQuality) {
    std::vector<SettingsControl> controls;
    // By default a control is its own stop (group -1) and is not selected.
    auto add = [&](PageHitKind kind, int index, const Rect2F& rect, int group = -1, bool selected = false) {
        controls.push_back(SettingsControl{PageHit{kind, index}, rect, group, selected});
    };
    add(PageHitKind::Language, 0, page.languageButton);
    for (size_t i = 0; i < page.switches.size(); ++i) {
        add(PageHitKind::Switch, static_cast<int>(i), page.switches[i].card);
    }
    for (size_t i = 0; i < page.formatButtons.size(); ++i) {
        const int index = static_cast<int>(i);
        // All format buttons share one group, so the arrows move among them. The selected one is
        // where Tab enters the group.
        add(PageHitKind::Format, index, page.formatButtons[i], kFormatGroup, index == selectedFormat);
    }
    if (qualityShown) {
        for (size_t i = 0; i < page.qualityButtons.size(); ++i) {
            const int index = static_cast<int>(i);
            add(PageHitKind::Quality, index, page.qualityButtons[i], kQualityGroup, index == selectedQuality);
        }
    }
    const float w = page.width;
    for (size_t i = 0; i < page.rows.size(); ++i) {
        const int index = static_cast<int>(i);
        const float top = page.rows[i].top;
        const bool hasFolder = i < folderSet.size() && folderSet[i];
        add(PageHitKind::Rename, index, page.rows[i].chip);
        // The folder's part of the row, as a press finds it.
        const float folderRight = hasFolder ? w - 72.0f : w - 40.0f;
        add(PageHitKind::PickFolder, index, Rect2F(kChipRight, top, folderRight, top + kRowHeight));
        if (hasFolder) {
            add(PageHitKind::ClearFolder, index, page.rows[i].clearButton);
        }
    }
    add(PageHitKind::Close, 0, page.closeButton);
    return controls;
}

// Rows past the table, and -1 (no edit open), get the first colour. For example, row 5 → accent.
Rgb8 ProfileChipColor(int row) {
    // The first colour again from the sixth row on.
    return row >= 0 && row < 5 ? PROFILE_CHIP_COLORS[row] : PROFILE_CHIP_COLORS[0];
}

// Example: rowTop 488, scroll 74, sx = sy = 1.5 gives left 60, top (498 - 74) * 1.5 = 636, width
// 171 and height 30. The casts truncate toward zero.
PixelRect RenameEditRect(float rowTop, float scrollY, float sx, float sy) {
    return PixelRect{static_cast<int>(kChipLeft * sx), static_cast<int>((rowTop + 10.0f - scrollY) * sy),
                     static_cast<int>((kChipRight - kChipLeft) * sx), static_cast<int>(20.0f * sy)};
}

// A linear search, where the first equal value wins. Values between the steps, such as 92, give
// -1.
int SelectedQualityIndex(int quality) {
    for (size_t i = 0; i < QUALITY_VALUES.size(); ++i) {
        if (QUALITY_VALUES[i] == quality) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first locale with the code wins. The fallback text is fixed and does not depend on the list.
std::wstring LanguageButtonName(const std::vector<i18n::LocaleInfo>& locales, const std::wstring& code) {
    for (const auto& locale : locales) {
        if (locale.code == code) {
            return locale.nativeName;
        }
    }
    return L"English";
}

}  // namespace tesselora::ui
