#include "formats/png_integrity.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "formats/colour_walk.h"

namespace klarvo {
namespace {

// The file read from its start in large blocks: a frame's chunks are small (libpng writes 8 KiB of
// image data to a chunk), and one read per chunk would cost more than the checksums.
class SequentialReader {
 public:
  explicit SequentialReader(int fd) : fd_(fd), block_(kBlock, '\0') {}

  // The next `count` bytes (at most a block); fewer only at the end of the file.
  std::string_view take(std::size_t count) {
    if (end_ - at_ < count && !refill()) return {};
    const std::size_t taken = std::min(count, end_ - at_);
    const std::string_view bytes(block_.data() + at_, taken);
    at_ += taken;
    return bytes;
  }
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  // Moves what is left to the front and reads behind it; false on a read error.
  bool refill() {
    std::copy(block_.begin() + static_cast<std::ptrdiff_t>(at_), block_.begin() + static_cast<std::ptrdiff_t>(end_),
              block_.begin());
    end_ -= at_;
    at_ = 0;
    while (end_ < block_.size()) {
      const ssize_t n = ::read(fd_, block_.data() + end_, block_.size() - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed_ = true;
      if (n <= 0) break;
      end_ += static_cast<std::size_t>(n);
    }
    return !failed_;
  }

  int fd_;
  std::string block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
};

constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;  // the format's own limit

// The checksum of a chunk's type and its `length` bytes of data, read on; nothing when the file
// ends first.
std::optional<std::uint32_t> chunk_crc(SequentialReader& reader, std::string_view type, std::uint32_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
  for (std::uint32_t left = length; left > 0;) {
    const std::string_view data = reader.take(std::min<std::uint32_t>(left, 1 << 16));
    if (data.empty()) return std::nullopt;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    left -= static_cast<std::uint32_t>(data.size());
  }
  return static_cast<std::uint32_t>(crc);
}

PngIntegrity walk_chunks(SequentialReader& reader) {
  bool first = true;
  bool image_data = false;
  while (true) {
    const std::string head(reader.take(8));
    if (head.size() < 8) return PngIntegrity::kDamaged;
    const std::uint32_t length = read_be32(head, 0);
    const std::string_view type = std::string_view(head).substr(4);
    if (length > kMaxChunkLength || (first && (type != "IHDR" || length != 13))) return PngIntegrity::kDamaged;
    const std::optional<std::uint32_t> crc = chunk_crc(reader, type, length);
    const std::string stored(reader.take(4));
    if (!crc || stored.size() < 4 || read_be32(stored, 0) != *crc) return PngIntegrity::kDamaged;
    first = false;
    image_data = image_data || type == "IDAT";
    if (type == "IEND") return image_data ? PngIntegrity::kWhole : PngIntegrity::kDamaged;
  }
}

}  // namespace

PngIntegrity check_png_integrity(int fd) {
  SequentialReader reader(fd);
  const std::string signature(reader.take(8));
  PngIntegrity answer = has_png_signature(signature) ? walk_chunks(reader) : PngIntegrity::kDamaged;
  return reader.failed() ? PngIntegrity::kUnreadable : answer;
}

}  // namespace klarvo
