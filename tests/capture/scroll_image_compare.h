#pragma once

// Comparing a stitched image with the one expected, for the scrolling capture's tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselora::testing_support {

// Index of the first row of `width` pixels where the images differ; -1 when they are equal,
// -2 when their sizes differ.
inline int FirstDifferentRow(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int width) {
    if (actual.size() != expected.size()) {
        return -2;
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return static_cast<int>(i / static_cast<size_t>(width));
        }
    }
    return -1;
}

}  // namespace tesselora::testing_support
