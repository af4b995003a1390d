#include "image_io.h"

#include <algorithm>
#include <fstream>

#include "pixel_limit.h"
#include "tiff_rgba.h"

namespace sips {
namespace {

// libvips names the loader by its type ("VipsForeignLoadJpegSource"); its nickname is "jpegload_source".
std::string loader_nickname(const char* type_name) {
  std::string nickname = vips_nickname_find(g_type_from_name(type_name));
  if (nickname.ends_with("_source")) nickname.resize(nickname.size() - 7);
  return nickname;
}

std::string take_vips_error(const std::string& path) {
  std::string reason = vips_error_buffer();
  vips_error_clear();
  if (reason.find_first_not_of(" \n") == std::string::npos) reason = "cannot read " + path + " as an image";
  return reason;
}

std::string reason_of(const vips::VError& e, const std::string& path) {
  const std::string what = e.what();
  if (what.find_first_not_of(" \n") != std::string::npos) return what;
  return take_vips_error(path);
}

LoadedImage through_libtiff(const std::string& path, const std::string& vips_reason) {
  klarvo::Result<vips::VImage> image = open_tiff_rgba(path);
  if (!image) throw vips::VError(vips_reason.empty() ? image.error() : vips_reason + "; libtiff: " + image.error());
  return {std::move(image).value(), "tiffload"};
}

vips::VSource open_source(const std::string& path) {
  try {
    return vips::VSource::new_from_file(path.c_str());
  } catch (const vips::VError& e) {
    throw vips::VError(reason_of(e, path));
  }
}

// The loader is chosen on the file's first bytes: one loader's test (a text matrix's) reads up to
// the first line end, which in a gigabyte without one is the whole file. Every image format says
// what it is within them, but TIFF's test opens the file with libtiff, which follows the offset of
// the first directory wherever in the file it points: a TIFF's byte order mark sends the choice to
// the whole file.
constexpr std::size_t kSniffBytes = 64 * 1024;

std::string loader_for(const vips::VSource& source, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  const bool tiff_order = head.starts_with("II") || head.starts_with("MM");
  const vips::VSource prefix = vips::VSource::new_from_memory(head.data(), head.size());
  const char* found = vips_foreign_find_load_source(tiff_order ? source.get_source() : prefix.get_source());
  if (found == nullptr) throw vips::VError(take_vips_error(path));
  return loader_nickname(found);
}

vips::VOption* load_options(const std::string& loader, const OpenOptions& options) {
  vips::VOption* set = vips::VImage::option()->set(
      "access", options.random_access ? VIPS_ACCESS_RANDOM : VIPS_ACCESS_SEQUENTIAL);
  if (options.shrink > 1 && loader == "jpegload") set->set("shrink", options.shrink);
  if (options.whole) set->set("fail_on", VIPS_FAIL_ON_ERROR);
  return set;
}

LoadedImage open_any(const std::string& path, const OpenOptions& options) {
  vips::VSource source = open_source(path);
  const std::string loader = loader_for(source, path);
  if (loader == "tiffload" && needs_tiff_rgba_reader(path)) return through_libtiff(path, "");
  try {
    // The loader is called by name: loading from the source would sniff the whole file again.
    vips::VImage image;
    vips::VImage::call((loader + "_source").c_str(),
                       load_options(loader, options)->set("source", source)->set("out", &image));
    return {image, loader};
  } catch (const vips::VError& e) {
    const std::string reason = reason_of(e, path);
    // libvips refuses some layouts that libtiff's generic reader still takes.
    if (loader == "tiffload") return through_libtiff(path, reason);
    throw vips::VError(reason);
  }
}

}  // namespace

LoadedImage open_image(const std::string& path, const OpenOptions& options) {
  LoadedImage loaded = open_any(path, options);
  // Opening reads the header only: nothing has been decoded yet.
  refuse_above_pixel_limit(static_cast<std::uint64_t>(loaded.image.width()),
                           static_cast<std::uint64_t>(loaded.image.height()));
  return loaded;
}

}  // namespace sips
