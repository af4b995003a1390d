/*
 * Sorts files into videos and still images, by extension for both and also by leading bytes for
 * stills. The check of a file on disk asks the extension first and reads the file only when the
 * name has not settled it.
 */
#include "media/media_kinds.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.h"
#include "files/file_bytes.h"
#include "files/path_parts.h"

namespace klarvo {
namespace {

// Entries must be lower case, as listed() lowers only its argument, and both lists must keep the
// eight entries its parameter type fixes.
constexpr std::array<std::string_view, 8> kVideo = {"mp4", "mov", "mkv", "m4v", "avi", "mts", "webm", "m2ts"};
constexpr std::array<std::string_view, 8> kStill = {"png", "jpg", "tif", "jpeg", "tiff", "heic", "heif", "webp"};
// The brands of an ISO media file that hold still pictures, as HEIF and AVIF name them.
constexpr std::array<std::string_view, 6> kStillBrands = {"heic", "heix", "heim", "heis", "mif1", "avif"};
// The longest test below reads four bytes at offset 8, so it needs 12.
constexpr std::size_t kSignatureBytes = 12;

bool listed(std::string_view extension, const std::array<std::string_view, 8>& list) {
  return std::find(list.begin(), list.end(), ascii_lower(extension)) != list.end();
}

}  // namespace

bool is_video_extension(std::string_view extension) { return listed(extension, kVideo); }
bool is_still_image_extension(std::string_view extension) { return listed(extension, kStill); }

bool has_still_image_signature(std::string_view head) {
  using namespace std::string_view_literals;
  if (head.starts_with("\x89PNG\r\n\x1a\n"sv) || head.starts_with("\xFF\xD8\xFF"sv)) return true;
  // The sv suffix keeps the NUL bytes in the signatures; as a plain C string "MM\0*" would shrink
  // to "MM" and match far too much.
  if (head.starts_with("II*\0"sv) || head.starts_with("MM\0*"sv) || head.starts_with("II+\0"sv)) return true;
  if (head.size() >= kSignatureBytes && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return true;
  // Bytes 4 to 7 hold "ftyp" and bytes 8 to 11 the major brand, which alone decides: "avif" is a
  // still, "isom" is not.
  if (head.size() < kSignatureBytes || head.substr(4, 4) != "ftyp") return false;
  return std::find(kStillBrands.begin(), kStillBrands.end(), head.substr(8, 4)) != kStillBrands.end();
}

bool is_still_image_file(const std::string& path) {
  if (is_still_image_extension(file_extension(path).value_or(""))) return true;
  const Result<FileHead, Text> head = read_file_head(path, kSignatureBytes);
  // A file whose head cannot be read counts as no still image.
  return head && has_still_image_signature(head.value().bytes);
}

}  // namespace klarvo
