/*
 * Derives a thumbnail's cache path from its source alone, with no index to keep:
 * thumbnail_path_for hashes the bytes thumbnail_hash_input gathers. Any change to those bytes or
 * their order gives every source a new name and leaves the thumbnails already cached unused.
 */
#include "media/thumbnail_cache.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "base/utf8.h"
#include "media/siphash.h"
#include "platform/platform.h"
#include "platform/system_calls.h"

namespace klarvo {
namespace {

// Lowest byte first on any machine: 258 becomes 02 01 and six zero bytes.
void append_u64_le(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::filesystem::path thumbnail_cache_dir() { return thumbnail_cache_folder(); }

std::string thumbnail_hash_input(const std::filesystem::path& source) {
  std::string bytes = decode_utf8_lossy(source.native());
  // 0xFF occurs nowhere in UTF-8, so it marks the path's end unmistakably.
  bytes += '\xff';
  struct stat info;
  if (stat(source.c_str(), &info) == 0) {
    const std::int64_t modified = modified_seconds(info);
    if (modified >= 0) append_u64_le(bytes, static_cast<std::uint64_t>(modified));
    append_u64_le(bytes, static_cast<std::uint64_t>(info.st_size));
  }
  return bytes;
}

std::filesystem::path thumbnail_path_for(const std::filesystem::path& source, int size) {
  const auto hash = static_cast<unsigned long long>(siphash13(thumbnail_hash_input(source)));
  char name[40];
  // The default size keeps the plain name, so thumbnails cached before sizes existed are still found.
  if (size == kThumbnailSize) std::snprintf(name, sizeof name, "%016llx.jpg", hash);
  else std::snprintf(name, sizeof name, "%016llx-%d.jpg", hash, size);
  return thumbnail_cache_dir() / name;
}

}  // namespace klarvo
