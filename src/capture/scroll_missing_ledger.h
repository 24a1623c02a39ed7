#pragma once

// Where a scrolling capture's image lacks stretches of the page, kept as plain rows so that the
// rules of what a step leaves out are reached without windows.

#include <vector>

namespace tesselora::capture::scroll {

// One vertical step as the image took it: its rows go in above the footer (down) or under the
// header (up).
struct LedgerStep {
    bool up = false;
    // The frame went in whole, past what the last view showed: the rows the page went through
    // between the two are not in the image.
    bool jump = false;
    int heightBefore = 0;
    int heightAfter = 0;
    // The rows the step moved the page by (a jump: the content rows it took); fewer went in when
    // the image reached its row cap, and the rest are missing.
    int rows = 0;
    int header = 0;
    int footer = 0;
};

// The image rows after which a stretch of the page is missing, top to bottom, each once: two
// stretches at one place are one gap in the image.
class MissingStretchLedger {
public:
    void Clear() { m_after.clear(); }
    const std::vector<int>& Places() const { return m_after; }
    bool Empty() const { return m_after.empty(); }

    // What a step leaves out: a jump's stretch between the image so far and the frame, and the
    // rows the image had no room for. Rows going in under the header move every place below.
    void NoteStep(const LedgerStep& step);
    // The capture ends on a view the image lacks: it is missing past the image's last row of the
    // page (above its first, scrolling up).
    void NoteEnd(bool up, int height, int header, int footer);

private:
    void NoteAfter(int row);

    std::vector<int> m_after;
};

}  // namespace tesselora::capture::scroll
