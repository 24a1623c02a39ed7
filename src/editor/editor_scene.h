#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/annotations/annotation.h"
#include "editor/editor_view.h"

namespace tesselora::editor {

// One piece of the capture as Direct2D holds it, and its place in capture pixels. A capture wider
// or taller than the target's largest bitmap (a long scrolling capture) is held in several.
struct CaptureTile {
    Microsoft::WRL::ComPtr<ID2D1Bitmap> bitmap;
    Rect2F place;
};
using CaptureTiles = std::vector<CaptureTile>;

// The capture's pixels (top-down rows of `width`, alpha ignored) as bitmaps of `target`, none
// larger than it takes; empty when one cannot be made.
CaptureTiles MakeCaptureTiles(ID2D1RenderTarget* target, const uint32_t* pixels, int width, int height);

// What the canvas part of one editor frame shows: the capture under the view, its annotations,
// the annotation being dragged out and the rubber band. The toolbar, the save bar and the
// zoom badge are drawn by the window on top.
struct SceneFrame {
    const CaptureTiles* capture = nullptr;
    ViewTransform view;
    const AnnotationList* annotations = nullptr;
    // Annotations from this index on change while the mouse moves (the moved selection, the
    // resized or edited annotation); those below it are drawn from the cache when it is valid.
    size_t liveFrom = 0;
    Annotation* pending = nullptr;
    bool hideSelection = false;  // any tool but Select: no selection marks
    bool marqueeActive = false;
    Point2F marqueeStart;
    Point2F marqueeEnd;
    // Raised by the window whenever anything below `liveFrom` may have changed.
    uint64_t sceneVersion = 0;
};

// Capture pixels to the view's drawing units.
D2D1_MATRIX_3X2_F ImageTransform(const ViewTransform& view);

inline constexpr D2D1_COLOR_F kCanvasColor{0.09f, 0.09f, 0.11f, 1.0f};

// Paints the canvas. The background, the shadow, the capture and the annotations below
// `liveFrom` are kept in a bitmap of the target's size for the current view and reused while
// neither the view, `liveFrom`, the selection-mark mode nor the scene version changes, so a
// frame during a drag costs the same with 0 or 300 annotations under the dragged one.
class SceneRenderer {
public:
    // Draws between the caller's BeginDraw and EndDraw; leaves the identity transform behind.
    void Draw(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame);
    // Forgets the cache (a new target, a new capture).
    void Reset();
    // The last Draw reused the cached bitmap (for tests and the benchmark).
    bool LastDrawUsedCache() const { return m_lastUsedCache; }
    void SetCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }

private:
    struct CacheKey {
        ID2D1RenderTarget* target = nullptr;
        const CaptureTiles* capture = nullptr;
        const AnnotationList* annotations = nullptr;
        float viewWidth = 0, viewHeight = 0, zoom = 0, panX = 0, panY = 0;
        size_t liveFrom = 0;
        bool hideSelection = false;
        uint64_t sceneVersion = 0;
        bool operator==(const CacheKey&) const = default;
    };

    Microsoft::WRL::ComPtr<ID2D1BitmapRenderTarget> m_cache;
    CacheKey m_key;
    bool m_cacheValid = false;
    bool m_cacheEnabled = true;
    bool m_lastUsedCache = false;
};

// The committed part of the canvas: background, shadow, capture, annotations [0, end).
void DrawCanvasBase(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame, size_t end);

}  // namespace tesselora::editor
