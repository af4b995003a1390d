#include "image_io.h"

#include "pixel_limit.h"

namespace sips {
namespace {

// libvips names the loader by its type ("VipsForeignLoadJpegSource"); its nickname is "jpegload_source".
std::string loader_nickname(const char* type_name) {
  std::string nickname = vips_nickname_find(g_type_from_name(type_name));
  if (nickname.ends_with("_source")) nickname.resize(nickname.size() - 7);
  return nickname;
}

[[noreturn]] void unreadable(const std::string& path) {
  const std::string reason = vips_error_buffer();
  vips_error_clear();
  throw vips::VError(reason.empty() ? "cannot read " + path + " as an image" : reason);
}

LoadedImage open_any(const std::string& path, int shrink) {
  try {
    vips::VSource source = vips::VSource::new_from_file(path.c_str());
    const char* found = vips_foreign_find_load_source(source.get_source());
    if (found == nullptr) unreadable(path);
    const std::string loader = loader_nickname(found);
    vips::VOption* options = vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
    if (shrink > 1 && loader == "jpegload") options->set("shrink", shrink);
    return {vips::VImage::new_from_source(source, "", options), loader};
  } catch (const vips::VError& e) {
    if (std::string_view(e.what()).find_first_not_of(" \n") != std::string_view::npos) throw;
    unreadable(path);
  }
}

}  // namespace

LoadedImage open_image(const std::string& path, int shrink) {
  LoadedImage loaded = open_any(path, shrink);
  // Opening reads the header only: nothing has been decoded yet.
  refuse_above_pixel_limit(static_cast<std::uint64_t>(loaded.image.width()),
                           static_cast<std::uint64_t>(loaded.image.height()));
  return loaded;
}

}  // namespace sips
