// The canvas drawn from the scene cache equals the canvas drawn in full, pixel for pixel.
#include <gtest/gtest.h>

#include <d2d1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "app/system_libraries.h"
#include "editor/editor_scene.h"
#include "test_support/annotation_samples.h"
#include "test_support/image_support.h"

namespace tesselora::editor {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kViewWidth = 640;
constexpr UINT kViewHeight = 420;
constexpr float kImageWidth = 900.0f;
constexpr float kImageHeight = 600.0f;

// An off-screen target of the view's size with a capture bitmap made on it.
class SceneTarget {
public:
    SceneTarget() {
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_wic));
        core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2d);
        core::CreateDWriteFactory(m_dwrite);
        if (!m_wic || !m_d2d) {
            return;
        }
        m_wic->CreateBitmap(kViewWidth, kViewHeight, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &m_pixels);
        m_d2d->CreateWicBitmapRenderTarget(
            m_pixels.Get(),
            D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                         D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
                                         96.0f, 96.0f),
            &m_target);
        if (!m_target) {
            return;
        }
        std::vector<uint32_t> capture(static_cast<size_t>(kImageWidth * kImageHeight));
        for (size_t i = 0; i < capture.size(); ++i) {
            const uint32_t x = static_cast<uint32_t>(i % static_cast<size_t>(kImageWidth));
            const uint32_t y = static_cast<uint32_t>(i / static_cast<size_t>(kImageWidth));
            capture[i] = 0xFF000000u | ((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF);
        }
        m_capture = MakeCaptureTiles(m_target.Get(), capture.data(), kImageWidth, kImageHeight);
    }

    bool Ready() const { return m_target && !m_capture.empty(); }

    std::vector<uint32_t> Draw(SceneRenderer& renderer, const SceneFrame& frame) {
        m_target->BeginDraw();
        renderer.Draw(m_target.Get(), m_dwrite.Get(), frame);
        EXPECT_HRESULT_SUCCEEDED(m_target->EndDraw());
        std::vector<uint32_t> pixels(static_cast<size_t>(kViewWidth) * kViewHeight);
        m_pixels->CopyPixels(nullptr, kViewWidth * 4, static_cast<UINT>(pixels.size() * 4),
                             reinterpret_cast<BYTE*>(pixels.data()));
        return pixels;
    }

    const CaptureTiles* Capture() const { return &m_capture; }
    ID2D1RenderTarget* Target() const { return m_target.Get(); }
    IDWriteFactory* WriteFactory() const { return m_dwrite.Get(); }

private:
    ComPtr<IWICImagingFactory> m_wic;
    ComPtr<ID2D1Factory> m_d2d;
    ComPtr<IDWriteFactory> m_dwrite;
    ComPtr<IWICBitmap> m_pixels;
    ComPtr<ID2D1RenderTarget> m_target;
    CaptureTiles m_capture;
};

size_t CountDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t differences = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differences += a[i] != b[i] ? 1 : 0;
    }
    return differences;
}

class EditorSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_target.Ready());
        m_list = testing_support::MakeSampleAnnotations(40, kImageWidth, kImageHeight);
        m_list[5]->SetSelected(true);
        m_frame.capture = m_target.Capture();
        m_frame.view.viewWidth = kViewWidth;
        m_frame.view.viewHeight = kViewHeight;
        m_frame.view.imageWidth = kImageWidth;
        m_frame.view.imageHeight = kImageHeight;
        m_frame.view.zoom = 0.6f;
        m_frame.view.pan = Point2F(7.0f, -5.0f);
        m_frame.annotations = &m_list;
    }

    std::vector<uint32_t> FullRepaint() {
        SceneRenderer plain;
        plain.SetCacheEnabled(false);
        return m_target.Draw(plain, m_frame);
    }

    core::ScopedComInit m_com;
    SceneTarget m_target;
    AnnotationList m_list;
    SceneFrame m_frame;
};

TEST_F(EditorSceneTest, ACachedFrameWhileDrawingEqualsAFullRepaint) {
    SceneRenderer cached;
    m_target.Draw(cached, m_frame);
    EXPECT_FALSE(cached.LastDrawUsedCache());

    // A new arrow being dragged out over the committed scene.
    ArrowAnnotation pending(Point2F(100, 100), Point2F(400, 300));
    m_frame.pending = &pending;
    const std::vector<uint32_t> fromCache = m_target.Draw(cached, m_frame);
    EXPECT_TRUE(cached.LastDrawUsedCache());
    EXPECT_EQ(CountDifferences(fromCache, FullRepaint()), 0u);
}

