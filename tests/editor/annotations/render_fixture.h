#pragma once

#include <d2d1.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "editor/annotations/annotation.h"
#include "test_support/offscreen_target.h"

namespace tesselora::editor::testing {

// Draws on a transparent off-screen bitmap of any size and checks the premultiplied pixels.
// Wine draws without antialiasing, so pixel checks keep a few levels of tolerance and sample away
// from edges.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_canvas.DWrite(), nullptr); }

    // Draws `draw` on a transparent bitmap of the given size, then reads the pixels back.
    void Draw(UINT width, UINT height, const std::function<void(ID2D1RenderTarget*)>& draw,
              const D2D1_MATRIX_3X2_F& transform = D2D1::Matrix3x2F::Identity()) {
        ASSERT_TRUE(m_canvas.Resize(width, height));
        ASSERT_TRUE(m_canvas.DrawWith(draw, transform));
    }
    void DrawAnnotation(UINT width, UINT height, Annotation& annotation, bool withText = true) {
        Draw(width, height, [&](ID2D1RenderTarget* target) { annotation.Render(target, withText ? DWrite() : nullptr); });
    }

    Pixel At(int x, int y) const { return m_canvas.PixelAt(x, y); }
    int Alpha(int x, int y) const { return At(x, y).a; }
    bool Blank() const {
        for (const Pixel& p : m_canvas.Pixels()) {
            if (p.a != 0) {
                return false;
            }
        }
        return true;
    }
    int MaxAlpha() const {
        int most = 0;
        for (const Pixel& p : m_canvas.Pixels()) {
            most = std::max(most, static_cast<int>(p.a));
        }
        return most;
    }
    // True when every pixel with ink lies inside `box` grown by `slack`.
    bool InkInside(const Rect2F& box, float slack = 1.0f) const {
        for (UINT y = 0; y < Height(); ++y) {
            for (UINT x = 0; x < Width(); ++x) {
                if (Alpha(static_cast<int>(x), static_cast<int>(y)) == 0) {
                    continue;
                }
                const float cx = static_cast<float>(x) + 0.5f;
                const float cy = static_cast<float>(y) + 0.5f;
                if (cx < box.left - slack || cx > box.right + slack || cy < box.top - slack || cy > box.bottom + slack) {
                    return false;
                }
            }
        }
        return true;
    }
    // Pixels that carry the selection accent (premultiplied, so compare the hue by ratio).
    int CountAccentPixels() const {
        int count = 0;
        for (const Pixel& p : m_canvas.Pixels()) {
            if (p.a > 150 && p.b > 150 && p.b > p.r * 3 && p.g > p.r * 2 && p.b > p.g) {
                ++count;
            }
        }
        return count;
    }
    static int Level(float fraction) { return static_cast<int>(std::lround(fraction * 255.0f)); }

    IDWriteFactory* DWrite() const { return m_canvas.DWrite(); }
    UINT Width() const { return m_canvas.Width(); }
    UINT Height() const { return m_canvas.Height(); }

    // Writes the last drawing as a PNG (for a person to look at).
    bool SavePng(const std::wstring& path) const { return m_canvas.SavePng(path); }

private:
    OffscreenTarget m_canvas{kTransparentBlack};
};

}  // namespace tesselora::editor::testing
