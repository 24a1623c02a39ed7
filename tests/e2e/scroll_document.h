#pragma once

// The page that the scrolling capture's end-to-end test scrolls: a window of a separate test
// program shows a fixed header, a view onto a tall document with a scrollbar at its right, and a
// fixed footer, and moves the document by RowsPerNotch(mode) rows per wheel notch. Every
// document row starts with a colour code of its own number and carries text-like marks on
// textured paper (with a plain margin at the right, as pages have), so that any lost, repeated or
// shifted row shows. Platform-free: the program paints these pixels and the test checks them.

#include <cstdint>

#include "test_support/scroll_synthetic_document.h"

namespace tesselora::e2e::scroll_document {

inline constexpr int kWidth = 600;            // the window
inline constexpr int kScrollbarWidth = 16;
inline constexpr int kPageWidth = kWidth - kScrollbarWidth;  // what a capture keeps
inline constexpr int kMarginWidth = 36;       // plain paper at the page's right
inline constexpr int kHeaderRows = 48;
inline constexpr int kFooterRows = 32;
inline constexpr int kViewRows = 480;
inline constexpr int kWindowHeight = kHeaderRows + kViewRows + kFooterRows;
inline constexpr int kDocumentRows = 2200;
inline constexpr int kMaxScroll = kDocumentRows - kViewRows;
// A spin of notches 40 ms apart then moves the page by about 100 rows per 200 ms, well within
// the overlap of two steps even when the machine is busy.
inline constexpr int kRowsPerNotch = 20;
// The arrow keys move a line, Page Down and Page Up most of a view, as pages do.
inline constexpr int kRowsPerKey = 20;
inline constexpr int kRowsPerPage = kViewRows * 3 / 4;
inline constexpr int kCodeColumns = 12;

// The program's ways of showing the page, named on its command line.
enum class Mode {
    Plain,     // every notch moves the page at once by kRowsPerNotch rows
    Eased,     // every notch moves it by kLongNotchRows, eased out over kEaseMs as browsers do
    Drifting,  // at once by kLongNotchRows, over a page that repeats every kItemRows rows, each
               // repetition one level less blue
};
inline constexpr const wchar_t* kModeNames[] = {L"plain", L"eased", L"drifting"};
inline constexpr int kLongNotchRows = 60;
inline constexpr int kEaseMs = 250;
inline constexpr int kItemRows = 256;

inline int RowsPerNotch(Mode mode) { return mode == Mode::Plain ? kRowsPerNotch : kLongNotchRows; }

inline constexpr wchar_t kWindowClass[] = L"TesseloraScrollTestTarget";

using testing_support::MixBits;
using testing_support::Rgb;

// The row number a document row's code column shows; -1 when the pixel is no row code.
inline int DecodeRow(uint32_t pixel) {
    if ((pixel & 0xFF) != 0xC0 || ((pixel >> 16) & 0xFF) < 0x20 || ((pixel >> 16) & 0xFF) > 0x2F) {
        return -1;
    }
    return static_cast<int>(((pixel >> 16) & 0xFF) - 0x20) << 8 | static_cast<int>((pixel >> 8) & 0xFF);
}

// 0x00RRGGBB of document row `y` at column `x` (0 to kPageWidth - 1).
inline uint32_t DocumentPixel(int x, int y) {
    const auto row = static_cast<uint32_t>(y);
    if (x < kCodeColumns) {
        return Rgb(0x20 + y / 256, y % 256, 0xC0);
    }
    if (x >= kPageWidth - kMarginWidth) {
        return Rgb(255, 255, 255);
    }
    // Paper in 4-px cells that differ from row to row, and lines of "words" 20 rows apart.
    const uint32_t cell = MixBits(row, static_cast<uint32_t>(x / 4));
    int level = 205 + static_cast<int>(cell % 45);
    const int line = y / 20;
    const int inLine = y % 20;
    if (inLine >= 5 && inLine < 15 && x > 24 && x < kPageWidth - kMarginWidth - 8) {
        const bool inWord = MixBits(static_cast<uint32_t>(line) * 131u, static_cast<uint32_t>(x / 31)) % 4 != 0 && x % 31 < 26;
        const uint32_t glyph = MixBits(row * 7u + 3u, static_cast<uint32_t>(x));
        if (inWord && glyph % 3 == 0) {
            level = 30 + static_cast<int>(glyph % 60);
        }
    }
    return Rgb(level, level, level + 6);
}

// The page as `mode` shows it: on the drifting page every kItemRows rows repeat the first ones
// (their row codes too), each repetition one level less blue, so only that level tells them apart.
inline uint32_t PagePixel(Mode mode, int x, int y) {
    if (mode != Mode::Drifting) {
        return DocumentPixel(x, y);
    }
    return DocumentPixel(x, y % kItemRows) - static_cast<uint32_t>(y / kItemRows);
}

// The scrollbar's column `x` (0 to kScrollbarWidth - 1) at view row `y` while the document is
// scrolled by `scroll` rows, in the system's colours: a light track with a grey thumb whose size
// and place follow the view.
inline uint32_t ScrollbarPixel(int x, int y, int scroll) {
    const int thumbHeight = kViewRows * kViewRows / kDocumentRows;
    const int thumbTop = scroll * (kViewRows - thumbHeight) / kMaxScroll;
    const bool thumb = x >= 2 && x <= 13 && y >= thumbTop && y < thumbTop + thumbHeight;
    return thumb ? Rgb(205, 205, 205) : Rgb(240, 240, 240);
}

// A toolbar-like band with coloured buttons and a dividing line at its foot.
inline uint32_t HeaderPixel(int x, int y) {
    if (y == kHeaderRows - 1) {
        return Rgb(110, 112, 125);
    }
    const bool button = x % 56 > 8 && x % 56 < 48 && y > 10 && y < 38;
    return button ? Rgb(40 + (x / 56) * 23 % 180, 100 + y % 9 * 7, 210 - (x / 56) * 13 % 140) : Rgb(226, 230, 238);
}

// A status bar with a few "words".
inline uint32_t FooterPixel(int x, int y) {
    if (y == 0) {
        return Rgb(150, 160, 175);
    }
    const bool text = y > 10 && y < 22 && (x / 5 + y) % 4 == 0 && x % 180 < 120;
    return text ? Rgb(35, 35, 40) : Rgb(196, 212, 232);
}

}  // namespace tesselora::e2e::scroll_document
