#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/geometry.h"
#include "i18n/i18n.h"
#include "ui/dip_scale.h"
#include "ui/launcher_layout.h"

namespace tesselora::ui {

// The settings window's page and scrollbar as plain geometry in DIPs: one layout that both the
// painting and the hit-testing read, and the scroll arithmetic. Page y is window y plus the
// scroll offset; the scrollbar stays fixed to the window.

inline constexpr float kSettingsPageHeight = 794.0f;
inline constexpr float kSettingsDefaultWidth = 580.0f;   // W for a press without a render target
inline constexpr float kSettingsDefaultHeight = 720.0f;  // H for the scrollbar without one
inline constexpr float kSettingsWheelStep = 44.0f;       // DIPs per wheel notch
inline constexpr float kScrollbarHitWidth = 16.0f;       // the strip at the right edge that a press scrolls
inline constexpr float kScrollbarInset = 8.0f;
inline constexpr float kScrollbarMinThumb = 40.0f;

// ---- scrolling ---------------------------------------------------------------------------

float SettingsMaxScroll(float viewHeight);
float ClampScroll(float scrollY, float maxScroll);

struct ScrollbarGeometry {
    Rect2F track;
    Rect2F thumb;
    float thumbLength = 0.0f;
    float travel = 0.0f;  // how far the thumb's top can move: H - 16 - L
};
ScrollbarGeometry ComputeScrollbar(float width, float height, float scrollY, float maxScroll);

// One wheel message of `delta` (120 a notch, partial notches in proportion): the new offset.
float WheelScroll(float scrollY, int delta, float maxScroll);

// A press in the scrollbar's strip: whether it is taken, and the offset to drag on from.
struct ScrollbarPress {
    bool taken = false;
    float scrollY = 0.0f;          // the offset after the press (a track press centres the thumb)
    float dragStartScroll = 0.0f;  // the offset that the drag moves from
};
ScrollbarPress PressScrollbar(Point2F dip, float width, float height, float scrollY, float maxScroll);

// The offset while the thumb is dragged from `startY` (with the offset `startScroll` then) to `y`.
float DragScroll(float startScroll, float startY, float y, float height, float maxScroll);

// ---- window size and place -------------------------------------------------------------

// The client area for a screen's LOGPIXELSX and height: 580 x 800 DIPs, lowered to the screen's
// height less 90 DIPs.
PixelSize SettingsClientSize(int dpi, int screenHeight);
// Centred on the screen, the top never above 30 pixels; a window wider than the screen gets a
// negative x.
PixelPoint SettingsWindowPosition(PixelSize screen, PixelSize window);
// The smallest outer size the window may be dragged to.
PixelSize SettingsMinTrackSize(int dpi);

// ---- the page -----------------------------------------------------------------------------

struct SwitchCardLayout {
    float top = 0.0f;  // the card spans top..top + 66, and so does its press band
    Rect2F card;
    Rect2F title;
    Rect2F description;
    Rect2F track;
    Point2F knobOn;
    Point2F knobOff;
};

struct ProfileRowLayout {
    float top = 0.0f;  // the row's press band spans top..top + 40
    Rect2F chip;
    Rect2F prompt;       // the folder prompt while no folder is set
    Rect2F path;         // the folder, when one is set
    Rect2F clearButton;  // drawn when a folder is set
    Rect2F nameEdit;     // where the rename edit sits over the chip
};

struct SettingsPageLayout {
    float width = 0.0f;
    bool hasIcon = false;
    Rect2F icon;
    Rect2F name;
    Rect2F versionBadge;
    Rect2F languageButton;
    Rect2F tagline;
    std::array<SwitchCardLayout, 3> switches;
    Rect2F formatCard;
    Rect2F formatTitle;
    Rect2F formatDescription;
    std::array<Rect2F, 4> formatButtons;
    Rect2F qualityLabel;
    std::array<Rect2F, 5> qualityButtons;
    Rect2F losslessBadge;
    Rect2F profilesCard;
    Rect2F profilesTitle;
    Rect2F profilesSubtitle;
    std::vector<ProfileRowLayout> rows;
    Rect2F footerNote;
    Rect2F closeButton;
};

// The three switches, in page order.
enum class SettingsSwitch : int { InterceptPrintScreen = 0, ShowEditor = 1, StartWithWindows = 2 };

inline constexpr std::array<int, 5> QUALITY_VALUES = {75, 85, 90, 95, 100};

SettingsPageLayout LayoutSettingsPage(float width, bool hasIcon, size_t profileCount);

enum class PageHitKind { None, Language, Switch, Format, Quality, FormatBand, Rename, PickFolder, ClearFolder, Close };
struct PageHit {
    PageHitKind kind = PageHitKind::None;
    int index = -1;  // the switch, format, quality button or profile row
};

// What a press at page point `dip` means; the first match wins. Quality buttons count only when
// `qualityShown` (JPEG and WebP); `folderSet[i]` tells whether profile i has a folder.
PageHit HitTestSettingsPage(const SettingsPageLayout& layout, Point2F dip, bool qualityShown,
                            const std::vector<bool>& folderSet);

// One control of the page that the keyboard reaches: what pressing it means, where its focus
// ring goes (page DIPs), and its group for the arrow keys (-1: a control of its own).
struct SettingsControl {
    PageHit hit;
    Rect2F rect;
    int group = -1;
    bool selected = false;
};
inline constexpr int kFormatGroup = 0;
inline constexpr int kQualityGroup = 1;

// The page's controls in Tab order: the language, the three switches, the formats, the qualities
// (when shown), each profile's name, folder and clear button (when a folder is set), and Close.
// `selectedFormat` and `selectedQuality` (-1: none) are where Tab enters their rows.
std::vector<SettingsControl> SettingsPageControls(const SettingsPageLayout& layout, bool qualityShown,
                                                  const std::vector<bool>& folderSet, int selectedFormat,
                                                  int selectedQuality);

// The chip colour of a profile row (by position, not by the profile's own colour), as 8-bit
// red, green, blue. The rename edit's background takes the same colour, so the two agree.
struct Rgb8 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};
Rgb8 ProfileChipColor(int row);

// The rename edit's rectangle in client pixels for a row at `rowTop`: the chip's middle band,
// moved by the scroll offset and scaled by client / target (sx, sy).
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
PixelRect RenameEditRect(float rowTop, float scrollY, float sx, float sy);

// The index of `quality` in QUALITY_VALUES, or -1 (92, the profiles' default, selects none).
int SelectedQualityIndex(int quality);

// The language button's text after the globe: the native name of `code`, "English" when the
// list has no such code.
std::wstring LanguageButtonName(const std::vector<i18n::LocaleInfo>& locales, const std::wstring& code);

}  // namespace tesselora::ui
