/*
 * Turns a profile path into a file-name token: its stem is decoded as UTF-8, mapped to a display
 * name, then stripped of characters awkward in names.
 */
#include "jobs/profile_name.h"

#include <algorithm>

#include "base/utf8.h"
#include "files/path_parts.h"
#include "formats/icc_profiles.h"

namespace klarvo {

std::string profile_short_name(std::string_view profile_path) {
  const std::string stem = decode_utf8_lossy(file_stem(profile_path));
  std::string token = icc_display_name(stem);
  std::erase_if(token, [](char c) { return c == ' ' || c == '(' || c == ')' || c == '.'; });
  return token;
}

}  // namespace klarvo
