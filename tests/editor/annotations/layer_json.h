#pragma once

#include <nlohmann/json.hpp>

namespace tesselora::editor::testing {

// A layer as written, less its id: what a copy or a reloaded layer must match, since both get an
// id of their own or keep the one read.
inline nlohmann::json WithoutId(nlohmann::json layer) {
    layer.erase("id");
    return layer;
}

}  // namespace tesselora::editor::testing
