#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Timing for the benchmark programs: the median of several runs, so one slow run on a shared
// machine does not decide a figure.
namespace tesselora::benchmarks {

inline double MedianMilliseconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace tesselora::benchmarks
