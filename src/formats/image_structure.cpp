#include "formats/image_structure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/owned_fd.h"
#include "formats/colour_walk.h"
#include "platform/system_calls.h"
#include "process/process.h"

namespace klarvo {
namespace {

constexpr std::size_t kFirstRead = 64 * 1024;
// A chunk's data is copied only up to this size; a larger chunk is passed over as an IDAT is. The
// walks never look into a chunk's data, and a file may claim (or hold) a chunk of gigabytes.
constexpr std::uint64_t kMaxCopiedChunk = 1024 * 1024;
// The copy ends here, as a cut file's walk would: no real image has this much before its data.
constexpr std::uint64_t kMaxStructure = 8 * 1024 * 1024;
// Of a file that is neither PNG nor JPEG the walks look at no more than a PNG's signature and
// header chunk would hold.
constexpr std::uint64_t kOtherFileHead = 8 + 25;

// Up to `size` bytes from `offset`, fewer only at the end of the file; nothing on an error.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool passed_over(std::string_view type, std::uint64_t length) { return type == "IDAT" || length > kMaxCopiedChunk; }

// The walk over a PNG's chunks, done on the file: every chunk is copied but the data and checksum
// of an IDAT or an oversized chunk, which are skipped. Offsets past the end, as a cut or lying file
// has them, end the copy exactly where the walk on the whole file would end.
std::optional<std::string> png_structure(int fd, std::uint64_t file_size, const std::string& signature) {
  std::string out = signature;
  for (std::uint64_t at = 8; at < file_size && out.size() < kMaxStructure;) {
    if (file_size - at < 8) {
      const std::optional<std::string> tail = read_at(fd, at, file_size - at);
      if (!tail) return std::nullopt;
      return out + *tail;
    }
    const std::optional<std::string> head = read_at(fd, at, 8);
    if (!head || head->size() < 8) return std::nullopt;
    const std::uint64_t length = read_be32(*head, 0);
    const std::string_view type = std::string_view(*head).substr(4);
    if (passed_over(type, length)) {
      out += std::string(4, '\0') + std::string(type) + std::string(4, '\0');
    } else {
      const std::optional<std::string> rest = read_at(fd, at + 8, std::min(length + 4, file_size - at - 8));
      if (!rest) return std::nullopt;
      out += *head + *rest;
    }
    if (type == "IEND") return out;
    at += 12 + length;
  }
  return out;
}

std::optional<std::string> jpeg_structure(int fd, std::uint64_t file_size) {
  for (std::uint64_t want = kFirstRead;; want *= 2) {
    std::optional<std::string> prefix = read_at(fd, 0, std::min({want, file_size, kMaxStructure}));
    if (!prefix) return std::nullopt;
    if (const std::optional<std::size_t> end = jpeg_walk_end(*prefix)) {
      prefix->resize(std::min(*end, prefix->size()));
      return prefix;
    }
    if (want >= file_size || want >= kMaxStructure) return prefix;
  }
}

}  // namespace

Result<std::string, Text> read_image_structure(const std::string& path) {
  using R = Result<std::string, Text>;
  const OwnedFd fd(open_regular_file(path));
  if (fd.get() < 0) return R::failure(errno == EINVAL ? Text{"job.not_a_regular_file"} : os_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return R::failure(os_error(errno));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::optional<std::string> signature = read_at(fd.get(), 0, 8);
  if (!signature) return R::failure(os_error(errno));
  std::optional<std::string> structure;
  if (has_png_signature(*signature)) {
    structure = png_structure(fd.get(), size, *signature);
  } else if (has_jpeg_signature(*signature)) {
    structure = jpeg_structure(fd.get(), size);
  } else {
    structure = read_at(fd.get(), 0, std::min(size, kOtherFileHead));
  }
  if (!structure) return R::failure(os_error(errno));
  return std::move(*structure);
}

}  // namespace klarvo
