// The scrollbar at a frame's right edge: guessed from one frame, and learned from two once the
// page moved, as the columns that stay put or change on their own while the page travels.

#include "capture/scroll_frame_analysis.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "capture/scroll_pixel_rows.h"

namespace tesselora::capture::scroll {

namespace {

// The mean colour of the pixels in rows y0..y1-1 and columns x0..x1-1, both stepped by 4, as a
// pixel; false when nothing was sampled.
bool MeanColour(const uint32_t* frame, int width, int y0, int y1, int x0, int x1, uint32_t& colour) {
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    int64_t count = 0;
    for (int y = y0; y < y1; y += 4) {
        const uint32_t* row = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = x0; x < x1; x += 4) {
            red += Red(row[x]);
            green += Green(row[x]);
            blue += Blue(row[x]);
            ++count;
        }
    }
    if (count == 0) {
        return false;
    }
    colour = static_cast<uint32_t>(red / count) << 16 | static_cast<uint32_t>(green / count) << 8 |
             static_cast<uint32_t>(blue / count);
    return true;
}

// The colour a bar is told from: the mean of the columns 10 to 25 from the right edge, which is
// the page's beside a narrow bar and the track's own in a wide one.
uint32_t EdgeColour(const uint32_t* frame, int width, int y0, int y1) {
    uint32_t colour = 0x00FFFFFF;
    MeanColour(frame, width, y0, y1, std::max(0, width - 25), std::max(0, width - 10), colour);
    return colour;
}

// The page's colour beside a bar: the commonest colour of the columns just left of the widest
// bar searched for, rows y0..y1-1. A wide pale track (17 columns of 245 beside white paper, and
// 3 of border) is told from this colour, not from its own.
uint32_t PageColourBesideBar(const uint32_t* frame, int width, int y0, int y1) {
    const int x1 = std::max(1, width - kWidestBar);
    return FindDominantColor(frame, width, std::max(0, x1 - 48), x1, y0, y1) & 0xFFFFFFu;
}

// The column scan shared by both scrollbar searches: `classify(j)` tells whether column
// width - 1 - j looks like part of a bar (and whether strongly so).
struct ColumnVerdict {
    bool part = false;
    bool strong = false;
};

// A bar may be set off from the window's border by a column or two of the page's colour (Wine
// draws one): that many columns that are not the bar's do not end it when more of it follows.
constexpr int kColumnsBetweenBarAndBorder = 2;

// A column is part of a bar when over kBarShare of its rows are unlike the page, and plainly one
// when over kStrongBarShare are (a track, or a thumb of some length).
constexpr double kBarShare = 0.035;
constexpr double kStrongBarShare = 0.14;

// Changes in place a column needs before they can be said to travel with the page.
constexpr int kLeastChangesThatTravel = 3;

template <typename Classify>
int ScanScrollbarColumns(int columns, int maxWidth, Classify classify) {
    int found = 0;
    bool strong = false;
    for (int j = 0; j < columns; ++j) {
        const ColumnVerdict verdict = classify(j);
        if (verdict.part) {
            found = j + 1;
            strong = strong || verdict.strong;
        } else if (((strong && j >= 4) || (!strong && j >= 8)) && j - found >= kColumnsBetweenBarAndBorder) {
            break;
        }
    }
    return strong && found >= 4 && found <= maxWidth ? found : 0;
}

// A bar found `found` columns wide may have taken blank page columns beside it: they stay put
// like the bar and can look as far from the content's colour as its track. Inner columns of one
// colour all the way down rows y0..y1-1 (in both frames) that the bar shows nowhere in rows
// top..bottom-1, neither as track nor as thumb, go back to the page. The bar is the outer column
// and every column outside the one judged that is not one colour throughout: a window's border
// beyond the bar is one colour, and a track shows its colour beside a thumb or an arrow.
int GiveBackPageColumns(const uint32_t* frame, const uint32_t* other, int width, int top, int bottom, int y0, int y1,
                        int found) {
    if (found <= 0 || y1 <= y0 || bottom <= top) {
        return found;
    }
    auto pixel = [&](const uint32_t* pixels, int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
    };
    // Whether each column of the bar is one colour throughout, judged once.
    std::vector<bool> oneColour(static_cast<size_t>(found), true);
    for (int j = 0; j < found; ++j) {
        const int x = width - 1 - j;
        for (int y = top + 1; y < bottom && oneColour[static_cast<size_t>(j)]; ++y) {
            oneColour[static_cast<size_t>(j)] = pixel(frame, x, y) == pixel(frame, x, top);
        }
    }
    auto barShows = [&](int x, uint32_t colour) {
        for (int column = x + 1; column < width; ++column) {
            if (column != width - 1 && oneColour[static_cast<size_t>(width - 1 - column)]) {
                continue;
            }
            for (int y = top; y < bottom; ++y) {
                if (PixelDistance(pixel(frame, column, y), colour) <= 6) {
                    return true;
                }
            }
        }
        return false;
    };
    while (found > 0) {
        const int x = width - found;
        const uint32_t colour = pixel(frame, x, y0);
        bool page = true;
        for (int y = y0; page && y < y1; ++y) {
            page = pixel(frame, x, y) == colour && (!other || pixel(other, x, y) == colour);
        }
        if (!page || barShows(x, colour)) {
            break;
        }
        --found;
    }
    return found;
}

}  // namespace

