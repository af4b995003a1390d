#pragma once
// Which file extensions klarvo takes for videos and for still images. Extensions are compared
// lower-cased, so "MOV" and "Tif" count.
#include <string_view>

namespace klarvo {

bool is_video_extension(std::string_view extension);
bool is_still_image_extension(std::string_view extension);

}  // namespace klarvo
