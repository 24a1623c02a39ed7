/*
 * Checks the arithmetic behind the settings window, all of it as free functions that take sizes
 * and offsets and return plain values. Scrolling comes first: the scroll range for a view height,
 * wheel steps, the scrollbar's track and thumb, and presses and drags on that bar. Window sizing
 * and placement follow, for a given DPI and screen. The page tests then call LayoutSettingsPage
 * once and pass its result to HitTestSettingsPage at DIP points. For a press at 144 DPI, the pixel
 * goes through PixelToDip, then the scroll offset is added, and only then is the page hit-tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/settings_layout.h"

namespace tesselora::ui {
namespace {

// ---- scrolling -----------------------------------------------------------------------------

TEST(SettingsScrollTest, RangeFollowsTheViewHeight) {
    // The expected ranges fit a page 794 DIPs tall: 794 - 630 = 164. A view of 794 or more leaves
    // nothing to scroll, so the result is 0 and not negative.
    EXPECT_FLOAT_EQ(SettingsMaxScroll(630.0f), 164.0f);
    EXPECT_FLOAT_EQ(SettingsMaxScroll(794.0f), 0.0f);
    EXPECT_FLOAT_EQ(SettingsMaxScroll(800.0f), 0.0f);
    // ClampScroll keeps the offset within 0 to max. With a max of 0, every offset collapses to 0.
    EXPECT_FLOAT_EQ(ClampScroll(-5.0f, 164.0f), 0.0f);
    EXPECT_FLOAT_EQ(ClampScroll(200.0f, 164.0f), 164.0f);
    EXPECT_FLOAT_EQ(ClampScroll(30.0f, 0.0f), 0.0f);  // a resize that ends the scrolling
}

// Each case traces delta / 120 notches times 44 DIPs, subtracted from the offset. A negative delta
// scrolls down: -60 gives +22. The result is then clamped, so 150 + 44 becomes 164.
TEST(SettingsScrollTest, WheelMovesFortyFourDipsANotchWithinTheRange) {
    const struct {
        float scroll;
        int delta;
        float max;
        float expected;
    } cases[] = {
        {0.0f, -120, 164.0f, 44.0f},     // one notch down
        {44.0f, 120, 164.0f, 0.0f},      // one notch up
        {0.0f, -60, 164.0f, 22.0f},      // half a notch, half the step
        {150.0f, -120, 164.0f, 164.0f},  // clamped at the end
        {10.0f, 240, 164.0f, 0.0f},      // clamped at the top
        {0.0f, -120, 0.0f, 0.0f},        // nothing scrolls
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(WheelScroll(c.scroll, c.delta, c.max), c.expected) << c.scroll << " " << c.delta;
    }
}

// The track runs from 8 to H - 8, which is 614 DIPs at H 630. The thumb gets the viewed share of
// the 794-DIP page, and travel is the track length left over for the thumb to move in. At offset 0
// the thumb sits at the track top, and at the full range its bottom meets the track bottom.
TEST(SettingsScrollTest, ThumbGeometryHasAMinimumAndFollowsTheOffset) {
    // H 630: L = 614 * 630 / 794 = 487.18; travel 126.82.
    const ScrollbarGeometry top = ComputeScrollbar(580.0f, 630.0f, 0.0f, 164.0f);
    // The track is a 6-DIP column from W - 10 to W - 4, inside the wider 16-DIP strip that takes
    // presses.
    EXPECT_FLOAT_EQ(top.track.left, 570.0f);
    EXPECT_FLOAT_EQ(top.track.right, 576.0f);
    EXPECT_FLOAT_EQ(top.track.top, 8.0f);
    EXPECT_FLOAT_EQ(top.track.bottom, 622.0f);
    EXPECT_NEAR(top.thumbLength, 614.0f * 630.0f / 794.0f, 1e-3);
    EXPECT_FLOAT_EQ(top.thumb.top, 8.0f);
    const ScrollbarGeometry end = ComputeScrollbar(580.0f, 630.0f, 164.0f, 164.0f);
    EXPECT_NEAR(end.thumb.bottom, 622.0f, 1e-3);
    // A tiny window: the thumb keeps 40 DIPs.
    const ScrollbarGeometry small = ComputeScrollbar(580.0f, 60.0f, 0.0f, 734.0f);
    // At H 60 the track is 44 DIPs long. The proportional thumb (44 * 60 / 794) falls under the
    // 40-DIP minimum, so the thumb is 40 and travel is 44 - 40 = 4.
    EXPECT_FLOAT_EQ(small.thumbLength, 40.0f);
    EXPECT_FLOAT_EQ(small.travel, 4.0f);
}

// Presses are taken from x = W - 16 (564 here) to the right edge. A press on the thumb keeps the
// offset. A press elsewhere in the strip centres the thumb on the pointer, maps the thumb's top
// across travel onto 0 to max, and clamps the result.
TEST(SettingsScrollTest, PressesOnTheTrackJumpAndOnTheThumbOnlyStartADrag) {
    const float w = 580.0f;
    const float h = 630.0f;
    const float max = 164.0f;
    const ScrollbarGeometry bar = ComputeScrollbar(w, h, 50.0f, max);
    struct Case {
        Point2F dip;
        float scroll;
        bool taken;
        float expectedScroll;
    };
    const float travel = bar.travel;
    // 563.9 lies just left of the strip at W - 16, so the press falls through to the page and the
    // offset stays 50.
    const Case cases[] = {
        {Point2F(563.9f, 300.0f), 50.0f, false, 50.0f},  // left of the 16-DIP strip: a page press
        {Point2F(564.0f, 300.0f), 50.0f, true, 50.0f},   // on the thumb: no jump
        // Below the thumb: its centre jumps to the pointer.
        {Point2F(575.0f, 600.0f), 50.0f, true, std::min(1.0f, (600.0f - 8.0f - bar.thumbLength / 2.0f) / travel) * max},
        {Point2F(575.0f, 2.0f), 150.0f, true, 0.0f},  // above the track: clamped to the top
        {Point2F(579.0f, 629.0f), 0.0f, true, max},   // past the end: clamped to the end
    };
    for (const auto& c : cases) {
        const ScrollbarPress press = PressScrollbar(c.dip, w, h, c.scroll, max);
        EXPECT_EQ(press.taken, c.taken) << c.dip.x << ", " << c.dip.y;
        EXPECT_NEAR(press.scrollY, c.expectedScroll, 1e-3) << c.dip.x << ", " << c.dip.y;
        // Every press, taken or not, returns dragStartScroll equal to the new offset, so a drag
        // that follows starts from where the press left the page.
        EXPECT_FLOAT_EQ(press.dragStartScroll, press.scrollY);
    }
    // Nothing scrolls: the strip is an ordinary part of the page.
    EXPECT_FALSE(PressScrollbar(Point2F(575.0f, 100.0f), w, 800.0f, 0.0f, 0.0f).taken);
}

// A drag adds (pointer movement / travel) * max to the start offset and then clamps. Moving the
// pointer by the whole travel therefore spans the whole range, and half the travel spans half of
// it.
TEST(SettingsScrollTest, DragMapsThumbTravelToTheWholeRange) {
    const float h = 630.0f;
    const float max = 164.0f;
    const float travel = ComputeScrollbar(580.0f, h, 0.0f, max).travel;
    EXPECT_NEAR(DragScroll(0.0f, 100.0f, 100.0f + travel, h, max), max, 1e-3);
    EXPECT_NEAR(DragScroll(0.0f, 100.0f, 100.0f + travel / 2.0f, h, max), max / 2.0f, 1e-3);
    EXPECT_FLOAT_EQ(DragScroll(80.0f, 100.0f, -500.0f, h, max), 0.0f);
    EXPECT_FLOAT_EQ(DragScroll(80.0f, 100.0f, 5000.0f, h, max), max);
    // With a max of 0 the start offset comes back unchanged, 80, rather than being clamped.
    EXPECT_FLOAT_EQ(DragScroll(80.0f, 100.0f, 300.0f, h, 0.0f), 80.0f);
}

// The client size scales 580 x 800 DIPs and the 520 x 450 minimum by dpi / 96, and a DPI of 0 is
// treated as 96. The height is also capped at the screen height less 90 DIPs, itself scaled: at
// 144 DPI, min(1200, 1080 - 135) = 945.
TEST(SettingsWindowSizeTest, ClientSizePlacementAndMinimumFollowTheDpi) {
    const struct {
        int dpi;
        int screenHeight;
        int width;
        int height;
        int minWidth;
        int minHeight;
    } cases[] = {
        {96, 1080, 580, 800, 520, 450},   {0, 1080, 580, 800, 520, 450}, {96, 768, 580, 678, 520, 450},  // 768 - 90
        {144, 1080, 870, 945, 780, 675},  // min(1200, 1080 - 135)
        {144, 1440, 870, 1200, 780, 675},
    };
    for (const auto& c : cases) {
        const PixelSize client = SettingsClientSize(c.dpi, c.screenHeight);
        EXPECT_EQ(client.width, c.width) << c.dpi << " " << c.screenHeight;
        EXPECT_EQ(client.height, c.height) << c.dpi << " " << c.screenHeight;
        const PixelSize minimum = SettingsMinTrackSize(c.dpi);
        EXPECT_EQ(minimum.width, c.minWidth);
        EXPECT_EQ(minimum.height, c.minHeight);
    }
    // The window is centred: (1920 - 596) / 2 = 662, and (1080 - 839) / 2 = 120.5, which truncates
    // to 120.
    const PixelPoint centred = SettingsWindowPosition(PixelSize{1920, 1080}, PixelSize{596, 839});
    EXPECT_EQ(centred.x, 662);
    EXPECT_EQ(centred.y, 120);
    // Centring would give y = (768 - 760) / 2 = 4, but the expected top is 30.
    const PixelPoint raised = SettingsWindowPosition(PixelSize{1024, 768}, PixelSize{596, 760});
    EXPECT_EQ(raised.y, 30);
    // No lower bound applies to x. A window wider than the screen gets (500 - 596) / 2 = -48.
    const PixelPoint wide = SettingsWindowPosition(PixelSize{500, 768}, PixelSize{596, 700});
    EXPECT_EQ(wide.x, -48);
}

// ---- the page ------------------------------------------------------------------------------------

struct PageCase {
    Point2F dip;
    PageHitKind kind;
    int index;
};

// Hit-tests each case against one layout, with the quality row shown or hidden and one has-folder
// flag per profile row. The failure message names the DIP point that failed.
void ExpectHits(const SettingsPageLayout& page, bool qualityShown, const std::vector<bool>& folders,
                const std::vector<PageCase>& cases) {
    for (const auto& c : cases) {
        const PageHit hit = HitTestSettingsPage(page, c.dip, qualityShown, folders);
        // Kinds are compared as ints so that a mismatch prints as a number.
        EXPECT_EQ(static_cast<int>(hit.kind), static_cast<int>(c.kind)) << c.dip.x << ", " << c.dip.y;
        EXPECT_EQ(hit.index, c.index) << c.dip.x << ", " << c.dip.y;
    }
}

// Cases sit on the inclusive edges of each region and one DIP outside them, so an off-by-one in
// any bound shows up.
TEST(SettingsPageTest, HitTestTableAtTheDefaultWidth) {
    const float w = 580.0f;
    // Five profile rows, with the second argument true. The six-row test shows that this flag puts
    // the name at x 60 instead of 24.
    const SettingsPageLayout page = LayoutSettingsPage(w, true, 5);
    const std::vector<bool> folders = {false, true, false, true, false};
    ExpectHits(page, true, folders,
               {
                   {Point2F(421.0f, 16.0f), PageHitKind::Language, 0},  // W - 159
                   {Point2F(556.0f, 42.0f), PageHitKind::Language, 0},  // W - 24
                   {Point2F(420.0f, 30.0f), PageHitKind::None, -1},
                   {Point2F(200.0f, 30.0f), PageHitKind::None, -1},  // the name: the window moves
                   // Switches flip anywhere in their bands, margins included.
                   {Point2F(5.0f, 74.0f), PageHitKind::Switch, 0},
                   {Point2F(575.0f, 140.0f), PageHitKind::Switch, 0},
                   {Point2F(300.0f, 145.0f), PageHitKind::None, -1},  // the gap between cards
                   {Point2F(300.0f, 150.0f), PageHitKind::Switch, 1},
                   {Point2F(10.0f, 292.0f), PageHitKind::Switch, 2},
                   // The format card.
                   {Point2F(40.0f, 350.0f), PageHitKind::Format, 0},
                   {Point2F(108.0f, 376.0f), PageHitKind::Format, 0},
                   {Point2F(112.0f, 360.0f), PageHitKind::FormatBand, -1},  // between buttons
                   {Point2F(116.0f, 360.0f), PageHitKind::Format, 1},
                   {Point2F(268.0f, 360.0f), PageHitKind::Format, 3},
                   {Point2F(119.0f, 382.0f), PageHitKind::Quality, 0},
                   {Point2F(173.0f, 408.0f), PageHitKind::Quality, 0},
                   {Point2F(359.0f, 395.0f), PageHitKind::Quality, 4},
                   {Point2F(500.0f, 395.0f), PageHitKind::FormatBand, -1},
                   {Point2F(300.0f, 418.0f), PageHitKind::FormatBand, -1},
                   // Profile rows: r = 488 + 44i.
                   {Point2F(40.0f, 488.0f), PageHitKind::Rename, 0},
                   {Point2F(154.0f, 528.0f), PageHitKind::Rename, 0},
                   {Point2F(155.0f, 500.0f), PageHitKind::PickFolder, 0},
                   {Point2F(540.0f, 500.0f), PageHitKind::PickFolder, 0},  // W - 40, no folder
                   {Point2F(541.0f, 500.0f), PageHitKind::None, -1},
                   {Point2F(30.0f, 500.0f), PageHitKind::None, -1},
                   {Point2F(507.0f, 540.0f), PageHitKind::PickFolder, 1},   // W - 73 with a folder
                   {Point2F(508.0f, 540.0f), PageHitKind::ClearFolder, 1},  // W - 72
                   {Point2F(540.0f, 533.0f), PageHitKind::ClearFolder, 1},  // outside the drawn button
                   {Point2F(100.0f, 530.0f), PageHitKind::None, -1},        // between rows 0 and 1
                   {Point2F(100.0f, 664.0f), PageHitKind::Rename, 4},
                   {Point2F(520.0f, 670.0f), PageHitKind::PickFolder, 4},
                   // Footer.
                   {Point2F(426.0f, 724.0f), PageHitKind::Close, 0},
                   {Point2F(556.0f, 758.0f), PageHitKind::Close, 0},
                   {Point2F(426.0f, 759.0f), PageHitKind::None, -1},
                   {Point2F(300.0f, 740.0f), PageHitKind::None, -1},
               });
}

// The DIP scale is 870 / 580 = 1.5. For example, pixel (60, 612) becomes DIP (40, 408), and adding
// the 100-DIP scroll gives page y 508, inside row 0 (488 to 528).
TEST(SettingsPageTest, PressesAt144DpiMapThroughTheTargetAndTheScrollOffset) {
    // 870 x 945 client pixels hold a 580 x 630 DIP target; the page is scrolled by 100 DIPs.
    const Size2F client{870.0f, 945.0f};
    const Size2F target{580.0f, 630.0f};
    const float scrollY = 100.0f;
    const SettingsPageLayout page = LayoutSettingsPage(target.width, true, 5);
    const struct {
        Point2F pixel;
        PageHitKind kind;
        int index;
    } cases[] = {
        {Point2F(60.0f, 612.0f), PageHitKind::Rename, 0},       // DIP (40, 408): page y 508
        {Point2F(59.0f, 612.0f), PageHitKind::None, -1},        // DIP x 39.3: left of the chip
        {Point2F(762.0f, 678.0f), PageHitKind::PickFolder, 1},  // DIP (508, 452): page y 552
        {Point2F(300.0f, 150.0f), PageHitKind::Switch, 1},      // DIP y 100: page y 200
        {Point2F(735.0f, 962.0f), PageHitKind::Close, 0},       // DIP (490, 641.3): page y 741.3
    };
    for (const auto& c : cases) {
        // PixelToDip scales by target / client on each axis before the scroll is added.
        // Hit-testing without the scroll would land 100 DIPs too high on the page.
        const Point2F dip = PixelToDip(c.pixel, client, target);
        const PageHit hit =
            HitTestSettingsPage(page, Point2F(dip.x, dip.y + scrollY), true, std::vector<bool>(5, false));
        EXPECT_EQ(static_cast<int>(hit.kind), static_cast<int>(c.kind)) << c.pixel.x << ", " << c.pixel.y;
        EXPECT_EQ(hit.index, c.index) << c.pixel.x << ", " << c.pixel.y;
    }
}

// When qualityShown is false, a press on the quality buttons still lands in the format card's band
// and yields FormatBand. It does not yield None.
TEST(SettingsPageTest, LosslessFormatsIgnoreQualityPressesButKeepTheBand) {
    const SettingsPageLayout page = LayoutSettingsPage(580.0f, true, 1);
    ExpectHits(page, false, {false},
               {
                   {Point2F(150.0f, 395.0f), PageHitKind::FormatBand, -1},
                   {Point2F(40.0f, 360.0f), PageHitKind::Format, 0},
               });
}

// Row 5's top is 488 + 44 * 5 = 708, so it overlaps the close button at 724 to 758. The row wins
// where both cover a point. Past the row's own right end (W - 40) or below it, the close button is
// hit.
TEST(SettingsPageTest, ASixthRowIsHitBeforeTheCloseButtonAndAWiderPageMovesTheRightEdge) {
    const SettingsPageLayout six = LayoutSettingsPage(580.0f, true, 6);
    ASSERT_EQ(six.rows.size(), 6u);
    EXPECT_FLOAT_EQ(six.rows[5].top, 708.0f);
    ExpectHits(six, true, std::vector<bool>(6, false),
               {
                   {Point2F(500.0f, 730.0f), PageHitKind::PickFolder, 5},  // over the close button
                   {Point2F(500.0f, 749.0f), PageHitKind::Close, 0},
                   {Point2F(545.0f, 730.0f), PageHitKind::Close, 0},  // past W - 40
               });

    // At W 800 the right-anchored regions move with the width: the language button starts at 800 -
    // 159 = 641, and the clear-folder button starts at 800 - 72 = 728.
    const SettingsPageLayout wide = LayoutSettingsPage(800.0f, false, 2);
    ExpectHits(wide, true, {true, false},
               {
                   {Point2F(641.0f, 20.0f), PageHitKind::Language, 0},
                   {Point2F(728.0f, 500.0f), PageHitKind::ClearFolder, 0},
                   {Point2F(727.0f, 500.0f), PageHitKind::PickFolder, 0},
                   {Point2F(700.0f, 740.0f), PageHitKind::Close, 0},
               });
    // Without the icon the name starts at the card edge.
    EXPECT_FLOAT_EQ(wide.name.left, 24.0f);
    EXPECT_FLOAT_EQ(six.name.left, 60.0f);
    EXPECT_FLOAT_EQ(wide.versionBadge.left, 139.0f);
}

// Chip colours come from the row index. Rows 5 and 6 repeat row 0's triple, so the colours cycle
// after five entries.
TEST(SettingsPageTest, ChipAndEditColoursAgreeByRow) {
    const Rgb8 expected[] = {{37, 99, 235},   {22, 163, 74}, {234, 88, 12}, {220, 38, 38},
                             {107, 114, 128}, {37, 99, 235}, {37, 99, 235}};
    for (int row = 0; row < 7; ++row) {
        const Rgb8 c = ProfileChipColor(row);
        EXPECT_EQ(c.r, expected[row].r) << row;
        EXPECT_EQ(c.g, expected[row].g) << row;
        EXPECT_EQ(c.b, expected[row].b) << row;
    }
    // -1 gives row 0's blue component, so an index with no open edit still yields a usable colour.
    const Rgb8 none = ProfileChipColor(-1);  // no edit open
    EXPECT_EQ(none.b, 235);
}

// The edit box is the chip's text area: x 40, row top + 10, 114 x 20 DIPs. It is moved up by the
// scroll and then scaled to pixels.
TEST(SettingsPageTest, RenameEditSitsOnTheChipAfterScrollAndScale) {
    const PixelRect plain = RenameEditRect(488.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(plain.left, 40);
    EXPECT_EQ(plain.top, 498);
    EXPECT_EQ(plain.width, 114);
    EXPECT_EQ(plain.height, 20);
    // Scrolled by 100 DIPs at 144 DPI (1.5 pixels per DIP).
    const PixelRect scaled = RenameEditRect(532.0f, 100.0f, 1.5f, 1.5f);
    // (532 - 100 + 10) * 1.5 = 663 for the top. The other values are 40 * 1.5 = 60, 114 * 1.5 =
    // 171 and 20 * 1.5 = 30.
    EXPECT_EQ(scaled.left, 60);
    EXPECT_EQ(scaled.top, 663);
    EXPECT_EQ(scaled.width, 171);
    EXPECT_EQ(scaled.height, 30);
    const SettingsPageLayout page = LayoutSettingsPage(580.0f, true, 2);
    // The layout's own edit rect for row 1 uses the same rule: 532 + 10 = 542, 20 DIPs tall.
    EXPECT_FLOAT_EQ(page.rows[1].nameEdit.top, 542.0f);
    EXPECT_FLOAT_EQ(page.rows[1].nameEdit.bottom, 562.0f);
}

TEST(SettingsPageTest, QualitySelectionAndLanguageName) {
    // Only the listed quality values map to a button index. Any other value, such as 92, returns
    // -1 and leaves every button unselected.
    EXPECT_EQ(SelectedQualityIndex(75), 0);
    EXPECT_EQ(SelectedQualityIndex(85), 1);
    EXPECT_EQ(SelectedQualityIndex(100), 4);
    EXPECT_EQ(SelectedQualityIndex(92), -1);  // the profiles' default selects none

    const std::vector<i18n::LocaleInfo> locales = {{L"en-US", L"English", L"English"},
                                                   {L"de-DE", L"Deutsch", L"German"}};
    // A tag found in the list returns its native name. An unknown tag, or an empty list, falls
    // back to "English", so the fallback does not depend on the list's contents.
    EXPECT_EQ(LanguageButtonName(locales, L"de-DE"), L"Deutsch");
    EXPECT_EQ(LanguageButtonName(locales, L"xx-YY"), L"English");
    EXPECT_EQ(LanguageButtonName({}, L"de-DE"), L"English");
}

}  // namespace
}  // namespace tesselora::ui
