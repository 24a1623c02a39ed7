#pragma once

#include <windows.h>

#include <gtest/gtest.h>

namespace tesselora::testing_support {

// The crosshair is a cursor (not an icon) aimed at the middle of its 32 x 32 picture. Call
// through ASSERT_NO_FATAL_FAILURE: a cursor whose parts cannot be read ends the test.
inline void ExpectCrosshairHotspot(HCURSOR cursor) {
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 16u);
    EXPECT_EQ(info.yHotspot, 16u);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
}

}  // namespace tesselora::testing_support
