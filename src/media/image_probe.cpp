#include "media/image_probe.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>

#include "base/ascii.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "files/file_bytes.h"
#include "files/path_parts.h"
#include "formats/colour_walk.h"
#include "formats/image_structure.h"
#include "media/probe_cache.h"
#include "platform/system_calls.h"
#include "process/probe_run.h"
#include "process/sips_run.h"

namespace klarvo {
namespace {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_unsigned(text);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

void apply_property(ImageInfo& info, std::string_view key, std::string_view value) {
  if (key == "pixelWidth") info.width = parse_u32(value);
  else if (key == "pixelHeight") info.height = parse_u32(value);
  else if (key == "bitsPerSample") info.bit_depth = std::string(value);
  else if (key == "format") info.format = std::string(value);
  else if (key == "profile") info.profile = std::string(value);
  else if (key == "hasAlpha") info.has_alpha = equals_ignoring_ascii_case(value, "yes");
}

// The tool may name a profile for a file that carries none (an assumed default); the file decides.
void check_colour_information(ImageInfo& info, const std::string& extension, std::string_view file) {
  ColourInfo found = ColourInfo::kNotApplicable;
  if (extension == "png") found = png_colour_info(file);
  if (extension == "jpg" || extension == "jpeg") found = jpeg_colour_info(file);
  if (found == ColourInfo::kAbsent) info.profile.reset();
}

// Calls `apply` with each "key: value" line of the tool's answer, both trimmed.
template <class Apply>
void for_each_property(std::string_view output, Apply apply) {
  const std::string text = decode_utf8_lossy(output);
  for (std::string_view line : split_lines(text)) {
    line = trim_ascii(line);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    apply(trim_ascii(line.substr(0, colon)), trim_ascii(line.substr(colon + 1)));
  }
}

// Far beyond any file; the product of the tool's numbers saturates there instead of wrapping.
std::uint64_t saturating_product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t product = 1;
  for (const std::uint64_t factor : factors) {
    if (factor != 0 && product > UINT64_MAX / factor) return UINT64_MAX;
    product *= factor;
  }
  return product;
}

}  // namespace

std::string_view without_path_lines(std::string_view output, std::string_view path) {
  if (output.starts_with(path) && output.substr(path.size()).starts_with('\n')) return output.substr(path.size() + 1);
  const auto line_feeds = static_cast<std::size_t>(std::count(path.begin(), path.end(), '\n'));
  if (line_feeds == 0) return output;
  // The path came back spelt otherwise (resolved, say): it still spans as many lines.
  for (std::size_t line = 0; line <= line_feeds; ++line) {
    const std::size_t end = output.find('\n');
    if (end == std::string_view::npos) return {};
    output.remove_prefix(end + 1);
  }
  return output;
}

ImageInfo parse_image_properties(std::string_view output) {
  ImageInfo info;
  std::optional<std::uint64_t> orientation;
  for_each_property(output, [&](std::string_view key, std::string_view value) {
    if (key == "orientation") orientation = parse_unsigned(value);
    apply_property(info, key, value);
  });
  // The tool gives the size as stored; a picture tagged 5 to 8 is shown turned a quarter.
  if (orientation >= 5u && orientation <= 8u) std::swap(info.width, info.height);
  return info;
}

std::optional<std::uint64_t> decoded_size(std::string_view output) {
  std::optional<std::uint64_t> width, height, samples, bits;
  for_each_property(output, [&](std::string_view key, std::string_view text) {
    const std::optional<std::uint64_t> value = parse_unsigned(text);
    if (key == "pixelWidth") width = value;
    else if (key == "pixelHeight") height = value;
    else if (key == "samplesPerPixel") samples = value;
    else if (key == "bitsPerSample") bits = value;
  });
  if (!width || !height || !samples || !bits) return std::nullopt;
  return saturating_product({*width, *height, *samples, *bits / 8 + (*bits % 8 != 0 ? 1 : 0)});
}

ImageInfo probe_image_info(const std::string& path, const Platform& platform) {
  return probe_source_image(path, platform).info;
}

namespace {

ImageInfo checked_image_info(std::string_view properties, const std::string& path) {
  ImageInfo info = parse_image_properties(properties);
  const std::string extension = lower_extension(path);
  // Only PNG and JPEG bytes are checked, and of those only what comes before and between the image
  // data; a large TIFF or HEIC is not read into memory for nothing.
  if (extension == "png" || extension == "jpg" || extension == "jpeg") {
    const Result<std::string, Text> file = read_image_structure(path);
    if (file) check_colour_information(info, extension, file.value());
    // One read serves both checks: the header and chunks say whether a PNG is transparent.
    if (extension == "png") info.has_alpha = file && png_declares_transparency(file.value());
  }
  return info;
}

}  // namespace

ProbedImage probe_image(const std::string& path, const Platform& platform) {
  if (!may_read_as_file(path)) return ProbedImage{};
  const Result<Captured, ProcessError> run = run_sips({"-g", "all", path}, probe_run_options(), platform);
  if (!run || run.value().status.timed_out) return ProbedImage{};
  const std::string_view properties = without_path_lines(run.value().out, path);
  return {checked_image_info(properties, path), decoded_size(properties)};
}

ProbedImage probe_source_image(const std::string& path, const Platform& platform) {
  static ProbeCache<ProbedImage> answers;
  return answers.get(
      platform.sips_program, path, [&] { return probe_image(path, platform); },
      [](const ProbedImage& probed) { return probed.info.format.has_value(); });
}

std::optional<ImageInfo> image_info_from_answer(std::string_view output, const std::string& path) {
  if (!output.starts_with(path) || !output.substr(path.size()).starts_with('\n')) return std::nullopt;
  return checked_image_info(output.substr(path.size() + 1), path);
}

}  // namespace klarvo
