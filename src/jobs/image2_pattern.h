#pragma once
// ffmpeg's image2 reader treats a file name as a pattern: "%d", "%04d" and the like stand for the
// frame number, and "%%" for a percent sign. Text put into such a pattern is escaped here.
#include <string>
#include <string_view>

namespace klarvo {

// `text` with every "%" doubled, so that the image2 reader takes it literally.
std::string escape_image2_pattern(std::string_view text);

}  // namespace klarvo
