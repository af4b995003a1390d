#pragma once
// Hand-made PNG and JPEG byte streams for the tests of the chunk and segment walks. Only the
// structure is real: CRCs are zero and the image data is filler.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace klarvo::testing {

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

inline std::string png_chunk(std::string_view type, std::string_view data = "") {
  return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + std::string(data) + be32(0);
}

// The header chunk of a 1×1 image with the given colour type.
inline std::string ihdr(int colour_type = 2) {
  return png_chunk("IHDR", be32(1) + be32(1) + std::string{8, static_cast<char>(colour_type), 0, 0, 0});
}

inline std::string png(std::initializer_list<std::string> chunks) {
  std::string out = kPngSignature;
  for (const std::string& c : chunks) out += c;
  return out;
}

inline std::string jpeg_segment(unsigned char marker, std::string_view payload) {
  return std::string{'\xFF', static_cast<char>(marker)} + be16(static_cast<std::uint16_t>(payload.size() + 2)) +
         std::string(payload);
}

// One part of an ICC profile in an APP2 segment: marker, part number, part count, data.
inline std::string icc_app2(int part, int count, std::string_view data = "profile-bytes") {
  return jpeg_segment(0xE2, std::string("ICC_PROFILE\0", 12) + std::string{static_cast<char>(part), static_cast<char>(count)} +
                                std::string(data));
}

inline const std::string kSoi("\xFF\xD8", 2);
inline const std::string kEoi("\xFF\xD9", 2);
// Start of scan, then entropy-coded filler up to the end of image.
inline const std::string kScan = jpeg_segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + std::string("\x12\x34\xFF\x00\x56", 5) + kEoi;

inline std::string jpeg(std::initializer_list<std::string> segments) {
  std::string out = kSoi;
  for (const std::string& s : segments) out += s;
  return out;
}

}  // namespace klarvo::testing
