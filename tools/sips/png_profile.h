#pragma once
// libpng writes no profile whose header names a PCS illuminant other than D50 — which the ICC
// format requires there anyway, but some tools put their white point in that field. Left alone,
// such a profile silently vanishes from a PNG and its colours are read as sRGB.
#include <string>
#include <string_view>

namespace sips {

// The profile as the PNG writer takes it: the same bytes, or a copy whose header names D50 (and
// whose ID, a hash over the header, is cleared) once lcms2 has shown that the copy decodes every
// sampled colour exactly as the original does. Throws std::runtime_error when that cannot be shown.
std::string png_writable_profile(std::string_view profile);

}  // namespace sips
