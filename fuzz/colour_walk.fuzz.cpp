// The image probe's walks run on any file a user drops; they must neither read out of bounds nor stall.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/colour_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  (void)klarvo::png_colour_info(file);
  (void)klarvo::jpeg_colour_info(file);
  (void)klarvo::png_declares_transparency(file);
  return 0;
}
