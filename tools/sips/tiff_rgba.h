#pragma once
// TIFF layouts libvips reads wrongly or not at all — YCbCr that is not JPEG-compressed, with or
// without subsampled chroma, as video tools and many scanners write it, and whatever else its
// loader refuses — read through libtiff's generic RGBA reader instead.
#include <vips/vips8>

#include <string>

#include "base/result.h"

namespace sips {

// Whether libvips would misread the file: YCbCr samples that libtiff does not convert for it.
bool needs_tiff_rgba_reader(const std::string& path);

// The first page as 8-bit RGB, or RGBA when the file has alpha, decoded strip by strip (or row of
// tiles by row of tiles) as libvips asks for rows, so memory holds one strip, not the picture.
// Its embedded RGB profile and resolution are kept. Nothing is decoded until pixels are asked for.
klarvo::Result<vips::VImage> open_tiff_rgba(const std::string& path);

}  // namespace sips
