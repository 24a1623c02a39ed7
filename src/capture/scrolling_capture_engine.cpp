#include "capture/scrolling_capture_engine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "capture/gdi_capture.h"

namespace tesselora::capture {

namespace {

bool IsVertical(ScrollDirection direction) {
    return direction == ScrollDirection::Down || direction == ScrollDirection::Up;
}

void ActivateTarget(HWND target) {
    if (target && IsWindow(target)) {
        SetForegroundWindow(target);
        Sleep(60);
    }
}

}  // namespace

ScrollingCaptureEngine::ScrollingCaptureEngine()
    : m_frameSource(&ScrollingCaptureEngine::GrabScreenFrame), m_targetActivation(&ActivateTarget) {}

ScrollingCaptureEngine::~ScrollingCaptureEngine() { Cancel(); }

void ScrollingCaptureEngine::SetFrameSource(FrameSource source) {
    m_frameSource = source ? std::move(source) : FrameSource(&ScrollingCaptureEngine::GrabScreenFrame);
}

void ScrollingCaptureEngine::SetTargetActivation(TargetActivation activation) {
    m_targetActivation = activation ? std::move(activation) : TargetActivation(&ActivateTarget);
}

bool ScrollingCaptureEngine::GrabScreenFrame(const RECT& region, std::vector<uint32_t>& pixels) {
    HBITMAP bitmap = GdiCapture::CaptureScreen(region);
    if (!bitmap) {
        pixels.clear();
        return false;
    }
    int width = 0;
    int height = 0;
    const bool read = GdiCapture::ReadPixels(bitmap, pixels, width, height);
    DeleteObject(bitmap);
    return read;
}

bool ScrollingCaptureEngine::CaptureFrameToBuffer(std::vector<uint32_t>& frame) {
    frame.clear();
    if (m_frameWidth <= 0 || m_frameHeight <= 0 || !m_frameSource(m_region, frame)) {
        return false;
    }
    // A source that answers with another size would make every later index wrong.
    return frame.size() == static_cast<size_t>(m_frameWidth) * static_cast<size_t>(m_frameHeight);
}

bool ScrollingCaptureEngine::CaptureSettledFrame(std::vector<uint32_t>& frame) { return CaptureFrameToBuffer(frame); }

bool ScrollingCaptureEngine::Start(const RECT& rect, HWND target) {
    Cancel();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width < 21 || height < 21) {
        return false;
    }
    m_region = rect;
    m_targetWindow = target;
    if (!m_targetWindow) {
        const POINT centre{rect.left + width / 2, rect.top + height / 2};
        m_targetWindow = WindowFromPoint(centre);
        if (m_targetWindow) {
            if (HWND root = GetAncestor(m_targetWindow, GA_ROOT)) {
                m_targetWindow = root;
            }
        }
    }
    m_targetActivation(m_targetWindow);

    m_frameWidth = width;
    m_frameHeight = height;
    if (!CaptureFrameToBuffer(m_lastFrame)) {
        Cancel();
        return false;
    }
    const int scrollbar = DetectStaticScrollbarWidth(m_lastFrame.data(), m_frameWidth, m_frameHeight);
    if (scrollbar >= 4 && scrollbar <= 32) {
        m_scrollbarWidth = scrollbar;
        CropFrameHorizontally(m_lastFrame, m_frameWidth, 0, m_frameWidth - scrollbar - 1, m_frameHeight);
        m_frameWidth -= scrollbar;
        m_region.right -= scrollbar;
    }
    if (!m_composite.Reset(m_lastFrame.data(), m_frameWidth, m_frameHeight)) {
        Cancel();
        return false;
    }
    m_width = m_frameWidth;
    m_height = m_frameHeight;
    m_stepCount = 1;
    m_lastDirection = ScrollDirection::Down;
    m_directionLocked = false;
    m_lockedDirection = ScrollDirection::Down;
    m_headerHeight = 0;
    m_footerHeight = 0;
    m_headerFooterDetected = false;
    m_contentLeft = 0;
    m_contentRight = m_frameWidth - 1;
    m_contentBoundsDetected = false;
    m_rowsStitched = false;
    m_active = true;
    return true;
}

