#pragma once
// A PNG's header, for reading its properties without reading past what they need. libpng reads and
// checks every byte of every chunk before the image data, so one ancillary chunk of a gigabyte costs
// seconds before the size is known.
#include <cstdint>
#include <optional>
#include <string>

namespace sips {

// Ancillary chunks above this size carry nothing a property read needs (no real profile or EXIF
// block comes near it) and are left out.
constexpr std::uint32_t kLargestHeaderChunk = 1u << 20;

// The PNG at `path` up to its first image data, without its ancillary chunks larger than
// kLargestHeaderChunk; nothing when it is not a PNG or has no such chunk, so the file is read as it is.
std::optional<std::string> png_header_without_large_chunks(const std::string& path);

}  // namespace sips
