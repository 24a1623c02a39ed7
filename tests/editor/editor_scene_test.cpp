// The canvas drawn from the scene cache equals the canvas drawn in full, pixel for pixel.
#include <gtest/gtest.h>

#include <d2d1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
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
        m_frame.liveFrom = m_list.size();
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

TEST_F(EditorSceneTest, DraggingTheTopmostAnnotationRedrawsOnlyIt) {
    m_list.back()->SetSelected(true);
    m_frame.liveFrom = m_list.size() - 1;
    SceneRenderer cached;
    m_target.Draw(cached, m_frame);
    for (int step = 0; step < 3; ++step) {
        m_list.back()->MoveBy(13.0f, 9.0f);
        const std::vector<uint32_t> fromCache = m_target.Draw(cached, m_frame);
        EXPECT_TRUE(cached.LastDrawUsedCache());
        EXPECT_EQ(CountDifferences(fromCache, FullRepaint()), 0u) << "step " << step;
    }
}

TEST_F(EditorSceneTest, AnyChangeOfViewVersionOrMarksRebuildsTheCache) {
    SceneRenderer cached;
    m_target.Draw(cached, m_frame);
    m_target.Draw(cached, m_frame);
    ASSERT_TRUE(cached.LastDrawUsedCache());

    m_frame.view.zoom = 0.72f;  // one zoom step
    std::vector<uint32_t> drawn = m_target.Draw(cached, m_frame);
    EXPECT_FALSE(cached.LastDrawUsedCache());
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);

    m_list[2]->MoveBy(30.0f, 0.0f);  // a committed change the window announces
    ++m_frame.sceneVersion;
    drawn = m_target.Draw(cached, m_frame);
    EXPECT_FALSE(cached.LastDrawUsedCache());
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);

    m_frame.hideSelection = true;  // another tool: no selection marks, the flags unchanged
    drawn = m_target.Draw(cached, m_frame);
    EXPECT_FALSE(cached.LastDrawUsedCache());
    EXPECT_EQ(CountDifferences(drawn, FullRepaint()), 0u);
    EXPECT_TRUE(m_list[5]->IsSelected());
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

}  // namespace
}  // namespace tesselora::editor
