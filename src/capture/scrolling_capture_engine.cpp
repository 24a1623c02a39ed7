#include "capture/scrolling_capture_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "app/scoped_handles.h"
#include "capture/gdi_capture.h"
#include "ui/window_support.h"

namespace tesselora::capture {

namespace {

// The target gets this long to come forward before the first grab.
constexpr DWORD kActivationSettleMs = 60;
// The automatic step: the cursor rests over the region before and after one wheel input of two
// notches; the rest of the caller's wait follows.
constexpr DWORD kCursorSettleMs = 25;
constexpr DWORD kWheelSettleMs = 40;
constexpr int kAutomaticWheelDelta = 2 * WHEEL_DELTA;
// Scrollbar widths the engine cuts off.
constexpr int kMinScrollbarWidth = 4;
constexpr int kMaxStaticScrollbarWidth = 32;

bool IsVertical(ScrollDirection direction) {
    return direction == ScrollDirection::Down || direction == ScrollDirection::Up;
}

// Whether a wheel delta (negative: towards the user) takes the page `way`.
bool WheelPointsTo(int wheel, ScrollDirection way) {
    return (way == ScrollDirection::Down && wheel < 0) || (way == ScrollDirection::Up && wheel > 0);
}

void ActivateTarget(HWND target) {
    if (target && IsWindow(target)) {
        ui::GiveForeground(target);
        Sleep(kActivationSettleMs);
    }
}

}  // namespace

ScrollingCaptureEngine::ScrollingCaptureEngine()
    : m_frameSource(&ScrollingCaptureEngine::GrabScreenFrame), m_targetActivation(&ActivateTarget) {}

ScrollingCaptureEngine::~ScrollingCaptureEngine() { Cancel(); }

void ScrollingCaptureEngine::SetFrameSource(FrameSource source) {
    m_framesFromScreen = !source;
    m_frameSource = source ? std::move(source) : FrameSource(&ScrollingCaptureEngine::GrabScreenFrame);
}

void ScrollingCaptureEngine::SetTargetActivation(TargetActivation activation) {
    m_targetActivation = activation ? std::move(activation) : TargetActivation(&ActivateTarget);
}

bool ScrollingCaptureEngine::GrabScreenFrame(const RECT& region, std::vector<uint32_t>& pixels) {
    const core::UniqueBitmap bitmap(GdiCapture::CaptureScreen(region));
    if (!bitmap) {
        pixels.clear();
        return false;
    }
    int width = 0;
    int height = 0;
    return GdiCapture::ReadPixels(bitmap.get(), pixels, width, height);
}

bool ScrollingCaptureEngine::CaptureFrameToBuffer(std::vector<uint32_t>& frame) {
    frame.clear();
    if (m_frameWidth <= 0 || m_frameHeight <= 0 || !m_frameSource(m_region, frame)) {
        return false;
    }
    // A source that answers with another size would make every later index wrong.
    return frame.size() == static_cast<size_t>(m_frameWidth) * static_cast<size_t>(m_frameHeight);
}

bool ScrollingCaptureEngine::Start(const RECT& rect, HWND target) {
    Cancel();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width < kMinRegionSide || height < kMinRegionSide) {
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
    m_targetPlace = RECT{};
    if (m_targetWindow) {
        GetWindowRect(m_targetWindow, &m_targetPlace);
    }

    m_frameWidth = width;
    m_frameHeight = height;
    m_witness.Attach(m_witnessWindow                ? m_witnessWindow
                     : m_framesFromScreen           ? WindowFromPoint(POINT{rect.left + width / 2, rect.top + height / 2})
                                                    : nullptr);
    bool grabbed = false;
    ReadWitnessAround([&] { return CaptureFrameToBuffer(m_lastFrame); }, grabbed);
    m_witness.reference = m_frameReading;
    if (!grabbed) {
        Cancel();
        return false;
    }
    // One frame cannot tell a track from the page's own right edge (a wide table's border): the
    // columns are cut once a real move shows they stay put (LearnScrollbar), and this guess
    // serves only a capture that ends before anything moved.
    const int scrollbar = scroll::DetectStaticScrollbarWidth(m_lastFrame.data(), m_frameWidth, m_frameHeight);
    m_scrollbarGuess = scrollbar >= kMinScrollbarWidth && scrollbar <= kMaxStaticScrollbarWidth ? scrollbar : 0;
    if (!m_composite.Reset(m_lastFrame.data(), m_frameWidth, m_frameHeight)) {
        Cancel();
        return false;
    }
    m_composite.Reserve(m_frameHeight, std::numeric_limits<int>::max());
    m_width = m_frameWidth;
    m_height = m_frameHeight;
    m_stepCount = 1;
    m_lastDirection = ScrollDirection::Down;
    m_directionLocked = false;
    m_lockedDirection = ScrollDirection::Down;
    m_contentLeft = 0;
    m_contentRight = m_frameWidth - 1;
    m_contentBoundsDetected = false;
    m_rowsPerNotch = 0;
    DropPending();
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
    m_deferredSteps.clear();
    m_deferredSteps.shrink_to_fit();
    m_pendingFrame.clear();
    m_pendingFrame.shrink_to_fit();
    m_lastPacked.Clear();
    m_nextPacked.Clear();
    m_pendingPacked.Clear();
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
    m_headerConfirmed = false;
    m_footerConfirmed = false;
    m_headerSeen = BarEstimates{};
    m_footerSeen = BarEstimates{};
    m_layoutPairs = 0;
    m_contentBoundsDetected = false;
}

HBITMAP ScrollingCaptureEngine::Finish() {
    if (m_active) {
        SettleLayout();
        if (m_stepCount == 1 && m_scrollbarWidth == 0 && m_scrollbarGuess > 0 && m_scrollbarGuess < m_width) {
            CropCompositeHorizontally(0, m_width - m_scrollbarGuess - 1);
        }
    }
    if (m_composite.Empty() || m_width <= 0 || m_height <= 0) {
        Cancel();
        return nullptr;
    }
    const BITMAPINFO info = GdiCapture::TopDownBitmapInfo(m_width, m_height);
    void* bits = nullptr;
    core::UniqueBitmap bitmap;
    {
        const core::WindowDC screen(nullptr);
        bitmap.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (bitmap && bits) {
        m_composite.CopyOpaque(static_cast<uint32_t*>(bits));
    } else {
        bitmap.reset();
    }
    // The sizes and the step count stay readable until the next Start.
    EndSession();
    return bitmap.release();
}

std::vector<uint32_t> ScrollingCaptureEngine::GetCompositePixels() const {
    if (m_deferredSteps.empty()) {
        return m_composite.OpaquePixels();
    }
    // The steps still waiting for the bars, stitched as Finish would stitch them now.
    scroll::ScrollComposite preview = m_composite;
    scroll::SliceLayout layout = CurrentLayout();
    const std::vector<uint32_t>* previous = nullptr;
    for (const Step& step : m_deferredSteps) {
        ApplyStep(preview, layout, step, previous);
        previous = &step.frame;
    }
    return preview.OpaquePixels();
}

const std::vector<uint32_t>& ScrollingCaptureEngine::Reference() const {
    return m_deferredSteps.empty() ? m_lastFrame : m_deferredSteps.back().frame;
}

void ScrollingCaptureEngine::Pack(const std::vector<uint32_t>& frame, scroll::PackedFrame& packed) const {
    const scroll::SampledColumns columns = scroll::VerticalSearchColumns(m_frameWidth, m_contentLeft, m_contentRight);
    if (!packed.IsPackedFor(frame.data(), m_frameWidth, m_frameHeight, columns)) {
        packed.Pack(frame.data(), m_frameWidth, m_frameHeight, columns);
    }
}

bool ScrollingCaptureEngine::TargetLeftTheRegion() const {
    if (!m_targetWindow) {
        return false;
    }
    RECT now{};
    return !IsWindow(m_targetWindow) || !GetWindowRect(m_targetWindow, &now) || !EqualRect(&now, &m_targetPlace);
}

StitchResult ScrollingCaptureEngine::NoMovementResult() const {
    StitchResult result = StitchedResult(m_lastDirection, 0);
    result.stitched = false;
    result.noMovement = true;
    return result;
}

StitchResult ScrollingCaptureEngine::StitchedResult(ScrollDirection direction, int rows) const {
    StitchResult result;
    result.stitched = true;
    result.offset = rows;
    result.width = m_width;
    result.height = m_height;
    result.stepCount = m_stepCount;
    result.direction = direction;
    return result;
}

void ScrollingCaptureEngine::DropPending() {
    m_pendingFrame.clear();
    m_pendingPacked.Clear();
    m_pendingAgainst = false;
    m_pendingWheel = 0;
}

StitchResult ScrollingCaptureEngine::CaptureAndStitchAuto(int hint) {
    if (!m_active) {
        return StitchResult{};
    }
    std::vector<uint32_t> frame;
    bool grabbed = false;
    ReadWitnessAround([&] { return CaptureFrameToBuffer(frame); }, grabbed);
    if (!grabbed) {
        return StitchResult{};
    }
    // The reference keeps the packing made when it was grabbed; the new frame's packing serves
    // both directions and, when the frame is stitched, the next step.
    Pack(Reference(), m_lastPacked);
    // A frame dropped earlier may have left its packing behind at the address this one now has.
    m_nextPacked.Clear();
    Pack(frame, m_nextPacked);
    m_pair.Compare(m_lastPacked, m_nextPacked, m_headerHeight, m_footerHeight);
    using scroll::VerticalMove;
    // Both directions are asked: a page of look-alike lines can fit a wrong shift one way as well
    // as the true one the other way, and the better fit tells them apart.
    const auto [down, up] = scroll::MatchBothWays(m_pair, kMinOffset, kNoMaxOffset);
    const bool downMoved = down.move == VerticalMove::Moved;
    const bool upMoved = up.move == VerticalMove::Moved;
    if (!downMoved && !upMoved) {
        if (down.move == VerticalMove::NoMatch && up.move == VerticalMove::NoMatch) {
            // A move that kept only a line or so of the last view (Page Down).
            if (const int narrow = TakeNarrowMove(frame, hint)) {
                return LearnAndStitch(frame, m_lockedDirection, narrow);
            }
            if (down.partial || up.partial) {
                // Much of the page is where a move puts it and the rest stays: something over it
                // changed (an animation, a popup), which is no jump; the reference stays. When
                // nearly every row changed, the page moved further than its rows can show.
                return NoMovementResult();
            }
            StitchResult result = Recover(frame, hint);
            result.unmatched = !result.stitched;
            return result;
        }
        DropPending();  // back where the reference was, or nearly
        return NoMovementResult();
    }

    // The way the page went: the locked (or else the wheel's) way unless the other fits clearly
    // better.
    const int preferred = m_directionLocked ? (m_lockedDirection == ScrollDirection::Down ? 1 : -1)
                          : hint < 0        ? 1
                          : hint > 0        ? -1
                                            : 0;
    const int fallback = m_lastDirection == ScrollDirection::Up ? -1 : 1;
    const ScrollDirection direction =
        scroll::ChooseVerticalMove(down, up, preferred, fallback) > 0 ? ScrollDirection::Down : ScrollDirection::Up;
    if (m_directionLocked && direction != m_lockedDirection) {
        // The page went back against the locked direction: nothing is appended, the reference stays.
        DropPending();
        return NoMovementResult();
    }
    const bool sincePending = !m_pendingFrame.empty();
    const int rows = (direction == ScrollDirection::Down ? down : up).offset;
    if (!WitnessAllows(direction, rows, !sincePending)) {
        // A look-alike place: the control itself moved otherwise. The reference stays until a
        // frame the pixels and the control agree on.
        return NoMovementResult();
    }
    m_directionLocked = true;
    m_lockedDirection = direction;
    DropPending();
    if (!sincePending) {
        LearnWheelRows(hint, direction, rows);
    }
    return LearnAndStitch(frame, direction, rows);
}

int ScrollingCaptureEngine::TakeNarrowMove(const std::vector<uint32_t>& frame, int hint) {
    // The locked way, else the wheel's, else down before up: a Page Down or Page Up.
    std::vector<ScrollDirection> ways;
    if (m_directionLocked) {
        ways.push_back(m_lockedDirection);
    } else if (hint != 0) {
        ways.push_back(hint < 0 ? ScrollDirection::Down : ScrollDirection::Up);
    } else {
        ways = {ScrollDirection::Down, ScrollDirection::Up};
    }
    for (const ScrollDirection way : ways) {
        if (!IsVertical(way)) {
            continue;
        }
        const int rows = scroll::FindNarrowOverlapMove(
            Reference().data(), frame.data(), m_frameWidth, m_frameHeight, m_headerHeight, m_footerHeight,
            m_contentBoundsDetected ? m_contentLeft : 0, m_contentBoundsDetected ? m_contentRight : -1,
            way == ScrollDirection::Down);
        if (rows > 0 && WitnessAllows(way, rows, true)) {
            DropPending();
            m_directionLocked = true;
            m_lockedDirection = way;
            return rows;
        }
    }
    return 0;
}

StitchResult ScrollingCaptureEngine::Recover(std::vector<uint32_t>& frame, int hint) {
    // Which way a jump past the reference went: the locked direction, or before anything is
    // locked, the wheel's.
    ScrollDirection way = ScrollDirection::Down;
    if (m_directionLocked) {
        way = m_lockedDirection;
    } else if (hint != 0) {
        way = hint < 0 ? ScrollDirection::Down : ScrollDirection::Up;
    } else {
        KeepPending(frame, hint);
        return NoMovementResult();
    }
    if (!IsVertical(way)) {
        return NoMovementResult();
    }
    const int wheel = m_pendingWheel + hint;  // since the reference was grabbed
    // Once the wheel has taken the page out of reach the other way, nothing is taken as a jump
    // until a frame matches the reference again: the frames in between show rows the image may
    // already hold.
    m_pendingAgainst = m_pendingAgainst || (hint != 0 && !WheelPointsTo(hint, way));
    if (m_pendingAgainst) {
        KeepPending(frame, hint);
        return NoMovementResult();
    }
    if (!m_pendingFrame.empty()) {
        Pack(m_pendingFrame, m_pendingPacked);
        m_pair.Compare(m_pendingPacked, m_nextPacked, m_headerHeight, m_footerHeight);
        const scroll::VerticalMatch match = m_pair.Match(way == ScrollDirection::Down, kMinOffset, kNoMaxOffset);
        if (match.move == scroll::VerticalMove::Moved) {
            // Two frames in a row share nothing with the reference, and the second continues from
            // the first the locked way: the first shows where the page went, not something passing
            // over it. It goes in whole, and this one continues from it.
            const int jumped = StitchJump(m_pendingFrame, way).offset;
            StitchResult result = LearnAndStitch(frame, way, match.offset);
            result.offset += jumped;
            return result;
        }
        if (match.move != scroll::VerticalMove::NoMatch) {
            // The page stays where it is: a jump only when the wheel is known to have taken it
            // past the view, otherwise something may be covering it (a dialog, a menu).
            m_pendingWheel = wheel;
            return WheelPassedTheView(wheel, way) ? StitchJump(m_pendingFrame, way) : NoMovementResult();
        }
    }
    if (const int known = WitnessJumpRows(way); known > 0) {
        // The control says how far it went: a move that kept part of the view is stitched at that
        // size, one past the view is a jump.
        if (known >= scroll::ScrollComposite::ContentRows(CurrentLayout())) {
            return StitchJump(frame, way);
        }
        if (OverlapAgrees(Reference().data(), frame.data(), m_frameWidth, m_headerHeight,
                          m_frameHeight - m_footerHeight, known, way == ScrollDirection::Down,
                          m_contentBoundsDetected ? m_contentLeft : 0,
                          m_contentBoundsDetected ? m_contentRight : m_frameWidth - 1)) {
            DropPending();
            return LearnAndStitch(frame, way, known);
        }
    }
    if (WheelPassedTheView(wheel, way)) {
        return StitchJump(frame, way);
    }
    // Nothing says where the page is: the reference stays and the next frame decides.
    KeepPending(frame, hint);
    return NoMovementResult();
}

void ScrollingCaptureEngine::KeepPending(std::vector<uint32_t>& frame, int hint) {
    m_pendingWheel += hint;
    m_pendingFrame = std::move(frame);
    std::swap(m_pendingPacked, m_nextPacked);
}

bool ScrollingCaptureEngine::WheelPassedTheView(int wheel, ScrollDirection way) const {
    if (!WheelPointsTo(wheel, way) || m_rowsPerNotch <= 0) {
        return false;
    }
    const double rows = m_rowsPerNotch * std::abs(wheel) / WHEEL_DELTA;
    return rows >= scroll::ScrollComposite::ContentRows(CurrentLayout());
}

void ScrollingCaptureEngine::LearnWheelRows(int hint, ScrollDirection direction, int rows) {
    // Only a step the wheel alone explains: its rows per notch, the largest seen (a grab in the
    // middle of a smooth scroll shows only part of the move).
    if (WheelPointsTo(hint, direction) && rows > 0) {
        m_rowsPerNotch = std::max(m_rowsPerNotch, static_cast<double>(rows) * WHEEL_DELTA / std::abs(hint));
    }
}

StitchResult ScrollingCaptureEngine::StitchJump(std::vector<uint32_t>& frame, ScrollDirection direction) {
    // The frame shares no row with the reference within reach: everything it shows is new, and
    // the rows between were never on the screen.
    const bool fromPending = &frame == &m_pendingFrame;
    m_directionLocked = true;
    m_lockedDirection = direction;
    m_lastDirection = direction;
    Step step;
    step.direction = direction;
    step.rows = scroll::ScrollComposite::ContentRows(CurrentLayout());
    step.jump = true;
    step.frame = std::move(frame);
    const int rows = step.rows;
    CommitStep(std::move(step));
    ++m_stepCount;
    m_witness.reference = fromPending ? WitnessReading{} : m_frameReading;
    if (fromPending) {
        std::swap(m_lastPacked, m_pendingPacked);
        DropPending();
    } else {
        std::swap(m_lastPacked, m_nextPacked);
        m_nextPacked.Clear();
        DropPending();
    }
    StitchResult result = StitchedResult(direction, rows);
    result.jumped = true;
    return result;
}

StitchResult ScrollingCaptureEngine::CaptureAndStitchCurrent(ScrollDirection direction) {
    if (!m_active) {
        return StitchResult{};
    }
    std::vector<uint32_t> frame;
    m_frameReading = WitnessReading{};
    if (!CaptureFrameToBuffer(frame)) {
        return StitchResult{};
    }
    int offset = 0;
    if (IsVertical(direction)) {
        Pack(Reference(), m_lastPacked);
        m_nextPacked.Clear();
        Pack(frame, m_nextPacked);
        m_pair.Compare(m_lastPacked, m_nextPacked, m_headerHeight, m_footerHeight);
        const scroll::VerticalMatch match = m_pair.Match(direction == ScrollDirection::Down, kMinOffset, kNoMaxOffset);
        offset = match.move == scroll::VerticalMove::Moved ? match.offset : 0;
    } else {
        // Columns are added whatever the bars are, so the rows kept for them go in first.
        SettleLayout();
        offset = direction == ScrollDirection::Left
                     ? scroll::DetectHorizontalOffsetLeft(m_lastFrame.data(), frame.data(), m_frameWidth,
                                                          m_frameHeight, kMinOffset, kNoMaxOffset)
                     : scroll::DetectHorizontalOffsetRight(m_lastFrame.data(), frame.data(), m_frameWidth,
                                                           m_frameHeight, kMinOffset, kNoMaxOffset);
        m_nextPacked.Clear();
    }
    if (offset < kMinOffset) {
        return NoMovementResult();
    }
    return LearnAndStitch(frame, direction, offset);
}

StitchResult ScrollingCaptureEngine::ScrollAndCapture(ScrollDirection direction, int waitMs) {
    if (!m_active) {
        return StitchResult{};
    }
    m_lastDirection = direction;
    ui::GiveForeground(m_targetWindow);
    POINT saved{};
    const bool haveCursor = GetCursorPos(&saved) != FALSE;
    SetCursorPos(m_region.left + (m_region.right - m_region.left) / 2, m_region.top + (m_region.bottom - m_region.top) / 2);
    Sleep(kCursorSettleMs);
    INPUT input{};
    input.type = INPUT_MOUSE;
    const bool vertical = IsVertical(direction);
    input.mi.dwFlags = vertical ? MOUSEEVENTF_WHEEL : MOUSEEVENTF_HWHEEL;
    const int delta = (direction == ScrollDirection::Down || direction == ScrollDirection::Left) ? -kAutomaticWheelDelta
                                                                                                 : kAutomaticWheelDelta;
    input.mi.mouseData = static_cast<DWORD>(delta);
    SendInput(1, &input, sizeof(INPUT));
    Sleep(kWheelSettleMs);
    if (haveCursor) {
        SetCursorPos(saved.x, saved.y);
    }
    constexpr int kSettled = static_cast<int>(kCursorSettleMs + kWheelSettleMs);
    Sleep(static_cast<DWORD>(std::max(0, waitMs > kSettled ? waitMs - kSettled : waitMs)));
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
    m_pairHeader = m_headerHeight;
    m_pairFooter = m_footerHeight;
    if (LayoutSettled() || !IsVertical(direction)) {
        return;
    }
    // The columns where the page scrolls, once known or as this pair shows them.
    int left = m_contentLeft;
    int right = m_contentRight;
    if (!m_contentBoundsDetected) {
        const scroll::ScrollBounds bounds =
            scroll::DetectScrollBounds(Reference().data(), frame.data(), m_frameWidth, m_frameHeight);
        left = bounds.valid && bounds.narrowerThanFrame ? bounds.left : 0;
        right = bounds.valid && bounds.narrowerThanFrame ? std::min(m_frameWidth - 1, bounds.right) : 0;
    }
    const scroll::FixedBarEstimate seen =
        scroll::EstimateFixedBars(Reference().data(), frame.data(), m_frameWidth, m_frameHeight, offset,
                                  direction == ScrollDirection::Down, left, right);
    m_pairHeader = std::max(seen.header, 0);
    m_pairFooter = std::max(seen.footer, 0);
    // A bar counts once two pairs agree on its height; a pair that cannot tell changes nothing.
    auto confirm = [](int estimate, BarEstimates& seen, bool& confirmed, int32_t& height) {
        if (confirmed || estimate < 0) {
            return;
        }
        if (estimate == seen.last) {
            confirmed = true;
            height = estimate;
        }
        seen.last = estimate;
        seen.least = seen.count == 0 ? estimate : std::min(seen.least, estimate);
        ++seen.count;
    };
    confirm(seen.header, m_headerSeen, m_headerConfirmed, m_headerHeight);
    confirm(seen.footer, m_footerSeen, m_footerConfirmed, m_footerHeight);
    ++m_layoutPairs;
    if ((m_headerConfirmed && m_footerConfirmed) || m_layoutPairs >= kLayoutDecisionPairs) {
        SettleLayout();
    }
}

void ScrollingCaptureEngine::SettleLayout() {
    if (m_headerFooterDetected) {
        return;
    }
    // A bar whose height the pairs never agreed on, though each found one (the blank rows above a
    // status bar counted by some pairs and not others): the rows every pair found fixed.
    if (!m_headerConfirmed) {
        m_headerHeight = m_headerSeen.count >= 2 ? m_headerSeen.least : 0;
    }
    if (!m_footerConfirmed) {
        m_footerHeight = m_footerSeen.count >= 2 ? m_footerSeen.least : 0;
    }
    if (m_headerHeight + m_footerHeight > m_frameHeight - kMinScrollingRows) {
        m_headerHeight = 0;
        m_footerHeight = 0;
    }
    m_headerConfirmed = true;
    m_footerConfirmed = true;
    m_headerFooterDetected = true;
    if (m_deferredSteps.empty()) {
        return;
    }
    const scroll::SliceLayout layout = CurrentLayout();
    const std::vector<uint32_t>* previous = nullptr;
    for (const Step& step : m_deferredSteps) {
        ApplyStep(m_composite, layout, step, previous);
        previous = &step.frame;
    }
    // The last kept frame stays the reference; its buffer moves, so its packing stays valid.
    m_lastFrame = std::move(m_deferredSteps.back().frame);
    m_deferredSteps.clear();
    m_width = m_composite.Width();
    m_height = m_composite.Height();
}

bool ScrollingCaptureEngine::ApplyStep(scroll::ScrollComposite& composite, const scroll::SliceLayout& sharedLayout,
                                       const Step& step, const std::vector<uint32_t>* previous) {
    scroll::SliceLayout layout = sharedLayout;
    layout.marginsMovingWithPage = step.marginsMoving.empty() ? nullptr : &step.marginsMoving;
    layout.previousFrame = previous && !previous->empty() ? previous : nullptr;
    switch (step.direction) {
        case ScrollDirection::Down:
            return step.jump ? composite.AppendContent(step.frame, layout)
                             : composite.AppendRows(step.frame, layout, step.rows);
        case ScrollDirection::Up:
            return step.jump ? composite.PrependContent(step.frame, layout)
                             : composite.PrependRows(step.frame, layout, step.rows);
        case ScrollDirection::Left:
            return composite.PrependColumns(step.frame, layout.frameWidth, layout.frameHeight, step.rows);
        case ScrollDirection::Right:
            return composite.AppendColumns(step.frame, layout.frameWidth, layout.frameHeight, step.rows);
    }
    return false;
}

void ScrollingCaptureEngine::CommitStep(Step step) {
    if (LayoutSettled()) {
        ApplyStep(m_composite, CurrentLayout(), step, &m_lastFrame);
        m_composite.Reserve(m_frameHeight, kReserveChunksPerStep);
        m_width = m_composite.Width();
        m_height = m_composite.Height();
        m_lastFrame = std::move(step.frame);
        return;
    }
    // Kept until the bars are known; the height it will add does not depend on them.
    m_height = std::min(m_height + step.rows, scroll::ScrollComposite::kMaxRows);
    m_deferredSteps.push_back(std::move(step));
    m_lastFrame.clear();
}

void ScrollingCaptureEngine::LearnScrollbar(std::vector<uint32_t>& frame, ScrollDirection direction, int offset) {
    if (m_scrollbarWidth != 0 || !IsVertical(direction)) {
        return;
    }
    const int width =
        scroll::DetectRightScrollbarWidth(Reference().data(), frame.data(), m_frameWidth, m_frameHeight, offset,
                                          direction == ScrollDirection::Down, m_pairHeader, m_pairFooter);
    if (width < kMinScrollbarWidth || width >= m_frameWidth) {
        return;
    }
    m_scrollbarWidth = width;
    const int lastColumn = m_frameWidth - width - 1;
    CropCompositeHorizontally(0, m_width - width - 1);
    if (!m_lastFrame.empty()) {
        CropFrameHorizontally(m_lastFrame, m_frameWidth, 0, lastColumn, m_frameHeight);
    }
    for (Step& step : m_deferredSteps) {
        CropFrameHorizontally(step.frame, m_frameWidth, 0, lastColumn, m_frameHeight);
        if (step.marginsMoving.size() > static_cast<size_t>(lastColumn + 1)) {
            step.marginsMoving.resize(static_cast<size_t>(lastColumn + 1));
        }
    }
    if (!m_pendingFrame.empty()) {
        CropFrameHorizontally(m_pendingFrame, m_frameWidth, 0, lastColumn, m_frameHeight);
    }
    CropFrameHorizontally(frame, m_frameWidth, 0, lastColumn, m_frameHeight);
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
    const scroll::ScrollBounds bounds =
        scroll::DetectScrollBounds(Reference().data(), frame.data(), m_frameWidth, m_frameHeight);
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

void ScrollingCaptureEngine::LearnWiderContent(const std::vector<uint32_t>& frame, ScrollDirection direction,
                                                int offset) {
    if (!m_contentBoundsDetected || !IsVertical(direction)) {
        return;
    }
    // Rows stitched before the wider content came keep their margins; what is stitched from now
    // on carries it.
    const auto [left, right] =
        scroll::WidenContentColumns(Reference().data(), frame.data(), m_frameWidth, m_frameHeight, offset,
                                    direction == ScrollDirection::Down, m_pairHeader, m_pairFooter, m_contentLeft,
                                    m_contentRight);
    if (left == m_contentLeft && right == m_contentRight) {
        return;
    }
    // The reference is the frame whose new rows first showed the wider content; until now they
    // had the margins filled.
    if (m_deferredSteps.empty() && !m_lastFrame.empty()) {
        const scroll::SliceLayout layout = CurrentLayout();
        m_composite.RecopyLastSliceColumns(m_lastFrame, layout, left, m_contentLeft - 1);
        m_composite.RecopyLastSliceColumns(m_lastFrame, layout, m_contentRight + 1, right);
    }
    m_contentLeft = left;
    m_contentRight = right;
}

StitchResult ScrollingCaptureEngine::LearnAndStitch(std::vector<uint32_t>& frame, ScrollDirection direction,
                                                    int offset) {
    LearnHeaderFooter(frame, direction, offset);
    LearnScrollbar(frame, direction, offset);
    LearnContentColumns(frame, direction);
    LearnWiderContent(frame, direction, offset);

    m_lastDirection = direction;
    Step step;
    step.direction = direction;
    step.rows = offset;
    if (IsVertical(direction)) {
        // Before the content columns are known every column may turn out to be a margin: the
        // step may be stitched only once they are.
        step.marginsMoving = scroll::MarginColumnsMovingWithPage(
            Reference().data(), frame.data(), m_frameWidth, m_frameHeight, offset, direction == ScrollDirection::Down,
            m_pairHeader, m_pairFooter, m_contentBoundsDetected ? m_contentLeft : 0,
            m_contentBoundsDetected ? m_contentRight : -1);
    }
    step.frame = std::move(frame);
    CommitStep(std::move(step));
    ++m_stepCount;
    // The frame's pixels moved without being copied, so its packing stays valid; learning that
    // changed the columns (a cut scrollbar, settled content columns) makes the next step pack
    // it again.
    std::swap(m_lastPacked, m_nextPacked);
    m_nextPacked.Clear();
    m_witness.reference = m_frameReading;
    return StitchedResult(direction, offset);
}

void ScrollingCaptureEngine::ReadWitnessAround(const std::function<bool()>& grab, bool& grabbed) {
    const WitnessReading before = m_witness.Read();
    grabbed = grab();
    m_frameReading = ScrollPositionWitness::Settled(before, m_witness.Read());
}

bool ScrollingCaptureEngine::WitnessAllows(ScrollDirection direction, int rows, bool learn) {
    int32_t units = 0;
    if (!IsVertical(direction) || !ScrollPositionWitness::UnitsMoved(m_witness.reference, m_frameReading, units)) {
        return true;  // the control says nothing: the pixels alone decide
    }
    const int down = direction == ScrollDirection::Down ? rows : -rows;
    if (WitnessContradicts(m_witness.scale, down, units)) {
        const bool wayContradicted = (down > 0 && units < 0) || (down < 0 && units > 0);
        m_witness.scale = AfterJudgedMove(m_witness.scale, !wayContradicted);
        return false;
    }
    m_witness.scale = AfterJudgedMove(m_witness.scale, false);
    if (learn) {
        m_witness.scale = LearnRowsPerUnit(m_witness.scale, down, units);
    }
    return true;
}

int ScrollingCaptureEngine::WitnessJumpRows(ScrollDirection direction) const {
    int32_t units = 0;
    if (!IsVertical(direction) || !ScrollPositionWitness::UnitsMoved(m_witness.reference, m_frameReading, units)) {
        return 0;
    }
    const int rows = capture::WitnessJumpRows(m_witness.scale, units);
    return direction == ScrollDirection::Down ? rows : -rows;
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

}  // namespace tesselora::capture
