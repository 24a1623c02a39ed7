// A window of its own process for the scrolling capture's end-to-end test: it shows the test
// document (e2e/scroll_document.h) at the position given on its command line, in the mode named
// after it ("plain", "eased" or "drifting"), and scrolls it on the wheel and on the arrow and page
// keys. Its title reports the scroll position the page is going to and how many Enter, Space or
// Escape key-downs reached it, so the test can tell what the capture should hold and whether keys
// were swallowed.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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
doc::Mode g_mode = doc::Mode::Plain;
int g_scroll = 0;
int g_wheelRemainder = 0;
int g_keys = 0;
// An eased move: from where the page was when the latest notch came to where the notches take it.
constexpr UINT_PTR kEaseTimerId = 1;
constexpr UINT kEaseFrameMs = 15;
int g_goal = 0;
int g_easeFrom = 0;
ULONGLONG g_easeStart = 0;

void UpdateTitle(HWND hwnd) {
    const std::wstring title = L"Scroll target scroll=" + std::to_wstring(g_goal) + L" keys=" + std::to_wstring(g_keys);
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

int Clamped(int scroll) { return std::max(0, std::min(doc::kMaxScroll, scroll)); }

void ShowAt(HWND hwnd, int scroll) {
    if (scroll != g_scroll) {
        g_scroll = scroll;
        ComposeView();
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
}

void ScrollTo(HWND hwnd, int wanted) {
    KillTimer(hwnd, kEaseTimerId);
    g_goal = Clamped(wanted);
    ShowAt(hwnd, g_goal);
    UpdateTitle(hwnd);
}

// Eases the page towards the goal: fast at first, slower towards the end, where the moves shrink
// to a row or two, as a browser's smooth scrolling does.
void EaseTo(HWND hwnd, int wanted) {
    g_goal = Clamped(wanted);
    g_easeFrom = g_scroll;
    g_easeStart = GetTickCount64();
    UpdateTitle(hwnd);
    SetTimer(hwnd, kEaseTimerId, kEaseFrameMs, nullptr);
}

void OnEaseFrame(HWND hwnd) {
    const double t = std::min(1.0, static_cast<double>(GetTickCount64() - g_easeStart) / doc::kEaseMs);
    const double left = 1.0 - t;
    const double eased = 1.0 - left * left * left;
    ShowAt(hwnd, g_easeFrom + static_cast<int>(std::lround((g_goal - g_easeFrom) * eased)));
    if (t >= 1.0) {
        KillTimer(hwnd, kEaseTimerId);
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
            if (notches == 0) {
                return 0;
            }
            const int wanted = g_goal - notches * doc::RowsPerNotch(g_mode);
            if (g_mode == doc::Mode::Eased) {
                EaseTo(hwnd, wanted);
            } else {
                ScrollTo(hwnd, wanted);
            }
            return 0;
        }
        case WM_TIMER:
            if (wParam == kEaseTimerId) {
                OnEaseFrame(hwnd);
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_SPACE || wParam == VK_ESCAPE) {
                ++g_keys;
                UpdateTitle(hwnd);
            } else if (wParam == VK_DOWN || wParam == VK_UP) {
                ScrollTo(hwnd, g_goal + (wParam == VK_DOWN ? doc::kRowsPerKey : -doc::kRowsPerKey));
            } else if (wParam == VK_NEXT || wParam == VK_PRIOR) {
                ScrollTo(hwnd, g_goal + (wParam == VK_NEXT ? doc::kRowsPerPage : -doc::kRowsPerPage));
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
    // "x y [mode]": where the window's top-left corner goes, and how the page scrolls.
    wchar_t* rest = commandLine;
    const int x = static_cast<int>(wcstol(rest, &rest, 10));
    const int y = static_cast<int>(wcstol(rest, &rest, 10));
    while (*rest == L' ') {
        ++rest;
    }
    for (int mode = 0; mode < static_cast<int>(std::size(doc::kModeNames)); ++mode) {
        if (std::wcscmp(rest, doc::kModeNames[mode]) == 0) {
            g_mode = static_cast<doc::Mode>(mode);
        }
    }

    g_document.resize(static_cast<size_t>(doc::kPageWidth) * doc::kDocumentRows);
    for (int row = 0; row < doc::kDocumentRows; ++row) {
        for (int column = 0; column < doc::kPageWidth; ++column) {
            g_document[static_cast<size_t>(row) * doc::kPageWidth + column] = doc::PagePixel(g_mode, column, row);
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
