// A window of its own process for the scrolling capture's end-to-end test: it shows the test
// document (e2e/scroll_document.h) at the position given on its command line and scrolls it on
// the wheel and on the arrow and page keys. Its title reports the scroll position and how many Enter, Space or Escape key-downs
// reached it, so the test can tell what the capture should hold and whether keys were swallowed.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "e2e/scroll_document.h"

namespace doc = tesselora::e2e::scroll_document;

namespace {

std::vector<uint32_t> g_document;  // the whole document, top-down rows of kPageWidth
std::vector<uint32_t> g_view;      // the document's shown rows with the scrollbar, kWidth wide
std::vector<uint32_t> g_header;
std::vector<uint32_t> g_footer;
int g_scroll = 0;
int g_wheelRemainder = 0;
int g_keys = 0;

void UpdateTitle(HWND hwnd) {
    const std::wstring title = L"Scroll target scroll=" + std::to_wstring(g_scroll) + L" keys=" + std::to_wstring(g_keys);
    SetWindowTextW(hwnd, title.c_str());
}

// The view: the shown document rows and the scrollbar beside them.
void ComposeView() {
    g_view.resize(static_cast<size_t>(doc::kWidth) * doc::kViewRows);
    for (int y = 0; y < doc::kViewRows; ++y) {
        uint32_t* row = g_view.data() + static_cast<size_t>(y) * doc::kWidth;
        const uint32_t* page = g_document.data() + static_cast<size_t>(g_scroll + y) * doc::kPageWidth;
        std::copy(page, page + doc::kPageWidth, row);
        for (int x = 0; x < doc::kScrollbarWidth; ++x) {
            row[doc::kPageWidth + x] = doc::ScrollbarPixel(x, y, g_scroll);
        }
    }
}

void Blit(HDC dc, int top, int rows, const uint32_t* pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = doc::kWidth;
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, top, doc::kWidth, rows, 0, 0, 0, rows, pixels, &info, DIB_RGB_COLORS);
}

void ScrollTo(HWND hwnd, int wanted) {
    const int scroll = std::max(0, std::min(doc::kMaxScroll, wanted));
    if (scroll != g_scroll) {
        g_scroll = scroll;
        ComposeView();
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        UpdateTitle(hwnd);
    }
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            Blit(dc, 0, doc::kHeaderRows, g_header.data());
            Blit(dc, doc::kHeaderRows, doc::kViewRows, g_view.data());
            Blit(dc, doc::kHeaderRows + doc::kViewRows, doc::kFooterRows, g_footer.data());
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            // Rolling towards the user (negative delta) shows what lies further down.
            g_wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
            const int notches = g_wheelRemainder / WHEEL_DELTA;
            g_wheelRemainder -= notches * WHEEL_DELTA;
            ScrollTo(hwnd, g_scroll - notches * doc::kRowsPerNotch);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_SPACE || wParam == VK_ESCAPE) {
                ++g_keys;
                UpdateTitle(hwnd);
            } else if (wParam == VK_DOWN || wParam == VK_UP) {
                ScrollTo(hwnd, g_scroll + (wParam == VK_DOWN ? doc::kRowsPerKey : -doc::kRowsPerKey));
            } else if (wParam == VK_NEXT || wParam == VK_PRIOR) {
                ScrollTo(hwnd, g_scroll + (wParam == VK_NEXT ? doc::kRowsPerPage : -doc::kRowsPerPage));
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    // "x y": where the window's top-left corner goes.
    wchar_t* rest = commandLine;
    const int x = static_cast<int>(wcstol(rest, &rest, 10));
    const int y = static_cast<int>(wcstol(rest, &rest, 10));

    g_document.resize(static_cast<size_t>(doc::kPageWidth) * doc::kDocumentRows);
    for (int row = 0; row < doc::kDocumentRows; ++row) {
        for (int column = 0; column < doc::kPageWidth; ++column) {
            g_document[static_cast<size_t>(row) * doc::kPageWidth + column] = doc::DocumentPixel(column, row);
        }
    }
    ComposeView();
    for (int row = 0; row < doc::kHeaderRows; ++row) {
        for (int column = 0; column < doc::kWidth; ++column) {
            g_header.push_back(doc::HeaderPixel(column, row));
        }
    }
    for (int row = 0; row < doc::kFooterRows; ++row) {
        for (int column = 0; column < doc::kWidth; ++column) {
            g_footer.push_back(doc::FooterPixel(column, row));
        }
    }

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = doc::kWindowClass;
    if (!RegisterClassExW(&windowClass)) {
        return 1;
    }
    HWND hwnd = CreateWindowExW(0, doc::kWindowClass, L"", WS_POPUP, x, y, doc::kWidth, doc::kWindowHeight, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
    if (!hwnd) {
        return 1;
    }
    UpdateTitle(hwnd);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
