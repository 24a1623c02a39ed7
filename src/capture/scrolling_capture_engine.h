#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "capture/scroll_composite.h"
#include "capture/scroll_frame_analysis.h"
#include "capture/scroll_missing_ledger.h"
#include "capture/scroll_position_witness.h"
#include "capture/scroll_settle_rules.h"

namespace tesselora::capture {

enum class ScrollDirection : int32_t { Down = 0, Up = 1, Left = 2, Right = 3 };

// The answer of one scrolling step.
struct StitchResult {
    bool stitched = false;
    int32_t offset = 0;       // rows or columns added
    bool noMovement = false;  // a frame was grabbed but no movement above 2 was found
    // The page moved, but the frame matched nothing the image holds (the move left too little of
    // the last view on the screen, or something covers the page): nothing was taken from it.
    bool unmatched = false;
    // The frame was taken whole as a jump past the view: the rows the page moved through between
    // two grabs are not in the image.
    bool jumped = false;
    int32_t width = 0;        // the composite afterwards
    int32_t height = 0;
    int32_t stepCount = 0;
    ScrollDirection direction = ScrollDirection::Down;
    // The frame kept changing between grabs (a view still being painted): nothing was taken.
    bool unsettled = false;
    // Stretches of the document the image lacks so far (see GetMissingStretches).
    int32_t missingStretches = 0;
};

// Turns repeated grabs of one screen rectangle, taken while the user scrolls the window under
// it, into one tall image. It keeps the previous frame and a growing composite, learns once what
// does not scroll (a fixed header and footer, a scrollbar, side margins) and adds the newly
// revealed rows at the bottom or under the header.
class ScrollingCaptureEngine {
public:
    // Fills `pixels` with the region's current contents: width x height of the region, 32-bit
    // rows top-down. False when nothing could be read.
    using FrameSource = std::function<bool(const RECT& region, std::vector<uint32_t>& pixels)>;
    // Brings the scrolled window forward before the first grab.
    using TargetActivation = std::function<void(HWND target)>;

    ScrollingCaptureEngine();
    ~ScrollingCaptureEngine();
    ScrollingCaptureEngine(const ScrollingCaptureEngine&) = delete;
    ScrollingCaptureEngine& operator=(const ScrollingCaptureEngine&) = delete;

    // Something that knows where the page is besides its pixels (the scrolled control's own
    // position): false for a move it contradicts, which is then never joined, nor counted as a
    // rival of the move it confirms. None by default.
    using OffsetWitness = std::function<bool(ScrollDirection direction, int rows)>;
    void SetOffsetWitness(OffsetWitness witness);

    // Replaces the screen grab and the window activation (tests feed frames of their own).
    void SetFrameSource(FrameSource source);
    void SetTargetActivation(TargetActivation activation);
    // Waits, before a step's grabs, until the scrolled window has handled what a move queued for
    // it (its paint): by default two round trips of a message to it, when frames come from the
    // screen; nothing when they come from a source of the caller's. Tests replace it.
    using PaintWait = std::function<void(HWND window)>;
    void SetPaintWait(PaintWait wait);

    bool Start(const RECT& rect, HWND target);
    // One step of the user-driven capture. `hint` is the summed wheel delta since the last step:
    // negative when the user scrolled down, positive up, 0 when unknown.
    StitchResult CaptureAndStitchAuto(int hint);
    // The composite as a new 32-bit top-down DIB section owned by the caller, or null. The engine
    // becomes inactive either way.
    HBITMAP Finish();
    void Cancel();

    // Scrolls the target by one wheel step itself, then stitches in that direction.
    StitchResult ScrollAndCapture(ScrollDirection direction, int waitMs);
    StitchResult CaptureAndStitchCurrent(ScrollDirection direction);