TEST_F(EditorSceneTest, DraggingAnAnnotationUnderOthersRepaintsOnlyAroundIt) {
    Annotation* dragged = m_list[20].get();
    dragged->SetSelected(true);
    SceneRenderer cached;
    m_target.Draw(cached, m_frame);
    ASSERT_EQ(cached.LastDrawRenderedCount(), m_list.size());
    for (int step = 0; step < 3; ++step) {
        dragged->MoveBy(13.0f, 9.0f);
        const std::vector<uint32_t> fromCache = m_target.Draw(cached, m_frame);
        EXPECT_TRUE(cached.LastDrawUsedCache());
        EXPECT_LT(cached.LastDrawRenderedCount(), m_list.size() / 2) << "step " << step;
        EXPECT_EQ(CountDifferences(fromCache, FullRepaint()), 0u) << "step " << step;
    }
    m_target.Draw(cached, m_frame);
    EXPECT_TRUE(cached.LastDrawUsedCache());
    EXPECT_EQ(cached.LastDrawRenderedCount(), 0u) << "nothing changed, nothing drawn";
}

// Every edit the editor makes, applied one after another and repainted in place, leaves the same
// pixels as drawing the whole canvas anew, at a small and at a large zoom.
TEST_F(EditorSceneTest, EveryKindOfEditRepaintedInPlaceEqualsAFullRepaint) {
    struct Edit {
        const char* name;
        std::function<void(AnnotationList&)> apply;
    };
    std::unique_ptr<Annotation> heldBack;
    const Edit edits[] = {
        {"add on top", [](AnnotationList& l) { l.push_back(testing_support::MakeSampleAnnotation(41, kImageWidth, kImageHeight)); }},
        {"delete from the middle", [&](AnnotationList& l) { heldBack = std::move(l[9]); l.erase(l.begin() + 9); }},
        {"undo the delete", [&](AnnotationList& l) { l.insert(l.begin() + 9, std::move(heldBack)); }},
        {"move", [](AnnotationList& l) { l[14]->MoveBy(-40.0f, 25.0f); }},
        {"resize", [](AnnotationList& l) { l[13]->SetRect(Rect2F(200, 150, 420, 330)); }},
        {"recolour", [](AnnotationList& l) { l[16]->SetColor(Color4F(0.0f, 0.8f, 0.2f, 1.0f)); }},
        {"thicken", [](AnnotationList& l) { l[12]->SetThickness(9.0f); }},
        // Selection marks reach past the bounds: handles, rings and the text's frame.
        {"select", [](AnnotationList& l) { for (size_t i : {2, 3, 7, 11, 12, 16, 17, 21, 25, 26, 30, 35, 39}) l[i]->SetSelected(true); }},
        {"deselect", [](AnnotationList& l) { for (size_t i : {3, 12, 16, 17, 25, 30, 39}) l[i]->SetSelected(false); }},
        {"hide", [](AnnotationList& l) { l[18]->SetVisible(false); }},
        {"retype a text", [](AnnotationList& l) { l[3]->SetText(L"A longer text than before, on two\nlines"); }},
        {"shorten a callout", [](AnnotationList& l) { l[16]->SetText(L"x"); }},
        {"restack", [](AnnotationList& l) { std::swap(l[2], l[30]); }},
        {"remove all", [&](AnnotationList& l) { heldBack = std::move(l[0]); l.clear(); }},
    };
    // The large zoom shows the capture around (330, 230), where most of the edited ones lie.
    for (const float zoom : {0.6f, 2.5f}) {
        m_list = testing_support::MakeSampleAnnotations(40, kImageWidth, kImageHeight);
        m_list[5]->SetSelected(true);
        m_frame.view.zoom = zoom;
        m_frame.view.pan = zoom > 1.0f ? Point2F(300.0f, 175.0f) : Point2F(7.0f, -5.0f);
        SceneRenderer cached;
        m_target.Draw(cached, m_frame);
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(edit.name) + " at zoom " + std::to_string(zoom));
            edit.apply(m_list);
            const std::vector<uint32_t> fromCache = m_target.Draw(cached, m_frame);
            EXPECT_EQ(cached.LastDrawUsedCache(), std::string(edit.name) != "restack");
            EXPECT_EQ(CountDifferences(fromCache, FullRepaint()), 0u);
        }
    }
}

