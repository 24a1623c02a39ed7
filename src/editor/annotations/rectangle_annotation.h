#pragma once

#include <array>
#include <memory>

#include "editor/annotations/annotation.h"

namespace tesselora::editor {

// The outline's hit band on each side of the edges.
float RectangleHitBand(float thickness);
// Filled: the normalised box, edges included. Outline: the band around the edges; a box too
// narrow for an inside is a hit everywhere in its grown box.
bool RectangleHitTest(const Rect2F& box, float thickness, bool filled, Point2F point);
// Handle centres in drawing order: top-left, top-right, bottom-right, bottom-left.
std::array<Point2F, 4> RectangleHandleCenters(const Rect2F& box);

// A rounded rectangle outline, optionally with a light fill. Resizable.
class RectangleAnnotation : public Annotation {
public:
    RectangleAnnotation(const Rect2F& rect, float cornerRadius, bool filled);
    ~RectangleAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::Rectangle; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    nlohmann::json ToJson() const override;
    // As stored: the edges may be crossed.
    Rect2F GetRect() const override { return m_rect; }
    void SetRect(const Rect2F& rect) override { m_rect = rect; }
    bool CanResize() const override { return true; }
    static std::unique_ptr<RectangleAnnotation> FromJson(const nlohmann::json& layer);

    float GetCornerRadius() const { return m_cornerRadius; }
    bool IsFilled() const { return m_filled; }

private:
    Rect2F m_rect;
    float m_cornerRadius;
    bool m_filled;
};

// Ellipse ring test on the normalised distance: a band of max(2, strokeWidth) / min(rx, ry)
// around 1; a box without width or height is never hit.
bool EllipseHitTest(const Rect2F& box, float strokeWidth, Point2F point);

// An ellipse inscribed in a box, outlined or filled. Resizable.
class EllipseAnnotation : public Annotation {
public:
    EllipseAnnotation(const Rect2F& rect, float strokeWidth, bool filled = false);
    ~EllipseAnnotation() override;

    AnnotationType GetType() const override { return AnnotationType::Rectangle; }
    void Render(ID2D1RenderTarget* target, IDWriteFactory* dwriteFactory) override;
    bool HitTest(Point2F point) const override;
    Rect2F GetBounds() const override;
    void MoveBy(float dx, float dy) override;
    std::unique_ptr<Annotation> Clone() const override;
    // Writes "fill" too, so that a filled ellipse comes back filled.
    nlohmann::json ToJson() const override;
    Rect2F GetRect() const override { return m_rect; }
    void SetRect(const Rect2F& rect) override { m_rect = rect; }
    bool CanResize() const override { return true; }
    // Reads back everything ToJson writes but the id. A "rect" with fewer than four numbers
    // throws the JSON library's type error.
    static std::unique_ptr<EllipseAnnotation> FromJson(const nlohmann::json& layer);

    float GetStrokeWidth() const { return m_strokeWidth; }
    bool IsFilled() const { return m_filled; }

private:
    Rect2F m_rect;
    float m_strokeWidth;
    bool m_filled;
};

}  // namespace tesselora::editor
