#include "orientation.h"

namespace sips {

std::optional<int> stated_orientation(const vips::VImage& image) {
  if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return std::nullopt;
  const int orientation = image.get_int(VIPS_META_ORIENTATION);
  if (orientation < 1 || orientation > 8) return std::nullopt;
  return orientation;
}

bool needs_turning(const vips::VImage& image, OutputFormat format) {
  if (format == OutputFormat::kJpeg || format == OutputFormat::kTiff) return false;
  return stated_orientation(image).value_or(1) != 1;
}

vips::VImage upright(const vips::VImage& image) {
  vips::VImage turned = image.autorot().copy();
  // Written out with the tag, an EXIF block would still tell a reader to turn it again.
  vips_image_set_int(turned.get_image(), VIPS_META_ORIENTATION, 1);
  return turned;
}

}  // namespace sips
