/*
 * Refuses a picture on its declared size alone, stating that size and the limit in the message.
 */
#include "pixel_limit.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sips {

void refuse_above_pixel_limit(std::uint64_t width, std::uint64_t height) {
  const std::uint64_t pixels = width * height;  // each below 2^32: the product fits
  // Exactly 1,000,000,000 pixels still pass; 40000 x 30000 is refused as 1200.00 megapixels
  // against a limit of 1000.
  if (pixels <= kMaxPixels) return;
  char megapixels[32];
  std::snprintf(megapixels, sizeof megapixels, "%.2f", static_cast<double>(pixels) / 1e6);
  throw std::runtime_error("image is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels (" + megapixels + " megapixels); the limit is " +
                           std::to_string(kMaxPixels / 1'000'000) + " megapixels");
}

}  // namespace sips
