/*
 * Gathers RGB profiles from several folders into one sorted list. Each folder is filtered by
 * extension first, then each remaining file by its size and the fields of its header, so
 * unsuitable files cost one small read at most. Names are made before the sort, which orders the
 * entries by what the user sees. A folder or file that cannot be read adds nothing and is not
 * reported.
 */
#include "formats/icc_profiles.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include "base/utf8.h"
#include "files/file_bytes.h"
#include "files/path_parts.h"
#include "platform/platform.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 128;

// A profile that can describe an RGB image: RGB data space, and neither named colour nor abstract.
bool is_rgb_device_profile(std::string_view bytes) {
  // The size test must come first: substr throws when its start lies past the end. 20 is where the
  // second field read ends (16 + 4).
  if (bytes.size() < 20 || bytes.substr(16, 4) != "RGB ") return false;
  const std::string_view device_class = bytes.substr(12, 4);
  return device_class != "nmcl" && device_class != "abst";
}

// The folder's entries in name order, so that the list never depends on the order of the directory.
std::vector<fs::path> profile_files(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // With an error code the iterator does not throw: a missing folder gives no entries, and an
  // error midway ends the loop but keeps the files found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string extension = lower_extension(it->path().native());
    if (extension == "icc" || extension == "icm") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Takes display names, not stems: "ITU-709" ranks 1 only once icc_display_name has made it
// "Rec.709".
int rank(const std::string& name) {
  if (name == "sRGB") return 0;
  if (name == "Rec.709") return 1;
  return 2;
}

}  // namespace

std::string icc_display_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNames = {{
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
  for (const auto& [stem, display] : kNames) {
    if (stem == name) return std::string(display);
  }
  return std::string(name);
}

std::vector<IccProfile> list_icc_profiles(const std::vector<std::string>& folders) {
  std::vector<IccProfile> profiles;
  for (const std::string& folder : folders) {
    for (const fs::path& file : profile_files(folder)) {
      const Result<FileHead, Text> head = read_file_head(file.string(), kHeaderBytes);
      if (!head || head.value().file_size > kMaxIccProfileBytes || !is_rgb_device_profile(head.value().bytes)) continue;
      profiles.push_back({icc_display_name(decode_utf8_lossy(file.stem().string())), decode_utf8_lossy(file.string())});
    }
  }
  // Rank decides before the name, so "Rec.709" (1) comes before "Adobe RGB" (2). Being stable, the
  // sort leaves profiles of equal name in folder order, then path order.
  std::stable_sort(profiles.begin(), profiles.end(), [](const IccProfile& a, const IccProfile& b) {
    return std::pair(rank(a.name), std::string_view(a.name)) < std::pair(rank(b.name), std::string_view(b.name));
  });
  return profiles;
}

std::vector<IccProfile> list_icc_profiles() { return list_icc_profiles(icc_profile_folders()); }

}  // namespace klarvo
