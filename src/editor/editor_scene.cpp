#include "editor/editor_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace tesselora::editor {

namespace {

using Microsoft::WRL::ComPtr;

constexpr D2D1_COLOR_F kShadowColor{0.0f, 0.0f, 0.0f, 0.45f};
constexpr D2D1_COLOR_F kMarqueeFill{0.145f, 0.388f, 0.922f, 0.12f};
constexpr D2D1_COLOR_F kMarqueeOutline{0.145f, 0.388f, 0.922f, 0.85f};
// Beyond this many separate areas one change is repainted as the area holding them all.
constexpr size_t kMaxRepaintAreas = 8;

bool Overlap(const Rect2F& a, const Rect2F& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Rect2F Union(const Rect2F& a, const Rect2F& b) {
    return Rect2F(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
}

// A kept picture drawn whole from the current transform's origin.
void DrawWhole(ID2D1RenderTarget* target, ID2D1Bitmap* picture, D2D1_BITMAP_INTERPOLATION_MODE interpolation) {
    const D2D1_SIZE_F size = picture->GetSize();
    target->DrawBitmap(picture, D2D1::RectF(0.0f, 0.0f, size.width, size.height), 1.0f, interpolation);
}

bool IsFinite(const Rect2F& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Areas that overlap are joined, so no pixel is painted twice; too many become one.
std::vector<Rect2F> JoinAreas(std::vector<Rect2F> areas) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < areas.size() && !joined; ++i) {
            for (size_t j = i + 1; j < areas.size(); ++j) {
                if (Overlap(areas[i], areas[j])) {
                    areas[i] = Union(areas[i], areas[j]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
            }
        }
    }
    if (areas.size() > kMaxRepaintAreas) {
        Rect2F all = areas.front();
        for (const Rect2F& area : areas) {
            all = Union(all, area);
        }
        areas.assign(1, all);
    }
    return areas;
}

// Draws the visible annotations in list order; with `within`, only those whose drawing may reach
// that capture area. Returns how many were drawn.
size_t DrawAnnotations(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const AnnotationList& list,
                       const Annotation* leftOut, const std::optional<Rect2F>& within) {
    size_t drawn = 0;
    for (const auto& annotation : list) {
        if (!annotation || annotation.get() == leftOut || !annotation->IsVisible()) {
            continue;
        }
        if (within && !Overlap(InflateRect(annotation->GetBounds(), kPaintMargin), *within)) {
            continue;
        }
        annotation->Render(target, writeFactory);
        ++drawn;
    }
    return drawn;
}

void DrawMarquee(ID2D1RenderTarget* target, const SceneFrame& frame) {
    const Rect2F r = NormalizeRect(Rect2F(frame.marqueeStart.x, frame.marqueeStart.y, frame.marqueeEnd.x,
                                          frame.marqueeEnd.y));
    if (r.Width() <= 1.0f && r.Height() <= 1.0f) {
        return;
    }
    if (auto fill = CreateBrush(target, kMarqueeFill)) {
        target->FillRectangle(r.ToD2D1(), fill.Get());
    }
    ComPtr<ID2D1StrokeStyle> dashed;
    if (auto factory = GetTargetFactory(target)) {
        const float dashes[] = {4.0f, 4.0f};
        const D2D1_STROKE_STYLE_PROPERTIES properties = D2D1::StrokeStyleProperties(
            D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_MITER, 10.0f,
            D2D1_DASH_STYLE_CUSTOM, 0.0f);
        factory->CreateStrokeStyle(properties, dashes, 2, &dashed);
    }
    if (auto outline = CreateBrush(target, kMarqueeOutline)) {
        target->DrawRectangle(r.ToD2D1(), outline.Get(), 1.0f / frame.view.zoom, dashed.Get());
    }
}

// Paints the canvas colour on the view (`width` x `height`) where `covered` leaves it bare, in
// whole pixels reaching under its edges: a picture drawn over `covered` next then shows no seam,
// and the window is not cleared whole, which costs as much as a window-sized picture.
void ClearAround(ID2D1RenderTarget* target, const Rect2F& covered, float width, float height) {
    const ComPtr<ID2D1SolidColorBrush> canvas = CreateBrush(target, kCanvasColor);
    if (!canvas) {
        target->Clear(kCanvasColor);
        return;
    }
    const float left = std::clamp(std::ceil(covered.left) + 1.0f, 0.0f, width);
    const float top = std::clamp(std::ceil(covered.top) + 1.0f, 0.0f, height);
    const float right = std::clamp(std::floor(covered.right) - 1.0f, left, width);
    const float bottom = std::clamp(std::floor(covered.bottom) - 1.0f, top, height);
    const D2D1_RECT_F strips[] = {D2D1::RectF(0.0f, 0.0f, width, top), D2D1::RectF(0.0f, bottom, width, height),
                                  D2D1::RectF(0.0f, top, left, bottom), D2D1::RectF(right, top, width, bottom)};
    const D2D1_ANTIALIAS_MODE mode = target->GetAntialiasMode();
    target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    for (const D2D1_RECT_F& strip : strips) {
        if (strip.right > strip.left && strip.bottom > strip.top) {
            target->FillRectangle(strip, canvas.Get());
        }
    }
    target->SetAntialiasMode(mode);
}

// Only the last annotation of the list may float over the picture of the others: drawn on top,
// any other would show above what lies over it.
SceneFrame FloatingOnTop(SceneFrame frame) {
    if (frame.floating && (!frame.annotations || frame.annotations->empty() ||
                           frame.annotations->back().get() != frame.floating)) {
        frame.floating = nullptr;
    }
    return frame;
}

}  // namespace

D2D1_MATRIX_3X2_F ImageTransform(const ViewTransform& view) {
    const Point2F origin = view.Origin();
    return D2D1::Matrix3x2F::Scale(view.zoom, view.zoom) * D2D1::Matrix3x2F::Translation(origin.x, origin.y);
}

CaptureTiles MakeCaptureTiles(ID2D1RenderTarget* target, const uint32_t* pixels, int width, int height) {
    CaptureTiles tiles;
    if (!target || !pixels || width < 1 || height < 1) {
        return tiles;
    }
    const int side = static_cast<int>(std::min<UINT32>(target->GetMaximumBitmapSize(), 1u << 30));
    if (side < 1) {
        return tiles;
    }
    const D2D1_BITMAP_PROPERTIES properties =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), 96.0f, 96.0f);
    for (int top = 0; top < height; top += side) {
        for (int left = 0; left < width; left += side) {
            const int tileWidth = std::min(side, width - left);
            const int tileHeight = std::min(side, height - top);
            CaptureTile tile;
            tile.place = Rect2F(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + tileWidth),
                                static_cast<float>(top + tileHeight));
            const uint32_t* first = pixels + static_cast<size_t>(top) * static_cast<size_t>(width) + left;
            if (FAILED(target->CreateBitmap(D2D1::SizeU(static_cast<UINT32>(tileWidth), static_cast<UINT32>(tileHeight)),
                                            first, static_cast<UINT32>(width) * 4, properties, &tile.bitmap))) {
                return {};
            }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

DrawnAnnotation Describe(const Annotation& annotation) {
    DrawnAnnotation entry;
    entry.annotation = &annotation;
    entry.visible = annotation.IsVisible();
    if (entry.visible) {
        // The layer form holds everything the kind draws; the rest is the editing state.
        entry.content = std::hash<nlohmann::json>{}(annotation.ToJson());
        entry.bounds = annotation.GetBounds();
        entry.selected = annotation.IsSelected();
        entry.editing = annotation.IsEditing();
        entry.caret = annotation.GetCaretPosition();
        entry.anchor = annotation.GetSelectionAnchor();
    }
    return entry;
}

std::vector<DrawnAnnotation> DescribeDrawn(const AnnotationList& annotations, const Annotation* leftOut) {
    std::vector<DrawnAnnotation> drawn;
    drawn.reserve(annotations.size());
    for (const auto& annotation : annotations) {
        if (annotation && annotation.get() != leftOut) {
            drawn.push_back(Describe(*annotation));
        }
    }
    return drawn;
}

std::optional<std::vector<Rect2F>> ChangedAreas(const std::vector<DrawnAnnotation>& before,
                                                const std::vector<DrawnAnnotation>& after) {
    std::unordered_map<const Annotation*, size_t> earlier;
    earlier.reserve(before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        earlier.emplace(before[i].annotation, i);
    }
    std::vector<bool> kept(before.size(), false);
    std::vector<Rect2F> areas;
    const auto touch = [&](const DrawnAnnotation& entry) {
        if (entry.visible) {
            areas.push_back(InflateRect(entry.bounds, kPaintMargin));
        }
    };
    size_t lastIndex = 0;
    bool anyKept = false;
    for (const DrawnAnnotation& now : after) {
        const auto found = earlier.find(now.annotation);
        if (found == earlier.end()) {
            touch(now);
            continue;
        }
        // One that kept its place among the others: their stacking order must not have changed.
        if (anyKept && found->second < lastIndex) {
            return std::nullopt;
        }
        lastIndex = found->second;
        anyKept = true;
        kept[found->second] = true;
        const DrawnAnnotation& then = before[found->second];
        if (!(then == now)) {
            touch(then);
            touch(now);
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (!kept[i]) {
            touch(before[i]);
        }
    }
    for (const Rect2F& area : areas) {
        if (!IsFinite(area)) {
            return std::nullopt;
        }
    }
    return JoinAreas(std::move(areas));
}

size_t DrawCanvasBase(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame,
                      const std::optional<Rect2F>& within) {
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    target->Clear(kCanvasColor);
    const Rect2F area = frame.view.ImageArea();
    if (auto shadow = CreateBrush(target, kShadowColor)) {
        target->FillRectangle(D2D1::RectF(area.left - 4.0f, area.top - 2.0f, area.right + 4.0f, area.bottom + 6.0f),
                              shadow.Get());
    }
    size_t drawn = 0;
    target->SetTransform(ImageTransform(frame.view));
    if (frame.capture) {
        for (const CaptureTile& tile : *frame.capture) {
            if (!within || Overlap(tile.place, *within)) {
                target->DrawBitmap(tile.bitmap.Get(), tile.place.ToD2D1(), 1.0f,
                                   D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
            }
        }
    }
    if (frame.annotations) {
        drawn = DrawAnnotations(target, writeFactory, *frame.annotations, FloatingOnTop(frame).floating, within);
    }
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    return drawn;
}

void SceneRenderer::Reset() {
    m_cache.Reset();
    m_cacheValid = false;
    m_drawn.clear();
    m_rebuild.reset();
}

bool SceneRenderer::ContinueRebuild(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame,
                                    const CacheKey& key) {
    const auto start = std::chrono::steady_clock::now();
    const auto withinBudget = [&] {
        return m_budget.count() == 0 ||
               (std::chrono::steady_clock::now() - start < m_budget && !(m_waiting && m_waiting()));
    };
    // An edit between two frames of a rebuild is caught by the comparison after it completes;
    // a list that shrank under the cursor starts it again.
    if (m_rebuild && (!(m_rebuild->key == key) || !frame.annotations || m_rebuild->next > frame.annotations->size())) {
        m_rebuild.reset();
    }
    const bool fresh = !m_rebuild;
    if (fresh) {
        m_rebuild.emplace();
        m_rebuild->key = key;
        // Within a budget, while an earlier whole picture can stand in, the first frame draws
        // nothing of the new one: that frame is the stand-in alone, one window-sized picture,
        // which shows the step as soon as a bare present would.
        if (m_budget.count() > 0 && m_cacheValid && m_cache) {
            return false;
        }
    }
    Rebuild& rebuild = *m_rebuild;
    if (!rebuild.picture) {
        // A bitmap of the target's own size and DPI, so copying it back is one pixel per pixel.
        ComPtr<ID2D1BitmapRenderTarget> picture;
        if (FAILED(target->CreateCompatibleRenderTarget(&picture)) || !picture) {
            m_rebuild.reset();
            return false;
        }
        SceneFrame base = frame;
        base.annotations = nullptr;
        picture->BeginDraw();
        DrawCanvasBase(picture.Get(), writeFactory, base);
        ++m_wholePictures;
        if (FAILED(picture->EndDraw())) {
            m_rebuild.reset();
            return false;
        }
        rebuild.picture = std::move(picture);
        // With no earlier picture to stand in, the first frame shows the base alone at once;
        // from the next frame on each frame draws at least one annotation, so a slow base or a
        // slow annotation cannot stall the picture.
        if (fresh && m_budget.count() > 0 && frame.annotations && !frame.annotations->empty()) {
            return false;
        }
    }
    if (frame.annotations) {
        const AnnotationList& list = *frame.annotations;
        // Only what can reach the view is drawn; the rest is described, so a later change to it
        // is still found. A text never drawn has no box yet, and is drawn to learn it.
        const auto MayReach = [](const Annotation& annotation, const Rect2F& area) {
            const Rect2F bounds = annotation.GetBounds();
            return (bounds.Width() == 0.0f && bounds.Height() == 0.0f) ||
                   Overlap(InflateRect(bounds, kPaintMargin), area);
        };
        const Point2F viewStart = frame.view.ToImage(Point2F(0.0f, 0.0f));
        const Point2F viewEnd = frame.view.ToImage(Point2F(frame.view.viewWidth, frame.view.viewHeight));
        const Rect2F shown = NormalizeRect(Rect2F(viewStart.x, viewStart.y, viewEnd.x, viewEnd.y));
        rebuild.picture->BeginDraw();
        rebuild.picture->SetTransform(ImageTransform(frame.view));
        for (bool first = true; rebuild.next < list.size() && (first || withinBudget()); first = false) {
            const std::unique_ptr<Annotation>& annotation = list[rebuild.next++];
            if (!annotation || annotation.get() == frame.floating) {
                continue;
            }
            if (annotation->IsVisible() && MayReach(*annotation, shown)) {
                annotation->Render(rebuild.picture.Get(), writeFactory);
                ++m_lastRenderedCount;
            }
            // Described after drawing: a text learns its box when it is drawn.
            rebuild.drawn.push_back(Describe(*annotation));
        }
        rebuild.picture->SetTransform(D2D1::Matrix3x2F::Identity());
        if (FAILED(rebuild.picture->EndDraw())) {
            m_rebuild.reset();
            return false;
        }
        if (rebuild.next < list.size()) {
            return false;
        }
    }
    m_cache = std::move(rebuild.picture);
    m_drawn = std::move(rebuild.drawn);
    m_key = key;
    m_cacheView = frame.view;
    m_cacheValid = true;
    m_rebuild.reset();
    return true;
}

void SceneRenderer::DrawStandIn(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame) {
    const ViewTransform& view = frame.view;
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    ComPtr<ID2D1Bitmap> kept;
    if (!m_cacheValid || !m_cache || FAILED(m_cache->GetBitmap(&kept)) || !kept || !(m_cacheView.zoom > 0.0f)) {
        // No earlier picture (the first frames): the new one as far as it has come.
        target->Clear(kCanvasColor);
        ++m_wholePictures;
        ComPtr<ID2D1Bitmap> partial;
        if (m_rebuild && m_rebuild->picture && SUCCEEDED(m_rebuild->picture->GetBitmap(&partial)) && partial) {
            DrawWhole(target, partial.Get(), D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
            ++m_wholePictures;
        }
        return;
    }
    // A view point p of the kept picture shows the capture point (p - o0) / z0, which the new
    // view shows at o1 + z1 (p - o0) / z0.
    const Point2F from = m_cacheView.Origin();
    const Point2F to = view.Origin();
    const float scale = view.zoom / m_cacheView.zoom;
    const D2D1_SIZE_F keptSize = kept->GetSize();
    ClearAround(target, Rect2F(to.x - from.x * scale, to.y - from.y * scale, to.x + (keptSize.width - from.x) * scale,
                               to.y + (keptSize.height - from.y) * scale),
                view.viewWidth, view.viewHeight);
    target->SetTransform(D2D1::Matrix3x2F::Translation(-from.x, -from.y) * D2D1::Matrix3x2F::Scale(scale, scale) *
                         D2D1::Matrix3x2F::Translation(to.x, to.y));
    DrawWhole(target, kept.Get(), D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    ++m_wholePictures;
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    // What changed since the kept picture was drawn (a key typed, an undo), drawn at the new view
    // over the stand-in; a change of stacking order waits for the whole picture.
    if (frame.annotations && view.zoom > 0.0f) {
        if (const auto areas = ChangedAreas(m_drawn, DescribeDrawn(*frame.annotations, frame.floating));
            areas && !areas->empty()) {
            m_lastRenderedCount += PaintAreas(target, writeFactory, frame, *areas);
        }
    }
}

size_t PaintAreas(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& frame,
                  const std::vector<Rect2F>& areas) {
    size_t drawn = 0;
    for (const Rect2F& area : areas) {
        // The area on the view, grown to whole device pixels (and one more for antialiasing),
        // then taken back to the capture so that everything reaching those pixels is drawn.
        const Point2F a = frame.view.ToView(Point2F(area.left, area.top));
        const Point2F b = frame.view.ToView(Point2F(area.right, area.bottom));
        const std::optional<Rect2F> pixels = WholePixelArea(target, Rect2F(a.x, a.y, b.x, b.y), 1.0f);
        if (!pixels) {
            continue;
        }
        const float left = pixels->left;
        const float top = pixels->top;
        const float right = pixels->right;
        const float bottom = pixels->bottom;
        const Point2F c = frame.view.ToImage(Point2F(left, top));
        const Point2F d = frame.view.ToImage(Point2F(right, bottom));
        const Rect2F reach = NormalizeRect(Rect2F(c.x, c.y, d.x, d.y));
        target->SetTransform(D2D1::Matrix3x2F::Identity());
        target->PushAxisAlignedClip(D2D1::RectF(left, top, right, bottom), D2D1_ANTIALIAS_MODE_ALIASED);
        const ScopedVisibleArea onlyThisArea(target, reach);
        drawn += DrawCanvasBase(target, writeFactory, frame, reach);
        target->SetTransform(D2D1::Matrix3x2F::Identity());
        target->PopAxisAlignedClip();
    }
    return drawn;
}

bool SceneRenderer::Repaint(IDWriteFactory* writeFactory, const SceneFrame& frame, std::vector<Rect2F> areas) {
    if (!(frame.view.zoom > 0.0f)) {
        return false;
    }
    // A text learns its new box only as it is drawn, so a pass may find more to repaint; a second
    // one settles it.
    for (int pass = 0; pass < 3; ++pass) {
        m_cache->BeginDraw();
        m_lastRenderedCount += PaintAreas(m_cache.Get(), writeFactory, frame, areas);
        if (FAILED(m_cache->EndDraw())) {
            return false;
        }
        std::vector<DrawnAnnotation> drawn = DescribeDrawn(*frame.annotations, frame.floating);
        const auto more = ChangedAreas(m_drawn, drawn);
        m_drawn = std::move(drawn);
        if (!more) {
            return false;
        }
        if (more->empty()) {
            return true;
        }
        areas = *more;
    }
    return false;
}

SceneRenderer::CacheKey SceneRenderer::KeyOf(const ID2D1RenderTarget* target, const SceneFrame& frame) const {
    const ID2D1RenderTarget* keptFor = frame.keptFor ? frame.keptFor : target;
    return CacheKey{keptFor,         frame.capture,         frame.annotations, frame.view.viewWidth,
                    frame.view.viewHeight, frame.view.zoom, frame.view.pan.x,  frame.view.pan.y};
}

bool SceneRenderer::Continue(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& given) {
    const SceneFrame frame = FloatingOnTop(given);
    const CacheKey key = KeyOf(target, frame);
    if (!m_rebuild || !(m_rebuild->key == key)) {
        return !m_rebuild && m_cacheValid && m_key == key;
    }
    std::optional<ScopedSelectionSuppressor> suppressor;
    if (frame.hideSelection && frame.annotations) {
        suppressor.emplace(*frame.annotations);
    }
    m_lastRenderedCount = 0;
    ++m_slices;
    return ContinueRebuild(target, writeFactory, frame, key);
}

void SceneRenderer::Draw(ID2D1RenderTarget* target, IDWriteFactory* writeFactory, const SceneFrame& given) {
    const SceneFrame frame = FloatingOnTop(given);
    ++m_drawCount;
    m_lastUsedCache = false;
    m_lastRenderedCount = 0;

    // Selection marks show only with the Select tool; the flags come back at the frame's end.
    std::optional<ScopedSelectionSuppressor> suppressor;
    if (frame.hideSelection && frame.annotations) {
        suppressor.emplace(*frame.annotations);
    }

    const CacheKey key = KeyOf(target, frame);
    bool haveCache = false;
    bool standIn = false;
    if (m_cacheEnabled) {
        if (m_cacheValid && m_cache && m_key == key) {
            m_rebuild.reset();
            // A text's box follows its words: laid out first, the areas a typed key reaches are
            // known at once, and each annotation there is painted once, not again in a second pass.
            if (frame.annotations) {
                for (const auto& annotation : *frame.annotations) {
                    if (annotation) {
                        annotation->LayOut(writeFactory);
                    }
                }
            }
            const std::vector<DrawnAnnotation> now = frame.annotations
                                                         ? DescribeDrawn(*frame.annotations, frame.floating)
                                                         : std::vector<DrawnAnnotation>{};
            if (now == m_drawn) {
                haveCache = true;
            } else {
                const auto areas = ChangedAreas(m_drawn, now);
                m_drawn = now;
                haveCache = areas && Repaint(writeFactory, frame, *areas);
                if (!haveCache) {
                    m_cacheValid = false;
                }
            }
            m_lastUsedCache = haveCache;
        }
        if (!haveCache && m_workedApart && m_rebuild && m_rebuild->key == key) {
            standIn = true;
        } else if (!haveCache) {
            m_lastRenderedCount = 0;
            haveCache = ContinueRebuild(target, writeFactory, frame, key);
            standIn = !haveCache && m_rebuild.has_value();
        }
    }

    target->SetTransform(D2D1::Matrix3x2F::Identity());
    ComPtr<ID2D1Bitmap> cached;
    if (standIn) {
        DrawStandIn(target, writeFactory, frame);
    } else if (haveCache && SUCCEEDED(m_cache->GetBitmap(&cached)) && cached) {
        DrawWhole(target, cached.Get(), D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        ++m_wholePictures;
    } else {
        m_lastUsedCache = false;
        DrawCanvasBase(target, writeFactory, frame);
        ++m_wholePictures;
    }

    target->SetTransform(ImageTransform(frame.view));
    if (frame.floating && frame.floating->IsVisible()) {
        frame.floating->Render(target, writeFactory);
    }
    if (frame.pending) {
        frame.pending->Render(target, writeFactory);
    }
    if (frame.marqueeActive) {
        DrawMarquee(target, frame);
    }
    target->SetTransform(D2D1::Matrix3x2F::Identity());
}

}  // namespace tesselora::editor