// A key typed into a text over other annotations: its box grows, and the text and what lies under
// it are painted once each, already at the grown box (painting first at the old box, then again
// at the new one, drew each of them twice per key), leaving the pixels a whole paint gives.
TEST_F(EditorSceneTest, AKeyTypedInATextOverOthersPaintsEachOfThemOnce) {
    m_list.clear();
    m_list.push_back(std::make_unique<RectangleAnnotation>(Rect2F(80, 80, 300, 200), 0.0f, true));
    m_list.push_back(std::make_unique<EllipseAnnotation>(Rect2F(150, 60, 260, 170), 3.0f));
    m_list.push_back(std::make_unique<TextBlockAnnotation>(Point2F(100, 100), L"Note"));
    SceneRenderer cached;
    m_target.Draw(cached, m_frame);
    ASSERT_EQ(cached.LastDrawRenderedCount(), 3u);
    for (const wchar_t* typed : {L"Note:", L"Note: a", L"Note: a longer line"}) {
        SCOPED_TRACE(std::wstring(typed).size());
        m_list[2]->SetText(typed);
        const std::vector<uint32_t> fromCache = m_target.Draw(cached, m_frame);
        EXPECT_TRUE(cached.LastDrawUsedCache());
        EXPECT_EQ(cached.LastDrawRenderedCount(), 3u);
        EXPECT_EQ(CountDifferences(fromCache, FullRepaint()), 0u);
    }
}

// The text being typed, on top of the others, floats over their kept picture: a key paints no
// annotation into the picture however many lie under the text, and every frame shows what a
// whole paint of the list in its order shows, from the start of the edit to its end.
TEST_F(EditorSceneTest, ATextTypedOnTopIsDrawnOverTheKeptPictureOfTheOthers) {
    auto typed = std::make_unique<TextBlockAnnotation>(Point2F(150, 120), L"");
    TextBlockAnnotation* text = typed.get();
    text->SetEditing(true, 0, true, 0);
    m_list.push_back(std::move(typed));
    SceneRenderer cached;
    m_target.Draw(cached, m_frame);  // the picture, before the edit floats
    const auto wholePaint = [&] {
        SceneFrame plain = m_frame;
        plain.floating = nullptr;
        SceneRenderer whole;
        whole.SetCacheEnabled(false);
        return m_target.Draw(whole, plain);
    };
    m_frame.floating = text;
    EXPECT_EQ(CountDifferences(m_target.Draw(cached, m_frame), wholePaint()), 0u) << "the edit begins";
    std::wstring words;
    for (const wchar_t key : std::wstring(L"Over the others")) {
        words += key;
        text->SetText(words);
        text->SetEditing(true, words.size(), true, words.size());
        const std::vector<uint32_t> shown = m_target.Draw(cached, m_frame);
        EXPECT_EQ(cached.LastDrawRenderedCount(), 0u) << "key " << words.size();
        EXPECT_EQ(CountDifferences(shown, wholePaint()), 0u) << "key " << words.size();
    }
    // A text under another one is kept in the picture: drawn on top it would cover that one.
    m_frame.floating = m_list[3].get();
    EXPECT_EQ(CountDifferences(m_target.Draw(cached, m_frame), wholePaint()), 0u) << "not on top";
    m_frame.floating = nullptr;
    text->SetEditing(false, 0, false, 0);
    EXPECT_EQ(CountDifferences(m_target.Draw(cached, m_frame), wholePaint()), 0u) << "the edit ends";
}

TEST_F(EditorSceneTest, AViewChangeRebuildsAndASwitchOfToolRepaintsOnlyTheSelection) {
    SceneRenderer cached;
    m_target.Draw(cached, m_frame);
    m_target.Draw(cached, m_frame);
    ASSERT_TRUE(cached.LastDrawUsedCache());

    m_frame.view.zoom = 0.72f;  // one zoom step
    std::vector<uint32_t> drawn = m_target.Draw(cached, m_frame);
    EXPECT_FALSE(cached.LastDrawUsedCache());
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);

    m_frame.hideSelection = true;  // another tool: no selection marks, the flags unchanged
    drawn = m_target.Draw(cached, m_frame);
    EXPECT_TRUE(cached.LastDrawUsedCache());
    EXPECT_LT(cached.LastDrawRenderedCount(), 10u);
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);
    EXPECT_TRUE(m_list[5]->IsSelected());
}

