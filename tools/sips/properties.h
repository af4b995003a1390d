#pragma once
// `klarvo-sips -g all FILE`: the file's path, then one "  key: value" line per property, in the
// order and with the names the macOS image tool uses; `orientation` (2 to 8, as EXIF numbers them)
// follows them only for a picture stored turned or mirrored.
#include <string>
#include <utility>
#include <vector>

namespace sips {

using Property = std::pair<std::string, std::string>;

// Reads the image's header (not its pixels). Throws vips::VError when the file is not an image.
std::vector<Property> image_properties(const std::string& path);

// Prints the requested keys ("all" for every one) of each file; answers the exit status.
int print_properties(const std::vector<std::string>& keys, const std::vector<std::string>& files);

}  // namespace sips
