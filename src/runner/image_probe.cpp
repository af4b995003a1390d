/*
 * Learns a still image's properties by running sips and parsing its answer, then corrects that
 * answer from the file's own bytes. The bytes can take a profile away from a PNG or JPEG, and for
 * a PNG they alone decide transparency. If sips cannot be run the result is an empty record.
 */
#include "runner/image_probe.h"

#include <filesystem>

#include "base/ascii.h"
#include "base/numbers.h"
#include "base/utf8.h"
#include "runner/colour_walk.h"
#include "runner/file_bytes.h"
#include "runner/path_parts.h"
#include "runner/process.h"

namespace klarvo {
namespace {

// A number above 4294967295 counts as no answer; cutting it to 32 bits would turn 4294967296 into
// 0.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_unsigned(text);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Unknown keys are ignored. A repeated key overwrites even with a worse answer: a later pixelWidth
// that is no number clears the earlier width.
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
  // Stays like this for formats other than PNG and JPEG, so the profile sips named for them
  // stands. Only a definite kAbsent removes it.
  ColourInfo found = ColourInfo::kNotApplicable;
  if (extension == "png") found = png_colour_info(file);
  if (extension == "jpg" || extension == "jpeg") found = jpeg_colour_info(file);
  if (found == ColourInfo::kAbsent) info.profile.reset();
}

}  // namespace

ImageInfo parse_image_properties(std::string_view output) {
  ImageInfo info;
  // The record takes copies of its values, so nothing in it refers to this local text after the
  // return.
  const std::string text = decode_utf8_lossy(output);
  for (std::string_view line : split_lines(text)) {
    line = trim_ascii(line);
    // Splits at the first colon, so a value may hold colons of its own: "profile: A: B" gives the
    // value "A: B". Lines without a colon are passed over.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    apply_property(info, trim_ascii(line.substr(0, colon)), trim_ascii(line.substr(colon + 1)));
  }
  return info;
}

ImageInfo probe_image_info(const std::string& path, const Platform& platform) {
  const Result<Captured, ProcessError> run = run_capture({platform.sips_program, "-g", "all", path});
  if (!run) return ImageInfo{};
  ImageInfo info = parse_image_properties(run.value().out);

  const std::string extension = lower_extension(path);
  const Result<std::string> file = read_file_bytes(path);
  // If the file cannot be read, the profile stays as sips gave it, but a PNG then counts as having
  // no alpha.
  if (file) check_colour_information(info, extension, file.value());
  // One read serves both checks: the header and chunks say whether a PNG is transparent.
  if (extension == "png") info.has_alpha = file && png_declares_transparency(file.value());
  return info;
}

}  // namespace klarvo
