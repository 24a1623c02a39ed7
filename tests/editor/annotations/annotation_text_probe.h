#pragma once

#include <dwrite.h>
#include <wrl/client.h>

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "app/geometry.h"
#include "editor/annotations/text_hit_testing.h"

// What the text annotations' layouts measure, for checking where their boxes and carets land.
namespace tesselora::editor::testing {

// The metrics of `text` laid out as the annotations lay it out.
inline DWRITE_TEXT_METRICS AnnotationTextMetrics(IDWriteFactory* dwrite, float fontSize, const std::wstring& text) {
    DWRITE_TEXT_METRICS metrics{};
    const Microsoft::WRL::ComPtr<IDWriteTextLayout> layout = CreateAnnotationTextLayout(dwrite, fontSize, text);
    EXPECT_NE(layout, nullptr);
    if (layout) {
        EXPECT_HRESULT_SUCCEEDED(layout->GetMetrics(&metrics)) << "is \"Segoe UI\" mapped to an installed font?";
    }
    return metrics;
}

// Where the caret for `caret` stands, in capture pixels, when the layout's top-left is at `origin`.
inline TextEdge AnnotationCaret(IDWriteFactory* dwrite, float fontSize, const std::wstring& text, size_t caret,
                                Point2F origin) {
    const Microsoft::WRL::ComPtr<IDWriteTextLayout> layout = CreateAnnotationTextLayout(dwrite, fontSize, text);
    TextEdge edge = CaretPlacement(layout.Get(), text, caret, 0.0f);
    edge.x += origin.x;
    edge.y += origin.y;
    return edge;
}

}  // namespace tesselora::editor::testing
