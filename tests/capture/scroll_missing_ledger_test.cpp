// What the image lacks is told once, at its place: the ledger's rules over plain rows, and the
// engine fed frames that leave stretches out in the ways a real capture does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/scroll_composite.h"
#include "capture/scroll_missing_ledger.h"
#include "capture/scrolling_capture_engine.h"
#include "test_support/scroll_synthetic_document.h"

namespace tesselora::capture {
namespace {

using scroll::LedgerStep;
using scroll::MissingStretchLedger;
using testing_support::DocumentKind;
using testing_support::MakeDocument;
using testing_support::SyntheticDocument;

TEST(MissingStretchLedger, EveryStretchIsNotedOnceAtItsPlace) {
    constexpr int kCap = scroll::ScrollComposite::kMaxRows;
    const struct {
        const char* name;
        std::vector<LedgerStep> steps;
        bool endsUnjoined;
        bool endsUp;
        std::vector<int> expected;
    } cases[] = {
        // up, jump, height before, after, rows, header, footer
        {"joined steps leave nothing out", {{false, false, 400, 500, 100, 40, 20}, {false, false, 500, 560, 60, 40, 20}},
         false, false, {}},
        {"a jump down: between the last row of the page and the frame",
         {{false, true, 400, 740, 340, 40, 20}}, false, false, {379}},
        {"jumps up: under the header, and the places below move down",
         {{true, true, 400, 740, 340, 40, 20}, {true, false, 740, 800, 60, 40, 20}, {true, true, 800, 1140, 340, 40, 20}},
         false, false, {379, 779}},
        {"the image at its cap: what had no room follows its last row of the page",
         {{false, false, kCap - 30, kCap, 100, 40, 20}}, false, false, {kCap - 21}},
        {"steps past the cap and a jump there are one stretch",
         {{false, false, kCap - 30, kCap, 100, 40, 20},
          {false, false, kCap, kCap, 100, 40, 20},
          {false, true, kCap, kCap, 340, 40, 20}},
         true, false, {kCap - 21}},
        {"scrolling up at the cap: the rows above those kept",
         {{true, false, kCap - 30, kCap, 100, 40, 20}}, false, false, {39}},
        {"a capture ending on a view the image lacks, after a jump",
         {{false, true, 400, 740, 340, 40, 20}}, true, false, {379, 719}},
        {"scrolling up, the view at the end lies above the image",
         {{true, false, 400, 460, 60, 40, 20}}, true, true, {39}},
        {"no bars: the first row is the place above the image", {}, true, true, {0}},
    };
    for (const auto& c : cases) {
        MissingStretchLedger ledger;
        int height = 0;
        int header = 0;
        int footer = 0;
        for (const LedgerStep& step : c.steps) {
            ledger.NoteStep(step);
            height = step.heightAfter;
            header = step.header;
            footer = step.footer;
        }
        if (c.endsUnjoined) {
            ledger.NoteEnd(c.endsUp, height, header, footer);
        }
        EXPECT_EQ(ledger.Places(), c.expected) << c.name;
    }
}

constexpr int kWidth = 320;
constexpr int kHeight = 360;

// An engine over a window onto `doc` (no bars) whose grabs `Torn` makes disagree: each shows the
// page at another place, as a view being repainted does.
class FedCapture {
public:
    explicit FedCapture(const SyntheticDocument& doc) : m_doc(doc) {
        m_engine.SetTargetActivation([](HWND) {});
        m_engine.SetFrameSource([this](const RECT&, std::vector<uint32_t>& pixels) {
            const int at = m_torn ? m_scroll + (m_grabs++ % 2) * 7 : m_scroll;
            pixels = testing_support::CutRows(m_doc, at, kHeight);
            return true;
        });
    }
    bool Start(int scroll) {
        m_scroll = scroll;
        return m_engine.Start(RECT{0, 0, kWidth, kHeight}, nullptr);
    }
    StitchResult ScrollTo(int scroll, int hint, bool torn = false) {
        m_scroll = scroll;
        m_torn = torn;
        return m_engine.CaptureAndStitchAuto(hint);
    }
    std::vector<int> FinishAndTell() {
        HBITMAP image = m_engine.Finish();
        EXPECT_NE(image, nullptr);
        if (image) {
            DeleteObject(image);
        }
        return m_engine.GetMissingStretches();
    }
    ScrollingCaptureEngine& Engine() { return m_engine; }

private:
    const SyntheticDocument& m_doc;
    ScrollingCaptureEngine m_engine;
    int m_scroll = 0;
    bool m_torn = false;
    int m_grabs = 0;
};

TEST(MissingStretchLedgerEngine, ACaptureEndingWhileTheViewIsStillPaintedTellsWhatItShows) {
    // A key takes the page far past the image, and the capture ends while every grab shows it
    // elsewhere: nothing of that view went in, and the image lacks it.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 4000, 61);
    FedCapture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    ASSERT_EQ(capture.ScrollTo(100, -120).offset, 100);
    for (int step = 0; step < 2; ++step) {
        EXPECT_TRUE(capture.ScrollTo(3000, 0, true).unsettled) << step;
    }
    EXPECT_EQ(capture.FinishAndTell(), std::vector<int>{100 + kHeight - 1});
}

TEST(MissingStretchLedgerEngine, ACaptureEndingOnAStillPaintedViewTheImageHoldsLacksNothing) {
    // The page went back over rows the image holds, and is still painted there at the end.
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, 4000, 67);
    FedCapture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    for (int scroll = 100; scroll <= 500; scroll += 100) {
        ASSERT_EQ(capture.ScrollTo(scroll, -120).offset, 100) << scroll;
    }
    EXPECT_TRUE(capture.ScrollTo(200, 240, true).unsettled);
    EXPECT_TRUE(capture.FinishAndTell().empty());
}

TEST(MissingStretchLedgerEngine, RowsPastTheImagesCapAreToldMissingOnce) {
    // The image stops growing at its cap while the page scrolls on: the rest of the page is one
    // stretch missing after its last row, told from the step that found no room on.
    constexpr int kMove = 300;
    const int cap = scroll::ScrollComposite::kMaxRows;
    const SyntheticDocument doc = MakeDocument(DocumentKind::Text, kWidth, cap + 6 * kMove, 71);
    FedCapture capture(doc);
    ASSERT_TRUE(capture.Start(0));
    int told = 0;
    for (int scroll = kMove; scroll + kHeight <= doc.height; scroll += kMove) {
        const StitchResult step = capture.ScrollTo(scroll, -120);
        ASSERT_TRUE(step.stitched) << scroll;
        ASSERT_EQ(step.offset, kMove) << scroll;
        if (scroll + kHeight > cap) {
            EXPECT_EQ(step.missingStretches, 1) << scroll;
            ++told;
        } else {
            EXPECT_EQ(step.missingStretches, 0) << scroll;
        }
    }
    EXPECT_GT(told, 1);
    EXPECT_EQ(capture.Engine().GetHeight(), cap);
    EXPECT_EQ(capture.FinishAndTell(), std::vector<int>{cap - 1});
}

}  // namespace
}  // namespace tesselora::capture
