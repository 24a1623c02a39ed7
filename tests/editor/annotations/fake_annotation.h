#pragma once

#include <memory>

#include "editor/annotations/annotation.h"

namespace tesselora::editor::testing {

// The smallest concrete annotation: a point that can be moved, counting its destructions so
// that tests can see who freed it, and when.
class FakeAnnotation : public Annotation {
public:
    explicit FakeAnnotation(int* destroyed = nullptr, Point2F at = {}) : m_destroyed(destroyed), m_at(at) {}
    ~FakeAnnotation() override {
        if (m_destroyed) {
            ++*m_destroyed;
        }
    }

    AnnotationType GetType() const override { return AnnotationType::Arrow; }
    void Render(ID2D1RenderTarget*, IDWriteFactory*) override {}
    bool HitTest(Point2F point) const override { return point.x == m_at.x && point.y == m_at.y; }
    Rect2F GetBounds() const override { return Rect2F(m_at.x - 1, m_at.y - 1, m_at.x + 1, m_at.y + 1); }
    void MoveBy(float dx, float dy) override { m_at = m_at.Offset(dx, dy); }
    std::unique_ptr<Annotation> Clone() const override { return std::make_unique<FakeAnnotation>(nullptr, m_at); }
    nlohmann::json ToJson() const override { return BeginLayerJson("fake"); }

    Point2F At() const { return m_at; }

private:
    int* m_destroyed;
    Point2F m_at;
};

}  // namespace tesselora::editor::testing
