#pragma once

// Synthetic pages for the scrolling capture's tests and benchmark: tall documents of text-like
// lines, and a "screen" that shows a window onto one of them under a fixed header and above a
// fixed footer, with an optional scrollbar at the right. Pixels are 0x00RRGGBB (alpha left 0,
// as a screen read-back leaves it). Platform-free.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselora::testing_support {

inline uint32_t MixBits(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline uint32_t Grey(int level) {
    const uint32_t v = static_cast<uint32_t>(std::clamp(level, 0, 255));
    return v << 16 | v << 8 | v;
}

inline uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 | static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 |
           static_cast<uint32_t>(std::clamp(b, 0, 255));
}

struct SyntheticDocument {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    const uint32_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    uint32_t At(int x, int y) const { return Row(y)[x]; }
};

enum class DocumentKind {
    Text,         // lines of dark "words" on a lightly textured paper: every row is its own
    LowContrast,  // the same, with words and texture only a few levels from the paper
    Repetitive,   // one line of text repeated with a fixed period
    Noise,        // every pixel random
};

// A page `width` x `height`. Columns before `marginLeft` and the last `marginRight` columns are
// plain white paper (as the margins of a page are); the rest carries the content. `period` is the
// repeat of a Repetitive page.
inline SyntheticDocument MakeDocument(DocumentKind kind, int width, int height, uint32_t seed, int marginLeft = 24,
                                      int marginRight = 32, int period = 20) {
    SyntheticDocument doc;
    doc.width = width;
    doc.height = height;
    doc.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Grey(255));
    const int lineHeight = 18;
    for (int y = 0; y < height; ++y) {
        const int sourceRow = kind == DocumentKind::Repetitive ? y % period : y;
        uint32_t* row = doc.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        const int line = sourceRow / lineHeight;
        const int inLine = sourceRow % lineHeight;
        for (int x = marginLeft; x < width - marginRight; ++x) {
            const uint32_t cell = MixBits(seed ^ static_cast<uint32_t>(sourceRow), static_cast<uint32_t>(x / 4));
            if (kind == DocumentKind::Noise) {
                row[x] = MixBits(seed + 17u * static_cast<uint32_t>(sourceRow), static_cast<uint32_t>(x)) & 0xFFFFFFu;
                continue;
            }
            const bool lowContrast = kind == DocumentKind::LowContrast;
            // Paper texture in 4-px cells: any two rows differ clearly (or, for low contrast,
            // by a few levels).
            const int paper = lowContrast ? 236 + static_cast<int>(cell % 7) : 214 + static_cast<int>(cell % 38);
            int level = paper;
            if (inLine >= 3 && inLine < 15) {
                // Words: runs of "glyph" columns whose ink depends on the line and the column.
                const uint32_t word = MixBits(seed + static_cast<uint32_t>(line) * 131u, static_cast<uint32_t>(x / 23));
                const bool inWord = (word % 5) != 0 && (x % 23) < 19;
                const uint32_t glyph = MixBits(static_cast<uint32_t>(line) * 7u + static_cast<uint32_t>(inLine),
                                               static_cast<uint32_t>(x) ^ seed);
                if (inWord && (glyph % 3) == 0) {
                    level = lowContrast ? paper - 9 : 40 + static_cast<int>(glyph % 50);
                }
            }
            row[x] = Rgb(level, level, level + (lowContrast ? 1 : 4));
        }
    }
    return doc;
}

// A log `width` wide whose lines all start and end alike (a date, a level, a closing phrase) and
// differ only between: lines `lineRows` tall (at least 14), ink in their rows 3-12, the same in
// columns 8-111 and 208-287 of every line, the line's own in columns 112-207, blank paper around.
inline SyntheticDocument LogOfLinesAlikeAtBothEnds(int width, int lines, int lineRows = 16) {
    SyntheticDocument doc;
    doc.width = width;
    doc.height = lines * lineRows;
    doc.pixels.assign(static_cast<size_t>(doc.width) * static_cast<size_t>(doc.height), Grey(255));
    for (int y = 0; y < doc.height; ++y) {
        const int line = y / lineRows;
        const int inLine = y % lineRows;
        if (inLine < 3 || inLine > 12) {
            continue;
        }
        for (int x = 8; x < std::min(288, width); ++x) {
            const bool own = x >= 112 && x < 208;
            const uint32_t glyph = MixBits(own ? static_cast<uint32_t>(line) * 977u + static_cast<uint32_t>(inLine)
                                               : static_cast<uint32_t>(inLine),
                                           static_cast<uint32_t>(x));
            if (glyph % 3 == 0) {
                doc.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    Grey(40 + static_cast<int>(glyph % 50));
            }
        }
    }
    return doc;
}

