#pragma once
// Opening an image for streaming. Images are opened for sequential access unless asked otherwise, so
// libvips decodes strip by strip while the saver writes, and a large image never has to fit in memory.
#include <vips/vips8>

#include <string>

namespace sips {

struct LoadedImage {
  vips::VImage image;
  std::string loader;  // libvips' loader without its "_source" ending: "jpegload", "pngload", ...
};

struct OpenOptions {
  int shrink = 1;             // 1, 2, 4 or 8: the JPEG decoder scales down while decoding
  bool whole = false;         // a truncated or damaged stream fails the read instead of giving filler pixels
  bool random_access = false; // for operations that read rows out of order, such as a quarter turn
};

// Opens `path` (read from its bytes, so no part of the name is taken as loader options). Reads the
// header only; pixels are decoded as they are asked for. Throws vips::VError.
LoadedImage open_image(const std::string& path, const OpenOptions& options = {});

}  // namespace sips
