/*
 * Converts hand-edited JSON numbers into float and int by clamping each one into the target's
 * range before the cast, so an out-of-range value lands on the nearest end instead of being cast
 * unchecked.
 */
#include "app/json_numbers.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace tesselora {

float SaturateToFloat(double value) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

int SaturateToInt(const nlohmann::json& number) {
    if (number.is_number_unsigned()) {
        return static_cast<int>(std::min<std::uint64_t>(number.get<std::uint64_t>(), INT_MAX));
    }
    if (number.is_number_integer()) {
        return static_cast<int>(std::clamp<std::int64_t>(number.get<std::int64_t>(), INT_MIN, INT_MAX));
    }
    // Only a floating number gets here: trunc drops the fraction before the clamp, so -3.7 becomes
    // -3 and 1e30 becomes INT_MAX.
    const double value = number.get<double>();
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace tesselora
