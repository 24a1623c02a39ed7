// The window detector against windows of another process: this test program starts itself a
// second time to serve them, because the detector never returns a window of its own process.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/module_path.h"
#include "overlay/window_detector.h"

namespace tesselora::overlay {
namespace {

constexpr wchar_t kReadyEvent[] = L"TesseloraDetectorTargetsReady";
constexpr wchar_t kDoneEvent[] = L"TesseloraDetectorTargetsDone";
constexpr wchar_t kTargetClass[] = L"TesseloraDetectorTarget";

struct Target {
    const wchar_t* title;
    RECT rect;
    DWORD exStyle;
    int show;  // SW_SHOW, SW_HIDE or SW_MINIMIZE
};

// In z-order from the bottom: later ones lie above earlier ones.
const Target kTargets[] = {
    {L"Detector below", {1200, 350, 1600, 750}, 0, SW_SHOWNOACTIVATE},
    {L"Detector click-through", {1250, 400, 1450, 600}, WS_EX_TRANSPARENT, SW_SHOWNOACTIVATE},
    {L"Detector top", {1300, 650, 1500, 850}, 0, SW_SHOWNOACTIVATE},
    {L"Detector visible", {1200, 100, 1400, 300}, 0, SW_SHOWNOACTIVATE},
    {L"Detector hidden", {1450, 100, 1650, 300}, 0, SW_HIDE},
    {L"Detector minimised", {1700, 100, 1900, 300}, 0, SW_SHOWMINNOACTIVE},
};

HWND RegisterAndCreate(const wchar_t* title, const RECT& r, DWORD exStyle, DWORD style) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kTargetClass;
    RegisterClassW(&wc);
    return CreateWindowExW(exStyle, kTargetClass, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

// Runs only in the second process (started by the test below): shows the targets until told to
// stop.
TEST(WindowDetectorTargets, DISABLED_Serve) {
    for (const auto& t : kTargets) {
        const DWORD style = t.show == SW_SHOWMINNOACTIVE ? WS_OVERLAPPEDWINDOW : WS_POPUP;
        HWND window = RegisterAndCreate(t.title, t.rect, t.exStyle, style);
        ShowWindow(window, t.show);
    }
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, kDoneEvent);
    if (ready) SetEvent(ready);
    const ULONGLONG end = GetTickCount64() + 60000;
    while (GetTickCount64() < end) {
        if (done && MsgWaitForMultipleObjects(1, &done, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    if (ready) CloseHandle(ready);
    if (done) CloseHandle(done);
}

class WindowDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, kReadyEvent);
        m_done = CreateEventW(nullptr, TRUE, FALSE, kDoneEvent);
        std::wstring commandLine = L"\"" + core::GetExecutableFilePath() +
                                   L"\" --gtest_filter=WindowDetectorTargets.DISABLED_Serve"
                                   L" --gtest_also_run_disabled_tests";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &info));
        CloseHandle(info.hThread);
        m_helper = info.hProcess;
        ASSERT_EQ(WaitForSingleObject(m_ready, 30000), WAIT_OBJECT_0) << "the target windows did not come up";
        for (const auto& t : kTargets) {
            m_handles.push_back(FindWindowW(kTargetClass, t.title));
            ASSERT_NE(m_handles.back(), nullptr) << t.title;
        }
    }

    void TearDown() override {
        if (m_done) SetEvent(m_done);
        if (m_helper) {
            if (WaitForSingleObject(m_helper, 10000) != WAIT_OBJECT_0) TerminateProcess(m_helper, 1);
            CloseHandle(m_helper);
        }
        if (m_ready) CloseHandle(m_ready);
        if (m_done) CloseHandle(m_done);
    }

    HWND Handle(const wchar_t* title) const {
        for (size_t i = 0; i < std::size(kTargets); ++i) {
            if (std::wstring(kTargets[i].title) == title) return m_handles[i];
        }
        return nullptr;
    }

    HANDLE m_ready = nullptr;
    HANDLE m_done = nullptr;
    HANDLE m_helper = nullptr;
    std::vector<HWND> m_handles;
};

TEST_F(WindowDetectorTest, FindsTheTopmostEligibleWindowOfAnotherProcess) {
    // Our own window over everything is never the answer.
    HWND own = RegisterAndCreate(L"own", RECT{1200, 350, 1900, 950}, WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE);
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
        const HWND found = WindowDetector::DetectWindowAtPoint(c.point, c.exclude ? Handle(c.exclude) : nullptr);
        if (c.expected) {
            EXPECT_EQ(found, Handle(c.expected)) << c.name;
        } else {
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
    EXPECT_TRUE(EqualRect(&rect, &expected));
    EXPECT_EQ(WindowDetector::GetWindowTitle(Handle(L"Detector visible")), L"Detector visible");

    HWND gone = CreateWindowExW(0, L"STATIC", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    HWND untitled = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    EXPECT_TRUE(WindowDetector::GetWindowTitle(untitled).empty());
    DestroyWindow(untitled);
    DestroyWindow(gone);
    const RECT none = WindowDetector::GetWindowRect(gone);
    EXPECT_TRUE(none.left == 0 && none.top == 0 && none.right == 0 && none.bottom == 0);
    EXPECT_TRUE(WindowDetector::GetWindowTitle(gone).empty());
    EXPECT_TRUE(WindowDetector::GetWindowTitle(nullptr).empty());
}

}  // namespace
}  // namespace tesselora::overlay