void ScrollingCaptureEngine::EndSession() {
    m_active = false;
    m_directionLocked = false;
    m_lockedDirection = ScrollDirection::Down;
    m_scrollbarWidth = 0;
    m_lastFrame.clear();
    m_lastFrame.shrink_to_fit();
    m_lastPacked.Clear();
    m_nextPacked.Clear();
    m_composite.Clear();
}

void ScrollingCaptureEngine::Cancel() {
    EndSession();
    m_frameWidth = 0;
    m_frameHeight = 0;
    m_width = 0;
    m_height = 0;
    m_stepCount = 0;
    m_headerHeight = 0;
    m_footerHeight = 0;
    m_headerFooterDetected = false;
    m_contentBoundsDetected = false;
    m_rowsStitched = false;
}

HBITMAP ScrollingCaptureEngine::Finish() {
    if (m_composite.Empty() || m_width <= 0 || m_height <= 0) {
        Cancel();
        return nullptr;
    }
    HBITMAP bitmap = nullptr;
    try {
        const std::vector<uint32_t> pixels = m_composite.OpaquePixels();
        const BITMAPINFO info = GdiCapture::TopDownBitmapInfo(m_width, m_height);
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (screen) {
            ReleaseDC(nullptr, screen);
        }
        if (bitmap && bits) {
            std::memcpy(bits, pixels.data(),
                        std::min(pixels.size(), static_cast<size_t>(m_width) * static_cast<size_t>(m_height)) *
                            sizeof(uint32_t));
        } else if (bitmap) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    } catch (...) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        bitmap = nullptr;
    }
    // The sizes and the step count stay readable until the next Start.
    EndSession();
    return bitmap;
}

void ScrollingCaptureEngine::PackForSearch(const std::vector<uint32_t>& frame, scroll::PackedFrame& packed) const {
    const scroll::SampledColumns columns = scroll::VerticalSearchColumns(m_frameWidth, m_contentLeft, m_contentRight);
    if (!packed.IsPackedFor(frame.data(), m_frameWidth, m_frameHeight, columns)) {
        packed.Reset(frame.data(), m_frameWidth, m_frameHeight, columns);
    }
}

int ScrollingCaptureEngine::SearchVertical(const std::vector<uint32_t>& frame, bool down) {
    PackForSearch(m_lastFrame, m_lastPacked);
    m_nextPacked.Clear();
    PackForSearch(frame, m_nextPacked);
    return scroll::SearchVerticalOffset(m_lastPacked, m_nextPacked, m_frameWidth, m_frameHeight, MIN_OFFSET,
                                        NO_MAX_OFFSET, m_headerHeight, m_footerHeight, down);
}

StitchResult ScrollingCaptureEngine::NoMovementResult() const {
    StitchResult result;
    result.noMovement = true;
    result.width = m_width;
    result.height = m_height;
    result.stepCount = m_stepCount;
    result.direction = m_lastDirection;
    return result;
}

StitchResult ScrollingCaptureEngine::CaptureAndStitchAuto(int hint) {
    if (!m_active) {
        return StitchResult{};
    }
    std::vector<uint32_t> frame;
    if (!CaptureFrameToBuffer(frame)) {
        return StitchResult{};
    }
    // The previous frame keeps the rows packed by earlier searches; the new frame's packing serves
    // both of this step's searches and, when the frame is stitched, the next step.
    PackForSearch(m_lastFrame, m_lastPacked);
    m_nextPacked.Clear();
    PackForSearch(frame, m_nextPacked);
    auto search = [&](bool down) {
        return scroll::SearchVerticalOffset(m_lastPacked, m_nextPacked, m_frameWidth, m_frameHeight, MIN_OFFSET,
                                            NO_MAX_OFFSET, m_headerHeight, m_footerHeight, down);
    };
    int down = 0;
    int up = 0;
    if (m_directionLocked) {
        if (m_lockedDirection == ScrollDirection::Down) {
            down = search(true);
        } else if (m_lockedDirection == ScrollDirection::Up) {
            up = search(false);
        }
    } else if (hint < 0) {
        down = search(true);
        if (down <= 2) {
            up = search(false);
        }
    } else if (hint > 0) {
        up = search(false);
        if (up <= 2) {
            down = search(true);
        }
    } else {
        down = search(true);
        up = search(false);
    }
    if (down <= 2 && up <= 2) {
        m_nextPacked.Clear();  // the frame is dropped; its packing must not outlive it
        return NoMovementResult();
    }

    ScrollDirection direction = ScrollDirection::Down;
    if (m_directionLocked) {
        direction = m_lockedDirection;
    } else {
        if (down > 2 && up <= 2) {
            direction = ScrollDirection::Down;
        } else if (up > 2 && down <= 2) {
            direction = ScrollDirection::Up;
        } else if (hint < 0) {
            direction = ScrollDirection::Down;
        } else if (hint > 0) {
            direction = ScrollDirection::Up;
        } else {
            direction = m_lastDirection == ScrollDirection::Up ? ScrollDirection::Up : ScrollDirection::Down;
        }
        m_directionLocked = true;
        m_lockedDirection = direction;
    }
    const int offset = direction == ScrollDirection::Down ? down : up;
    if (offset <= 2) {
        m_nextPacked.Clear();
        return NoMovementResult();
    }
    // The frame's pixels move into m_lastFrame without being copied, so its packing stays valid;
    // learning that changes the columns (a cut scrollbar, settled content columns) makes the next
    // step start it again.
    StitchResult result = LearnAndStitch(frame, direction, offset);
    std::swap(m_lastPacked, m_nextPacked);
    m_nextPacked.Clear();
    return result;
}

