#pragma once

#include <dwrite.h>
#include <wrl/client.h>

namespace tesselora::ui {

// A "Segoe UI" format for the editor's bars, made anew for each painting; centred both ways when
// asked. Null when DirectWrite cannot make it.
inline Microsoft::WRL::ComPtr<IDWriteTextFormat> CreateBarTextFormat(IDWriteFactory* factory,
                                                                     DWRITE_FONT_WEIGHT weight, float size,
                                                                     bool centred) {
    Microsoft::WRL::ComPtr<IDWriteTextFormat> format;
    if (!factory || FAILED(factory->CreateTextFormat(L"Segoe UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                                     DWRITE_FONT_STRETCH_NORMAL, size, L"en-us", &format))) {
        return nullptr;
    }
    if (centred) {
        format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    }
    return format;
}

}  // namespace tesselora::ui
