#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "app/scoped_handles.h"

namespace tesselora::testing_support {

// The crosshair is a cursor (not an icon) aimed at the middle of its 32 x 32 picture. Call
// through ASSERT_NO_FATAL_FAILURE: a cursor whose parts cannot be read ends the test.
inline void ExpectCrosshairHotspot(HCURSOR cursor) {
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    // GetIconInfo hands over copies of both bitmaps.
    const core::UniqueBitmap color(info.hbmColor);
    const core::UniqueBitmap mask(info.hbmMask);
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 16u);
    EXPECT_EQ(info.yHotspot, 16u);
}

}  // namespace tesselora::testing_support
