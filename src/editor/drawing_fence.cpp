#include "editor/drawing_fence.h"

#include <d2d1_1.h>

namespace tesselora::editor {

using Microsoft::WRL::ComPtr;

void DrawingFence::Reset() {
    m_target = nullptr;
    m_unreachable = false;
    m_context.Reset();
    m_query.Reset();
    m_pending = false;
}

void DrawingFence::Mark(ID2D1RenderTarget* target) {
    if (!target) {
        return;
    }
    if (target != m_target) {
        Reset();
        m_target = target;
        // The Direct3D device behind the target, through the DXGI surface of a bitmap of its
        // own (a window's target does not always show its own); any step a system does not
        // offer leaves the fence open.
        ComPtr<ID2D1DeviceContext> context;
        ComPtr<ID2D1Bitmap1> probe;
        ComPtr<IDXGISurface> surface;
        ComPtr<ID3D11Device> device;
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        D3D11_QUERY_DESC description{D3D11_QUERY_EVENT, 0};
        if (FAILED(target->QueryInterface(IID_PPV_ARGS(&context))) || !context ||
            FAILED(context->CreateBitmap(D2D1::SizeU(1, 1), nullptr, 0, properties, &probe)) || !probe ||
            FAILED(probe->GetSurface(&surface)) || !surface || FAILED(surface->GetDevice(IID_PPV_ARGS(&device))) ||
            !device || FAILED(device->CreateQuery(&description, &m_query)) || !m_query) {
            m_unreachable = true;
            return;
        }
        device->GetImmediateContext(&m_context);
    }
    if (m_unreachable || !m_context || !m_query) {
        return;
    }
    m_context->End(m_query.Get());
    m_context->Flush();  // handed on now, so that the polls below never need to push it
    m_pending = true;
    m_markedAt = std::chrono::steady_clock::now();
}

bool DrawingFence::IsPassed(std::chrono::milliseconds limit) {
    if (!m_pending) {
        return true;
    }
    BOOL done = FALSE;
    const HRESULT answer = m_context->GetData(m_query.Get(), &done, sizeof(done), D3D11_ASYNC_GETDATA_DONOTFLUSH);
    if ((answer == S_OK && done) || FAILED(answer) || std::chrono::steady_clock::now() - m_markedAt >= limit) {
        m_pending = false;
    }
    return !m_pending;
}

}  // namespace tesselora::editor
