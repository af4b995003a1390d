#pragma once
// Whether a path the user handed klarvo is there to be read, asked before any tool is started: a
// tool would otherwise answer a typo or a locked file in its own words, long after the drop.
#include <string>

namespace klarvo {

enum class PathAccess {
  kReadable,    // there, and a regular file opens or a folder lists (a pipe or device counts as there)
  kMissing,     // nothing at the path, a link that leads nowhere included
  kUnreadable,  // there, or perhaps there, but klarvo may not read it
};

// Links are followed. Only a regular file or a folder is opened to find out, never anything that
// could wait or answer for ever.
PathAccess path_access(const std::string& path);

}  // namespace klarvo