StitchResult ScrollingCaptureEngine::CaptureAndStitchCurrent(ScrollDirection direction) {
    if (!m_active) {
        return StitchResult{};
    }
    std::vector<uint32_t> frame;
    if (!CaptureFrameToBuffer(frame)) {
        return StitchResult{};
    }
    int offset = 0;
    switch (direction) {
        case ScrollDirection::Down:
            offset = SearchVertical(frame, true);
            break;
        case ScrollDirection::Up:
            offset = SearchVertical(frame, false);
            break;
        case ScrollDirection::Left:
            offset = DetectHorizontalOffsetLeft(m_lastFrame.data(), frame.data(), m_frameWidth, m_frameHeight,
                                                MIN_OFFSET, NO_MAX_OFFSET);
            break;
        case ScrollDirection::Right:
            offset = DetectHorizontalOffsetRight(m_lastFrame.data(), frame.data(), m_frameWidth, m_frameHeight,
                                                 MIN_OFFSET, NO_MAX_OFFSET);
            break;
    }
    if (offset <= 2) {
        m_nextPacked.Clear();
        return NoMovementResult();
    }
    StitchResult result = LearnAndStitch(frame, direction, offset);
    if (IsVertical(direction)) {
        std::swap(m_lastPacked, m_nextPacked);
    } else {
        m_lastPacked.Clear();
    }
    m_nextPacked.Clear();
    return result;
}

StitchResult ScrollingCaptureEngine::ScrollAndCapture(ScrollDirection direction, int waitMs) {
    if (!m_active) {
        return StitchResult{};
    }
    m_lastDirection = direction;
    if (m_targetWindow && IsWindow(m_targetWindow) && GetForegroundWindow() != m_targetWindow) {
        SetForegroundWindow(m_targetWindow);
    }
    POINT saved{};
    const bool haveCursor = GetCursorPos(&saved) != FALSE;
    SetCursorPos(m_region.left + (m_region.right - m_region.left) / 2, m_region.top + (m_region.bottom - m_region.top) / 2);
    Sleep(25);
    INPUT input{};
    input.type = INPUT_MOUSE;
    const bool vertical = IsVertical(direction);
    input.mi.dwFlags = vertical ? MOUSEEVENTF_WHEEL : MOUSEEVENTF_HWHEEL;
    const int delta = (direction == ScrollDirection::Down || direction == ScrollDirection::Left) ? -240 : 240;
    input.mi.mouseData = static_cast<DWORD>(delta);
    SendInput(1, &input, sizeof(INPUT));
    Sleep(40);
    if (haveCursor) {
        SetCursorPos(saved.x, saved.y);
    }
    Sleep(static_cast<DWORD>(std::max(0, waitMs > 65 ? waitMs - 65 : waitMs)));
    return CaptureAndStitchCurrent(direction);
}

scroll::SliceLayout ScrollingCaptureEngine::CurrentLayout() const {
    scroll::SliceLayout layout;
    layout.frameWidth = m_frameWidth;
    layout.frameHeight = m_frameHeight;
    layout.headerHeight = m_headerHeight;
    layout.footerHeight = m_footerHeight;
    layout.contentLeft = m_contentLeft;
    layout.contentRight = m_contentRight;
    return layout;
}

