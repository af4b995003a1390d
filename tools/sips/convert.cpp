#include "convert.h"

#include <algorithm>
#include <stdexcept>

#include "colour.h"
#include "image_io.h"
#include "orientation.h"
#include "png_profile.h"
#include "temp_file.h"
#include "whole_source.h"

namespace sips {
namespace {

using vips::VImage;

ProfileFile checked_profile(const std::string& path) {
  klarvo::Result<ProfileFile> profile = read_profile_file(path);
  if (!profile) throw std::runtime_error(profile.error());
  return std::move(profile).value();
}

// JPEG can be decoded at 1/2, 1/4 or 1/8 size, far faster than decoding whole and scaling.
int jpeg_shrink(const LoadedImage& loaded, std::optional<int> max_side) {
  if (!max_side || loaded.loader != "jpegload") return 1;
  const int longer = std::max(loaded.image.width(), loaded.image.height());
  int shrink = 1;
  while (shrink < 8 && longer / (shrink * 2) >= *max_side) shrink *= 2;
  return shrink;
}

// Opened once for its header; opened again when it is to be decoded smaller, or turned (a quarter
// turn reads rows out of order, which a sequential read cannot give).
VImage open_for(const ConvertRequest& request) {
  OpenOptions options{.whole = !request.allow_partial};
  const LoadedImage loaded = open_image(request.input, options);
  options.shrink = jpeg_shrink(loaded, request.max_side);
  options.random_access = needs_turning(loaded.image, request.format);
  if (options.shrink == 1 && !options.random_access) return loaded.image;
  const VImage image = open_image(request.input, options).image;
  return options.random_access ? upright(image) : image;
}

VImage prepare_for(const VImage& image, OutputFormat format) {
  switch (format) {
    case OutputFormat::kJpeg: return to_8bit(flatten_on_white(image));
    case OutputFormat::kHeic: return to_8bit(cmyk_to_srgb(image));
    case OutputFormat::kPng: return cmyk_to_srgb(image);
    case OutputFormat::kTiff: return image;
  }
  return image;
}

const char* format_name(OutputFormat format) {
  switch (format) {
    case OutputFormat::kPng: return "PNG";
    case OutputFormat::kJpeg: return "JPEG";
    case OutputFormat::kTiff: return "TIFF";
    case OutputFormat::kHeic: return "HEIC";
  }
  return "image";
}

// The PNG writer drops, with no more than a warning, a profile whose header it does not accept.
VImage with_writable_profile(const VImage& image, OutputFormat format) {
  if (format != OutputFormat::kPng) return image;
  const std::optional<std::string> profile = embedded_profile(image);
  if (!profile) return image;
  const std::string writable = png_writable_profile(*profile);
  return writable == *profile ? image : with_profile(image, writable);
}

// A writer that cannot store a profile may leave it out silently, and colours are then read as
// sRGB; the written file is read back, so a conversion never succeeds with its profile gone.
void confirm_profile_stored(const std::string& written, const std::optional<std::string>& profile,
                            OutputFormat format) {
  if (!profile) return;
  if (embedded_profile(open_image(written).image) != profile) {
    throw std::runtime_error(std::string("the ") + format_name(format) + " writer did not store the colour profile");
  }
}

VipsForeignTiffCompression tiff_compression(const std::string& name) {
  if (name == "lzw") return VIPS_FOREIGN_TIFF_COMPRESSION_LZW;
  if (name == "packbits") return VIPS_FOREIGN_TIFF_COMPRESSION_PACKBITS;
  if (name == "deflate") return VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
  return VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
}

void save(const VImage& image, const ConvertRequest& request, const std::string& path) {
  const int quality = std::max(1, request.quality);
  switch (request.format) {
    case OutputFormat::kPng:
      image.pngsave(path.c_str());
      break;
    case OutputFormat::kJpeg:
      image.jpegsave(path.c_str(), VImage::option()->set("Q", quality));
      break;
    case OutputFormat::kTiff:
      image.tiffsave(path.c_str(), VImage::option()->set("compression", tiff_compression(request.tiff_compression)));
      break;
    case OutputFormat::kHeic:
      image.heifsave(path.c_str(), VImage::option()
                                       ->set("Q", quality)
                                       ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)
                                       ->set("bitdepth", 8));
      break;
  }
}

}  // namespace

void convert_image(const ConvertRequest& request) {
  const std::optional<ProfileFile> embed =
      request.embed_profile ? std::optional(checked_profile(*request.embed_profile)) : std::nullopt;
  const std::optional<ProfileFile> match =
      request.match_profile ? std::optional(checked_profile(*request.match_profile)) : std::nullopt;

  if (!request.allow_partial) refuse_cut_short_source(request.input);
  VImage image = open_for(request);
  if (request.max_side) image = fit_within(image, *request.max_side);
  if (embed) image = assign_profile(image, *embed);
  if (match) image = match_to_profile(image, *request.match_profile, *match, request.intent);
  image = with_writable_profile(prepare_for(image, request.format), request.format);

  TempFile output(request.output);
  vips_error_clear();
  try {
    save(image, request, output.path());
  } catch (const vips::VError&) {
    blame_source_if_broken(request.input);
    throw;
  }
  // A decoder's failure in one of libvips's worker threads does not always fail the save; it is
  // still left in the error buffer, and a source that left one there is read again to be sure.
  if (!request.allow_partial && vips_error_buffer()[0] != '\0') blame_source_if_broken(request.input);
  confirm_profile_stored(output.path(), embedded_profile(image), request.format);
  output.commit();
}

}  // namespace sips
