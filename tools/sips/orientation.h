#pragma once
// A photo is often stored turned or mirrored, with an orientation tag (EXIF, or TIFF's own) that says
// how to show it. JPEG and TIFF readers follow that tag; PNG and HEIF readers do not (HEIF has
// transform boxes of its own), so for those the pixels themselves are turned.
#include <vips/vips8>

#include <optional>

#include "arguments.h"

namespace sips {

// The stated orientation, 1 to 8, when the image states one.
std::optional<int> stated_orientation(const vips::VImage& image);

// Whether writing `image` as `format` needs its pixels turned upright to display as the source does.
bool needs_turning(const vips::VImage& image, OutputFormat format);

// The pixels turned as the tag says, with the tag reset to "as stored".
vips::VImage upright(const vips::VImage& image);

}  // namespace sips
