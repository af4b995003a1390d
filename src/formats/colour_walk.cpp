#include "formats/colour_walk.h"

#include <cstdint>
#include <optional>

namespace klarvo {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kIccMarker("ICC_PROFILE\0", 12);

// Walks a PNG's chunks from the first one; `stop` sees each chunk type and answers true to end the
// walk there. Answers whether the walk was stopped (false: IEND or the data ran out first).
template <class Stop>
bool walk_png_chunks(std::string_view file, Stop stop) {
  std::uint64_t p = 8;
  while (true) {
    const std::string_view type = file.substr(static_cast<std::size_t>(p) + 4, 4);
    if (type == "IEND") return false;
    if (stop(type)) return true;
    p += 12 + std::uint64_t{read_be32(file, static_cast<std::size_t>(p))};
    if (p + 8 > file.size()) return false;
  }
}

enum class JpegWalkEnd { kStopped, kScanOrNoMarker, kRanOut };

// Walks a JPEG's segments from the one after the start of image; `stop` sees each marker with the
// segment's payload (cut short where the data ends) and answers true to end the walk there. `at`
// is left where the walk ended: at the segment it stopped at, the scan, or the byte that is no
// marker.
template <class Stop>
JpegWalkEnd walk_jpeg_segments(std::string_view file, Stop stop, std::size_t& at) {
  for (at = 2; at + 4 <= file.size();) {
    const unsigned char marker = static_cast<unsigned char>(file[at + 1]);
    if (static_cast<unsigned char>(file[at]) != 0xFF || marker == 0xDA) return JpegWalkEnd::kScanOrNoMarker;
    // A length below 2 ends before its own payload: such a segment holds nothing, and the walk goes
    // on from where it says it ends (always past its marker, so the walk never stalls).
    const std::size_t next = at + 2 + read_be16(file, at + 2);
    const std::size_t end = next < file.size() ? next : file.size();
    if (next > at + 4 && stop(marker, file.substr(at + 4, end - (at + 4)))) return JpegWalkEnd::kStopped;
    at = next;
  }
  return JpegWalkEnd::kRanOut;
}

}  // namespace

std::uint32_t read_be32(std::string_view b, std::size_t at) {
  const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(b[at + i])}; };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::uint16_t read_be16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]));
}

bool has_png_signature(std::string_view file) { return file.starts_with(kPngSignature); }
bool has_jpeg_signature(std::string_view file) { return file.starts_with("\xFF\xD8"); }
bool is_icc_app2_payload(std::string_view payload) { return payload.starts_with(kIccMarker); }

bool is_png_colour_chunk(std::string_view type) {
  return type == "cHRM" || type == "gAMA" || type == "iCCP" || type == "sRGB";
}

ColourInfo png_colour_info(std::string_view file) {
  if (!has_png_signature(file)) return ColourInfo::kNotApplicable;
  if (file.size() < 16) return ColourInfo::kAbsent;
  return walk_png_chunks(file, is_png_colour_chunk) ? ColourInfo::kPresent : ColourInfo::kAbsent;
}

ColourInfo jpeg_colour_info(std::string_view file) {
  if (!has_jpeg_signature(file)) return ColourInfo::kNotApplicable;
  const auto is_profile = [](unsigned char marker, std::string_view payload) {
    return marker == 0xE2 && is_icc_app2_payload(payload);
  };
  std::size_t at = 0;
  return walk_jpeg_segments(file, is_profile, at) == JpegWalkEnd::kStopped ? ColourInfo::kPresent : ColourInfo::kAbsent;
}

std::optional<std::size_t> jpeg_walk_end(std::string_view prefix) {
  std::size_t at = 0;
  const auto never = [](unsigned char, std::string_view) { return false; };
  if (walk_jpeg_segments(prefix, never, at) == JpegWalkEnd::kRanOut) return std::nullopt;
  return at + 4;
}

bool png_declares_transparency(std::string_view file) {
  if (file.size() < 26) return false;
  const unsigned char colour_type = static_cast<unsigned char>(file[25]);
  if (colour_type == 4 || colour_type == 6) return true;
  if (!has_png_signature(file)) return false;
  return walk_png_chunks(file, [](std::string_view type) { return type == "tRNS"; });
}

}  // namespace klarvo
