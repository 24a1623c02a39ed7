#pragma once

#include <windows.h>

namespace tesselora::capture {

class MonitorEnumerator {
public:
    // The rectangle spanning every monitor, in virtual-screen pixels.
    static RECT GetVirtualScreenRect();
};

}  // namespace tesselora::capture
