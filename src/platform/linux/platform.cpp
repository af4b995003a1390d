#include "platform/platform.h"

#include <cstdlib>

#include "base/utf8.h"

namespace klarvo {
namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

const Platform& default_platform() {
  // The Homebrew folders stay first so that a hand-installed ffmpeg wins over the distribution's.
  static const Platform platform{
      .tool_folders = {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin"},
      .which_program = "/usr/bin/which",
      .open_program = KLARVO_TOOL_DIR "/klarvo-open",
      .sips_program = KLARVO_TOOL_DIR "/klarvo-sips",
      .sips_server = KLARVO_TOOL_DIR "/klarvo-sips",
      .media_reader_module = KLARVO_TOOL_DIR "/klarvo-media-reader.so",
      .window_program = KLARVO_TOOL_DIR "/klarvo-window",
  };
  return platform;
}

std::vector<std::string> icc_profile_folders() {
  std::vector<std::string> folders = {KLARVO_DATA_DIR "/icc", "/usr/share/color/icc"};
  const std::string home = env_or_empty("HOME");
  if (!home.empty()) folders.push_back(home + "/.local/share/icc");
  return folders;
}

// A variable that is empty or not valid text counts as unset; an XDG folder must also be absolute.
std::string thumbnail_cache_folder() {
  const std::string xdg = env_or_empty("XDG_CACHE_HOME");
  if (xdg.starts_with('/') && is_valid_utf8(xdg)) return xdg + "/klarvo/thumbnails";
  const std::string home = env_or_empty("HOME");
  const bool usable = !home.empty() && is_valid_utf8(home);
  return (usable ? home : std::string("/tmp")) + "/.cache/klarvo/thumbnails";
}

std::string settings_file() {
  const std::string xdg = env_or_empty("XDG_CONFIG_HOME");
  if (xdg.starts_with('/') && is_valid_utf8(xdg)) return xdg + "/klarvo/settings.json";
  const std::string home = env_or_empty("HOME");
  const bool usable = !home.empty() && is_valid_utf8(home);
  return (usable ? home : std::string("/tmp")) + "/.config/klarvo/settings.json";
}

}  // namespace klarvo

namespace klarvo {

const char* platform_name() { return "linux"; }

}  // namespace klarvo
