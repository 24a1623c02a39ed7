#include "capture/scrolling_capture_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "app/scoped_handles.h"
#include "capture/gdi_capture.h"
#include "capture/scroll_pixel_rows.h"
#include "capture/scroll_settle_rules.h"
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
// A round trip of a message to the scrolled window returns once it has handled everything sent
// before; a window that does not answer within this long is not waited for.
constexpr UINT kPaintRoundTripMs = 50;

bool IsVertical(ScrollDirection direction) {
    return direction == ScrollDirection::Down || direction == ScrollDirection::Up;
}

// Whether a wheel delta (negative: towards the user) takes the page `way`.
bool WheelPointsTo(int wheel, ScrollDirection way) {
    return (way == ScrollDirection::Down && wheel < 0) || (way == ScrollDirection::Up && wheel > 0);
}

// The deepest visible child of `root` at `point` (screen coordinates): the control a wheel turned
// there scrolls, and whose own position witnesses the page's moves.
HWND ControlAt(HWND root, POINT point) {
    HWND window = root;
    for (int depth = 0; window && depth < 16; ++depth) {
        POINT local = point;
        ScreenToClient(window, &local);
        HWND child = ChildWindowFromPointEx(window, local, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
        if (!child || child == window) {
            break;
        }
        window = child;
    }
    return window;
}

// A move queues a paint that the window handles once its queue is otherwise empty: the first
// round trip waits for what it is busy with (the wheel), the second for what came next (the
// paint), so a grab after them finds the view painted.
void AwaitPaint(HWND window) {
    if (!window || !IsWindow(window)) {
        return;
    }
    for (int trip = 0; trip < 2; ++trip) {
        LRESULT answer = 0;
        if (!SendAndAwaitAnswer(window, WM_NULL, 0, 0, kPaintRoundTripMs, answer)) {
            return;
        }
    }
}

// The caret's rectangle, which GetGUIThreadInfo tells for a thread of any process, where `control`
// owns it.
bool ReadCaretOf(HWND control, RECT& onScreen) {
    if (!control || !IsWindow(control)) {
        return false;
    }
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    const DWORD thread = GetWindowThreadProcessId(control, nullptr);
    if (thread == 0 || !GetGUIThreadInfo(thread, &info) || info.hwndCaret != control || IsRectEmpty(&info.rcCaret)) {
        return false;
    }
    onScreen = info.rcCaret;
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
    return true;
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

void ScrollingCaptureEngine::SetPaintWait(PaintWait wait) { m_paintWait = std::move(wait); }

HWND ScrollingCaptureEngine::PaintedWindow() const {
    return m_witness.Window() ? m_witness.Window() : m_targetWindow;
}

void ScrollingCaptureEngine::SetOffsetWitness(OffsetWitness witness) { m_offsetWitness = std::move(witness); }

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

HWND ScrollingCaptureEngine::WitnessWindowFor(const RECT& region) const {
    // The control under the mouse, which the wheel scrolls (a window of two panes scrolls only the
    // one it is over); the region's centre when the mouse is elsewhere.
    POINT at{region.left + (region.right - region.left) / 2, region.top + (region.bottom - region.top) / 2};
    POINT cursor{};
    if (GetCursorPos(&cursor) && PtInRect(&region, cursor)) {
        at = cursor;
    }
    HWND root = m_targetWindow && IsWindow(m_targetWindow) ? m_targetWindow : nullptr;
    if (!root) {
        HWND under = WindowFromPoint(at);
        root = under ? GetAncestor(under, GA_ROOT) : nullptr;
    }
    return root ? ControlAt(root, at) : nullptr;
}

void ScrollingCaptureEngine::ControlEdges(const RECT& region) {
    m_controlTop = 0;
    m_controlBottom = 0;
    HWND control = m_witness.Window();
    RECT client{};
    if (m_controlClientReader) {
        if (!m_controlClientReader(control, client)) {
            return;
        }
    } else if (!m_framesFromScreen || !control || !IsWindow(control) || !GetClientRect(control, &client)) {
        return;
    } else {
        MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&client), 2);
    }
    // A client area that reaches past the region's edge leaves no bar at that edge (a region
    // drawn inside the control); only a control that holds the region's middle and leaves enough
    // rows to scroll says anything.
    const int top = std::max(0, static_cast<int>(client.top - region.top));
    const int bottom = std::max(0, static_cast<int>(region.bottom - client.bottom));
    const int height = static_cast<int>(region.bottom - region.top);
    if (top >= height / 2 || bottom >= height / 2 || height - top - bottom < kMinScrollingRows) {
        return;
    }
    m_controlTop = top;
    m_controlBottom = bottom;
}

bool ScrollingCaptureEngine::ReadCaret(RECT& onScreen) const {
    if (m_caretReader) {
        return m_caretReader(m_witness.Window(), onScreen);
    }
    return m_framesFromScreen && ReadCaretOf(m_witness.Window(), onScreen);
}

scroll::CaretColumns ScrollingCaptureEngine::CaretOnFrame(bool knownBefore, const RECT& before, bool knownAfter,
                                                          const RECT& after) const {
    // The caret may have moved to another line meanwhile, but where it changed columns the grabs
    // may show it at either place.
    if (!knownBefore || !knownAfter || before.left != after.left || before.right != after.right) {
        return {};
    }
    const int from = before.left - m_region.left;
    const int to = before.right - m_region.left;
    const auto inFrame = [&](const RECT& caret) {
        return caret.bottom > m_region.top && caret.top < m_region.top + m_frameHeight;
    };
    if (to <= 0 || from >= m_frameWidth || !(inFrame(before) || inFrame(after))) {
        return {};
    }
    return scroll::CaretColumns{std::max(from, 0), std::min(to, m_frameWidth)};
}

void ScrollingCaptureEngine::WaitForPaint() {
    if (m_paintWait) {
        m_paintWait(PaintedWindow());
    } else if (m_framesFromScreen) {
        AwaitPaint(PaintedWindow());
    }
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
    m_expectStill = false;
    m_witness.Attach(m_witnessWindow ? m_witnessWindow : m_framesFromScreen ? WitnessWindowFor(rect) : nullptr);
    ControlEdges(rect);
    // The first view, too, is taken once two grabs agree: the target may still be painting
    // after it came forward. Rows outside the scrolled control are never compared as the page's,
    // even before the pairs learn the bars: a font box or a status line redrawn with the caret
    // would spoil every join.
    m_headerHeight = m_controlTop;
    m_footerHeight = m_controlBottom;
    m_contentLeft = 0;
    m_contentRight = m_frameWidth - 1;
    bool settled = false;
    m_grabsLastStep = 0;
    const bool grabbed = CaptureSettledFrame(m_lastFrame, settled);
    m_nextPacked.Clear();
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
    m_notchSizes.clear();
    m_missing.Clear();
    m_unjoinedFrame.clear();
    m_marginsSeenMoving.clear();
    m_wheelSinceReference = 0;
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
    m_settleFrame.clear();
    m_settleFrame.shrink_to_fit();
    m_lastSeen.clear();
    m_lastSeen.shrink_to_fit();
    m_spareFrames.clear();
    m_spareFrames.shrink_to_fit();
    m_lastPacked.Clear();
    m_nextPacked.Clear();
    m_pendingPacked.Clear();
    m_rowsAgainst.Clear();
    m_expectStill = false;
    m_marginsSeenMoving.clear();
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
    m_missing.Clear();
    m_unjoinedFrame.clear();
    m_unjoinedFrame.shrink_to_fit();
}

