/*
 * Doubles percent signs in one pass: "50%/" becomes "50%%/", other characters pass unchanged.
 */
#include "jobs/image2_pattern.h"

namespace klarvo {

std::string escape_image2_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace klarvo
