#include "platform/platform.h"

#include <cstdlib>
#include <string_view>

#include "base/utf8.h"

namespace klarvo {
namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// An XDG base folder: the variable when it is absolute, else `under_home` in HOME (or in /tmp
// without one). A variable that is empty or not valid text counts as unset.
std::string xdg_folder(const char* variable, std::string_view under_home) {
  const std::string xdg = env_or_empty(variable);
  if (xdg.starts_with('/') && is_valid_utf8(xdg)) return xdg;
  const std::string home = env_or_empty("HOME");
  const bool usable = !home.empty() && is_valid_utf8(home);
  return (usable ? home : std::string("/tmp")) + std::string(under_home);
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

std::string thumbnail_cache_folder() { return xdg_folder("XDG_CACHE_HOME", "/.cache") + "/klarvo/thumbnails"; }

std::string settings_file() { return xdg_folder("XDG_CONFIG_HOME", "/.config") + "/klarvo/settings.json"; }

}  // namespace klarvo

namespace klarvo {

const char* platform_name() { return "linux"; }

}  // namespace klarvo
