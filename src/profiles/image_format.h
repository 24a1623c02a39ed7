#pragma once

namespace tesselora::profiles {

// The file format of a save; any other value behaves as PNG.
enum class ImageFormat : int { PNG = 0, JPEG = 1, WebP = 2, BMP = 3 };

}  // namespace tesselora::profiles
