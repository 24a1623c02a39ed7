#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "app/scoped_handles.h"

namespace tesselora::testing_support {

// The crosshair is a cursor (not an icon) `side` pixels square aimed at the middle of its
// picture. Call through ASSERT_NO_FATAL_FAILURE: a cursor whose parts cannot be read ends the test.
inline void ExpectCrosshairHotspot(HCURSOR cursor, int side = 32) {
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    // GetIconInfo hands over copies of both bitmaps.
    const core::UniqueBitmap color(info.hbmColor);
    const core::UniqueBitmap mask(info.hbmMask);
    EXPECT_FALSE(info.fIcon);
    BITMAP picture{};
    ASSERT_NE(GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(picture), &picture), 0);
    EXPECT_EQ(picture.bmWidth, side);
    EXPECT_EQ(info.xHotspot, static_cast<DWORD>(side / 2));
    EXPECT_EQ(info.yHotspot, static_cast<DWORD>(side / 2));
}

}  // namespace tesselora::testing_support