// A screen area showing a window onto a document: `header` fixed rows at the top, `footer`
// fixed rows at the bottom, the document's rows scroll .. scroll + ViewHeight() - 1 between
// them, and a scrollbar `scrollbar` columns wide at the right whose thumb follows the scroll.
struct SyntheticScreen {
    const SyntheticDocument* doc = nullptr;
    int width = 0;  // the document's width + scrollbar
    int height = 0;
    int header = 0;
    int footer = 0;
    int scrollbar = 0;
    bool trackVisible = true;  // false: only the thumb differs from the page

    int ViewHeight() const { return height - header - footer; }
    int MaxScroll() const { return doc->height - ViewHeight(); }

    static uint32_t HeaderPixel(int x, int y) {
        // A toolbar: coloured buttons on a grey band, plus a dividing line.
        if (y % 40 == 39) {
            return Rgb(120, 120, 130);
        }
        const bool button = (x % 48) > 6 && (x % 48) < 40 && (y % 40) > 8 && (y % 40) < 32;
        return button ? Rgb(40 + (x / 48) * 23 % 200, 90 + (y % 7) * 9, 200 - (x / 48) * 11 % 150) : Rgb(232, 234, 240);
    }
    static uint32_t FooterPixel(int x, int y) {
        const bool text = (x / 6 + y) % 5 == 0 && x % 200 < 150;
        return text ? Rgb(30, 30, 30) : Rgb(200, 215, 235);
    }

    // The whole screen at a scroll position, width x height.
    std::vector<uint32_t> Frame(int scroll) const {
        std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
        const int view = ViewHeight();
        const int thumbLength = std::max(20, view * view / std::max(1, doc->height));
        const int maxScroll = std::max(1, MaxScroll());
        const int thumbTop = header + (view - thumbLength) * std::clamp(scroll, 0, maxScroll) / maxScroll;
        for (int y = 0; y < height; ++y) {
            uint32_t* row = frame.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = 0; x < width; ++x) {
                uint32_t p = 0;
                if (y < header) {
                    p = HeaderPixel(x, y);
                } else if (y >= height - footer) {
                    p = FooterPixel(x, y - (height - footer));
                } else if (x >= doc->width) {
                    const bool thumb = y >= thumbTop && y < thumbTop + thumbLength &&
                                       x >= doc->width + (trackVisible ? 1 : 0);
                    p = thumb ? Rgb(110, 110, 110) : trackVisible ? Rgb(205, 205, 205) : Grey(255);
                } else {
                    p = doc->At(x, scroll + y - header);
                }
                row[x] = p;
            }
        }
        return frame;
    }

    // What the document should stitch into after scrolling over rows top .. top + rows - 1, as
    // seen without the scrollbar: header, those rows, footer.
    std::vector<uint32_t> Expected(int top, int rows) const {
        const int w = doc->width;
        std::vector<uint32_t> image;
        image.reserve(static_cast<size_t>(w) * static_cast<size_t>(header + rows + footer));
        for (int y = 0; y < header; ++y) {
            for (int x = 0; x < w; ++x) image.push_back(HeaderPixel(x, y));
        }
        for (int y = top; y < top + rows; ++y) {
            image.insert(image.end(), doc->Row(y), doc->Row(y) + w);
        }
        for (int y = 0; y < footer; ++y) {
            for (int x = 0; x < w; ++x) image.push_back(FooterPixel(x, y));
        }
        return image;
    }
};

// Rows top .. top + height - 1 of a document as a frame of its full width.
inline std::vector<uint32_t> CutRows(const SyntheticDocument& doc, int top, int height) {
    return std::vector<uint32_t>(doc.Row(top), doc.Row(top) + static_cast<size_t>(doc.width) * static_cast<size_t>(height));
}

}  // namespace tesselora::testing_support
