#pragma once

#include <windows.h>

namespace tesselora::testing_support {

// Real pointer input records for SendInput: an absolute move to a virtual-screen point, and the
// left button (each press or release in a record of its own, as Wine needs it).
inline INPUT AbsoluteMoveInput(POINT point) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Normalised 0..65535 coordinates, rounded to the pixel's centre.
    input.mi.dx = static_cast<LONG>(((point.x - left) * 65536LL + 32768) / width);
    input.mi.dy = static_cast<LONG>(((point.y - top) * 65536LL + 32768) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return input;
}

inline INPUT LeftButtonInput(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    return input;
}

}  // namespace tesselora::testing_support
