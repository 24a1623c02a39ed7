#pragma once

// The fixture of the scrolling capture's end-to-end tests: the program started, asked for a
// scrolling capture, and a window picked in its overlay.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "capture/scrolling_capture_panel.h"
#include "e2e/driver.h"
#include "overlay/overlay_window.h"

namespace tesselora::e2e {

inline bool AnyCaptureWindowLeft() {
    for (const wchar_t* name : {ui::kScrollingPanelClass, ui::kScrollingDimClass, ui::kScrollingBorderClass,
                                ui::kScrollingIndicatorClass}) {
        if (FindWindowW(name, nullptr)) return true;
    }
    return false;
}

class ScrollingSessionTest : public ClipboardCaptureTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClipboardCaptureTest::SetUp());
        // Out of the way of the picked window and of the panel below it.
        MoveMouseTo(POINT{GetSystemMetrics(SM_CXSCREEN) - 120, 1000});
    }

    // Starts the program, asks it for a scrolling capture and picks the window at `point` in the
    // overlay; true once the capture's control panel is up.
    bool StartSessionAt(POINT point) {
        m_app = std::make_unique<AppProcess>(L"--silent");
        HWND hidden = m_app->Started() ? WaitForHiddenWindow(10s) : nullptr;
        if (!hidden) {
            ADD_FAILURE() << "tesselora.exe did not start";
            return false;
        }
        PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Scrolling), 0);
        HWND overlay = nullptr;
        if (!WaitUntil([&] { return (overlay = FindShownOverlay()) != nullptr; },
                       10s)) {
            ADD_FAILURE() << "no overlay";
            return false;
        }
        PumpMessagesFor(500ms);  // its first frame
        ClickAt(point, 400ms, 50ms);
        m_panel = nullptr;
        if (!WaitUntil([&] { return (m_panel = FindWindowW(ui::kScrollingPanelClass, nullptr)) && IsWindowVisible(m_panel); },
                       10s)) {
            ADD_FAILURE() << "the scrolling capture's panel did not come";
            return false;
        }
        PumpMessagesFor(300ms);
        return true;
    }

    // The region being captured, from the ring drawn around it.
    RECT CapturedRegion() const {
        RECT ring{};
        if (HWND border = FindWindowW(ui::kScrollingBorderClass, nullptr)) {
            GetWindowRect(border, &ring);
            InflateRect(&ring, -2, -2);
        }
        return ring;
    }

    std::unique_ptr<AppProcess> m_app;
    HWND m_panel = nullptr;
};

}  // namespace tesselora::e2e
