#pragma once
// The largest picture klarvo-sips opens. A few kilobytes of compressed data can declare billions of
// pixels; such a file is refused from its header, before a single pixel is decoded.
#include <cstdint>

namespace sips {

// One gigapixel: far above any camera or common panorama, far below what would exhaust memory or time.
inline constexpr std::uint64_t kMaxPixels = 1'000'000'000;

// Throws std::runtime_error, with the size and the limit, when width × height is above kMaxPixels.
void refuse_above_pixel_limit(std::uint64_t width, std::uint64_t height);

}  // namespace sips