int DetectStaticScrollbarWidth(const uint32_t* frame, int width, int height) {
    if (!frame || width < 80 || height < 80) {
        return 0;
    }
    const int y0 = height / 4;
    const int y1 = 3 * height / 4;
    const uint32_t reference = EdgeColour(frame, width, y0, y1);
    int found = ScanScrollbarColumns(std::min(32, width / 5), 32, [&](int j) {
        const int x = width - 1 - j;
        int far = 0;
        int rows = 0;
        for (int y = y0; y < y1; y += 2) {
            far += PixelDistance(frame[static_cast<size_t>(y) * static_cast<size_t>(width) + x], reference) > 20 ? 1 : 0;
            ++rows;
        }
        const double share = rows > 0 ? static_cast<double>(far) / rows : 0.0;
        return ColumnVerdict{share > kBarShare, share > kStrongBarShare};
    });
    found = GiveBackPageColumns(frame, nullptr, width, 0, height, y0, y1, found);
    if (found <= 0 || found >= width) {
        return 0;
    }
    // A bar stands apart from the page beside it; columns that go on as the page does in nearly
    // every row (a striped table reaching the edge) are the page's.
    const int inner = width - found;
    int same = 0;
    int rows = 0;
    for (int y = y0; y < y1; y += 2) {
        const uint32_t* row = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
        same += ((row[inner] ^ row[inner - 1]) & 0xFFFFFFu) == 0 ? 1 : 0;
        ++rows;
    }
    return same * 5 >= rows * 4 ? 0 : found;
}