// With a budget, a new view is drawn over several frames; meanwhile each frame shows a stand-in,
// and edits made between those frames still reach the finished picture.
TEST_F(EditorSceneTest, ANewViewDrawnOverSeveralFramesEndsAsAFullRepaint) {
    SceneRenderer sliced;
    sliced.SetRebuildBudget(std::chrono::milliseconds(1));
    const auto finish = [&] {
        std::vector<uint32_t> drawn;
        for (int frame = 0; frame < 200 && sliced.IsRebuilding(); ++frame) {
            drawn = m_target.Draw(sliced, m_frame);
        }
        EXPECT_FALSE(sliced.IsRebuilding());
        return drawn;
    };
    // The first view: no earlier picture, the new one shows as far as it has come.
    std::vector<uint32_t> drawn = m_target.Draw(sliced, m_frame);
    ASSERT_TRUE(sliced.IsRebuilding()) << "40 annotations drawn within 1 ms";
    EXPECT_LT(sliced.LastDrawRenderedCount(), m_list.size());
    drawn = finish();
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);

    // A zoom step: the earlier picture, scaled, stands in; an annotation already drawn into the
    // new one is moved, and one not yet drawn is deleted, before it completes.
    m_frame.view.zoom = 0.84f;
    drawn = m_target.Draw(sliced, m_frame);
    ASSERT_TRUE(sliced.IsRebuilding());
    EXPECT_GT(CountDifferences(drawn, FullRepaint()), 0u);
    m_list[0]->MoveBy(20.0f, 10.0f);
    m_list.erase(m_list.end() - 2);
    finish();
    drawn = m_target.Draw(sliced, m_frame);
    EXPECT_TRUE(sliced.LastDrawUsedCache());
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);
}

// With the new view's picture worked on apart (the window's slices), a frame only stands in for it:
// however many frames a burst of input asks for, none of them draws any of the new picture, so
// each is presented at once. The slices alone bring it whole, and it is the full repaint.
TEST_F(EditorSceneTest, WorkedApartAFrameDuringANewViewDrawsNoneOfItsPicture) {
    SceneRenderer sliced;
    sliced.SetRebuildBudget(std::chrono::seconds(10));
    sliced.SetPictureWorkedApart(true);
    m_target.Draw(sliced, m_frame);
    for (int slice = 0; slice < 5 && sliced.IsRebuilding(); ++slice) {
        m_target.Draw(sliced, m_frame);
        sliced.Continue(m_target.Target(), m_target.WriteFactory(), m_frame);
    }
    ASSERT_FALSE(sliced.IsRebuilding());
    m_frame.view.zoom = 0.84f;
    for (int frame = 0; frame < 3; ++frame) {
        m_target.Draw(sliced, m_frame);
        EXPECT_TRUE(sliced.IsRebuilding()) << "frame " << frame;
        EXPECT_EQ(sliced.LastDrawRenderedCount(), 0u) << "frame " << frame;
    }
    const size_t slices = sliced.SliceCount();
    while (sliced.IsRebuilding() && sliced.SliceCount() < slices + 5) {
        sliced.Continue(m_target.Target(), m_target.WriteFactory(), m_frame);
    }
    ASSERT_FALSE(sliced.IsRebuilding());
    EXPECT_EQ(CountDifferences(m_target.Draw(sliced, m_frame), FullRepaint()), 0u);
}

