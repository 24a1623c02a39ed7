// The window detector against windows of another process: a program of the tests
// (detector_targets_program.cpp) shows them, because the detector never returns a window of its
// own process.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/module_path.h"
#include "app/scoped_handles.h"
#include "overlay/detector_targets.h"
#include "overlay/window_detector.h"
#include "test_support/process_support.h"

namespace tesselora::overlay {
namespace {

using namespace testing_support;

// Starts the program that shows the target windows and waits until it reports them ready. It then
// collects their handles by title, in the same order as DETECTOR_TARGETS.
class WindowDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both events are manual-reset and start unsignalled, so a signal given before the wait
        // below stays set and is not lost.
        m_ready.reset(CreateEventW(nullptr, TRUE, FALSE, kDetectorTargetsReadyEvent));
        m_done.reset(CreateEventW(nullptr, TRUE, FALSE, kDetectorTargetsDoneEvent));
        ASSERT_TRUE(m_ready && m_done);
        const std::wstring exe = core::GetExecutableDirectory() + TESSELORA_DETECTOR_TARGETS_EXE_NAME;
        std::string failures;
        // The command line quotes the program's path so a folder with spaces in its name still
        // works.
        m_helper = testing_support::StartProcess(exe.c_str(), L"\"" + exe + L"\"", 0, nullptr, &failures);
        ASSERT_TRUE(m_helper) << "the target windows' program did not start: " << failures;
        // Waits up to 30 s for the ready event; the handle lookups below need the windows to
        // exist.
        ASSERT_EQ(WaitForSingleObject(m_ready.get(), 30000), WAIT_OBJECT_0) << "the target windows did not come up";
        for (const auto& t : DETECTOR_TARGETS) {
            // m_handles[i] belongs to DETECTOR_TARGETS[i], the pairing that Handle relies on.
            m_handles.push_back(FindWindowW(kDetectorTargetClass, t.title));
            ASSERT_NE(m_handles.back(), nullptr) << t.title;
        }
    }

    void TearDown() override {
        // Signals the program to finish, then gives it 10 s before ending it by force, so a hung
        // program does not outlive the test.
        if (m_done) SetEvent(m_done.get());
        if (m_helper && WaitForSingleObject(m_helper.get(), 10000) != WAIT_OBJECT_0) {
            TerminateProcess(m_helper.get(), 1);
        }
    }

    // Looks a title up in DETECTOR_TARGETS and returns the handle at the same index, or nullptr
    // for a title that is not there.
    HWND Handle(const wchar_t* title) const {
        for (size_t i = 0; i < std::size(DETECTOR_TARGETS); ++i) {
            if (std::wstring(DETECTOR_TARGETS[i].title) == title) return m_handles[i];
        }
        return nullptr;
    }

    core::UniqueHandle m_ready;
    core::UniqueHandle m_done;
    core::UniqueHandle m_helper;
    std::vector<HWND> m_handles;
};

TEST_F(WindowDetectorTest, FindsTheTopmostEligibleWindowOfAnotherProcess) {
    // Our own window over everything is never the answer.
    HWND own = CreateDetectorTargetWindow(L"own", RECT{1200, 350, 1900, 950}, WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE);
    // The topmost window made here covers 1200..1900 by 350..950, over the first three cases'
    // points. Those cases pass only if the detector looks past windows of this process.
    ASSERT_NE(own, nullptr);

    struct PointCase {
        const char* name;
        POINT point;
        const wchar_t* exclude;
        const wchar_t* expected;
    };
    const PointCase cases[] = {
        {"click-through window is looked through", {1300, 450}, nullptr, L"Detector below"},
        {"the upper of two windows", {1400, 700}, nullptr, L"Detector top"},
        {"the excluded window is skipped", {1400, 700}, L"Detector top", L"Detector below"},
        {"left and top edges are inside", {1200, 100}, nullptr, L"Detector visible"},
        {"right edge is outside", {1400, 200}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // An exclude title is turned into its handle; cases without one pass nullptr.
        const HWND found = WindowDetector::DetectWindowAtPoint(c.point, c.exclude ? Handle(c.exclude) : nullptr);
        if (c.expected) {
            EXPECT_EQ(found, Handle(c.expected)) << c.name;
        } else {
            // Where no target should be found, some other desktop window may still answer, so only
            // the visible target is ruled out. Its rectangle ends at x 1400, so that x lies
            // outside it.
            EXPECT_NE(found, Handle(L"Detector visible")) << c.name;
        }
    }
    // Hidden and minimised windows are never found where they would be.
    EXPECT_NE(WindowDetector::DetectWindowAtPoint(POINT{1550, 200}, nullptr), Handle(L"Detector hidden"));
    EXPECT_NE(WindowDetector::DetectWindowAtPoint(POINT{1800, 200}, nullptr), Handle(L"Detector minimised"));
    // Where only our own window is, the fallback finds it and turns it down.
    EXPECT_EQ(WindowDetector::DetectWindowAtPoint(POINT{1850, 900}, nullptr), nullptr);
    DestroyWindow(own);
}

TEST_F(WindowDetectorTest, RectangleAndTitleOfLiveAndDestroyedWindows) {
    const RECT rect = WindowDetector::GetWindowRect(Handle(L"Detector visible"));
    const RECT expected{1200, 100, 1400, 300};
    // EqualRect checks all four edges against the target's placement.
    EXPECT_TRUE(EqualRect(&rect, &expected));
    EXPECT_EQ(WindowDetector::GetWindowTitle(Handle(L"Detector visible")), L"Detector visible");

    // A window of this process is created and later destroyed so its handle no longer names a
    // window.
    HWND gone = CreateWindowExW(0, L"STATIC", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    HWND untitled = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    EXPECT_TRUE(WindowDetector::GetWindowTitle(untitled).empty());
    DestroyWindow(untitled);
    DestroyWindow(gone);
    // For a destroyed window the rectangle comes back all zero and the title empty, as for nullptr
    // below.
    const RECT none = WindowDetector::GetWindowRect(gone);
    EXPECT_TRUE(none.left == 0 && none.top == 0 && none.right == 0 && none.bottom == 0);
    EXPECT_TRUE(WindowDetector::GetWindowTitle(gone).empty());
    EXPECT_TRUE(WindowDetector::GetWindowTitle(nullptr).empty());
}

}  // namespace
}  // namespace tesselora::overlay
