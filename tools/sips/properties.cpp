/*
 * Turns an image's header fields into ordered key and value pairs and prints the ones asked for.
 * print_properties calls image_properties for each file, which opens the image through
 * open_for_properties and then derives the values from the loader's name, the libvips metadata or,
 * for a PNG's bit depth, the file's own bytes. The helpers ask for no pixels, and a failure to
 * open travels up as an exception.
 */
#include "properties.h"

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "icc.h"
#include "image_io.h"
#include "orientation.h"
#include "pixel_limit.h"
#include "png_header.h"

namespace sips {
namespace {

struct Kind {
  std::string type_identifier;
  std::string format;
};

Kind kind_of(const LoadedImage& loaded) {
  const std::string& loader = loaded.loader;  // "jpegload", "heifload", ...
  if (loader == "heifload") {
    // The field is looked up first because get_string throws when the image lacks it; without it,
    // or with another compression, the file counts as HEIC.
    const bool av1 = loaded.image.get_typeof("heif-compression") != 0 &&
                     std::string_view(loaded.image.get_string("heif-compression")) == "av1";
    return av1 ? Kind{"public.avif", "avif"} : Kind{"public.heic", "heic"};
  }
  // "jpegload" loses its last four letters and gives "jpeg" and "public.jpeg"; a format without a
  // case below keeps its short name under the general "public.image".
  const std::string name = loader.ends_with("load") ? loader.substr(0, loader.size() - 4) : loader;
  if (name == "jpeg" || name == "png" || name == "tiff") return {"public." + name, name};
  if (name == "webp") return {"org.webmproject.webp", name};
  if (name == "gif") return {"com.compuserve.gif", name};
  return {"public.image", name};
}

// A PNG's own bit depth: libvips widens 1, 2 and 4 bits to 8, and palette entries are 8-bit samples.
std::optional<int> png_bit_depth(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The signature takes 8 bytes, the first chunk's head 8, width and height 4 each, which puts the
  // bit depth at byte 24 and the colour type at 25. A shorter file gives nothing, and
  // bits_per_sample falls back to the decoded sample size.
  char header[26] = {};
  if (!in.read(header, sizeof header)) return std::nullopt;
  const int depth = static_cast<unsigned char>(header[24]);
  const int colour_type = static_cast<unsigned char>(header[25]);
  return colour_type == 3 ? 8 : depth;
}

int bits_per_sample(const LoadedImage& loaded, const std::string& path) {
  if (loaded.loader == "pngload") {
    if (const auto depth = png_bit_depth(path)) return *depth;
  }
  if (loaded.loader == "heifload" && loaded.image.get_typeof("heif-bitdepth") != 0) {
    return loaded.image.get_int("heif-bitdepth");
  }
  // The size of one decoded sample: an unsigned short is 2 bytes, so 16 bits.
  return static_cast<int>(vips_format_sizeof(loaded.image.format()) * 8);
}

std::string space_of(const vips::VImage& image) {
  switch (image.interpretation()) {
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16: return "Gray";
    case VIPS_INTERPRETATION_CMYK: return "CMYK";
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABS: return "Lab";
    // sRGB and 16-bit RGB land here, as does any interpretation not named above.
    default: return "RGB";
  }
}

// libvips keeps resolution in pixels per millimetre, and 1 when the file states none.
std::string dpi(double pixels_per_mm) {
  // 11.811 pixels per millimetre times 25.4 is 299.9994, printed as "299.999".
  const double value = pixels_per_mm == 1.0 ? 72.0 : pixels_per_mm * 25.4;
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::optional<std::string> embedded_profile_description(const vips::VImage& image) {
  if (image.get_typeof(VIPS_META_ICC_NAME) == 0) return std::nullopt;
  size_t length = 0;
  // The view only borrows the blob from the image, so it must not outlive it.
  const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
  return profile_description(std::string_view(static_cast<const char*>(data), length));
}

// A PNG with an oversized ancillary chunk is read from its header without it; anything else from
// the file itself.
LoadedImage open_for_properties(const std::string& path) {
  const std::optional<std::string> header = png_header_without_large_chunks(path);
  if (!header) return open_image(path);
  // The loader's name is set by hand to the one open_image would report, because kind_of and
  // bits_per_sample choose by it.
  LoadedImage loaded{vips::VImage::new_from_buffer(header->data(), header->size(), "", nullptr), "pngload"};
  // This path does not go through open_image, so the pixel limit has to be applied here as well.
  refuse_above_pixel_limit(static_cast<std::uint64_t>(loaded.image.width()),
                           static_cast<std::uint64_t>(loaded.image.height()));
  return loaded;
}

}  // namespace

std::vector<Property> image_properties(const std::string& path) {
  const LoadedImage loaded = open_for_properties(path);
  const vips::VImage& image = loaded.image;
  const Kind kind = kind_of(loaded);
  std::vector<Property> properties = {
      {"pixelWidth", std::to_string(image.width())},
      {"pixelHeight", std::to_string(image.height())},
      {"typeIdentifier", kind.type_identifier},
      {"format", kind.format},
      {"formatOptions", "default"},
      {"dpiWidth", dpi(image.xres())},
      {"dpiHeight", dpi(image.yres())},
      {"samplesPerPixel", std::to_string(image.bands())},
      {"bitsPerSample", std::to_string(bits_per_sample(loaded, path))},
      {"hasAlpha", image.has_alpha() ? "yes" : "no"},
      {"space", space_of(image)},
  };
  // Only a picture stored turned or mirrored says so. Width and height stay as stored; a reader that
  // follows the tag shows them the other way round for 5 to 8.
  if (const int orientation = stated_orientation(image).value_or(1); orientation != 1) {
    properties.emplace_back("orientation", std::to_string(orientation));
  }
  if (const auto description = embedded_profile_description(image)) properties.emplace_back("profile", *description);
  return properties;
}

int print_properties(const std::vector<std::string>& keys, const std::vector<std::string>& files) {
  const bool all = std::find(keys.begin(), keys.end(), "all") != keys.end();
  for (const std::string& file : files) {
    std::error_code ignored;
    // Read before the path is printed, so a file that throws leaves no output of its own; files
    // before it are already printed, those after it are not reached.
    const std::vector<Property> properties = image_properties(file);
    std::printf("%s\n", std::filesystem::absolute(file, ignored).c_str());
    for (const auto& [key, value] : properties) {
      // Lines follow the order of the properties, not of the keys; a repeated key prints once, and
      // an unknown or absent one prints nothing.
      if (all || std::find(keys.begin(), keys.end(), key) != keys.end()) {
        std::printf("  %s: %s\n", key.c_str(), value.c_str());
      }
    }
  }
  return 0;
}

}  // namespace sips
