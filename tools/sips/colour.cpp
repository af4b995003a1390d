/*
 * Works on libvips images between decoding and encoding: shrinking, attaching or converting to a
 * profile, removing transparency and reducing depth. The functions take an image and return one,
 * leaving the caller's image as it was, so convert_image can chain them. Choices rest on the
 * image's interpretation tag and sample format, which therefore have to stay true to the pixels.
 * Both colour conversions go through transform_keeping_alpha, which splits off the alpha band
 * before the ICC transform. Failures leave as exceptions.
 */
#include "colour.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

namespace sips {
namespace {

using vips::VImage;

bool is_grey(const VImage& image) {
  const VipsInterpretation i = image.interpretation();
  return i == VIPS_INTERPRETATION_B_W || i == VIPS_INTERPRETATION_GREY16;
}

bool is_cmyk(const VImage& image) { return image.interpretation() == VIPS_INTERPRETATION_CMYK; }

// The value of full opacity: 65535 for 16-bit samples, 255 for other formats.
double alpha_max(const VImage& image) { return image.format() == VIPS_FORMAT_USHORT ? 65535.0 : 255.0; }

VImage grey_to_rgb(const VImage& image) {
  // Keeps the depth: 16-bit grey becomes 16-bit RGB, other grey becomes sRGB.
  return image.colourspace(image.format() == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
}

// Empty both when no profile is embedded and when the embedded one cannot be read.
std::optional<ProfileSpace> embedded_space(const VImage& image) {
  const std::optional<std::string> profile = embedded_profile(image);
  if (!profile) return std::nullopt;
  return profile_space(*profile);
}

VipsIntent intent_of(const std::string& intent) {
  static const std::map<std::string, VipsIntent> intents = {{"relative", VIPS_INTENT_RELATIVE},
                                                            {"absolute", VIPS_INTENT_ABSOLUTE},
                                                            {"perceptual", VIPS_INTENT_PERCEPTUAL},
                                                            {"saturation", VIPS_INTENT_SATURATION}};
  return intents.at(intent);
}

// libvips' own fallback profiles for untagged images: "srgb" and "cmyk".
VImage transform(const VImage& colour, const char* target, VipsIntent intent) {
  return colour.icc_transform(target, VImage::option()
                                          ->set("intent", intent)
                                          ->set("embedded", true)
                                          ->set("input_profile", is_cmyk(colour) ? "cmyk" : "srgb")
                                          ->set("depth", 8));
}

// Transforms the colour channels only; the alpha channel is carried over at 8 bits.
VImage transform_keeping_alpha(VImage image, const char* target, VipsIntent intent) {
  // An empty optional also differs from kGray, so untagged grey is widened as well. It has to be:
  // the fallback input profile "srgb" expects three channels, and so does an embedded RGB profile.
  if (is_grey(image) && embedded_space(image) != ProfileSpace::kGray) image = grey_to_rgb(image);
  if (!image.has_alpha()) return transform(image, target, intent);
  // Alpha is the last band; for RGBA, n = 4 - 1 takes bands 0 to 2. An ICC transform would
  // otherwise meet a channel its profile does not describe.
  const VImage colour = image.extract_band(0, VImage::option()->set("n", image.bands() - 1));
  // The transform gives 8-bit colour, so alpha is brought to the same range before the join: 65535
  // becomes 255.
  const VImage alpha = to_8bit(image.extract_band(image.bands() - 1));
  return transform(colour, target, intent).bandjoin(alpha);
}

}  // namespace

std::optional<std::string> embedded_profile(const VImage& image) {
  if (image.get_typeof(VIPS_META_ICC_NAME) == 0) return std::nullopt;
  size_t length = 0;
  const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
  // Built with an explicit length, since a profile is binary and contains zero bytes.
  return std::string(static_cast<const char*>(data), length);
}

VImage with_profile(const VImage& image, const std::string& bytes) {
  // VImage is a counted handle to a shared image, so the metadata is set on a copy; otherwise
  // other holders of the image would see the new profile too.
  VImage out = image.copy();
  vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, bytes.data(), bytes.size());
  return out;
}

VImage fit_within(const VImage& image, int max_side) {
  const int longer = std::max(image.width(), image.height());
  if (longer <= max_side) return image;
  // A 4000x3000 image with max_side 1000 gets scale 0.25 and becomes 1000x750. Without the cast to
  // double the integer division would give 0.
  const double scale = static_cast<double>(max_side) / longer;
  if (!image.has_alpha()) return image.resize(scale);
  // Premultiplied, so transparent pixels do not bleed their colour into the edges.
  const auto max_alpha = VImage::option()->set("max_alpha", alpha_max(image));
  // Premultiplying yields floating-point samples, so the final cast restores the sample format
  // that later steps look at. Both calls need the same max_alpha for the one to undo the other.
  return image.premultiply(max_alpha)
      .resize(scale)
      .unpremultiply(VImage::option()->set("max_alpha", alpha_max(image)))
      .cast(image.format());
}

VImage assign_profile(VImage image, const ProfileFile& profile) {
  // An RGB profile fits anything but CMYK, grey included; grey and CMYK profiles need an image of
  // their own kind. kOther matches no case and is refused.
  const bool fits = (profile.space == ProfileSpace::kRgb && !is_cmyk(image)) ||
                    (profile.space == ProfileSpace::kGray && is_grey(image)) ||
                    (profile.space == ProfileSpace::kCmyk && is_cmyk(image));
  if (!fits) throw std::runtime_error("the profile's colour space does not match the image");
  if (profile.space == ProfileSpace::kRgb && is_grey(image)) image = grey_to_rgb(image);
  return with_profile(image, profile.bytes);
}

VImage match_to_profile(VImage image, const std::string& profile_path, const ProfileFile& profile,
                        const std::string& intent) {
  // libvips reads the target from the path, while the bytes embedded below come from `profile`;
  // both must be the same profile, or the tag would misdescribe the pixels.
  const VImage out = transform_keeping_alpha(std::move(image), profile_path.c_str(), intent_of(intent));
  return with_profile(out, profile.bytes);
}

VImage cmyk_to_srgb(const VImage& image) {
  return is_cmyk(image) ? transform_keeping_alpha(image, "srgb", VIPS_INTENT_RELATIVE) : image;
}

VImage flatten_on_white(const VImage& image) {
  if (!image.has_alpha()) return image;
  const double white = alpha_max(image);
  return image
      .flatten(VImage::option()->set("background", std::vector<double>{white})->set("max_alpha", white))
      .cast(image.format());
}

VImage to_8bit(const VImage& image) {
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR: return image;
    case VIPS_FORMAT_USHORT: {
      VipsInterpretation interpretation = image.interpretation();
      // The tag has to follow the samples: 8-bit data still marked RGB16 or GREY16 would be taken
      // for nearly black by later steps.
      if (interpretation == VIPS_INTERPRETATION_RGB16) interpretation = VIPS_INTERPRETATION_sRGB;
      if (interpretation == VIPS_INTERPRETATION_GREY16) interpretation = VIPS_INTERPRETATION_B_W;
      // Keeps the high byte, so 65535 becomes 255 and 0x1234 becomes 0x12. A bare cast would clip
      // values above 255 to white.
      return image.boolean_const(VIPS_OPERATION_BOOLEAN_RSHIFT, {8})
          .cast(VIPS_FORMAT_UCHAR)
          .copy(VImage::option()->set("interpretation", interpretation));
    }
    default:
      // scRGB holds linear light as floats with white at 1.0, so a plain cast would leave almost
      // nothing but 0 and 1.
      if (image.interpretation() == VIPS_INTERPRETATION_scRGB) return image.colourspace(VIPS_INTERPRETATION_sRGB);
      return image.cast(VIPS_FORMAT_UCHAR);
  }
}

}  // namespace sips
