#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "capture/scroll_composite.h"
#include "capture/scroll_frame_analysis.h"

namespace tesselora::capture {

enum class ScrollDirection : int32_t { Down = 0, Up = 1, Left = 2, Right = 3 };

// The answer of one scrolling step.
struct StitchResult {
    bool stitched = false;
    int32_t offset = 0;       // rows or columns added
    bool noMovement = false;  // a frame was grabbed but no movement above 2 was found
    int32_t width = 0;        // the composite afterwards
    int32_t height = 0;
    int32_t stepCount = 0;
    ScrollDirection direction = ScrollDirection::Down;
};

// Turns repeated grabs of one screen rectangle, taken while the user scrolls the window under
// it, into one tall image. It keeps the previous frame and a growing composite, learns once what
// does not scroll (a fixed header and footer, a scrollbar, side margins) and adds the newly
// revealed rows at the bottom or under the header.
class ScrollingCaptureEngine {
public:
    using ScrollBounds = scroll::ScrollBounds;
    // Fills `pixels` with the region's current contents: width x height of the region, 32-bit
    // rows top-down. False when nothing could be read.
    using FrameSource = std::function<bool(const RECT& region, std::vector<uint32_t>& pixels)>;
    // Brings the scrolled window forward before the first grab.
    using TargetActivation = std::function<void(HWND target)>;

    ScrollingCaptureEngine();
    ~ScrollingCaptureEngine();
    ScrollingCaptureEngine(const ScrollingCaptureEngine&) = delete;
    ScrollingCaptureEngine& operator=(const ScrollingCaptureEngine&) = delete;

    // Replaces the screen grab and the window activation (tests feed frames of their own).
    void SetFrameSource(FrameSource source);
    void SetTargetActivation(TargetActivation activation);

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
    const RECT& GetRegion() const { return m_region; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStepCount() const { return m_stepCount; }
    bool IsDirectionLocked() const { return m_directionLocked; }
    ScrollDirection GetLockedDirection() const { return m_lockedDirection; }
    ScrollDirection GetLastDirection() const { return m_lastDirection; }
    int GetScrollbarWidth() const { return m_scrollbarWidth; }
    int GetHeaderHeight() const { return m_headerHeight; }
    int GetFooterHeight() const { return m_footerHeight; }
    int GetContentLeft() const { return m_contentLeft; }
    int GetContentRight() const { return m_contentRight; }
    bool AreContentBoundsDetected() const { return m_contentBoundsDetected; }
    // The composite as Finish would hand it over (opaque), without ending the capture.
    std::vector<uint32_t> GetCompositePixels() const { return m_composite.OpaquePixels(); }

    // Frame analysis on two frames (previous first); see scroll_frame_analysis.h.
    static int DetectVerticalOffsetDown(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                        int minOffset, int maxOffset, int headerHeight, int footerHeight,
                                        int contentLeft, int contentRight);
    static int DetectVerticalOffsetUp(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                      int maxOffset, int headerHeight, int footerHeight, int contentLeft,
                                      int contentRight);
    static int DetectVerticalOffset(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                    int maxOffset);
    static int DetectHorizontalOffsetRight(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                           int minOffset, int maxOffset);
    static int DetectHorizontalOffsetLeft(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                          int minOffset, int maxOffset);
    static ScrollBounds DetectScrollBounds(const uint32_t* prev, const uint32_t* cur, int width, int height);
    static void DetectHeaderFooter(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                   bool isDown, int& headerHeight, int& footerHeight);
    static int DetectStaticScrollbarWidth(const uint32_t* frame, int width, int height);
    static int DetectRightScrollbarWidth(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                         bool isDown, int headerHeight, int footerHeight);
    static uint32_t FindDominantColor(const uint32_t* pixels, int stride, int x0, int x1, int y0, int y1);

    // The default frame source: a GDI copy of the region read back as 32-bit top-down rows.
    static bool GrabScreenFrame(const RECT& region, std::vector<uint32_t>& pixels);

private:
    static constexpr int MIN_OFFSET = 4;
    static constexpr int NO_MAX_OFFSET = -1;

    bool CaptureFrameToBuffer(std::vector<uint32_t>& frame);
    bool CaptureSettledFrame(std::vector<uint32_t>& frame);
    void CropFrameHorizontally(std::vector<uint32_t>& frame, int width, int x0, int x1, int height);
    void CropCompositeHorizontally(int x0, int x1);
    bool AppendSlice(const std::vector<uint32_t>& frame, int rows);
    bool PrependVerticalSlice(const std::vector<uint32_t>& frame, int rows);
    bool AppendHorizontalSlice(const std::vector<uint32_t>& frame, int columns);
    bool PrependHorizontalSlice(const std::vector<uint32_t>& frame, int columns);

    // The vertical search against the previous frame, reusing the previous frame's packing.
    int SearchVertical(const std::vector<uint32_t>& frame, bool down);
    // Stops the session and frees its frames; the sizes and counts are left as they are.
    void EndSession();
    void PackForSearch(const std::vector<uint32_t>& frame, scroll::PackedFrame& packed) const;
    StitchResult NoMovementResult() const;
    // Learns what does not scroll, stitches the frame in `direction` and makes it the reference.
    StitchResult LearnAndStitch(std::vector<uint32_t>& frame, ScrollDirection direction, int offset);
    void LearnHeaderFooter(const std::vector<uint32_t>& frame, ScrollDirection direction, int offset);
    void LearnScrollbar(std::vector<uint32_t>& frame, ScrollDirection direction, int offset);
    void LearnContentColumns(const std::vector<uint32_t>& frame, ScrollDirection direction);
    scroll::SliceLayout CurrentLayout() const;

    bool m_active = false;
    RECT m_region{};
    HWND m_targetWindow = nullptr;
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stepCount = 0;
    ScrollDirection m_lastDirection = ScrollDirection::Down;
    bool m_directionLocked = false;
    ScrollDirection m_lockedDirection = ScrollDirection::Down;
    int32_t m_scrollbarWidth = 0;
    int32_t m_headerHeight = 0;
    int32_t m_footerHeight = 0;
    bool m_headerFooterDetected = false;
    int32_t m_contentLeft = 0;
    int32_t m_contentRight = 0;
    bool m_contentBoundsDetected = false;
    std::vector<uint32_t> m_lastFrame;
    scroll::ScrollComposite m_composite;

    // Once rows have been stitched against a header and footer they stay as they are: moving the
    // footer by a different count, or inserting under a different header, would tear the image.
    bool m_rowsStitched = false;
    // The previous frame's sampled columns, kept from the step that grabbed it, and the new
    // frame's; the two swap when a frame is stitched, so their buffers are reused.
    scroll::PackedFrame m_lastPacked;
    scroll::PackedFrame m_nextPacked;
    FrameSource m_frameSource;
    TargetActivation m_targetActivation;
};

}  // namespace tesselora::capture
