/*
 * Finds files that end before their own headers say they should. cut_short recognises the format
 * from the first 12 bytes and hands the file to one walker: RIFF, boxes or TIFF. The walkers read
 * small ranges through File, compare claimed end positions with the real size, and return a reason
 * at the first one that lies beyond it. Nothing is decoded, so an empty answer means no shortage
 * was found, not that the picture is sound.
 */
#include "declared_length.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace sips {
namespace {

// Arrays of more offsets than this are not read: no real picture has so many strips or tiles.
constexpr std::uint32_t kMaxPieces = 1 << 20;

// Random access to a file of known size. A file that cannot be opened has size 0, so its reads
// come back empty and cut_short recognises no format.
class File {
 public:
  explicit File(const std::string& path) : in_(path, std::ios::binary) {
    in_.seekg(0, std::ios::end);
    size_ = in_ ? static_cast<std::uint64_t>(in_.tellg()) : 0;
  }
  std::uint64_t size() const { return size_; }

  // `count` bytes at `at`; fewer at the end of the file.
  std::string read(std::uint64_t at, std::size_t count) {
    // Also keeps size_ - at below from wrapping round.
    if (at >= size_) return {};
    // Capped by what is left in the file, so a huge count taken from a damaged header does not
    // allocate more than the file's size.
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - at)), '\0');
    // A stream left in a failed state by an earlier read would refuse to seek.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
    return bytes;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Goes from the most significant byte down: for bytes 34 12 read as little-endian, i = 0 takes
// 0x12 and i = 1 takes 0x34, giving 0x1234. The caller sees to it that at + width lies within
// `bytes`.
std::uint64_t number(const std::string& bytes, std::size_t at, std::size_t width, bool little_endian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t byte = little_endian ? at + width - 1 - i : at + i;
    value = value << 8 | static_cast<unsigned char>(bytes[byte]);
  }
  return value;
}

std::string reason(std::uint64_t size, std::uint64_t claimed, const std::string& what) {
  return "cut short: the file ends at byte " + std::to_string(size) + ", its " + what + " at byte " +
         std::to_string(claimed);
}

std::optional<std::string> riff_cut_short(File& file, const std::string& head) {
  // The size field does not count the 8 bytes of tag and size before it: a field of 4880 means an
  // end at 4888. Extra bytes after that end are accepted.
  const std::uint64_t end = 8 + number(head, 4, 4, true);
  if (end > file.size()) return reason(file.size(), end, "RIFF header");
  return std::nullopt;
}

// The top-level boxes, one after the other to the end of the file.
std::optional<std::string> boxes_cut_short(File& file) {
  for (std::uint64_t at = 0; at < file.size();) {
    const std::string head = file.read(at, 16);
    // A box header needs 4 bytes of length and 4 of type; the other 8 of the 16 matter when the
    // length is in its long form.
    if (head.size() < 8) return reason(file.size(), at + 8, "last box");
    std::uint64_t length = number(head, 0, 4, false);
    if (length == 0) return std::nullopt;  // the box runs to the end of the file
    if (length == 1) {
      if (head.size() < 16) return reason(file.size(), at + 16, "last box");
      // A length of 1 says that the real one follows the type as a 64-bit number.
      length = number(head, 8, 8, false);
    }
    const std::string type = head.substr(4, 4);
    // The length includes the header, so less than 8 is impossible, and 0 from the long form would
    // keep the loop in place. The last test catches a 64-bit length so large that the sum wraps
    // round and looks small.
    if (length < 8 || at + length > file.size() || at + length < at) {
      return reason(file.size(), at + length, "box " + type);
    }
    at += length;
  }
  return std::nullopt;
}

struct TiffEntry {
  std::uint64_t type = 0, count = 0, value_at = 0;  // value_at: where the values are
};