HBITMAP ScrollingCaptureEngine::Finish() {
    if (m_active) {
        SettleLayout();
        NoteUnjoinedAtEnd();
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
    std::tie(layout.headerHeight, layout.footerHeight) = SettledBars();
    const std::vector<uint32_t>* previous = nullptr;
    for (const Step& step : m_deferredSteps) {
        ApplyStep(preview, layout, step, previous, m_marginsSeenMoving);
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

std::vector<uint32_t> ScrollingCaptureEngine::TakeFrameBuffer() {
    if (m_spareFrames.empty()) {
        return {};
    }
    std::vector<uint32_t> frame = std::move(m_spareFrames.back());
    m_spareFrames.pop_back();
    return frame;
}

void ScrollingCaptureEngine::GiveBackFrameBuffer(std::vector<uint32_t>& frame) {
    for (scroll::PackedFrame* packed : {&m_lastPacked, &m_nextPacked, &m_pendingPacked}) {
        if (!packed->Empty() && packed->Pixels() == frame.data()) {
            packed->Clear();
        }
    }
    if (frame.capacity() > 0 && m_spareFrames.size() < kSpareFrames) {
        frame.clear();
        m_spareFrames.push_back(std::move(frame));
    }
    frame = std::vector<uint32_t>();
}

void ScrollingCaptureEngine::DropPending() {
    GiveBackFrameBuffer(m_pendingFrame);
    m_pendingPacked.Clear();
    m_pendingAgainst = false;
    m_pendingWheel = 0;
}

bool ScrollingCaptureEngine::CaptureSettledFrame(std::vector<uint32_t>& frame, bool& settled) {
    settled = false;
    ++m_grabsLastStep;
    // A packing left from the step before may be of a buffer this step's grab now has.
    m_nextPacked.Clear();
    m_rowsAgainst.Clear();
    // The control's position is read before the paint the grabs wait for: the position it has
    // then is the one that paint shows. A move handled by the last grab makes the read after
    // differ, and the frame's reading unknown.
    const WitnessReading before = m_witness.Read();
    // So is the caret's place: the grabs may show it there or where the control draws it next.
    RECT caretBefore{};
    const bool caretKnownBefore = ReadCaret(caretBefore);
    WaitForPaint();
    const auto done = [&](bool grabbed) {
        m_frameReadBefore = before;
        m_frameReadAfter = m_witness.Read();
        m_frameReading = ScrollPositionWitness::Settled(before, m_frameReadAfter);
        RECT caretAfter{};
        const bool caretKnownAfter = ReadCaret(caretAfter);
        m_frameCaret = CaretOnFrame(caretKnownBefore, caretBefore, caretKnownAfter, caretAfter);
        return grabbed;
    };
    if (!CaptureFrameToBuffer(frame)) {
        return done(false);
    }
    // The grabs that follow come straight after one another: a paint still going on shows as
    // two that differ.
    for (int grabs = 1; grabs < kMaxSettleGrabs; ++grabs) {
        std::swap(frame, m_settleFrame);
        ++m_grabsLastStep;
        if (!CaptureFrameToBuffer(frame)) {
            return done(false);
        }
        if (GrabsAgreePacking(m_settleFrame, frame)) {
            settled = true;
            return done(true);
        }
    }
    return done(true);
}

bool ScrollingCaptureEngine::GrabsAgreePacking(const std::vector<uint32_t>& before, const std::vector<uint32_t>& grab) {
    // Row by row, and each row of the grab packed for the search while it is at hand: a 4K frame
    // read once more from memory costs about as much as the packing itself.
    const bool packing = m_nextPacked.Begin(grab.data(), m_frameWidth, m_frameHeight,
                                            scroll::VerticalSearchColumns(m_frameWidth, m_contentLeft, m_contentRight));
    // After a step that joined nothing the page is likely still, and then the search over every
    // pixel and the look for a blinking cursor each compare the whole frame with the reference in
    // place: their answers are noted here, while the rows are at hand.
    const std::vector<uint32_t>& reference = Reference();
    const auto [x0, x1] = ExactColumns();
    const bool noting = m_expectStill && reference.size() == grab.size() && reference.data() != grab.data() &&
                        m_rowsAgainst.Begin(reference.data(), grab.data(), m_frameWidth, m_frameHeight, x0, x1);
    const int top = std::clamp(m_headerHeight, 0, m_frameHeight);
    const int bottom = std::clamp(m_frameHeight - m_footerHeight, top, m_frameHeight);
    const size_t width = static_cast<size_t>(m_frameWidth);
    for (int y = 0; y < m_frameHeight; ++y) {
        const size_t at = static_cast<size_t>(y) * width;
        if (y >= top && y < bottom &&
            !scroll::FramesAgree(before.data() + at, grab.data() + at, m_frameWidth, 1, 0, 0)) {
            m_nextPacked.Clear();
            m_rowsAgainst.Clear();
            return false;
        }
        if (packing) {
            m_nextPacked.PackRow(y);
        }
        if (noting) {
            m_rowsAgainst.Note(y);
        }
    }
    if (packing) {
        m_nextPacked.Finish();
    }
    return true;
}

std::pair<int, int> ScrollingCaptureEngine::ExactColumns() const {
    int x0 = m_contentBoundsDetected ? m_contentLeft : 0;
    int x1 = m_contentBoundsDetected ? m_contentRight + 1 : m_frameWidth;
    if (m_scrollbarWidth == 0) {
        x1 = std::min(x1, scroll::ColumnsClearOfScrollbar(m_frameWidth));
    }
    return {std::clamp(x0, 0, m_frameWidth), std::clamp(x1, 0, m_frameWidth)};
}

bool ScrollingCaptureEngine::JoinIsSure(const std::vector<uint32_t>& prev, const std::vector<uint32_t>& cur,
                                        ScrollDirection direction, int offset, bool fromReference) const {
    if (m_offsetWitness && !m_offsetWitness(direction, offset)) {
        return false;
    }
    const auto witness = [&](ScrollDirection way, int rows) {
        return fromReference ? WitnessOn(way, rows) : WitnessSays::Nothing;
    };
    if (witness(direction, offset) == WitnessSays::Contradicts) {
        return false;
    }
    // The control itself moved by this many rows: a look-alike place elsewhere is no rival.
    const bool confirmed = witness(direction, offset) == WitnessSays::Confirms;
    const bool down = direction == ScrollDirection::Down;
    const auto [x0, x1] = ExactColumns();
    const std::pair<int, int> band = scroll::ChangedBand(prev.data(), cur.data(), m_frameWidth, m_frameHeight,
                                                         m_headerHeight, m_footerHeight, x0, x1);
    // The move joined must show a narrow overlap's worth of rows; another shift already fits as
    // well when a couple of rows that show something agree under it, nothing contradicting.
    constexpr int kRivalRows = 2;
    std::vector<uint8_t> bar;
    // Every shift below meets the same rows again: which are one colour is read once.
    scroll::OneColourRows prevRows;
    scroll::OneColourRows curRows;
    prevRows.Reset(prev.data(), m_frameWidth, m_frameHeight, x0, x1);
    curRows.Reset(cur.data(), m_frameWidth, m_frameHeight, x0, x1);
    const auto misfit = [&](int rows, bool way, int minShownRows, int* shownRows) {
        return scroll::OverlapMisfit(prev.data(), cur.data(), m_frameWidth, band, rows, way, x0, x1, minShownRows,
                                     shownRows, bar.empty() ? nullptr : &bar, kUnlearnedBarRows, &prevRows, &curRows);
    };
    int shown = 0;
    int fit = misfit(offset, down, scroll::kNarrowOverlapRows, &shown);
    if (fit < 0) {
        // A pane's scrollbar within the columns compared: its thumb is no evidence against the move.
        bar = scroll::ColumnsMovingOnTheirOwn(prev.data(), cur.data(), m_frameWidth, band, x0, x1);
        fit = misfit(offset, down, scroll::kNarrowOverlapRows, &shown);
    }
    if (fit < 0) {
        return false;
    }
    // The overlap's rows recurring elsewhere in either frame (a table of look-alike rows): the
    // page may have moved by a period more, past what the shifts below can show.
    const int overlap = band.second - offset - band.first;
    const int prevFrom = down ? band.second - overlap : band.first;
    const int curFrom = down ? band.first : band.second - overlap;
    if (!confirmed &&
        (scroll::StretchRecurs(prev.data(), m_frameWidth, prevFrom, prevFrom + overlap, band.first, band.second, x0,
                               x1, &prevRows) ||
         scroll::StretchRecurs(cur.data(), m_frameWidth, curFrom, curFrom + overlap, band.first, band.second, x0, x1,
                               &curRows))) {
        return false;
    }
    // The wheel turned since the reference, at the rows a notch has moved the page so far, or
    // the session's own witness, may rule another shift out.
    const int predicted = WheelPointsTo(m_wheelSinceReference, direction) && m_rowsPerNotch > 0
                              ? static_cast<int>(m_rowsPerNotch * std::abs(m_wheelSinceReference) / WHEEL_DELTA + 0.5)
                              : 0;
    const auto ruledOut = [&](int rows, bool way) {
        const ScrollDirection rival = way ? ScrollDirection::Down : ScrollDirection::Up;
        if (m_offsetWitness && !m_offsetWitness(rival, rows)) {
            return true;
        }
        if (witness(rival, rows) == WitnessSays::Contradicts) {
            return true;
        }
        return predicted > 0 && offset == predicted && (rows != predicted || way != down);
    };
    // Every other shift, either way: one that fits as well (a caret's pixels no worse) leaves the
    // pixels unable to tell the two apart, as on a table of look-alike rows.
    for (const bool way : {true, false}) {
        for (int rows = 1; rows < band.second - band.first; ++rows) {
            if (rows == offset && way == down) {
                continue;
            }
            // A shift that explains under half the rows the move does leaves the rest to chance
            // (three lines of prose whose words repeat further down); the move's own overlap
            // repeating itself is caught above.
            int otherShown = 0;
            const int other = misfit(rows, way, kRivalRows, &otherShown);
            if (other >= 0 && other <= fit && 2 * otherShown >= shown && !ruledOut(rows, way)) {
                return false;
            }
        }
    }
    return true;
}

StitchResult ScrollingCaptureEngine::CaptureAndStitchAuto(int hint) {
    if (!m_active) {
        return StitchResult{};
    }
    std::vector<uint32_t> frame = TakeFrameBuffer();
    bool settled = false;
    m_grabsLastStep = 0;
    m_staleRefused = false;
    if (!CaptureSettledFrame(frame, settled)) {
        GiveBackFrameBuffer(frame);
        return StitchResult{};
    }
    m_wheelSinceReference += hint;
    StitchResult result;
    if (settled) {
        // A frame whose revealed rows still show the view before the move was grabbed before the
        // window's paint reached the screen: it is grabbed again a few times. Frames fed by a
        // caller are taken as they are after the last grab; the screen's never.
        for (int regrab = 0;; ++regrab) {
            m_refuseStaleRows = regrab < kStaleRegrabs || m_framesFromScreen;
            m_regrabbed = regrab > 0;
            m_staleRefused = false;
            result = StitchSettledFrame(frame, hint);
            if (!m_staleRefused || regrab == kStaleRegrabs) {
                break;
            }
            Sleep(kStaleRegrabMs);
            if (!CaptureSettledFrame(frame, settled)) {
                GiveBackFrameBuffer(frame);
                return StitchResult{};
            }
            if (!settled) {
                break;
            }
        }
        m_refuseStaleRows = false;
        m_regrabbed = false;
    }
    if (!settled || m_staleRefused) {
        // A view still being painted: the next step grabs it again.
        result = NoMovementResult();
        result.unsettled = true;
    }
    if (result.stitched) {
        m_wheelSinceReference = 0;
    }
    if (result.stitched) {
        m_unjoinedFrame.clear();
    } else {
        // The last view that was not joined, unless it shows what the reference does but for a
        // few rows in place (a console's blinking cursor): should the capture end on it, what it
        // shows may be missing from the image. A view still being painted counts too: the page
        // is elsewhere, and a capture that ends while its grabs never agree has not taken what
        // it shows.
        const std::vector<uint32_t>& shown = !frame.empty() ? frame : m_pendingFrame;
        const std::vector<uint32_t>& reference = Reference();
        const auto [x0, x1] = ExactColumns();
        if (shown.size() == reference.size() &&
            !scroll::DifferOnlyInPlace(reference.data(), shown.data(), m_frameWidth, m_headerHeight,
                                       m_frameHeight - m_footerHeight, x0, x1, scroll::kBlinkRows, &m_rowsAgainst)) {
            m_unjoinedFrame = shown;
            m_unjoinedReadBefore = m_frameReadBefore;
            m_unjoinedReadAfter = m_frameReadAfter;
        } else {
            m_unjoinedFrame.clear();
        }
    }
    result.missingStretches = static_cast<int32_t>(m_missing.Places().size());
    GiveBackFrameBuffer(frame);  // a frame not taken (one taken has moved on)
    // The grab before the last agrees with the frame the step looked at: kept, without a copy, as
    // what the screen showed.
    if (settled) {
        std::swap(m_lastSeen, m_settleFrame);
    } else {
        m_lastSeen.clear();
    }
    m_rowsAgainst.Clear();
    m_expectStill = !result.stitched;
    return result;
}

StitchResult ScrollingCaptureEngine::StitchSettledFrame(std::vector<uint32_t>& frame, int hint) {
    // The reference keeps the packing made when it was grabbed; the new frame's packing serves
    // both directions and, when the frame is stitched, the next step.
    Pack(Reference(), m_lastPacked);
    // Packed while it was compared with the grab before (or, when it could not be, now).
    Pack(frame, m_nextPacked);
    m_pair.Compare(m_lastPacked, m_nextPacked, m_headerHeight, m_footerHeight);
    using scroll::VerticalMove;
    // Both directions are asked: a page of look-alike lines can fit a wrong shift one way as well
    // as the true one the other way, and the better fit tells them apart.
    const auto [down, up] = scroll::MatchBothWays(m_pair, kMinOffset, kNoMaxOffset, &m_rowsAgainst);
    const bool downMoved = down.move == VerticalMove::Moved;
    const bool upMoved = up.move == VerticalMove::Moved;
    // The rows the control says it moved down, where it says so and the capture may go that way.
    const int told = !m_directionLocked || m_lockedDirection == ScrollDirection::Down
                         ? std::max(0, WitnessJumpRows(ScrollDirection::Down))
                         : 0;
    if (!downMoved && !upMoved) {
        if (down.move == VerticalMove::NoMatch && up.move == VerticalMove::NoMatch) {
            // A move that kept only a line or so of the last view (Page Down).
            if (const int narrow = TakeNarrowMove(frame, hint)) {
                return LearnAndStitch(frame, m_lockedDirection, narrow);
            }
            if (told > 0) {
                StitchResult result = StitchToldMove(frame, told);
                if (result.stitched) {
                    return result;
                }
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
    ScrollDirection direction =
        scroll::ChooseVerticalMove(down, up, preferred, fallback) > 0 ? ScrollDirection::Down : ScrollDirection::Up;
    if (told > 0 && WitnessOn(direction, (direction == ScrollDirection::Down ? down : up).offset) ==
                        WitnessSays::Contradicts) {
        // A look-alike fit either way: the control says where the page went.
        return StitchToldMove(frame, told);
    }
    if (m_directionLocked && direction != m_lockedDirection) {
        // The page went back against the locked direction: nothing is appended, the reference stays.
        DropPending();
        return NoMovementResult();
    }
    int rows = (direction == ScrollDirection::Down ? down : up).offset;
    const bool sincePending = !m_pendingFrame.empty();
    if (!WitnessAllows(direction, rows, false)) {
        // A look-alike place: the control itself moved otherwise. Where it knows by how much and
        // the pixels join there beyond doubt, that is the move; otherwise the reference stays
        // until a frame the pixels and the control agree on.
        const int known = WitnessJumpRows(ScrollDirection::Down);  // positive down
        const ScrollDirection knownWay = known < 0 ? ScrollDirection::Up : ScrollDirection::Down;
        if (known > 0 && (!m_directionLocked || m_lockedDirection == ScrollDirection::Down)) {
            return StitchToldMove(frame, known);
        }
        // Every row both frames show must agree at that size: a fit that only holds once blank
        // rows are trimmed (the page's end, where the control moved less than its units say) is
        // no move.
        if (known == 0 || (m_directionLocked && knownWay != m_lockedDirection) ||
            !OverlapAgrees(Reference().data(), frame.data(), m_frameWidth, m_headerHeight,
                           m_frameHeight - m_footerHeight, std::abs(known), knownWay == ScrollDirection::Down,
                           m_contentBoundsDetected ? m_contentLeft : 0,
                           m_contentBoundsDetected ? m_contentRight : m_frameWidth - 1) ||
            !JoinIsSure(Reference(), frame, knownWay, std::abs(known), true)) {
            return NoMovementResult();
        }
        direction = knownWay;
        rows = std::abs(known);
    }
    if (AgainstTheWheelsNetTurn(direction)) {
        // A look-alike place the other way than the wheel went since the reference (a page that
        // repeats itself further than the view): the frame waits as one that matched nothing.
        StitchResult result = Recover(frame, hint);
        result.unmatched = !result.stitched;
        return result;
    }
    if (MovePastWhatPixelsWeigh(direction, rows) || MoveLeavesThePaintAwaited(direction, rows)) {
        // The control went on while the frame was grabbed: maybe a period of look-alike rows past
        // the place the pixels found, or the pixels found another place than the one whose paint
        // the grabs waited for (a look-alike one, or one whose revealed rows may not be painted
        // yet). The frame is grabbed again once the control holds still, and its reading says
        // where the page went.
        m_staleRefused = true;
        return NoMovementResult();
    }
    if (!JoinIsSure(Reference(), frame, direction, rows, true)) {
        // The best fit needs an allowance, or another fits as well: a look-alike place, which
        // is never joined. What the frame shows waits, as a frame that matched nothing does.
        if (const int narrow = TakeNarrowMove(frame, hint)) {
            return LearnAndStitch(frame, m_lockedDirection, narrow);
        }
        StitchResult result = Recover(frame, hint);
        result.unmatched = !result.stitched;
        return result;
    }
    if (RefusesStaleRows(frame, direction, rows)) {
        return NoMovementResult();
    }
    m_directionLocked = true;
    m_lockedDirection = direction;
    DropPending();
    // A move the control confirms leaves out the rows it keeps blank below its last whole line,
    // which show no row of the page, and keeps every column of it.
    const bool controlMoved = WitnessOn(direction, rows) == WitnessSays::Confirms;
    const int strip = direction == ScrollDirection::Down && controlMoved ? BlankStripAboveFooter(frame) : 0;
    if (!sincePending) {
        // Only a move the pixels placed beyond doubt teaches the witness its rows per unit, and
        // the wheel its rows per notch: by every notch turned since the reference, unless the
        // frame was grabbed again after the step's wheel was counted (the page went on meanwhile).
        LearnWitnessRows(direction, rows);
        if (!m_regrabbed) {
            LearnWheelRows(m_wheelSinceReference, direction, rows);
        }
    }
    return LearnAndStitch(frame, direction, rows, strip > 0 ? m_footerHeight + strip : 0, controlMoved);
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
        if (!IsVertical(way) || AgainstTheWheelsNetTurn(way)) {
            continue;
        }
        const int rows = scroll::FindNarrowOverlapMove(
            Reference().data(), frame.data(), m_frameWidth, m_frameHeight, m_headerHeight, m_footerHeight,
            m_contentBoundsDetected ? m_contentLeft : 0, m_contentBoundsDetected ? m_contentRight : -1,
            way == ScrollDirection::Down);
        // A narrow overlap of look-alike rows (a table's rows) may fit at other shifts as well,
        // and one the control may not show (it moved on while the frame was grabbed) is no move.
        if (rows > 0 && (!JoinIsSure(Reference(), frame, way, rows, true) || MovePastWhatPixelsWeigh(way, rows) ||
                         MoveLeavesThePaintAwaited(way, rows))) {
            return 0;
        }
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
    } else if (const int told = WitnessJumpRows(ScrollDirection::Down); told != 0) {
        way = told > 0 ? ScrollDirection::Down : ScrollDirection::Up;  // a key moved it: the control says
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
        const bool continues =
            match.move == scroll::VerticalMove::Moved &&
            JoinIsSure(m_pendingFrame, frame, way, match.offset, false);
        if (match.move == scroll::VerticalMove::Moved && !(continues && JumpShowsOnlyNewRows(m_pendingFrame))) {
            // The two frames do not tell where the page went, or the first shows rows the image
            // holds: the newer one waits instead.
            KeepPending(frame, hint);
            return NoMovementResult();
        }
        if (match.move == scroll::VerticalMove::Moved) {
            // Two frames in a row share nothing with the reference, and the second continues from
            // the first the locked way: the first shows where the page went, not something passing
            // over it. It goes in whole, and this one continues from it.
            const int jumped = StitchJump(m_pendingFrame, way).offset;
            StitchResult result = LearnAndStitch(frame, way, match.offset);
            result.offset += jumped;
            result.jumped = true;
            return result;
        }
        if (match.move != scroll::VerticalMove::NoMatch) {
            // The page stays where it is: a jump only when the wheel is known to have taken it
            // past the view, otherwise something may be covering it (a dialog, a menu).
            m_pendingWheel = wheel;
            return WheelPassedTheView(wheel, way) && JumpShowsOnlyNewRows(m_pendingFrame)
                       ? StitchJump(m_pendingFrame, way)
                       : NoMovementResult();
        }
    }
    if (const int known = WitnessJumpRows(way); known > 0 && way == ScrollDirection::Down) {
        StitchResult told = StitchToldMove(frame, known);
        if (told.stitched) {
            return told;
        }
    } else if (known > 0) {
        // The control says how far it went: a move that kept part of the view is stitched at that
        // size, one past the view is a jump (never one that shows rows the image holds).
        if (known >= scroll::ScrollComposite::ContentRows(CurrentLayout())) {
            if (JumpShowsOnlyNewRows(frame)) {
                return StitchJump(frame, way);
            }
        } else if (OverlapAgrees(Reference().data(), frame.data(), m_frameWidth, m_headerHeight,
                                 m_frameHeight - m_footerHeight, known, way == ScrollDirection::Down,
                                 m_contentBoundsDetected ? m_contentLeft : 0,
                                 m_contentBoundsDetected ? m_contentRight : m_frameWidth - 1)) {
            DropPending();
            return LearnAndStitch(frame, way, known);
        }
    }
    if (WheelPassedTheView(wheel, way) && JumpShowsOnlyNewRows(frame)) {
        return StitchJump(frame, way);
    }
    // Nothing says where the page is: the reference stays and the next frame decides.
    KeepPending(frame, hint);
    return NoMovementResult();
}

void ScrollingCaptureEngine::KeepPending(std::vector<uint32_t>& frame, int hint) {
    m_pendingWheel += hint;
    GiveBackFrameBuffer(m_pendingFrame);
    m_pendingFrame = std::move(frame);
    std::swap(m_pendingPacked, m_nextPacked);
}

std::pair<int, int> ScrollingCaptureEngine::StillRows(const std::vector<uint32_t>& frame) const {
    const std::vector<uint32_t>& reference = Reference();
    if (frame.size() != reference.size() || m_frameWidth <= 0) {
        return {m_frameHeight, 0};
    }
    const auto rowsAgree = [&](int y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(m_frameWidth);
        return scroll::FramesAgree(reference.data() + at, frame.data() + at, m_frameWidth, 1, 0, 0);
    };
    int top = 0;
    while (top < m_frameHeight && rowsAgree(top)) {
        ++top;
    }
    int bottom = 0;
    while (bottom < m_frameHeight - top && rowsAgree(m_frameHeight - 1 - bottom)) {
        ++bottom;
    }
    return {top, bottom};
}

bool ScrollingCaptureEngine::JumpShowsOnlyNewRows(const std::vector<uint32_t>& frame) {
    const std::vector<uint32_t>& reference = Reference();
    if (frame.size() != reference.size() || m_frameWidth <= 0) {
        return false;
    }
    if (!m_headerConfirmed || !m_footerConfirmed) {
        // A jump changes every row of the page; what stayed at the top and the bottom are the
        // window's fixed bars (a toolbar, a ruler, a status bar), which must not go in with it.
        const auto [top, bottom] = StillRows(frame);
        if (top + bottom > m_frameHeight - kMinScrollingRows) {
            return false;  // next to nothing changed: no jump
        }
        // The scrolled control's own edges bound the bars too: a bar that changed with the jump
        // (a font box or a status line that follows the caret) is still no part of the page.
        if (!m_headerConfirmed) {
            m_headerHeight = std::max(top, m_controlTop);
            m_headerConfirmed = true;
        }
        if (!m_footerConfirmed) {
            m_footerHeight = std::max(bottom, m_controlBottom);
            m_footerConfirmed = true;
        }
    }
    const int first = m_headerHeight;
    const int last = m_frameHeight - m_footerHeight;
    // A few rows of the reference may still be on the screen, too few to show as a stretch of
    // the image (blank rows among them, which no pixel places): when the frame's first rows
    // agree with the reference's last ones, it may continue the image by an unknown overlap,
    // and is no jump.
    const bool down = m_lockedDirection != ScrollDirection::Up;
    for (int rows = 1; rows < scroll::kNarrowOverlapRows && rows < last - first; ++rows) {
        const uint32_t* carried = reference.data() + static_cast<size_t>(down ? last - rows : first) * m_frameWidth;
        const uint32_t* shown = frame.data() + static_cast<size_t>(down ? first : last - rows) * m_frameWidth;
        if (scroll::FramesAgree(carried, shown, m_frameWidth, rows, 0, 0)) {
            return false;
        }
    }
    // Nothing to compare it with: not taken.
    return ImageComparable() && !ImageHoldsRowsOf(frame);
}

bool ScrollingCaptureEngine::ImageComparable() const {
    return !m_deferredSteps.empty() || m_composite.Width() == m_frameWidth;
}

bool ScrollingCaptureEngine::ImageHoldsRowsOf(const std::vector<uint32_t>& frame, int runRows) const {
    const auto [x0, x1] = ExactColumns();
    const int first = m_headerHeight;
    const int last = m_frameHeight - m_footerHeight;
    const auto [left, right] = scroll::ColumnsToFindFrameRows(frame.data(), m_frameWidth, first, last, x0, x1);
    const int run = runRows > 0 ? runRows : scroll::kNarrowOverlapRows;
    if (m_deferredSteps.empty()) {
        return scroll::ImageHoldsFrameRows([this](int y) { return m_composite.Row(y); }, m_composite.Height(),
                                           frame.data(), m_frameWidth, first, last, left, right, run);
    }
    const std::vector<uint32_t> image = GetCompositePixels();
    const int rows = m_frameWidth > 0 ? static_cast<int>(image.size() / static_cast<size_t>(m_frameWidth)) : 0;
    return scroll::ImageHoldsFrameRows(
        [&](int y) { return image.data() + static_cast<size_t>(y) * static_cast<size_t>(m_frameWidth); }, rows,
        frame.data(), m_frameWidth, first, last, left, right, run);
}

void ScrollingCaptureEngine::NoteUnjoinedAtEnd() {
    if (m_unjoinedFrame.empty()) {
        return;
    }
    const std::vector<uint32_t> shown = std::move(m_unjoinedFrame);
    m_unjoinedFrame.clear();
    // Back over rows the image holds: every row of the view is in the image, in a row (a few rows
    // alike prove nothing on a page of look-alike lines, and a view moved by a row or two still
    // shows rows the image lacks). A page that repeats itself may show all of a view the image
    // never took at look-alike places: where the control places the view past the image's edge,
    // the pixels are not asked.
    const int view = m_frameHeight - m_headerHeight - m_footerHeight;
    if (shown.size() == Reference().size() && ImageComparable() && !WitnessPlacesUnjoinedPastTheEdge() &&
        ImageHoldsRowsOf(shown, view)) {
        return;
    }
    // The capture ends on a view the image does not hold: what it shows is missing, beyond the
    // image's last row of the page (its first, scrolling up). Where the bars are not known, the
    // scrolled control's edges, or else the rows that stayed, say where the page ends.
    const auto [stillTop, stillBottom] =
        shown.size() == Reference().size() ? StillRows(shown) : std::pair<int, int>{0, 0};
    const int header = std::max(m_headerHeight, m_controlTop > 0 ? m_controlTop : std::min(stillTop, m_frameHeight / 3));
    const int footer =
        std::max(m_footerHeight, m_controlBottom > 0 ? m_controlBottom : std::min(stillBottom, m_frameHeight / 3));
    // The way the page went: the capture's, or before any step joined, the wheel's or the
    // control's since the reference.
    int32_t units = 0;
    const bool up = m_directionLocked ? m_lockedDirection == ScrollDirection::Up
                    : m_wheelSinceReference != 0
                        ? m_wheelSinceReference > 0
                        : ScrollPositionWitness::UnitsMoved(m_witness.reference, m_frameReading, units) && units < 0;
    m_missing.NoteEnd(up, m_height, header, footer);
}

bool ScrollingCaptureEngine::WitnessPlacesUnjoinedPastTheEdge() const {
    int32_t least = 0;
    int32_t most = 0;
    if (!ScrollPositionWitness::UnitsSpanned(m_witness.reference, m_unjoinedReadBefore, m_unjoinedReadAfter, least,
                                             most)) {
        return false;
    }
    if (!m_directionLocked) {
        // The image is one view: any move shows rows it lacks.
        return least > 0 || most < 0;
    }
    if (!IsVertical(m_lockedDirection)) {
        return false;  // the control's position is read up and down only
    }
    return m_lockedDirection == ScrollDirection::Up ? most < 0 : least > 0;
}

bool ScrollingCaptureEngine::WheelPassedTheView(int wheel, ScrollDirection way) const {
    if (!WheelPointsTo(wheel, way) || m_rowsPerNotch <= 0) {
        return false;
    }
    const double rows = m_rowsPerNotch * std::abs(wheel) / WHEEL_DELTA;
    return rows >= scroll::ScrollComposite::ContentRows(CurrentLayout());
}

void ScrollingCaptureEngine::LearnWheelRows(int wheel, ScrollDirection direction, int rows) {
    if (!WheelPointsTo(wheel, direction) || rows <= 0) {
        return;
    }
    // A notch whose message reached the capture after the page had moved makes one step's rows
    // per notch too large, and a grab in the middle of a smooth scroll one too small: the size
    // most steps agree on (within a row) is the wheel's. On a tie the smaller: taken too large,
    // it would make a frame that matches nothing look like a jump past the view.
    const double rowsPerNotch = static_cast<double>(rows) * WHEEL_DELTA / std::abs(wheel);
    const auto same = std::find_if(m_notchSizes.begin(), m_notchSizes.end(),
                                   [&](const NotchSize& seen) { return std::abs(seen.rows - rowsPerNotch) <= 1.0; });
    if (same != m_notchSizes.end()) {
        ++same->steps;
    } else {
        m_notchSizes.push_back(NotchSize{rowsPerNotch, 1});
    }
    const NotchSize* best = nullptr;
    for (const NotchSize& seen : m_notchSizes) {
        if (!best || seen.steps > best->steps || (seen.steps == best->steps && seen.rows < best->rows)) {
            best = &seen;
        }
    }
    m_rowsPerNotch = best ? best->rows : 0;
}

int ScrollingCaptureEngine::BlankStripAboveFooter(const std::vector<uint32_t>& frame) const {
    const std::vector<uint32_t>& reference = Reference();
    if (frame.size() != reference.size() || m_frameWidth <= 0) {
        return 0;
    }
    const auto [x0, x1] = ExactColumns();
    const int end = m_frameHeight - m_footerHeight;
    const int most = (end - m_headerHeight) / 2;
    // Blank but for a border's and a caret's few columns at the control's edge.
    constexpr int kEdgePixels = 8;
    const auto blank = [&](const uint32_t* row) {
        const uint32_t paper = row[(x0 + x1) / 2] & 0xFFFFFFu;
        int others = 0;
        for (int x = x0; x < x1 && others <= kEdgePixels; ++x) {
            others += (row[x] & 0xFFFFFFu) != paper ? 1 : 0;
        }
        return others <= kEdgePixels;
    };
    int strip = 0;
    for (; strip < most; ++strip) {
        const size_t at = static_cast<size_t>(end - 1 - strip) * static_cast<size_t>(m_frameWidth);
        if (!blank(frame.data() + at) ||
            !scroll::FramesAgree(reference.data() + at, frame.data() + at, m_frameWidth, 1, 0, 0)) {
            break;
        }
    }
    return strip;
}

StitchResult ScrollingCaptureEngine::StitchToldMove(std::vector<uint32_t>& frame, int rows) {
    const std::vector<uint32_t>& reference = Reference();
    if (frame.size() != reference.size() || rows <= 0) {
        return NoMovementResult();
    }
    const int strip = BlankStripAboveFooter(frame);
    const int page = scroll::ScrollComposite::ContentRows(CurrentLayout()) - strip;
    if (rows >= page) {
        // The whole view moved on. The frame must show another page than the reference (not one
        // grabbed before the control painted it).
        const int pageEnd = m_headerHeight + std::min(rows, page + strip);
        if (scroll::FramesAgree(reference.data(), frame.data(), m_frameWidth, m_frameHeight, m_headerHeight,
                                m_frameHeight - pageEnd)) {
            return NoMovementResult();
        }
        DropPending();
        if (rows > page + strip) {
            // Past the view: the rows between were never on the screen. The bars are the
            // control's edges and its blank strip, never rows that merely look alike in both
            // views (a log's lines at the same places).
            return StitchJump(frame, ScrollDirection::Down, m_footerHeight + strip);
        }
        // Its first row follows the last the reference showed of the page. Of the blank rows
        // both show at the bottom, those the move passed over were the page's (a line's own
        // blank rows); the rest are the control's. On a page of look-alike lines its rows may
        // well recur in the image, which the control's word outweighs.
        return StitchJump(frame, ScrollDirection::Down, m_frameHeight - pageEnd, true);
    }
    // Part of the view stayed: every row both frames show of the page agrees at that size (but
    // for a caret's few pixels: the caret moves with the key).
    const int overlapEnd = m_frameHeight - m_footerHeight - strip - rows;
    for (int y = m_headerHeight; y < overlapEnd; ++y) {
        const size_t now = static_cast<size_t>(y) * static_cast<size_t>(m_frameWidth);
        const size_t was = static_cast<size_t>(y + rows) * static_cast<size_t>(m_frameWidth);
        if (!scroll::FramesAgree(reference.data() + was, frame.data() + now, m_frameWidth, 1, 0, 0)) {
            return NoMovementResult();
        }
    }
    DropPending();
    m_directionLocked = true;
    m_lockedDirection = ScrollDirection::Down;
    return LearnAndStitch(frame, ScrollDirection::Down, rows, strip > 0 ? m_footerHeight + strip : 0, true);
}

StitchResult ScrollingCaptureEngine::StitchJump(std::vector<uint32_t>& frame, ScrollDirection direction,
                                                int stillBottom, bool continues) {
    // The frame shares no row with the reference within reach: everything it shows is new, and
    // the rows between were never on the screen.
    const bool fromPending = &frame == &m_pendingFrame;
    m_directionLocked = true;
    m_lockedDirection = direction;
    m_lastDirection = direction;
    Step step;
    step.direction = direction;
    step.jump = true;
    step.continues = continues;
    step.stillBottom = std::max(stillBottom, 0);
    if (continues) {
        // The control moved its whole view on: every column of it is the page's, also where the
        // new rows look like the old ones at the same place (a log's lines that end alike).
        step.marginsMoving.assign(static_cast<size_t>(m_frameWidth), 1);
    }
    // A blank strip that stayed above the status bar (a control's unused rows below its last
    // whole line) is not the page's; rows that stayed and show something, or a line's worth of
    // blank rows, may be. A caller that knows the strip has said so.
    const int seenBottom = stillBottom < 0 ? StillRows(frame).second : 0;
    const int strip = seenBottom - m_footerHeight;
    if (strip > scroll::kNarrowOverlapRows && LayoutSettled()) {
        const size_t first = static_cast<size_t>(m_frameHeight - seenBottom) * static_cast<size_t>(m_frameWidth);
        const size_t end = static_cast<size_t>(m_frameHeight - m_footerHeight) * static_cast<size_t>(m_frameWidth);
        const auto [x0, x1] = ExactColumns();
        bool plain = true;
        for (size_t i = first; i < end && plain; ++i) {
            const int x = static_cast<int>(i % static_cast<size_t>(m_frameWidth));
            plain = x < x0 || x >= x1 || ((frame[i] ^ frame[first + static_cast<size_t>(x0)]) & 0xFFFFFFu) == 0;
        }
        step.stillBottom = plain ? seenBottom : 0;
    }
    scroll::SliceLayout layout = CurrentLayout();
    layout.footerHeight = std::max(layout.footerHeight, step.stillBottom);
    step.rows = scroll::ScrollComposite::ContentRows(layout);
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
    result.jumped = !continues;
    return result;
}

StitchResult ScrollingCaptureEngine::CaptureAndStitchCurrent(ScrollDirection direction) {
    if (!m_active) {
        return StitchResult{};
    }
    std::vector<uint32_t> frame = TakeFrameBuffer();
    m_frameReading = WitnessReading{};
    m_frameReadBefore = WitnessReading{};
    m_frameReadAfter = WitnessReading{};
    if (!CaptureFrameToBuffer(frame)) {
        GiveBackFrameBuffer(frame);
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
        GiveBackFrameBuffer(frame);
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
        const scroll::ScrollBounds bounds = PairScrollBounds(frame);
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
            height = std::max(height, estimate);  // never less than the rows outside the control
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
    std::tie(m_headerHeight, m_footerHeight) = SettledBars();
    m_headerConfirmed = true;
    m_footerConfirmed = true;
    m_headerFooterDetected = true;
    if (m_deferredSteps.empty()) {
        return;
    }
    const scroll::SliceLayout layout = CurrentLayout();
    const std::vector<uint32_t>* previous = nullptr;
    for (const Step& step : m_deferredSteps) {
        ApplyStep(m_composite, layout, step, previous, m_marginsSeenMoving);
        previous = &step.frame;
    }
    // The last kept frame stays the reference; its buffer moves, so its packing stays valid.
    GiveBackFrameBuffer(m_lastFrame);
    m_lastFrame = std::move(m_deferredSteps.back().frame);
    for (Step& step : m_deferredSteps) {
        GiveBackFrameBuffer(step.frame);
    }
    m_deferredSteps.clear();
    m_width = m_composite.Width();
    m_height = m_composite.Height();
}

std::pair<int, int> ScrollingCaptureEngine::SettledBars() const {
    if (m_headerFooterDetected) {
        return {m_headerHeight, m_footerHeight};
    }
    // A bar whose height the pairs never agreed on, though each found one (the blank rows above a
    // status bar counted by some pairs and not others): the rows every pair found fixed.
    int header = m_headerConfirmed ? m_headerHeight : m_headerSeen.count >= 2 ? m_headerSeen.least : 0;
    int footer = m_footerConfirmed ? m_footerHeight : m_footerSeen.count >= 2 ? m_footerSeen.least : 0;
    if (header + footer > m_frameHeight - kMinScrollingRows) {
        header = 0;
        footer = 0;
    }
    // Rows outside the scrolled control are the window's, confirmed by pairs or not (a bar that
    // changes at every step, or a capture too short for two pairs to agree).
    const int top = std::max(header, m_controlTop);
    const int bottom = std::max(footer, m_controlBottom);
    if (top + bottom > m_frameHeight - kMinScrollingRows) {
        return {m_controlTop, m_controlBottom};  // ControlEdges leaves enough rows to scroll
    }
    return {top, bottom};
}

bool ScrollingCaptureEngine::ApplyStep(scroll::ScrollComposite& composite, const scroll::SliceLayout& sharedLayout,
                                       const Step& step, const std::vector<uint32_t>* previous,
                                       const std::vector<uint8_t>& marginsSeenMoving) {
    scroll::SliceLayout layout = sharedLayout;
    if (step.stillBottom > 0 && layout.headerHeight + layout.footerHeight < layout.frameHeight) {
        layout.footerHeight = std::max(layout.footerHeight, step.stillBottom);
    }
    // A view taken whole after a jump shares no row with the frame before: only the joined steps,
    // those before it and those after it while it waits for the bars, can say which margin
    // columns are the page's (whole lines that start alike at the same places).
    const std::vector<uint8_t>& moving = step.jump && !step.continues ? marginsSeenMoving : step.marginsMoving;
    layout.marginsMovingWithPage = moving.empty() ? nullptr : &moving;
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
    const int before = m_height;
    const ScrollDirection direction = step.direction;
    const bool jump = step.jump && !step.continues;
    const int rows = step.rows;
    // The rows at the bottom that are not the page's in this step: the seam lies above them.
    const int footer = std::max(m_footerHeight, step.stillBottom);
    if (LayoutSettled()) {
        ApplyStep(m_composite, CurrentLayout(), step, &m_lastFrame, m_marginsSeenMoving);
        m_composite.Reserve(m_frameHeight, kReserveChunksPerStep);
        m_width = m_composite.Width();
        m_height = m_composite.Height();
        GiveBackFrameBuffer(m_lastFrame);
        m_lastFrame = std::move(step.frame);
    } else {
        // Kept until the bars are known; the height it will add does not depend on them.
        m_height = std::min(m_height + step.rows, scroll::ScrollComposite::kMaxRows);
        m_deferredSteps.push_back(std::move(step));
        GiveBackFrameBuffer(m_lastFrame);
    }
    if (IsVertical(direction)) {
        m_missing.NoteStep(scroll::LedgerStep{direction == ScrollDirection::Up, jump, before, m_height, rows,
                                              m_headerHeight, footer});
    }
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
    m_rowsAgainst.Clear();  // the frames are cut in place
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
    if (m_marginsSeenMoving.size() > static_cast<size_t>(lastColumn + 1)) {
        m_marginsSeenMoving.resize(static_cast<size_t>(lastColumn + 1));
    }
    if (!m_unjoinedFrame.empty()) {
        CropFrameHorizontally(m_unjoinedFrame, m_frameWidth, 0, lastColumn, m_frameHeight);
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
    const scroll::ScrollBounds bounds = PairScrollBounds(frame);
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

void ScrollingCaptureEngine::NoteMarginsMovingWithPage(const std::vector<uint8_t>& moving) {
    if (moving.size() != static_cast<size_t>(m_frameWidth)) {
        return;
    }
    if (m_marginsSeenMoving.size() != moving.size()) {
        m_marginsSeenMoving.assign(moving.size(), 0);
    }
    for (size_t x = 0; x < moving.size(); ++x) {
        m_marginsSeenMoving[x] |= moving[x];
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

scroll::ScrollBounds ScrollingCaptureEngine::PairScrollBounds(const std::vector<uint32_t>& frame) {
    const uint32_t* reference = Reference().data();
    if (!m_pairBounds.known || m_pairBounds.reference != reference || m_pairBounds.frame != frame.data() ||
        m_pairBounds.width != m_frameWidth) {
        m_pairBounds = PairBounds{true, reference, frame.data(), m_frameWidth,
                                  scroll::DetectScrollBounds(reference, frame.data(), m_frameWidth, m_frameHeight)};
    }
    return m_pairBounds.bounds;
}

bool ScrollingCaptureEngine::RefusesStaleRows(const std::vector<uint32_t>& frame, ScrollDirection direction,
                                              int rows) {
    if (!m_refuseStaleRows || !IsVertical(direction)) {
        return false;
    }
    const std::vector<uint32_t>& reference = Reference();
    const auto [x0, x1] = ExactColumns();
    // Within the scrolled control, where its edges are known: the window's bars stay put.
    const int top = std::max(m_headerHeight, m_controlTop);
    const int bottom = m_frameHeight - std::max(m_footerHeight, m_controlBottom);
    // The view grabbed last, when the page moved since: a control that paints late shows it.
    const bool seen = m_lastSeen.size() == frame.size() &&
                      !scroll::FramesAgree(m_lastSeen.data(), frame.data(), m_frameWidth, m_frameHeight, top,
                                           m_frameHeight - bottom);
    if (frame.size() != reference.size()) {
        return false;
    }
    const bool down = direction == ScrollDirection::Down;
    // The control moved on between the readings around the grabs: the grabs may have caught it
    // after that move and before its paint, however few rows the move revealed.
    const int later = m_frameReadBefore.known && m_frameReadAfter.known
                          ? std::abs(capture::WitnessJumpRows(m_witness.scale,
                                                              m_frameReadAfter.position - m_frameReadBefore.position))
                          : 0;
    if (!scroll::RevealedRowsCarriedBy(reference.data(), frame.data(), m_frameWidth, top, bottom, rows, down, x0, x1,
                                       later, m_frameCaret) &&
        !scroll::RevealedRowsAreStale(reference.data(), frame.data(), m_frameWidth, top, bottom, rows, down, x0, x1,
                                      seen ? m_lastSeen.data() : nullptr)) {
        return false;
    }
    m_staleRefused = true;
    return true;
}

StitchResult ScrollingCaptureEngine::LearnAndStitch(std::vector<uint32_t>& frame, ScrollDirection direction,
                                                    int offset, int stillBottom, bool controlMoved) {
    if (RefusesStaleRows(frame, direction, offset)) {
        return NoMovementResult();
    }
    m_pairBounds.known = false;
    LearnHeaderFooter(frame, direction, offset);
    LearnScrollbar(frame, direction, offset);
    LearnContentColumns(frame, direction);
    LearnWiderContent(frame, direction, offset);

    m_lastDirection = direction;
    Step step;
    step.direction = direction;
    step.rows = offset;
    step.stillBottom = stillBottom;
    if (IsVertical(direction)) {
        // Before the content columns are known every column may turn out to be a margin: the
        // step may be stitched only once they are. A step the control confirmed is asked too: a
        // later jump has only these answers to go by.
        step.marginsMoving = scroll::MarginColumnsMovingWithPage(
            Reference().data(), frame.data(), m_frameWidth, m_frameHeight, offset, direction == ScrollDirection::Down,
            m_pairHeader, m_pairFooter, m_contentBoundsDetected ? m_contentLeft : 0,
            m_contentBoundsDetected ? m_contentRight : -1);
        NoteMarginsMovingWithPage(step.marginsMoving);
    }
    if (controlMoved) {
        step.marginsMoving.assign(static_cast<size_t>(m_frameWidth), 1);
    }
    step.frame = std::move(frame);
    CommitStep(std::move(step));
    ++m_stepCount;
    // The frame's pixels moved without being copied, so its packing stays valid; learning that
    // changed the columns (a cut scrollbar, settled content columns) makes the next step pack
    // it again.
    std::swap(m_lastPacked, m_nextPacked);
    m_nextPacked.Clear();
    m_witness.reference = m_frameReading.known || !IsVertical(direction)
                              ? m_frameReading
                              : ReadingAfterMove(m_witness.reference, m_witness.scale,
                                                 direction == ScrollDirection::Down ? offset : -offset);
    return StitchedResult(direction, offset);
}

ScrollingCaptureEngine::FrameUnits ScrollingCaptureEngine::UnitsToFrame() const {
    FrameUnits units;
    units.known = ScrollPositionWitness::UnitsSpanned(m_witness.reference, m_frameReadBefore, m_frameReadAfter,
                                                      units.least, units.most);
    units.exact = units.known && units.least == units.most;
    return units;
}

bool ScrollingCaptureEngine::WitnessAllows(ScrollDirection direction, int rows, bool learn) {
    const FrameUnits units = UnitsToFrame();
    if (!IsVertical(direction) || !units.known) {
        return true;  // the control says nothing: the pixels alone decide
    }
    const int down = direction == ScrollDirection::Down ? rows : -rows;
    if (WitnessContradictsAll(m_witness.scale, down, units.least, units.most)) {
        // A scale that knows nothing of sizes rules out only the way.
        const bool wayContradicted = WitnessContradictsAll(WitnessScale{}, down, units.least, units.most);
        m_witness.scale = AfterJudgedMove(m_witness.scale, !wayContradicted);
        return false;
    }
    m_witness.scale = AfterJudgedMove(m_witness.scale, false);
    if (learn && units.exact) {
        m_witness.scale = LearnRowsPerUnit(m_witness.scale, down, units.least);
    }
    return true;
}

bool ScrollingCaptureEngine::MovePastWhatPixelsWeigh(ScrollDirection direction, int rows) const {
    const FrameUnits units = UnitsToFrame();
    return IsVertical(direction) && units.known && !units.exact &&
           WitnessSpanOutreachesPixels(m_witness.scale, direction == ScrollDirection::Down ? rows : -rows, units.least,
                                       units.most, scroll::ScrollComposite::ContentRows(CurrentLayout()));
}

bool ScrollingCaptureEngine::MoveLeavesThePaintAwaited(ScrollDirection direction, int rows) const {
    int32_t before = 0;
    return IsVertical(direction) && !UnitsToFrame().exact &&
           ScrollPositionWitness::UnitsMoved(m_witness.reference, m_frameReadBefore, before) &&
           MoveLeavesFirstReading(m_witness.scale, direction == ScrollDirection::Down ? rows : -rows, before);
}

void ScrollingCaptureEngine::LearnWitnessRows(ScrollDirection direction, int rows) {
    int32_t units = 0;
    if (IsVertical(direction) && ScrollPositionWitness::UnitsMoved(m_witness.reference, m_frameReading, units)) {
        m_witness.scale = LearnRowsPerUnit(m_witness.scale, direction == ScrollDirection::Down ? rows : -rows, units);
    }
}

ScrollingCaptureEngine::WitnessSays ScrollingCaptureEngine::WitnessOn(ScrollDirection direction, int rows) const {
    const FrameUnits units = UnitsToFrame();
    if (!IsVertical(direction) || !units.known) {
        return WitnessSays::Nothing;
    }
    if (WitnessContradictsAll(m_witness.scale, direction == ScrollDirection::Down ? rows : -rows, units.least,
                              units.most)) {
        return WitnessSays::Contradicts;
    }
    return units.exact && capture::WitnessJumpRows(m_witness.scale, units.least) != 0 ? WitnessSays::Confirms
                                                                                      : WitnessSays::Nothing;
}

bool ScrollingCaptureEngine::AgainstTheWheelsNetTurn(ScrollDirection direction) const {
    if (m_directionLocked || !IsVertical(direction) || m_wheelSinceReference == 0 ||
        WheelPointsTo(m_wheelSinceReference, direction)) {
        return false;
    }
    // Notches that moved nothing (the page already at its end) leave the net turn pointing the
    // other way: the control's own position, where it says the page went this way, outweighs them.
    const FrameUnits units = UnitsToFrame();
    return !(units.known && (direction == ScrollDirection::Down ? units.least > 0 : units.most < 0));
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