    bool IsActive() const { return m_active; }
    // Where the image lacks a stretch of the document: for each, the image row after which the
    // missing rows belong, top to bottom. A frame taken whole after a jump leaves the rows the
    // page went through out; a capture that ends while frames match nothing leaves out what
    // they showed. Kept after Finish until the next Start.
    const std::vector<int>& GetMissingStretches() const { return m_missing.Places(); }
    // The grabs the last step took: two when the first pair agrees.
    int GetGrabsLastStep() const { return m_grabsLastStep; }
    // The window being scrolled closed, moved or changed size since Start: the region no longer
    // shows it, and no frame of it may be stitched.
    bool TargetLeftTheRegion() const;
    const RECT& GetRegion() const { return m_region; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStepCount() const { return m_stepCount; }
    bool IsDirectionLocked() const { return m_directionLocked; }
    ScrollDirection GetLockedDirection() const { return m_lockedDirection; }
    int GetScrollbarWidth() const { return m_scrollbarWidth; }
    // The fixed bars: until confirmed, the rows outside the scrolled control (0 when unknown).
    int GetHeaderHeight() const { return m_headerHeight; }
    int GetFooterHeight() const { return m_footerHeight; }
    int GetContentLeft() const { return m_contentLeft; }
    int GetContentRight() const { return m_contentRight; }
    bool AreContentBoundsDetected() const { return m_contentBoundsDetected; }
    // The composite as Finish would hand it over now (opaque), without ending the capture.
    std::vector<uint32_t> GetCompositePixels() const;

    // The default frame source: a GDI copy of the region read back as 32-bit top-down rows.
    static bool GrabScreenFrame(const RECT& region, std::vector<uint32_t>& pixels);

    // The second witness of the page's moves: the scrolled control's own position. It follows the
    // control under the region's centre when the frames are grabbed from the screen, or
    // `window` (tests: with system calls of their own) when set before Start.
    ScrollPositionWitness& Witness() { return m_witness; }
    void SetWitnessWindow(HWND window) { m_witnessWindow = window; }
    // The scrolled control's client rectangle on the screen: what lies in the region above or
    // below it belongs to the window (its toolbar, ruler, status bar), never to the page. By
    // default read from the witness's control (GetClientRect, MapWindowPoints) when frames come
    // from the screen; tests give a rectangle of their own. False when nothing is known. Set
    // before Start.
    using ControlClientReader = std::function<bool(HWND control, RECT& clientOnScreen)>;
    void SetControlClientReader(ControlClientReader reader) { m_controlClientReader = std::move(reader); }
    // Where the scrolled control's caret stands on the screen, as the control's thread tells it
    // across processes: false when the control shows none. By default read from the witness's
    // control (GetGUIThreadInfo) when frames come from the screen; tests give one of their own.
    using CaretReader = std::function<bool(HWND control, RECT& caretOnScreen)>;
    void SetCaretReader(CaretReader reader) { m_caretReader = std::move(reader); }

private:
    // Every move of a row or more is stitched: smooth scrolling and touchpads end in moves of one
    // or two rows.
    static constexpr int kMinOffset = 1;
    static constexpr int kNoMaxOffset = -1;
    static constexpr int kMinRegionSide = 21;
    // Fixed bars not confirmed by this many stitched pairs are taken to be absent.
    static constexpr int kLayoutDecisionPairs = 4;
    // Fixed bars must leave at least this many rows to scroll.
    static constexpr int kMinScrollingRows = 60;
    // The image keeps a frame's height of row blocks ready (see ChunkPool) and tops it up by at
    // most this many blocks a step, so that a page jump does not wait for fresh memory.
    static constexpr int kReserveChunksPerStep = 2;
    // A step grabs until two grabs in a row agree, at most this many times.
    static constexpr int kMaxSettleGrabs = 6;
    // A settled frame whose revealed rows still show the view before the move is grabbed again
    // this many times, this far apart, before the step gives up on it.
    static constexpr int kStaleRegrabs = 4;
    static constexpr DWORD kStaleRegrabMs = 20;
    // A join's overlap may end this many rows above the changed band's end, where bars below the
    // page change a little in place and so are never learned as fixed (a horizontal scrollbar
    // whose thumb follows the widest line in view).
    static constexpr int kUnlearnedBarRows = 64;
    // Frame buffers kept for reuse: a step's grab, and a pending frame's.
    static constexpr size_t kSpareFrames = 2;

    // A stitched frame: its new rows (or, after a jump, its whole content) and the way they go.
    struct Step {
        std::vector<uint32_t> frame;
        ScrollDirection direction = ScrollDirection::Down;
        int rows = 0;
        bool jump = false;
        // The margin columns that moved with the page from the frame before (see
        // MarginColumnsMovingWithPage); empty when nothing is known.
        std::vector<uint8_t> marginsMoving;
        // Rows at the bottom that stayed as they were (the footer, and a blank strip a control
        // leaves above its status bar), which are not the page's new rows.
        int stillBottom = 0;
        // A jump of exactly the view: the frame's rows follow the image's, nothing between.
        bool continues = false;
    };

    bool CaptureFrameToBuffer(std::vector<uint32_t>& frame);
    // Waits until the scrolled window has handled what a move queued for it (see SetPaintWait).
    void WaitForPaint();
    // The window a grab waits for: the witness's control, else the target.
    HWND PaintedWindow() const;
    // The control whose position witnesses the moves of a capture of `region` from the screen.
    HWND WitnessWindowFor(const RECT& region) const;
    // One step's decision and stitch for a settled frame.
    StitchResult StitchSettledFrame(std::vector<uint32_t>& frame, int hint);
    // After the window's paint, grabs until two grabs in a row agree; false when a grab fails,
    // `settled` false when no two agreed within kMaxSettleGrabs. m_frameReading becomes the
    // witness's reading of the grabs (read before the paint and after the last grab).
    bool CaptureSettledFrame(std::vector<uint32_t>& frame, bool& settled);
    // Whether the move of `rows` the way `direction` from the reference to `frame` revealed rows
    // not painted yet (scroll::RevealedRowsAreStale), while such rows are refused; notes it.
    bool RefusesStaleRows(const std::vector<uint32_t>& frame, ScrollDirection direction, int rows);
    // Whether two grabs in a row agree (scroll::FramesAgree), packing the later one into
    // m_nextPacked as the rows are read; the packing is cleared when they do not agree.
    bool GrabsAgreePacking(const std::vector<uint32_t>& before, const std::vector<uint32_t>& grab);
    // The columns a join is checked over pixel for pixel: the content columns, clear of a
    // scrollbar not cut yet (its thumb moves by its own measure).
    std::pair<int, int> ExactColumns() const;
    // Whether a move of `offset` rows from `prev` to `cur` fits pixel for pixel and no other
    // shift either way fits as well, unless the wheel or the witness rules that one out.
    // `fromReference`: `prev` is the reference and `cur` the frame just grabbed, the two the
    // session's witness read its positions at.
    bool JoinIsSure(const std::vector<uint32_t>& prev, const std::vector<uint32_t>& cur, ScrollDirection direction,
                    int offset, bool fromReference) const;
    // Whether `frame` may go in whole after a jump the `way` it went: it shows no stretch the
    // image holds already. Learns the fixed bars from it first when no pair has shown them, as
    // a jump changes every row of the view but theirs.
    bool JumpShowsOnlyNewRows(const std::vector<uint32_t>& frame);
    // Whether the image so far can be searched for a frame's rows, and holds a stretch of them.
    bool ImageComparable() const;
    // `runRows`: the rows in a row that must agree (0: a narrow overlap's).
    bool ImageHoldsRowsOf(const std::vector<uint32_t>& frame, int runRows = 0) const;
    // At the end: the last view not joined, unless the image holds its rows, is missing and told.
    void NoteUnjoinedAtEnd();
    // Whether the control says the unjoined view lies past the image's growing edge: every
    // position it may show is beyond the reference's, the way the capture grows.
    bool WitnessPlacesUnjoinedPastTheEdge() const;
    // Where the witness's control tells its caret stands, in screen coordinates (see CaretReader).
    bool ReadCaret(RECT& onScreen) const;
    // The columns of the frame where the caret stood while it was grabbed: where the control told
    // the same columns before and after the grabs, within the frame; none otherwise.
    scroll::CaretColumns CaretOnFrame(bool knownBefore, const RECT& before, bool knownAfter, const RECT& after) const;
    // Learns m_controlTop and m_controlBottom from the witness's control.
    void ControlEdges(const RECT& region);
    // Rows at the top and at the bottom of `frame` equal to the reference's.
    std::pair<int, int> StillRows(const std::vector<uint32_t>& frame) const;
    void CropFrameHorizontally(std::vector<uint32_t>& frame, int width, int x0, int x1, int height);
    void CropCompositeHorizontally(int x0, int x1);

    // Stops the session and frees its frames; the sizes and counts are left as they are.
    void EndSession();
    // The frame the next one is compared with: the last stitched one.
    const std::vector<uint32_t>& Reference() const;
    void Pack(const std::vector<uint32_t>& frame, scroll::PackedFrame& packed) const;
    StitchResult NoMovementResult() const;
    StitchResult StitchedResult(ScrollDirection direction, int rows) const;
    // Nothing within reach matched: a frame is taken whole as a jump when the wheel, at the rows
    // per notch seen so far, took the page past the view the locked way, or when the next frame
    // continues from it; otherwise the reference stays.
    StitchResult Recover(std::vector<uint32_t>& frame, int hint);
    // The rows of a move too narrow for the sampled search, in the way it then locks; 0 for none.
    int TakeNarrowMove(const std::vector<uint32_t>& frame, int hint);
    // The frame that missed waits, with the wheel turned since the reference.
    void KeepPending(std::vector<uint32_t>& frame, int hint);
    bool WheelPassedTheView(int wheel, ScrollDirection way) const;
    // A joined move of `rows` after `wheel` turned since the reference (see m_notchSizes).
    void LearnWheelRows(int wheel, ScrollDirection direction, int rows);
    // `stillBottom` -1: worked out from the rows that stayed; `continues`: see Step.
    StitchResult StitchJump(std::vector<uint32_t>& frame, ScrollDirection direction, int stillBottom = -1,
                            bool continues = false);
    // A move down whose size the control told: past the view a jump, exactly the view a
    // continuation, less a join wherever the rows both frames show agree; the rows a control
    // leaves blank below its last whole line count to none of them. Not stitched when the
    // pixels do not bear it out.
    StitchResult StitchToldMove(std::vector<uint32_t>& frame, int rows);
    // Rows right above the footer that show one colour and stayed as they were from the
    // reference to `frame`: a control's unused rows below its last whole line.
    int BlankStripAboveFooter(const std::vector<uint32_t>& frame) const;
    // Learns what does not scroll, stitches the frame in `direction` and makes it the reference.
    // `stillBottom`: see Step; `controlMoved`: the scrolled control told the move, so every
    // column of it moved with the page.
    StitchResult LearnAndStitch(std::vector<uint32_t>& frame, ScrollDirection direction, int offset,
                                int stillBottom = 0, bool controlMoved = false);
    void LearnHeaderFooter(const std::vector<uint32_t>& frame, ScrollDirection direction, int offset);
    void LearnScrollbar(std::vector<uint32_t>& frame, ScrollDirection direction, int offset);
    void LearnContentColumns(const std::vector<uint32_t>& frame, ScrollDirection direction);
    // Adds the margin columns a joined step showed moving with the page (see
    // MarginColumnsMovingWithPage) to m_marginsSeenMoving.
    void NoteMarginsMovingWithPage(const std::vector<uint8_t>& moving);
    // What changed between the reference and `frame` (scroll::DetectScrollBounds), worked out once
    // for the pair while neither changes: the bars and the content columns are both learned from
    // it in one step.
    scroll::ScrollBounds PairScrollBounds(const std::vector<uint32_t>& frame);
    // Content that reaches past the learned columns (a table wider than the text above it)
    // widens them.
    void LearnWiderContent(const std::vector<uint32_t>& frame, ScrollDirection direction, int offset);
    // Adds the step to the composite once the fixed bars are settled, or keeps it until then.
    void CommitStep(Step step);
    // Takes the bars not confirmed yet to be absent and adds the steps kept so far.
    void SettleLayout();
    // The header and footer heights SettleLayout settles on now: what the pairs confirmed (or
    // found fixed in every pair), never less than the rows outside the scrolled control.
    std::pair<int, int> SettledBars() const;
    bool LayoutSettled() const { return m_headerFooterDetected; }
    scroll::SliceLayout CurrentLayout() const;
    // `previous` is the frame stitched before the step's (null when it is not kept);
    // `marginsSeenMoving`: m_marginsSeenMoving, for a view taken whole after a jump.
    static bool ApplyStep(scroll::ScrollComposite& composite, const scroll::SliceLayout& layout, const Step& step,
                          const std::vector<uint32_t>* previous, const std::vector<uint8_t>& marginsSeenMoving);
    void DropPending();
    // A frame's buffer for the next grab: one given back earlier, or a new one. A 4K frame's
    // fresh memory costs the system more than the grab's copy into it, and giving it back
    // costs again.
    std::vector<uint32_t> TakeFrameBuffer();
    // Keeps the buffer of a frame that is done with (at most kSpareFrames of them), and forgets
    // any packing made of it.
    void GiveBackFrameBuffer(std::vector<uint32_t>& frame);

    // The second witness, in one place: whether a move of `rows` the way `direction` from the
    // reference is one the control made (a clean step also teaches it the rows of a unit); the
    // rows a jump past the reference moved, 0 when unknown.
    bool WitnessAllows(ScrollDirection direction, int rows, bool learn);
    // What the witness says of a move from the reference to the frame just grabbed, learning
    // nothing: Confirms once it knows the rows of a unit and the move is its size; Contradicts
    // when every position the frame may show rules the move out.
    enum class WitnessSays { Nothing, Confirms, Contradicts };
    void LearnWitnessRows(ScrollDirection direction, int rows);
    WitnessSays WitnessOn(ScrollDirection direction, int rows) const;
    int WitnessJumpRows(ScrollDirection direction) const;
    // The control's units from the reference to the positions the frame just grabbed may show
    // (least to most; one when `exact`); nothing `known` when a reading is missing.
    struct FrameUnits {
        bool known = false;
        bool exact = false;
        int32_t least = 0;
        int32_t most = 0;
    };
    FrameUnits UnitsToFrame() const;
    // Whether the frame just grabbed may show, for all the witness can say, a place the pixels
    // cannot weigh against their move of `rows` the way `direction` (the control went on while
    // it was grabbed, maybe a period further than the move).
    bool MovePastWhatPixelsWeigh(ScrollDirection direction, int rows) const;
    // Whether that move, for a frame grabbed while the control moved on (or read only before the
    // grabs), lands elsewhere than where the control was read before them: not the place whose
    // paint the grabs waited for.
    bool MoveLeavesThePaintAwaited(ScrollDirection direction, int rows) const;
    // Whether a move the way `direction`, before any move is joined, goes against the way the
    // wheel turned on the whole since the reference (as the hints summed it), the control not
    // saying the page went that way. A user who turns the wheel up wants the page up; a target
    // that bounces back a little goes against the last notch, not against the net turn.
    bool AgainstTheWheelsNetTurn(ScrollDirection direction) const;

    bool m_active = false;
    RECT m_region{};
    HWND m_targetWindow = nullptr;
    RECT m_targetPlace{};  // the target's window rectangle at Start
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stepCount = 0;
    ScrollDirection m_lastDirection = ScrollDirection::Down;
    bool m_directionLocked = false;
    ScrollDirection m_lockedDirection = ScrollDirection::Down;
    int32_t m_scrollbarWidth = 0;
    int32_t m_scrollbarGuess = 0;  // what the first frame alone suggested
    int32_t m_headerHeight = 0;
    int32_t m_footerHeight = 0;
    // Both bars are settled (confirmed, or given up as absent) and the composite is up to date.
    bool m_headerFooterDetected = false;
    int32_t m_contentLeft = 0;
    int32_t m_contentRight = 0;
    bool m_contentBoundsDetected = false;
    // For each frame column, 1 once a joined step showed it moving with the page outside the
    // content columns: the page's own, though the columns look the same after every move (a date
    // every log line starts with) and so fall outside the columns that changed. A view taken
    // whole after a jump keeps its pixels there, also one stitched before the step that showed
    // it, while it waited for the bars. Empty until a step shows one.
    std::vector<uint8_t> m_marginsSeenMoving;
    std::vector<uint32_t> m_lastFrame;
    scroll::ScrollComposite m_composite;

    // A bar counts as fixed once two stitched pairs of frames show the same height for it; until
    // then nothing is fixed, and stitched frames wait in m_deferredSteps (the last of them is the
    // reference) so that they can be stitched against the bars once these are known.
    bool m_headerConfirmed = false;
    bool m_footerConfirmed = false;
    // What the pairs so far said of a bar: the last estimate, the smallest, and how many said.
    struct BarEstimates {
        int last = -1;
        int least = 0;
        int count = 0;
    };
    BarEstimates m_headerSeen;
    BarEstimates m_footerSeen;
    int m_layoutPairs = 0;
    // The bars as the step being stitched shows them, confirmed or not: the scrollbar search
    // must not take rows of a bar for moving content.
    int m_pairHeader = 0;
    int m_pairFooter = 0;
    std::vector<Step> m_deferredSteps;
    // The newest frame that matched nothing, while no later frame has settled what it shows, and
    // whether the wheel took the page that way against the locked direction.
    std::vector<uint32_t> m_pendingFrame;
    bool m_pendingAgainst = false;
    int m_pendingWheel = 0;
    // The rows one wheel notch moves the page in this capture; 0 until a step shows it.
    double m_rowsPerNotch = 0;
    // The rows per notch the joined steps showed, and how many showed each.
    struct NotchSize {
        double rows = 0;
        int steps = 0;
    };
    std::vector<NotchSize> m_notchSizes;

    // The reference frame's sampled columns, kept from the step that grabbed it, the new frame's,
    // and the pending frame's; they swap as frames change roles, so their buffers are reused.
    scroll::MissingStretchLedger m_missing;
    // The last settled frame, when it showed another view than the reference and was not joined:
    // what it shows may be missing from the image (see NoteUnjoinedAtEnd). With the control's
    // readings before and after its grabs.
    std::vector<uint32_t> m_unjoinedFrame;
    WitnessReading m_unjoinedReadBefore;
    WitnessReading m_unjoinedReadAfter;
    // Rows of the region above and below the scrolled control's client area (its window's bars),
    // 0 when unknown.
    int m_controlTop = 0;
    int m_controlBottom = 0;
    int m_grabsLastStep = 0;
    // While a step may grab again, a move that reveals rows not painted yet is not joined
    // (m_staleRefused says one was met, or a move the witness leaves a guess); fed frames are
    // trusted after the last grab, but for such a guess.
    bool m_refuseStaleRows = false;
    bool m_staleRefused = false;
    // The frame being decided was grabbed again after a refusal: the wheel may have turned since
    // the step counted it.
    bool m_regrabbed = false;
    // The wheel turned since the reference was grabbed (as the hints summed it).
    int m_wheelSinceReference = 0;
    OffsetWitness m_offsetWitness;
    std::vector<uint32_t> m_settleFrame;  // the grab before, while a step waits for two to agree
    // The view the last step's grabs agreed on, joined or not: what the screen showed before the
    // page's latest move, where that was not the reference. Empty when that step never settled.
    std::vector<uint32_t> m_lastSeen;
    std::vector<std::vector<uint32_t>> m_spareFrames;
    struct PairBounds {
        bool known = false;
        const uint32_t* reference = nullptr;
        const uint32_t* frame = nullptr;
        int width = 0;
        scroll::ScrollBounds bounds;
    };
    PairBounds m_pairBounds;  // see PairScrollBounds; forgotten at each step's learning
    // The step's settled frame against the reference in place, noted while its grabs were
    // compared when the step before joined nothing (m_expectStill). Forgotten when the step ends
    // or a frame is cut.
    scroll::RowsAgainstReference m_rowsAgainst;
    bool m_expectStill = false;

    scroll::PackedFrame m_lastPacked;
    scroll::PackedFrame m_nextPacked;
    scroll::PackedFrame m_pendingPacked;
    scroll::FramePair m_pair;
    FrameSource m_frameSource;
    TargetActivation m_targetActivation;
    PaintWait m_paintWait;
    bool m_framesFromScreen = true;
    HWND m_witnessWindow = nullptr;
    ControlClientReader m_controlClientReader;
    CaretReader m_caretReader;
    // The caret's columns in the frame just grabbed, where the control told them (CaretOnFrame).
    scroll::CaretColumns m_frameCaret;
    ScrollPositionWitness m_witness;
    WitnessReading m_frameReading;
    // The control's readings before and after the grabs of the frame just grabbed: where the
    // control moved on meanwhile, the frame shows a position between them.
    WitnessReading m_frameReadBefore;
    WitnessReading m_frameReadAfter;
};

}  // namespace tesselora::capture