// An edit made while a new view's picture is still coming shows in the very next frame, drawn
// sharp at the new view over the stand-in: a key or an undo never waits for the whole picture.
TEST_F(EditorSceneTest, AnEditWhileANewViewIsDrawnShowsInTheNextFrame) {
    SceneRenderer sliced;
    sliced.SetRebuildBudget(std::chrono::milliseconds(1));
    for (int frame = 0; frame < 200 && (frame == 0 || sliced.IsRebuilding()); ++frame) {
        m_target.Draw(sliced, m_frame);
    }
    ASSERT_FALSE(sliced.IsRebuilding());
    m_frame.view.zoom = 0.84f;
    m_target.Draw(sliced, m_frame);
    ASSERT_TRUE(sliced.IsRebuilding());

    // One annotation taken out (an undo), one added (a stroke ended, a text typed).
    std::vector<Rect2F> changed{m_list[12]->GetBounds()};
    const std::unique_ptr<Annotation> undone = std::move(m_list[12]);  // kept by the history
    m_list.erase(m_list.begin() + 12);
    m_list.push_back(testing_support::MakeSampleAnnotation(41, kImageWidth, kImageHeight));
    changed.push_back(m_list.back()->GetBounds());
    const std::vector<uint32_t> drawn = m_target.Draw(sliced, m_frame);
    ASSERT_TRUE(sliced.IsRebuilding()) << "the picture came whole in one frame: nothing stood in";
    const std::vector<uint32_t> truth = FullRepaint();
    for (const Rect2F& bounds : changed) {
        const Point2F a = m_frame.view.ToView(Point2F(bounds.left, bounds.top));
        const Point2F b = m_frame.view.ToView(Point2F(bounds.right, bounds.bottom));
        size_t differences = 0;
        size_t compared = 0;
        for (int y = std::max(0, static_cast<int>(a.y)); y < std::min<int>(kViewHeight, static_cast<int>(b.y)); ++y) {
            for (int x = std::max(0, static_cast<int>(a.x)); x < std::min<int>(kViewWidth, static_cast<int>(b.x));
                 ++x) {
                const size_t i = static_cast<size_t>(y) * kViewWidth + static_cast<size_t>(x);
                differences += drawn[i] != truth[i] ? 1 : 0;
                ++compared;
            }
        }
        EXPECT_GT(compared, 100u);
        EXPECT_EQ(differences, 0u) << "of " << compared << " pixels where an annotation changed";
    }
}

// The first frame of a new view shows the earlier picture scaled at once, however much of the
// new one the budget would have room for; the annotations follow from the next frame.
TEST_F(EditorSceneTest, AZoomStepsFirstFrameDrawsNoAnnotationWhateverTheBudget) {
    SceneRenderer sliced;
    sliced.SetRebuildBudget(std::chrono::seconds(10));
    for (int frame = 0; frame < 5 && (frame == 0 || sliced.IsRebuilding()); ++frame) {
        m_target.Draw(sliced, m_frame);
    }
    ASSERT_FALSE(sliced.IsRebuilding());
    m_frame.view.zoom = 0.84f;
    m_target.Draw(sliced, m_frame);
    EXPECT_TRUE(sliced.IsRebuilding());
    EXPECT_EQ(sliced.LastDrawRenderedCount(), 0u);
    const std::vector<uint32_t> drawn = m_target.Draw(sliced, m_frame);
    EXPECT_FALSE(sliced.IsRebuilding()) << "the annotations fit in the second frame's budget";
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);
}