void ScrollingCaptureEngine::LearnHeaderFooter(const std::vector<uint32_t>& frame, ScrollDirection direction,
                                               int offset) {
    if (m_rowsStitched || (m_headerFooterDetected && m_headerHeight != 0)) {
        return;
    }
    int header = 0;
    int footer = 0;
    DetectHeaderFooter(m_lastFrame.data(), frame.data(), m_frameWidth, m_frameHeight, offset,
                       direction == ScrollDirection::Down, header, footer);
    const int newHeader = header > 0 ? header : m_headerHeight;
    const int newFooter = footer > 0 ? footer : m_footerHeight;
    // A header found later must not combine with an older footer into more than the frame shows.
    if (newHeader + newFooter <= m_frameHeight - 60) {
        m_headerHeight = newHeader;
        m_footerHeight = newFooter;
    }
    m_headerFooterDetected = true;
}

void ScrollingCaptureEngine::LearnScrollbar(std::vector<uint32_t>& frame, ScrollDirection direction, int offset) {
    if (m_scrollbarWidth != 0 || !IsVertical(direction)) {
        return;
    }
    const int width = DetectRightScrollbarWidth(m_lastFrame.data(), frame.data(), m_frameWidth, m_frameHeight, offset,
                                                direction == ScrollDirection::Down, m_headerHeight, m_footerHeight);
    if (width <= 3 || width >= m_frameWidth) {
        return;
    }
    m_scrollbarWidth = width;
    CropCompositeHorizontally(0, m_width - width - 1);
    CropFrameHorizontally(m_lastFrame, m_frameWidth, 0, m_frameWidth - width - 1, m_frameHeight);
    CropFrameHorizontally(frame, m_frameWidth, 0, m_frameWidth - width - 1, m_frameHeight);
    m_frameWidth -= width;
    m_region.right -= width;
    if (m_contentRight >= m_frameWidth) {
        m_contentRight = m_frameWidth - 1;
    }
    if (m_contentLeft >= m_contentRight) {
        m_contentLeft = 0;
    }
}

void ScrollingCaptureEngine::LearnContentColumns(const std::vector<uint32_t>& frame, ScrollDirection direction) {
    if (m_contentBoundsDetected || !IsVertical(direction)) {
        return;
    }
    const ScrollBounds bounds = DetectScrollBounds(m_lastFrame.data(), frame.data(), m_frameWidth, m_frameHeight);
    if (bounds.valid && bounds.narrowerThanFrame) {
        m_contentLeft = bounds.left;
        m_contentRight = std::min(m_frameWidth - 1, bounds.right);
        m_contentBoundsDetected = true;
    } else if (m_stepCount > 2) {
        m_contentLeft = 0;
        m_contentRight = m_frameWidth - 1;
        m_contentBoundsDetected = true;
    }
}

StitchResult ScrollingCaptureEngine::LearnAndStitch(std::vector<uint32_t>& frame, ScrollDirection direction,
                                                    int offset) {
    LearnHeaderFooter(frame, direction, offset);
    LearnScrollbar(frame, direction, offset);
    LearnContentColumns(frame, direction);

    m_lastDirection = direction;
    bool added = false;
    switch (direction) {
        case ScrollDirection::Down:
            added = AppendSlice(frame, offset);
            break;
        case ScrollDirection::Up:
            added = PrependVerticalSlice(frame, offset);
            break;
        case ScrollDirection::Left:
            added = PrependHorizontalSlice(frame, offset);
            break;
        case ScrollDirection::Right:
            added = AppendHorizontalSlice(frame, offset);
            break;
    }
    if (added && IsVertical(direction)) {
        m_rowsStitched = true;
    }
    m_lastFrame = std::move(frame);
    ++m_stepCount;

    StitchResult result;
    result.stitched = true;
    result.offset = offset;
    result.width = m_width;
    result.height = m_height;
    result.stepCount = m_stepCount;
    result.direction = direction;
    return result;
}

void ScrollingCaptureEngine::CropFrameHorizontally(std::vector<uint32_t>& frame, int width, int x0, int x1,
                                                   int height) {
    scroll::CropFrameColumns(frame, width, x0, x1, height);
}

