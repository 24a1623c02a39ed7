/*
 * Builds MonitorInfo records by enumerating displays with a callback that appends to a vector
 * passed through LPARAM. The primary and nearest-monitor lookups each enumerate afresh and search
 * that list, and DPI comes from the effective-DPI query with 96 as fallback.
 */
#include "capture/monitor_enumerator.h"

#include "app/system_libraries.h"

namespace tesselora::capture {

namespace {

constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// Returns TRUE in every case, so a monitor that cannot be queried is skipped and enumeration goes
// on.
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* monitors = reinterpret_cast<std::vector<MonitorInfo>*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        MonitorInfo record;
        record.handle = monitor;
        record.bounds = info.rcMonitor;
        record.workArea = info.rcWork;
        record.isPrimary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        record.deviceName = info.szDevice;
        record.dpi = MonitorEnumerator::GetMonitorDpi(monitor);
        monitors->push_back(std::move(record));
    }
    return TRUE;
}

}  // namespace

std::vector<MonitorInfo> MonitorEnumerator::EnumerateMonitors() {
    std::vector<MonitorInfo> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

MonitorInfo MonitorEnumerator::GetPrimaryMonitor() {
    const std::vector<MonitorInfo> monitors = EnumerateMonitors();
    for (const MonitorInfo& monitor : monitors) {
        if (monitor.isPrimary) {
            return monitor;
        }
    }
    if (!monitors.empty()) {
        return monitors.front();
    }
    // DPI 0 marks this record as "no monitor", since the default is 96.
    MonitorInfo none;
    none.dpi = 0;
    return none;
}

MonitorInfo MonitorEnumerator::GetMonitorFromPoint(POINT point) {
    // With MONITOR_DEFAULTTONEAREST a point off every monitor still yields a handle; the primary
    // fallback covers a handle missing from the fresh list.
    HMONITOR nearest = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    for (const MonitorInfo& monitor : EnumerateMonitors()) {
        if (monitor.handle == nearest) {
            return monitor;
        }
    }
    return GetPrimaryMonitor();
}

RECT MonitorEnumerator::GetVirtualScreenRect() {
    RECT rect{};
    rect.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    rect.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // Right and bottom are exclusive: left -1920 plus width 3840 gives right 1920.
    rect.right = rect.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    rect.bottom = rect.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return rect;
}

int MonitorEnumerator::GetMonitorDpi(HMONITOR monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    // A zero horizontal DPI counts as failure; only the horizontal value is returned.
    if (FAILED(core::GetDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY)) || dpiX == 0) {
        return 96;
    }
    return static_cast<int>(dpiX);
}

}  // namespace tesselora::capture