// A zoom step's first frame is the earlier picture scaled and nothing more, in or out, with or
// without annotations: one window-sized picture, where clearing the window and drawing the new
// view's capture as well made it three (under a software renderer each costs about a present).
// The canvas the scaled picture leaves bare is painted, and the new picture comes in the frames
// after it and ends as a full repaint.
TEST_F(EditorSceneTest, AZoomStepsFirstFrameDrawsOneWholePicture) {
    struct Step {
        size_t annotations;
        float from;
        float to;
    };
    for (const Step& step : {Step{40, 0.6f, 0.84f}, Step{0, 0.6f, 0.84f}, Step{40, 0.84f, 0.3f}}) {
        SCOPED_TRACE(std::to_string(step.annotations) + " annotations, zoom " + std::to_string(step.to));
        m_list.resize(step.annotations);
        m_frame.view.zoom = step.from;
        SceneRenderer sliced;
        sliced.SetRebuildBudget(std::chrono::seconds(10));
        for (int frame = 0; frame < 5 && (frame == 0 || sliced.IsRebuilding()); ++frame) {
            m_target.Draw(sliced, m_frame);
        }
        ASSERT_FALSE(sliced.IsRebuilding());
        m_frame.view.zoom = step.to;
        const size_t before = sliced.WholePictureCount();
        const std::vector<uint32_t> first = m_target.Draw(sliced, m_frame);
        EXPECT_TRUE(sliced.IsRebuilding()) << "the step showed no stand-in";
        EXPECT_EQ(sliced.WholePictureCount() - before, 1u);
        const std::vector<uint32_t> truth = FullRepaint();
        // Outside the capture's place at the new view (shadow margin left out), the canvas.
        const Rect2F image = m_frame.view.ImageArea();
        size_t bare = 0;
        size_t wrong = 0;
        for (UINT y = 0; y < kViewHeight; ++y) {
            for (UINT x = 0; x < kViewWidth; ++x) {
                const float fx = static_cast<float>(x);
                const float fy = static_cast<float>(y);
                if (fx >= image.left - 8.0f && fx < image.right + 8.0f && fy >= image.top - 8.0f &&
                    fy < image.bottom + 8.0f) {
                    continue;
                }
                const size_t i = static_cast<size_t>(y) * kViewWidth + x;
                ++bare;
                wrong += first[i] != truth[i] ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << "of " << bare << " pixels of bare canvas";
        std::vector<uint32_t> drawn;
        for (int frame = 0; frame < 5 && sliced.IsRebuilding(); ++frame) {
            drawn = m_target.Draw(sliced, m_frame);
        }
        EXPECT_FALSE(sliced.IsRebuilding());
        EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);
    }
}

TEST_F(EditorSceneTest, RubberBandOfOnePixelIsNotDrawn) {
    SceneRenderer plain;
    plain.SetCacheEnabled(false);
    const std::vector<uint32_t> without = m_target.Draw(plain, m_frame);
    m_frame.marqueeActive = true;
    m_frame.marqueeStart = Point2F(300, 200);
    m_frame.marqueeEnd = Point2F(301, 201);
    EXPECT_EQ(CountDifferences(m_target.Draw(plain, m_frame), without), 0u);
    m_frame.marqueeEnd = Point2F(340, 260);
    EXPECT_GT(CountDifferences(m_target.Draw(plain, m_frame), without), 100u);
}

// What changed, told from plain descriptions of two pictures.
TEST(ChangedAreas, AreTheOldAndNewPlacesOfWhatChangedAndNothingElse) {
    int a = 0, b = 0, c = 0;
    const auto entry = [](const void* who, Rect2F bounds, size_t content = 1) {
        DrawnAnnotation d;
        d.annotation = static_cast<const Annotation*>(who);
        d.visible = true;
        d.bounds = bounds;
        d.content = content;
        return d;
    };
    const std::vector<DrawnAnnotation> before{entry(&a, Rect2F(0, 0, 10, 10)), entry(&b, Rect2F(100, 0, 110, 10)),
                                              entry(&c, Rect2F(300, 300, 310, 310))};
    EXPECT_EQ(ChangedAreas(before, before), std::vector<Rect2F>{});

    std::vector<DrawnAnnotation> moved = before;
    moved[1].bounds = Rect2F(100, 200, 110, 210);
    const auto areas = ChangedAreas(before, moved);
    ASSERT_TRUE(areas);
    ASSERT_EQ(areas->size(), 2u);
    EXPECT_EQ((*areas)[0], InflateRect(before[1].bounds, kPaintMargin));
    EXPECT_EQ((*areas)[1], InflateRect(moved[1].bounds, kPaintMargin));

    std::vector<DrawnAnnotation> recoloured = before;
    recoloured[2].content = 2;
    EXPECT_EQ(ChangedAreas(before, recoloured), std::vector<Rect2F>{InflateRect(before[2].bounds, kPaintMargin)});

    const std::vector<DrawnAnnotation> removed{before[0], before[2]};
    EXPECT_EQ(ChangedAreas(before, removed), std::vector<Rect2F>{InflateRect(before[1].bounds, kPaintMargin)});
    EXPECT_EQ(ChangedAreas(removed, before), std::vector<Rect2F>{InflateRect(before[1].bounds, kPaintMargin)});

    // Overlapping changes are joined into one area.
    std::vector<DrawnAnnotation> nudged = before;
    nudged[0].bounds = Rect2F(3, 3, 13, 13);
    EXPECT_EQ(ChangedAreas(before, nudged),
              std::vector<Rect2F>{InflateRect(Rect2F(0, 0, 13, 13), kPaintMargin)});

    // A hidden one changes no pixels; a new stacking order changes them all.
    std::vector<DrawnAnnotation> hidden = before;
    hidden[1] = DrawnAnnotation();
    hidden[1].annotation = before[1].annotation;
    std::vector<DrawnAnnotation> hiddenMoved = hidden;
    hiddenMoved[1].content = 7;
    EXPECT_EQ(ChangedAreas(hidden, hiddenMoved), std::vector<Rect2F>{});
    const std::vector<DrawnAnnotation> restacked{before[1], before[0], before[2]};
    EXPECT_FALSE(ChangedAreas(before, restacked));
    std::vector<DrawnAnnotation> unbounded = before;
    unbounded[0].bounds.right = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(ChangedAreas(before, unbounded));
}

}  // namespace
}  // namespace tesselora::editor
