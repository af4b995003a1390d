#include "tiff_rgba.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "icc.h"

namespace sips {
namespace {

using vips::VImage;

// One open file and the band of rows decoded last. libvips asks for rows from its worker threads,
// and libtiff's reader is not reentrant, so every read holds the lock.
struct Reader {
  TIFF* tiff = nullptr;
  TIFFRGBAImage rgba{};
  bool begun = false;
  std::string error;  // libtiff's last complaint
  std::mutex lock;
  std::uint32_t band_rows = 0;
  std::int64_t band_top = -1;
  std::vector<std::uint32_t> band;  // packed ABGR, as libtiff gives it

  ~Reader() {
    if (begun) TIFFRGBAImageEnd(&rgba);
    if (tiff != nullptr) TIFFClose(tiff);
  }
};

int keep_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<Reader*>(user_data)->error = text;
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens with this reader's own handlers, so libtiff never prints and its reason can be reported.
bool open_file(Reader& reader, const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, keep_error, &reader);
  TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, nullptr);
  reader.tiff = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  return reader.tiff != nullptr;
}

// A band is one strip, or one row of tiles: libtiff decodes a compressed strip from its start, so a
// band that began inside one would decode its first part again for every band.
std::uint32_t rows_per_band(TIFF* tiff, std::uint32_t height) {
  std::uint32_t rows = 0;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  return std::clamp<std::uint32_t>(rows, 1, height);
}

bool load_band(Reader& reader, std::uint32_t top) {
  const std::uint32_t rows = std::min(reader.band_rows, reader.rgba.height - top);
  reader.band.resize(std::size_t{reader.rgba.width} * rows);
  reader.rgba.row_offset = static_cast<int>(top);
  reader.rgba.col_offset = 0;
  reader.band_top = -1;
  if (TIFFRGBAImageGet(&reader.rgba, reader.band.data(), reader.rgba.width, rows) == 0) return false;
  reader.band_top = top;
  return true;
}

int generate(VipsRegion* out, void*, void* user_data, void*, gboolean*) {
  Reader& reader = *static_cast<Reader*>(user_data);
  const VipsRect& area = out->valid;
  const std::lock_guard<std::mutex> hold(reader.lock);
  for (int y = area.top; y < area.top + area.height; ++y) {
    const std::uint32_t top = static_cast<std::uint32_t>(y) / reader.band_rows * reader.band_rows;
    if (reader.band_top != top && !load_band(reader, top)) {
      vips_error("tiffload", "%s", reader.error.empty() ? "cannot decode the TIFF data" : reader.error.c_str());
      return -1;
    }
    const std::uint32_t* pixel = reader.band.data() + std::size_t(y - top) * reader.rgba.width + area.left;
    VipsPel* q = VIPS_REGION_ADDR(out, area.left, y);
    for (int x = 0; x < area.width; ++x, ++pixel, q += 4) {
      q[0] = static_cast<VipsPel>(TIFFGetR(*pixel));
      q[1] = static_cast<VipsPel>(TIFFGetG(*pixel));
      q[2] = static_cast<VipsPel>(TIFFGetB(*pixel));
      q[3] = static_cast<VipsPel>(TIFFGetA(*pixel));
    }
  }
  return 0;
}

void close_reader(VipsImage*, void* user_data) { delete static_cast<Reader*>(user_data); }

// libvips keeps resolution in pixels per millimetre, and 1 when the file states none.
double pixels_per_mm(TIFF* tiff, ttag_t tag) {
  float resolution = 0;
  std::uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tiff, tag, &resolution) == 0 || !(resolution > 0)) return 1.0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit == RESUNIT_CENTIMETER) return resolution / 10.0;
  if (unit == RESUNIT_INCH) return resolution / 25.4;
  return 1.0;
}

// The reader's pixels are RGB, so only an RGB profile still describes them.
void keep_rgb_profile(TIFF* tiff, VipsImage* image) {
  std::uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) == 0 || data == nullptr) return;
  const std::string_view profile(static_cast<const char*>(data), length);
  if (profile_space(profile) == ProfileSpace::kRgb) {
    vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, profile.data(), profile.size());
  }
}

// libtiff hands out alpha premultiplied, whichever way the file stores it.
VImage finish(VImage image, bool has_alpha) {
  if (!has_alpha) return image.extract_band(0, VImage::option()->set("n", 3));
  return image.unpremultiply().cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

bool needs_tiff_rgba_reader(const std::string& path) {
  Reader reader;
  if (!open_file(reader, path)) return false;
  std::uint16_t photometric = 0;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(reader.tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(reader.tiff, TIFFTAG_COMPRESSION, &compression);
  return photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG;
}

klarvo::Result<VImage> open_tiff_rgba(const std::string& path) {
  using R = klarvo::Result<VImage>;
  auto reader = std::make_unique<Reader>();
  if (!open_file(*reader, path)) return R::failure(reader->error.empty() ? "cannot open " + path : reader->error);
  char why[1024] = "";
  if (TIFFRGBAImageOK(reader->tiff, why) == 0 || TIFFRGBAImageBegin(&reader->rgba, reader->tiff, 1, why) == 0) {
    return R::failure(why);
  }
  reader->begun = true;
  // Rows as stored, as libvips' own loader gives them: no flip within a band.
  reader->rgba.req_orientation = reader->rgba.orientation;
  const std::uint32_t width = reader->rgba.width;
  const std::uint32_t height = reader->rgba.height;
  if (width == 0 || height == 0 || width > VIPS_MAX_COORD || height > VIPS_MAX_COORD) {
    return R::failure("unsupported TIFF size " + std::to_string(width) + " x " + std::to_string(height));
  }
  reader->band_rows = rows_per_band(reader->tiff, height);
  const bool has_alpha = reader->rgba.alpha != 0;

  VipsImage* image = vips_image_new();
  vips_image_init_fields(image, static_cast<int>(width), static_cast<int>(height), 4, VIPS_FORMAT_UCHAR,
                         VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB, pixels_per_mm(reader->tiff, TIFFTAG_XRESOLUTION),
                         pixels_per_mm(reader->tiff, TIFFTAG_YRESOLUTION));
  keep_rgb_profile(reader->tiff, image);
  // The rows are as stored, so the tag still says how to show them, as with libvips' own loader.
  vips_image_set_int(image, VIPS_META_ORIENTATION, reader->rgba.orientation);
  const VImage wrapped(image);  // owns the image from here on
  Reader* owned = reader.release();
  g_signal_connect(image, "close", G_CALLBACK(close_reader), owned);
  if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_FATSTRIP, nullptr) != 0 ||
      vips_image_generate(image, nullptr, generate, nullptr, owned, nullptr) != 0) {
    const std::string reason = vips_error_buffer();
    vips_error_clear();
    return R::failure(reason);
  }
  return finish(wrapped, has_alpha);
}

}  // namespace sips