void ScrollingCaptureEngine::CropCompositeHorizontally(int x0, int x1) {
    if (m_composite.CropColumns(x0, x1)) {
        m_width = m_composite.Width();
    }
}

bool ScrollingCaptureEngine::AppendSlice(const std::vector<uint32_t>& frame, int rows) {
    const bool added = m_composite.AppendRows(frame, CurrentLayout(), rows);
    m_height = m_composite.Height();
    return added;
}

bool ScrollingCaptureEngine::PrependVerticalSlice(const std::vector<uint32_t>& frame, int rows) {
    const bool added = m_composite.PrependRows(frame, CurrentLayout(), rows);
    m_height = m_composite.Height();
    return added;
}

bool ScrollingCaptureEngine::AppendHorizontalSlice(const std::vector<uint32_t>& frame, int columns) {
    const bool added = m_composite.AppendColumns(frame, m_frameWidth, m_frameHeight, columns);
    m_width = m_composite.Width();
    return added;
}

bool ScrollingCaptureEngine::PrependHorizontalSlice(const std::vector<uint32_t>& frame, int columns) {
    const bool added = m_composite.PrependColumns(frame, m_frameWidth, m_frameHeight, columns);
    m_width = m_composite.Width();
    return added;
}

int ScrollingCaptureEngine::DetectVerticalOffsetDown(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                                     int minOffset, int maxOffset, int headerHeight, int footerHeight,
                                                     int contentLeft, int contentRight) {
    return scroll::DetectVerticalOffsetDown(prev, cur, width, height, minOffset, maxOffset, headerHeight, footerHeight,
                                            contentLeft, contentRight);
}

int ScrollingCaptureEngine::DetectVerticalOffsetUp(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                                   int minOffset, int maxOffset, int headerHeight, int footerHeight,
                                                   int contentLeft, int contentRight) {
    return scroll::DetectVerticalOffsetUp(prev, cur, width, height, minOffset, maxOffset, headerHeight, footerHeight,
                                          contentLeft, contentRight);
}

int ScrollingCaptureEngine::DetectVerticalOffset(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                                 int minOffset, int maxOffset) {
    return scroll::DetectVerticalOffset(prev, cur, width, height, minOffset, maxOffset);
}

int ScrollingCaptureEngine::DetectHorizontalOffsetRight(const uint32_t* prev, const uint32_t* cur, int width,
                                                        int height, int minOffset, int maxOffset) {
    return scroll::DetectHorizontalOffsetRight(prev, cur, width, height, minOffset, maxOffset);
}

int ScrollingCaptureEngine::DetectHorizontalOffsetLeft(const uint32_t* prev, const uint32_t* cur, int width,
                                                       int height, int minOffset, int maxOffset) {
    return scroll::DetectHorizontalOffsetLeft(prev, cur, width, height, minOffset, maxOffset);
}

ScrollingCaptureEngine::ScrollBounds ScrollingCaptureEngine::DetectScrollBounds(const uint32_t* prev,
                                                                                const uint32_t* cur, int width,
                                                                                int height) {
    return scroll::DetectScrollBounds(prev, cur, width, height);
}

void ScrollingCaptureEngine::DetectHeaderFooter(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                                int offset, bool isDown, int& headerHeight, int& footerHeight) {
    scroll::DetectHeaderFooter(prev, cur, width, height, offset, isDown, headerHeight, footerHeight);
}

int ScrollingCaptureEngine::DetectStaticScrollbarWidth(const uint32_t* frame, int width, int height) {
    return scroll::DetectStaticScrollbarWidth(frame, width, height);
}

int ScrollingCaptureEngine::DetectRightScrollbarWidth(const uint32_t* prev, const uint32_t* cur, int width,
                                                      int height, int offset, bool isDown, int headerHeight,
                                                      int footerHeight) {
    return scroll::DetectRightScrollbarWidth(prev, cur, width, height, offset, isDown, headerHeight, footerHeight);
}

uint32_t ScrollingCaptureEngine::FindDominantColor(const uint32_t* pixels, int stride, int x0, int x1, int y0,
                                                   int y1) {
    return scroll::FindDominantColor(pixels, stride, x0, x1, y0, y1);
}

}  // namespace tesselora::capture
