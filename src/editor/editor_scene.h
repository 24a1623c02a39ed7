#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    Annotation* pending = nullptr;
    // The last annotation of the list (any other is not taken), drawn over the kept picture in
    // every frame rather than kept in it, as the pending one is: the text being typed, so that a
    // key costs the text alone, whatever lies under it.
    Annotation* floating = nullptr;
    bool hideSelection = false;  // any tool but Select: no selection marks
    bool marqueeActive = false;
    Point2F marqueeStart;
    Point2F marqueeEnd;
    // The target whose device the kept picture serves, when it is not the one drawn on: a target
    // made compatible with it (a frame kept while a text is edited) shares its picture.
    const ID2D1RenderTarget* keptFor = nullptr;
};

// Capture pixels to the view's drawing units.
D2D1_MATRIX_3X2_F ImageTransform(const ViewTransform& view);

inline constexpr D2D1_COLOR_F kCanvasColor{0.09f, 0.09f, 0.11f, 1.0f};

// How far beyond an annotation's bounds its drawing may reach, in capture pixels: selection
// handles, rings and glyph overhang.
inline constexpr float kPaintMargin = 12.0f;

// One annotation as a drawn picture shows it: enough to tell whether its pixels may have changed.
struct DrawnAnnotation {
    const Annotation* annotation = nullptr;
    size_t content = 0;  // a hash of its layer form
    Rect2F bounds;
    bool visible = false;
    bool selected = false;
    bool editing = false;
    size_t caret = 0;
    size_t anchor = 0;
    bool operator==(const DrawnAnnotation&) const = default;
};

DrawnAnnotation Describe(const Annotation& annotation);
// Every annotation of the list but `leftOut`.
std::vector<DrawnAnnotation> DescribeDrawn(const AnnotationList& annotations, const Annotation* leftOut = nullptr);

// The capture areas whose pixels differ between two pictures of a list, each grown by
// kPaintMargin; nullopt when the whole picture must be drawn again (the stacking order changed).
std::optional<std::vector<Rect2F>> ChangedAreas(const std::vector<DrawnAnnotation>& before,
                                                const std::vector<DrawnAnnotation>& after);

// Paints the canvas. The background, the shadow, the capture and the annotations are kept in a
// bitmap of the target's size for the current view. While the view stays, a change to the
// annotations redraws only the areas it touches (an undo among 1,000 annotations costs what its
// few neighbours cost), so a frame during a drag, and every edit, costs about the same with 0
// or 1,000 annotations.
//
// A new view (zoom, pan, size) needs the whole picture drawn again. With a time budget set, that
// work is spread over several frames: each frame draws for at most the budget and shows the last
// whole picture moved and scaled to the new view, until the new one is complete. So the thread
// that also serves the keyboard hook is never held longer than the budget, whatever the count.
class SceneRenderer {
public:
    // Draws between the caller's BeginDraw and EndDraw; leaves the identity transform behind.
    void Draw(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame);
    // Works on the new view's picture for one budget without drawing on any target, so the
    // window presents nothing until it is whole: a present costs far more than a slice under a
    // software renderer, and a slice paid per present took a minute to bring in 1,000
    // annotations. Outside BeginDraw and EndDraw; true once the picture of `frame` is whole.
    bool Continue(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame);
    // Forgets the cache (a new target, a new capture).
    void Reset();
    // Zero (the default) draws a new view whole within one Draw.
    void SetRebuildBudget(std::chrono::milliseconds budget) { m_budget = budget; }
    // Asked between the annotations of a slice: once it says something waits to be served (a
    // key, a click, a capture request), the slice ends early, after at least one annotation.
    // Direct2D may hold any call of a slice while the device catches up, so a slice that keeps
    // drawing for its whole budget keeps whatever waits for as long.
    void SetWaitingCheck(std::function<bool()> waiting) { m_waiting = std::move(waiting); }
    // The caller works on a new view's picture through Continue alone: Draw then shows the
    // stand-in and draws nothing of the new picture, so the frame that answers a key or a click
    // is presented at once rather than after another slice's work.
    void SetPictureWorkedApart(bool apart) { m_workedApart = apart; }
    // The last Draw showed a stand-in for the new view; another Draw continues it.
    bool IsRebuilding() const { return m_rebuild.has_value(); }
    // The last Draw reused the kept picture, repainting at most the changed areas (for tests and
    // the benchmark).
    bool LastDrawUsedCache() const { return m_lastUsedCache; }
    // How many annotations the last Draw rendered into the kept picture.
    size_t LastDrawRenderedCount() const { return m_lastRenderedCount; }
    // How many times Draw has run (for tests).
    size_t DrawCount() const { return m_drawCount; }
    // How many window-sized pictures (a capture's base, a kept picture copied or scaled) Draw and
    // Continue have drawn: under a software renderer each costs about what a present costs.
    size_t WholePictureCount() const { return m_wholePictures; }
    // How many slices Continue has worked on a new view's picture (for tests).
    size_t SliceCount() const { return m_slices; }
    void SetCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }

private:
    struct CacheKey {
        const ID2D1RenderTarget* target = nullptr;
        const CaptureTiles* capture = nullptr;
        const AnnotationList* annotations = nullptr;
        float viewWidth = 0, viewHeight = 0, zoom = 0, panX = 0, panY = 0;
        bool operator==(const CacheKey&) const = default;
    };
    // A picture of a new view being drawn, annotation by annotation.
    struct Rebuild {
        CacheKey key;
        Microsoft::WRL::ComPtr<ID2D1BitmapRenderTarget> picture;
        std::vector<DrawnAnnotation> drawn;  // as each one was when it was drawn
        size_t next = 0;                     // the list index to draw next
    };

    // Continues (or starts) the picture of `key`; true once it is complete and kept.
    bool ContinueRebuild(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame,
                         const CacheKey& key);
    CacheKey KeyOf(const ID2D1RenderTarget* target, const SceneFrame& frame) const;
    bool Repaint(IDWriteFactory* writeFactory, const SceneFrame& frame, std::vector<Rect2F> areas);
    // The last whole picture, moved and scaled from its view to the frame's, with what changed
    // since it was drawn painted sharp on top: an edit shows before the new picture is whole.
    void DrawStandIn(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame);

    Microsoft::WRL::ComPtr<ID2D1BitmapRenderTarget> m_cache;
    CacheKey m_key;
    ViewTransform m_cacheView;
    std::vector<DrawnAnnotation> m_drawn;
    std::optional<Rebuild> m_rebuild;
    std::chrono::milliseconds m_budget{0};
    std::function<bool()> m_waiting;
    bool m_cacheValid = false;
    bool m_cacheEnabled = true;
    bool m_workedApart = false;
    bool m_lastUsedCache = false;
    size_t m_lastRenderedCount = 0;
    size_t m_drawCount = 0;
    size_t m_wholePictures = 0;
    size_t m_slices = 0;
};

// The committed part of the canvas: background, shadow, capture and every annotation but the
// floating one. With `within`, only the annotations whose drawing may reach that capture area;
// returns how many were drawn.
size_t DrawCanvasBase(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame,
                      const std::optional<Rect2F>& within = std::nullopt);

// Paints the capture areas of `areas` again on `target`, each clipped to the whole device
// pixels it reaches at the frame's view; returns how many annotations were drawn.
size_t PaintAreas(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame,
                  const std::vector<Rect2F>& areas);

}  // namespace tesselora::editor
