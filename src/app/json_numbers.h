#pragma once

#include <nlohmann/json.hpp>

namespace tesselora {

// Hand-edited JSON numbers taken into the program's types without undefined behaviour: the
// library's own conversions turn 1e30 into garbage.

// A double as a float held inside the finite float range (an infinite value would be written
// back as null and make the file unreadable); NaN becomes 0.
float SaturateToFloat(double value);

// A JSON number as a 32-bit integer: the fraction dropped, values beyond the range held at its
// ends, NaN 0. `number` must hold a number.
int SaturateToInt(const nlohmann::json& number);

}  // namespace tesselora
