#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tesselora::capture {

// One display monitor as the system reports it; copied whole.
struct MonitorInfo {
    HMONITOR handle = nullptr;
    RECT bounds{};
    RECT workArea{};
    int dpi = 96;
    bool isPrimary = false;
    std::wstring deviceName;
};

// Monitor queries; every call enumerates afresh (monitors come and go while the program runs).
class MonitorEnumerator {
public:
    // One record per monitor in the system's order; a monitor that cannot be queried is left out.
    static std::vector<MonitorInfo> EnumerateMonitors();
    // The primary monitor, else the first one; with no monitor at all a record of zeros (DPI 0).
    static MonitorInfo GetPrimaryMonitor();
    // The monitor nearest to the point; the primary monitor when that one cannot be found.
    static MonitorInfo GetMonitorFromPoint(POINT point);
    // The rectangle spanning every monitor, in virtual-screen pixels.
    static RECT GetVirtualScreenRect();
    // The monitor's effective DPI; 96 when it cannot be learned.
    static int GetMonitorDpi(HMONITOR monitor);
};

}  // namespace tesselora::capture
