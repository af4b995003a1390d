#include "media/media_kinds.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.h"

namespace klarvo {
namespace {

constexpr std::array<std::string_view, 8> kVideo = {"mp4", "mov", "mkv", "m4v", "avi", "mts", "webm", "m2ts"};
constexpr std::array<std::string_view, 8> kStill = {"png", "jpg", "tif", "jpeg", "tiff", "heic", "heif", "webp"};

bool listed(std::string_view extension, const std::array<std::string_view, 8>& list) {
  return std::find(list.begin(), list.end(), ascii_lower(extension)) != list.end();
}

}  // namespace

bool is_video_extension(std::string_view extension) { return listed(extension, kVideo); }
bool is_still_image_extension(std::string_view extension) { return listed(extension, kStill); }

}  // namespace klarvo