int DetectRightScrollbarWidth(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                              bool isDown, int headerHeight, int footerHeight) {
    const int header = std::max(headerHeight, 0);
    const int footer = std::max(footerHeight, 0);
    if (!prev || !cur || width <= 100 || height <= 80 || offset <= 2 || height - header - footer < 60) {
        return 0;
    }
    // Every content row counts towards the share; the motion is judged on the rows whose content
    // both frames show (below the first `offset` content rows after a downward step, above the
    // last ones after an upward step), so a move of most of the view still leaves rows for both.
    const int y0 = header + 10;
    const int y1 = height - footer - 10;
    if (!(y1 > header + 30)) {
        return 0;
    }
    const uint32_t edge = EdgeColour(prev, width, y0, y1);
    const uint32_t page = PageColourBesideBar(prev, width, y0, y1);
    // The content shown at prev row y sits at cur row y - offset after a downward step and at
    // y + offset after an upward one. Rows whose partner falls outside the moving content (above
    // it, below it, or outside the frame) are left out of the motion; the shares need prev only.
    const int partnerShift = isDown ? -offset : offset;
    // A column whose changes in place travel with the page exactly is the page's, however much it
    // looks like a track (a table's border, a list's edge): only columns whose changes do not
    // follow the moved content can be the bar. A column unlike both the page's colour and the
    // edge's is the bar's; one unlike the page's alone (a pale track as wide as the edge's band) is
    // the bar's when it also changed where it stands (its thumb moved), since a blank margin of
    // the page, unlike its paper, never does.
    bool thumbMoved = false;
    bool paleColumnSeen = false;
    const int found = ScanScrollbarColumns(std::min(kWidestBar, width / 6), kWidestBar, [&](int j) {
        const int x = width - 1 - j;
        int farFromPage = 0;
        int farFromBoth = 0;
        int rows = 0;
        int64_t motion = 0;
        int64_t motionRows = 0;
        bool changedInPlace = false;
        int changedInOverlap = 0;
        int disagreeing = 0;
        for (int y = y0; y < y1; y += 2) {
            const uint32_t before = prev[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
            if ((y - y0) % 4 == 0) {
                const bool unlikePage = PixelDistance(before, page) > 20;
                farFromPage += unlikePage ? 1 : 0;
                farFromBoth += unlikePage && PixelDistance(before, edge) > 20 ? 1 : 0;
                ++rows;
            }
            const uint32_t still = cur[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
            // Every row, not every second one: a thumb moved by a row changes one row at each end.
            const size_t next = static_cast<size_t>(y + 1) * static_cast<size_t>(width) + x;
            changedInPlace =
                changedInPlace || before != still || (y + 1 < y1 && ((prev[next] ^ cur[next]) & 0xFFFFFFu) != 0);
            const int partner = y + partnerShift;
            if (partner >= header && partner < height - footer) {
                const uint32_t moved = cur[static_cast<size_t>(partner) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
                changedInOverlap += before != still ? 1 : 0;
                disagreeing += moved != before ? 1 : 0;
                if ((y - y0) % 4 == 0) {
                    motion += PixelDistance(before, moved);
                    ++motionRows;
                }
            }
        }
        // The column travels with the page when it changed where both frames show what the move
        // brought, and agrees with the move nearly everywhere there. Pixel by pixel a change
        // proves nothing: after a long move a thumb's old place shows track, which the move finds
        // wherever the thumb is not. A thumb moved by a row or two changes a sample or two; a
        // page's column that changed so little is plain, and never far from the page.
        const bool travels = changedInOverlap >= kLeastChangesThatTravel && disagreeing * 5 <= changedInOverlap;
        if (rows == 0 || travels) {
            return ColumnVerdict{};
        }
        const double pageShare = static_cast<double>(farFromPage) / rows;
        const double bothShare = static_cast<double>(farFromBoth) / rows;
        thumbMoved = thumbMoved || changedInPlace;
        paleColumnSeen = paleColumnSeen || (!changedInPlace && pageShare > kBarShare && bothShare <= kBarShare);
        const double share = changedInPlace ? pageShare : bothShare;
        const double meanMotion = motionRows > 0 ? static_cast<double>(motion) / static_cast<double>(motionRows) : 0.0;
        // A thumb that moved by its own measure is as plain a sign of a bar as a long track.
        return ColumnVerdict{share > kBarShare || meanMotion > 10.0,
                             share > kStrongBarShare || (share > kBarShare && meanMotion > 10.0)};
    });
    if (!thumbMoved && paleColumnSeen) {
        // Nothing at the edge changed where it stands, and a column there is unlike the page but
        // like the edge: a pale track whose thumb stayed put, or the page's own margin. Only a
        // step that moves the thumb tells; a bar settled now would be the window's border alone.
        return 0;
    }
    return GiveBackPageColumns(prev, cur, width, header, height - footer, y0, y1, found);
}

}  // namespace tesselora::capture::scroll
