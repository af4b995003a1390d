/*
 * Turns an ICC profile's path into a short token: the path is decoded, cut to its stem, swapped
 * for a better-known name where the table has one, and filtered.
 */
#include "runner/profile_name.h"

#include <array>
#include <utility>

#include "lib/utf8.h"
#include "runner/path_parts.h"

namespace klarvo {
namespace {

// The standard system profiles by file stem, and the names people know them by.
std::string display_name(const std::string& stem) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNames{{
      {"sRGB Profile", "sRGB"},
      {"AdobeRGB1998", "Adobe RGB"},
      {"Display P3", "Display P3"},
      {"DCI(P3) RGB", "DCI-P3"},
      {"ROMM RGB", "ProPhoto (ROMM)"},
      {"ACESCG Linear", "ACEScg"},
      {"Generic RGB Profile", "Generic RGB"},
      {"ITU-709", "Rec.709"},
      {"ITU-2020", "Rec.2020"},
  }};
  // The match is exact, including case and spaces; an unlisted stem passes on unchanged.
  for (const auto& [file, shown] : kNames) {
    if (stem == file) return std::string(shown);
  }
  return stem;
}

}  // namespace

std::string profile_short_name(std::string_view profile_path) {
  std::string token;
  // The stem "ROMM RGB" becomes "ProPhoto (ROMM)" and leaves this loop as "ProPhotoROMM".
  for (char c : display_name(file_stem(decode_utf8_lossy(profile_path)))) {
    if (c != ' ' && c != '(' && c != ')' && c != '.') token += c;
  }
  return token;
}

}  // namespace klarvo
