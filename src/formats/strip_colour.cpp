/*
 * Removes colour information by choosing what to keep rather than by editing bytes. The PNG and
 * JPEG walks hand each part they keep to one helper, which merges parts that touch, so a file that
 * loses nothing ends as a single view. Only the string forms copy. The views stay valid only as
 * long as the caller's bytes do.
 */
#include "formats/strip_colour.h"

#include <cstdint>

#include "formats/colour_walk.h"

namespace klarvo {
namespace {

void keep(FilePieces& pieces, std::string_view piece) {
  if (piece.empty()) return;
  // Pieces touch when one ends at the address where the next begins, which holds as a test because
  // they are cut from one buffer in file order: bytes 0–8 and 8–33 become 0–33.
  if (!pieces.empty() && pieces.back().data() + pieces.back().size() == piece.data()) {
    pieces.back() = std::string_view(pieces.back().data(), pieces.back().size() + piece.size());
  } else {
    pieces.push_back(piece);
  }
}

std::optional<std::string> joined(const std::optional<FilePieces>& pieces) {
  if (!pieces) return std::nullopt;
  std::string out;
  for (const std::string_view piece : *pieces) out.append(piece);
  return out;
}

}  // namespace

std::optional<FilePieces> png_without_colour(std::string_view file) {
  if (!has_png_signature(file)) return std::nullopt;
  FilePieces pieces;
  keep(pieces, file.substr(0, 8));
  if (file.size() < 16) return pieces;
  std::uint64_t p = 8;
  while (true) {
    // Length, type and checksum take 12 bytes beside the data: an IHDR at 8 with 13 bytes of data
    // ends at 33. In 64 bits the largest 32-bit length cannot wrap the sum.
    const std::uint64_t end = p + 12 + std::uint64_t{read_be32(file, static_cast<std::size_t>(p))};
    if (end > file.size()) break;  // a chunk cut short is not copied
    const std::string_view chunk = file.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
    const std::string_view type = chunk.substr(4, 4);
    if (!is_png_colour_chunk(type)) keep(pieces, chunk);
    if (type == "IEND" || file.size() - end < 8) break;
    p = end;
  }
  return pieces;
}

std::optional<FilePieces> jpeg_without_colour(std::string_view file) {
  if (!has_jpeg_signature(file)) return std::nullopt;
  FilePieces pieces;
  keep(pieces, file.substr(0, 2));
  std::size_t p = 2;
  // Four bytes hold the marker and the length. p never passes the file's end, so the subtraction
  // cannot wrap.
  while (file.size() - p >= 4 && file.size() >= 6) {
    const unsigned char marker = static_cast<unsigned char>(file[p + 1]);
    if (static_cast<unsigned char>(file[p]) != 0xFF || marker == 0xDA) break;
    const std::size_t length = read_be16(file, p + 2);
    // A length below 2 ends before its own payload; the rest is copied as it is, like a cut segment.
    if (length < 2 || p + 2 + length > file.size()) break;
    // The length counts its own two bytes but not the marker's two: a length of 16 makes a segment
    // of 18.
    const std::string_view segment = file.substr(p, 2 + length);
    if (!(marker == 0xE2 && is_icc_app2_payload(segment.substr(4)))) keep(pieces, segment);
    p += 2 + length;
  }
  // From the first scan, or from whatever stopped the walk, the rest is kept unparsed; at the
  // exact end of the file this piece is empty and is dropped.
  keep(pieces, file.substr(p));
  return pieces;
}

std::optional<std::string> strip_png_colour(std::string_view file) { return joined(png_without_colour(file)); }
std::optional<std::string> strip_jpeg_colour(std::string_view file) { return joined(jpeg_without_colour(file)); }

}  // namespace klarvo