// The bytes of one value of a TIFF field type; 0 for a type classic TIFF does not have.
std::uint64_t tiff_type_width(std::uint64_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;    // bytes, text, signed bytes, undefined
    case 3: case 8: return 2;                    // shorts
    case 4: case 9: case 11: case 13: return 4;  // longs, floats, directory offsets
    case 5: case 10: case 12: return 8;          // fractions, doubles
    default: return 0;
  }
}

std::vector<std::uint64_t> tiff_values(File& file, const TiffEntry& entry, bool little_endian) {
  // Offsets and byte counts are read as SHORT or LONG. An entry that was not found still has type
  // 0, gets width 0 and yields an empty list.
  const std::size_t width = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 0;
  if (width == 0 || entry.count > kMaxPieces) return {};
  const std::string bytes = file.read(entry.value_at, static_cast<std::size_t>(entry.count) * width);
  std::vector<std::uint64_t> values;
  for (std::size_t at = 0; at + width <= bytes.size(); at += width) values.push_back(number(bytes, at, width, little_endian));
  return values;
}

std::optional<std::string> tiff_cut_short(File& file, bool little_endian) {
  const std::uint64_t directory = number(file.read(4, 4), 0, 4, little_endian);
  const std::string count_bytes = file.read(directory, 2);
  if (count_bytes.size() < 2) return reason(file.size(), directory + 2, "first directory");
  const std::uint64_t entries = number(count_bytes, 0, 2, little_endian);
  const std::string table = file.read(directory + 2, static_cast<std::size_t>(entries) * 12);
  if (table.size() < entries * 12) return reason(file.size(), directory + 2 + entries * 12, "first directory");
  TiffEntry offsets, lengths;
  for (std::size_t at = 0; at < table.size(); at += 12) {
    const std::uint64_t tag = number(table, at, 2, little_endian);
    TiffEntry entry{number(table, at + 2, 2, little_endian), number(table, at + 4, 4, little_endian), 0};
    // Cannot overflow: a 32-bit count times at most 8. An unknown type counts as 0 bytes, so its
    // entry passes the check below.
    const std::uint64_t bytes = entry.count * tiff_type_width(entry.type);
    // Values of up to 4 bytes sit in the entry itself, 8 bytes in; larger ones leave an offset
    // there. With the directory at 8, the second entry (at = 12) holds a single LONG at 8 + 2 + 12
    // + 8 = 30, whereas three SHORTs, 6 bytes, lie elsewhere.
    entry.value_at = bytes <= 4 ? directory + 2 + at + 8 : number(table, at + 8, 4, little_endian);
    if (entry.value_at + bytes > file.size()) {
      return reason(file.size(), entry.value_at + bytes, "field " + std::to_string(tag));
    }
    if (tag == 273 || tag == 324) offsets = entry;  // strip or tile offsets
    if (tag == 279 || tag == 325) lengths = entry;  // their byte counts
  }
  // Read after the loop because positions and sizes stand in separate entries, and a piece's end
  // needs both.
  const std::vector<std::uint64_t> starts = tiff_values(file, offsets, little_endian);
  const std::vector<std::uint64_t> sizes = tiff_values(file, lengths, little_endian);
  // Piece i pairs starts[i] with sizes[i]; if the lists differ in length, the surplus is not
  // checked.
  for (std::size_t i = 0; i < starts.size() && i < sizes.size(); ++i) {
    if (starts[i] + sizes[i] > file.size()) {
      return reason(file.size(), starts[i] + sizes[i], "image data piece " + std::to_string(i + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> cut_short(const std::string& path) {
  File file(path);
  const std::string head = file.read(0, 12);
  if (head.size() == 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return riff_cut_short(file, head);
  if (head.size() == 12 && head.substr(4, 4) == "ftyp") return boxes_cut_short(file);
  // The length 4 is spelled out because the signature contains a zero byte; without it the string
  // would end there, and "MM" alone would match below.
  if (head.starts_with(std::string("II*\0", 4))) return tiff_cut_short(file, true);
  if (head.starts_with(std::string("MM\0*", 4))) return tiff_cut_short(file, false);
  return std::nullopt;
}

}  // namespace sips
