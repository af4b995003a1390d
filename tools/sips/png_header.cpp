/*
 * Copies a PNG's signature and its chunks up to the head of the first IDAT into a string, seeking
 * past oversized ancillary chunks instead of reading them. The copy is returned only when such a
 * chunk was left out; a file that is not a PNG, breaks off early or holds an oversized critical
 * chunk gives nothing.
 */
#include "png_header.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace sips {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kChunkHead = 8;  // length and type
constexpr std::size_t kChunkCrc = 4;

std::uint32_t big_endian(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

bool is_ancillary(const char* type) { return (type[0] & 0x20) != 0; }

}  // namespace

std::optional<std::string> png_header_without_large_chunks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string kept(kSignature.size(), '\0');
  if (!in.read(kept.data(), static_cast<std::streamsize>(kept.size())) || kept != kSignature) return std::nullopt;
  bool left_out = false;
  std::array<char, kChunkHead> head{};
  while (in.read(head.data(), head.size())) {
    const std::uint32_t length = big_endian(head.data());
    const char* type = head.data() + 4;
    // libpng stops at the first image data's head for a header read; the data itself is not needed.
    if (std::string_view(type, 4) == "IDAT") {
      kept.append(head.data(), head.size());
      return left_out ? std::optional(kept) : std::nullopt;
    }
    // Added in 64 bits, since a length near 2^32 plus the checksum's 4 bytes would wrap to a small
    // number.
    const std::uint64_t rest = std::uint64_t{length} + kChunkCrc;
    if (is_ancillary(type) && length > kLargestHeaderChunk) {
      left_out = true;
      in.seekg(static_cast<std::streamoff>(rest), std::ios::cur);
      continue;
    }
    if (length > kLargestHeaderChunk) return std::nullopt;  // a critical chunk this large: let the reader judge
    kept.append(head.data(), head.size());
    const std::size_t at = kept.size();
    kept.resize(at + static_cast<std::size_t>(rest));
    if (!in.read(kept.data() + at, static_cast<std::streamsize>(rest))) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace sips
