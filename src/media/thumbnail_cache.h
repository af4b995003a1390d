#pragma once
// Where a source's thumbnail lives: one JPEG per source path, modification second and size, so an
// edited source gets a new file and an unchanged one reuses the old.
#include <filesystem>
#include <string>

namespace klarvo {

// A thumbnail's longer side in pixels: what a caller gets unless it asks for another size within
// the bounds (a card shows its thumbnail small, and a larger one only costs decoding).
inline constexpr int kThumbnailSize = 160;
inline constexpr int kThumbnailSizeMin = 16;
inline constexpr int kThumbnailSizeMax = 512;

// The cache folder, as the environment gives it now. Creates nothing.
std::filesystem::path thumbnail_cache_dir();

// The bytes the cache name is a hash of: the path as text, 0xFF, then the modification time in
// whole seconds since 1970 (left out when unknown or earlier) and the size, each u64 little-endian
// (both left out when the source's metadata cannot be read).
std::string thumbnail_hash_input(const std::filesystem::path& source);

// The cache folder joined with 16 lower-case hex digits of the SipHash-1-3 (zero key) of the
// bytes above, then "-SIZE" for a size other than the default, and ".jpg". Creates nothing.
std::filesystem::path thumbnail_path_for(const std::filesystem::path& source, int size = kThumbnailSize);

}  // namespace klarvo
