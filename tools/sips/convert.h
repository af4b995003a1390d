#pragma once
// A conversion: decode, optionally scale, handle the profile, encode into a temporary file beside
// the output, and rename it into place.
#include "arguments.h"

namespace sips {

// Throws vips::VError or std::runtime_error; the output is then left as it was.
void convert_image(const ConvertRequest& request);

}  // namespace sips
