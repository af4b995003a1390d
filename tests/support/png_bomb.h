#pragma once
// A decompression bomb: a PNG whose header promises a vast picture and whose image data, a few
// megabytes of valid deflate, would really inflate to it. Made here, byte by byte, so the tests
// need no encoder: every sample is black, so the data is one zero byte and then copies of it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/image_bytes.h"

namespace klarvo::testing {

namespace png_bomb_parts {

inline std::uint32_t crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline std::string chunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc32(body));
}

// Deflate's bit order: values from the lowest bit, Huffman codes from their highest.
class BitWriter {
 public:
  void value(std::uint32_t bits, int count) {
    for (int i = 0; i < count; ++i) bit((bits >> i) & 1);
  }
  void code(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) bit((bits >> i) & 1);
  }
  std::string finish() {
    if (used_ > 0) out_ += static_cast<char>(pending_);
    return out_;
  }

 private:
  void bit(std::uint32_t b) {
    pending_ |= b << used_;
    if (++used_ == 8) {
      out_ += static_cast<char>(pending_);
      pending_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint32_t pending_ = 0;
  int used_ = 0;
};

// A zlib stream of `count` zero bytes: one block with the fixed codes, a literal zero, then
// copies of 258 bytes at distance 1 (13 bits each), then literals for the rest.
inline std::string zlib_zeros(std::uint64_t count) {
  BitWriter bits;
  bits.value(1, 1);  // the last block
  bits.value(1, 2);  // fixed Huffman codes
  bits.code(0x30, 8);  // literal 0
  std::uint64_t left = count - 1;
  for (; left >= 258; left -= 258) {
    bits.code(0xC5, 8);  // length code 285: 258 bytes
    bits.code(0, 5);     // distance code 0: 1 byte back
  }
  for (; left > 0; --left) bits.code(0x30, 8);
  bits.code(0, 7);  // end of block
  const std::uint32_t adler = static_cast<std::uint32_t>(count % 65521) << 16 | 1;
  return std::string("\x78\x01", 2) + bits.finish() + be32(adler);
}

}  // namespace png_bomb_parts

// A PNG of width × height one-bit grey pixels. 65536 × 65536 is about 3 MB on disk and 4 GiB
// once decoded to the 8-bit samples a decoder hands out.
inline std::string png_bomb(std::uint32_t width, std::uint32_t height) {
  using namespace png_bomb_parts;
  const std::uint64_t row = (std::uint64_t{width} + 7) / 8 + 1;  // filter byte, then the samples
  const std::string data = zlib_zeros(row * height);
  std::string png = kPngSignature;
  png += chunk("IHDR", be32(width) + be32(height) + std::string{1, 0, 0, 0, 0});
  for (std::size_t at = 0; at < data.size(); at += 1 << 20) png += chunk("IDAT", std::string_view(data).substr(at, 1 << 20));
  png += chunk("IEND", "");
  return png;
}

}  // namespace klarvo::testing
