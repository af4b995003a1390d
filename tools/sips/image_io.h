#pragma once
// Opening an image for streaming. Images are always opened for sequential access, so libvips
// decodes strip by strip while the saver writes, and a large image never has to fit in memory.
#include <vips/vips8>

#include <string>

namespace sips {

struct LoadedImage {
  vips::VImage image;
  std::string loader;  // libvips' loader without its "_source" ending: "jpegload", "pngload", ...
};

// Opens `path` (read from its bytes, so no part of the name is taken as loader options). `shrink`
// (1, 2, 4 or 8) asks the JPEG decoder to scale down while decoding. Throws vips::VError.
LoadedImage open_image(const std::string& path, int shrink = 1);

}  // namespace sips
