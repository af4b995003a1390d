#pragma once
// Which file extensions klarvo takes for videos and for still images, and which files are still
// images whatever their names say. Extensions are compared lower-cased, so "MOV" and "Tif" count.
#include <string>
#include <string_view>

namespace klarvo {

bool is_video_extension(std::string_view extension);
bool is_still_image_extension(std::string_view extension);

// Whether a file's first bytes are those of a PNG, JPEG, TIFF, WebP or HEIF/AVIF still.
bool has_still_image_signature(std::string_view head);

// A still image by its extension or by its first bytes. ffprobe's image readers take such a file
// whole, a picture's data at once, however large its chunks claim to be; so a video probe never
// hands it one and answers as for any file that is not a video.
bool is_still_image_file(const std::string& path);

}  // namespace klarvo
