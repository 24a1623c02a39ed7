#pragma once

#include <d2d1.h>

namespace tesselora {

// A point in floats. Drawing code passes it by value.
struct Point2F {
    float x = 0.0f;
    float y = 0.0f;

    Point2F() = default;
    Point2F(float xValue, float yValue) : x(xValue), y(yValue) {}

    Point2F Offset(float dx, float dy) const { return Point2F(x + dx, y + dy); }
    D2D1_POINT_2F ToD2D1() const { return D2D1::Point2F(x, y); }
    bool operator==(const Point2F&) const = default;
};

// A rectangle given by its four edges. It is never normalised: whoever builds one from two
// dragged points orders them first.
struct Rect2F {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    Rect2F() = default;
    Rect2F(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // Every edge moved by the same amount: crossed edges stay crossed.
    Rect2F Offset(float dx, float dy) const { return Rect2F(left + dx, top + dy, right + dx, bottom + dy); }
    // Every edge counts as inside.
    bool Contains(Point2F p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    D2D1_RECT_F ToD2D1() const { return D2D1::RectF(left, top, right, bottom); }
    bool operator==(const Rect2F&) const = default;
};

// A colour with alpha, components 0..1, stored as given (never clamped). There is no default
// colour on purpose: every colour is chosen.
struct Color4F {
    float r;
    float g;
    float b;
    float a;

    Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    D2D1_COLOR_F ToD2D1() const { return D2D1::ColorF(r, g, b, a); }
};

}  // namespace tesselora
