// The overlay's drawing surfaces for screens larger than the device's largest bitmap.
#include <gtest/gtest.h>

#include <vector>

#include "overlay/overlay_controller.h"

namespace tesselora::overlay {
namespace {

TEST(OverlayTilesTest, EveryPixelIsCoveredExactlyOnceByTilesWithinTheLimit) {
    struct Case {
        int width, height, limit;
        size_t tiles;
    };
    const Case cases[] = {
        {1920, 1080, 16384, 1},   // an ordinary screen: the one window draws itself
        {16384, 900, 16384, 1},   // exactly the limit
        {17000, 900, 16384, 2},   // the wide screen of the tests
        {17000, 900, 8192, 3},    // an older card
        {7680, 4320, 4096, 4},    // two by two
        {32769, 16385, 16384, 6}, // one pixel over, both ways
        {5, 3, 1, 15},            // one pixel a tile
    };
    for (const Case& c : cases) {
        const std::vector<RECT> tiles = OverlayTiles(c.width, c.height, c.limit);
        EXPECT_EQ(tiles.size(), c.tiles) << c.width << " x " << c.height << " / " << c.limit;
        std::vector<int> covered(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0);
        for (const RECT& t : tiles) {
            EXPECT_LE(t.right - t.left, c.limit);
            EXPECT_LE(t.bottom - t.top, c.limit);
            ASSERT_GE(t.left, 0);
            ASSERT_GE(t.top, 0);
            ASSERT_LE(t.right, c.width);
            ASSERT_LE(t.bottom, c.height);
            for (int y = t.top; y < t.bottom; ++y) {
                for (int x = t.left; x < t.right; ++x) {
                    ++covered[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)];
                }
            }
        }
        size_t wrong = 0;
        for (int n : covered) wrong += n != 1;
        EXPECT_EQ(wrong, 0u) << c.width << " x " << c.height << " / " << c.limit;
    }
}

TEST(OverlayTilesTest, NothingToTileGivesNoTiles) {
    EXPECT_TRUE(OverlayTiles(0, 1080, 16384).empty());
    EXPECT_TRUE(OverlayTiles(1920, -1, 16384).empty());
    EXPECT_TRUE(OverlayTiles(1920, 1080, 0).empty());
}

}  // namespace
}  // namespace tesselora::overlay
