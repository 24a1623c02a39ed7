#pragma once

#include <d2d1.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <chrono>

namespace tesselora::editor {

// Tells, without waiting, whether the graphics device has done the drawing handed to it so far.
// Direct2D returns from EndDraw long before a software renderer has drawn and presented the
// frame; a slice of a new view's picture started meanwhile waits inside Direct2D for all of it
// (seconds at 4K under Wine), and input waits with it. A slice that checks first waits in the
// message loop instead, where keys and clicks are served.
class DrawingFence {
public:
    // Marks the end of the drawing handed so far to the device of `target` (a window's target:
    // it reaches its device through the bitmap it draws on). A device it cannot reach is never
    // waited for.
    void Mark(ID2D1RenderTarget* target);
    // True once the device has done everything before the last mark, or when it cannot tell;
    // a mark older than `limit` is taken as passed, so a device that never answers cannot hold
    // the picture for good.
    bool IsPassed(std::chrono::milliseconds limit);
    // Forgets the device (its target is gone).
    void Reset();

private:
    const ID2D1RenderTarget* m_target = nullptr;
    bool m_unreachable = false;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> m_context;
    Microsoft::WRL::ComPtr<ID3D11Query> m_query;
    bool m_pending = false;
    std::chrono::steady_clock::time_point m_markedAt{};
};

}  // namespace tesselora::editor
