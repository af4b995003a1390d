#pragma once
// What a still image is: format, size, bit depth, alpha and embedded profile, from the image
// tool's answer, checked against the file's own bytes for PNG and JPEG.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/record.h"
#include "platform/platform.h"

namespace klarvo {

struct ImageInfo {
  std::optional<std::string> format;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> profile;
  std::optional<std::string> bit_depth;
  bool has_alpha = false;
};

template <>
struct Record<ImageInfo> {
  static constexpr std::string_view name = "ImageInfo";
  static constexpr auto fields = std::tuple{
      field("format", &ImageInfo::format),   field("width", &ImageInfo::width),
      field("height", &ImageInfo::height),   field("profile", &ImageInfo::profile),
      field("bit_depth", &ImageInfo::bit_depth), field("has_alpha", &ImageInfo::has_alpha)};
};

// The image tool's `-g all` answer without the path it starts with. A file name may hold line feeds,
// and each line after one would read as a property: the path is known, so its lines are passed over
// whole. An answer that starts otherwise loses as many lines as the path spans when the path holds
// a line feed, and is kept whole when it holds none.
std::string_view without_path_lines(std::string_view output, std::string_view path);

// Reads the image tool's `-g all` answer: "key: value" lines, later keys replacing earlier ones. Width
// and height are as the picture is shown: swapped when its orientation turns it a quarter.
ImageInfo parse_image_properties(std::string_view output);

// Never fails: what cannot be learned stays absent (has_alpha false). A folder, pipe or device is
// not probed, and a tool that outlives the probe time limit is killed, leaving everything absent.
// The answer is kept as probe_source_image keeps it: cards ask for it when files are dropped.
ImageInfo probe_image_info(const std::string& path, const Platform& platform = default_platform());

// The bytes the picture decodes to, width × height × samples per pixel × bytes per sample, from the
// image tool's `-g all` answer; absent unless the answer gives all four.
std::optional<std::uint64_t> decoded_size(std::string_view output);

// What the image job learns from one run of the tool: the record above and the decoded size.
struct ProbedImage {
  ImageInfo info;
  std::optional<std::uint64_t> decoded_bytes;
};
// Reads the file afresh, as the check of a finished output must.
ProbedImage probe_image(const std::string& path, const Platform& platform = default_platform());

// The same answer for a source, kept while the file stays as it was: a file probed when it was
// dropped is not probed again when its job starts.
ProbedImage probe_source_image(const std::string& path, const Platform& platform = default_platform());

// What the tool's `-g all` answer `output` says of the file at `path`, with the file's own bytes
// checked as above; nothing when the answer does not start with the path on a line of its own.
std::optional<ImageInfo> image_info_from_answer(std::string_view output, const std::string& path);

}  // namespace klarvo
