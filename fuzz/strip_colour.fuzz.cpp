// The strip rewrite of the image job: never larger than its input, keeps the signature, leaves no
// colour chunk a PNG probe could find, and changes nothing more when run again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/colour_walk.h"
#include "formats/strip_colour.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  if (const auto png = klarvo::strip_png_colour(file)) {
    check(png->size() <= file.size() && klarvo::has_png_signature(*png));
    check(klarvo::png_colour_info(*png) != klarvo::ColourInfo::kPresent);
    check(klarvo::strip_png_colour(*png) == *png);
  }
  if (const auto jpeg = klarvo::strip_jpeg_colour(file)) {
    check(jpeg->size() <= file.size() && klarvo::has_jpeg_signature(*jpeg));
    check(klarvo::strip_jpeg_colour(*jpeg) == *jpeg);
  }
  return 0;
}
