// Every language offered is named in its own script in the menus, so each must be readable in the
// font the system draws menus with: no character of a name may come out as the empty box that
// stands for a glyph the font lacks. (Under Wine the font comes from the harness's font map.)
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "i18n/i18n.h"

namespace tesselora::i18n {
namespace {

// The character `c` drawn black on white in the menu font, as a 64x64 pixel picture.
class MenuFontPainter {
public:
    MenuFontPainter() : m_dc(nullptr) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        metrics.lfMenuFont.lfHeight = -32;  // large enough to tell glyphs apart
        m_font.reset(CreateFontIndirectW(&metrics.lfMenuFont));
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = -kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bitmap.reset(CreateDIBSection(m_dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_bits = static_cast<const uint32_t*>(bits);
    }

    bool Ready() const { return m_dc && m_font && m_bitmap && m_bits; }

    std::vector<uint32_t> Draw(wchar_t c) {
        core::ScopedSelectObject font(m_dc.get(), m_font.get());
        core::ScopedSelectObject bitmap(m_dc.get(), m_bitmap.get());
        const RECT all{0, 0, kSize, kSize};
        FillRect(m_dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(m_dc.get(), TRANSPARENT);
        SetTextColor(m_dc.get(), RGB(0, 0, 0));
        TextOutW(m_dc.get(), 8, 8, &c, 1);
        GdiFlush();
        return std::vector<uint32_t>(m_bits, m_bits + kSize * kSize);
    }

private:
    static constexpr int kSize = 64;
    core::UniqueMemoryDC m_dc;
    core::UniqueFont m_font;
    core::UniqueBitmap m_bitmap;
    const uint32_t* m_bits = nullptr;
};

TEST(LanguageNamesDesktop, TheMenuFontShowsEveryLanguagesOwnName) {
    MenuFontPainter painter;
    ASSERT_TRUE(painter.Ready());
    // Two characters no font has: what a missing glyph looks like, whichever way the font shows it.
    const std::vector<uint32_t> missing = painter.Draw(L'\uE000');
    ASSERT_EQ(painter.Draw(L'\uE001'), missing);

    std::set<wchar_t> characters;
    for (const LocaleInfo& locale : I18n::Instance().GetAvailableLocales()) {
        for (wchar_t c : locale.nativeName) {
            if (c != L' ') characters.insert(c);
        }
    }
    for (wchar_t c : characters) {
        EXPECT_NE(painter.Draw(c), missing) << "U+" << std::hex << static_cast<int>(c) << " shows as a box";
    }
}

}  // namespace
}  // namespace tesselora::i18n
