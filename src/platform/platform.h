#pragma once
// Everything klarvo needs to know about the system it runs on. The core asks this layer and never
// names a system path itself; a port to another system adds a folder beside linux/.
#include <string>
#include <vector>

namespace klarvo {

struct Platform {
  // Folders where find_tool looks for ffmpeg, ffprobe and brew before asking `which`.
  std::vector<std::string> tool_folders;
  std::string which_program;  // prints where a program is on the search path
  std::string open_program;   // opens a file, reveals it, or starts the terminal
  std::string sips_program;   // reads and converts still images
  // The sips program again where it can also serve its runs from one started copy (klarvo-sips
  // --serve); a platform whose sips_program is another starts every run afresh.
  std::string sips_server;
  // klarvo's own module that reads a media file's streams in-process; a path that holds none leaves
  // every reading to ffprobe.
  std::string media_reader_module;
  // The desktop window; `klarvo` hands it every start that is not a command.
  std::string window_program;
};

// The compiled-in platform of this build.
const Platform& default_platform();

// Folders scanned for ICC profiles, in order, each one level deep.
std::vector<std::string> icc_profile_folders();

// Where thumbnails are cached; follows the environment at the time of the call.
std::string thumbnail_cache_folder();

// The file that keeps the window's settings between runs; follows the environment at the time of
// the call.
std::string settings_file();

}  // namespace klarvo

namespace klarvo {

// The page's name for this system: "linux" or "macos".
const char* platform_name();

}  // namespace klarvo
