#pragma once
// The RGB colour profiles installed on the machine, offered by the page for assigning or converting
// an image's profile, and the familiar names they are shown under.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.h"

namespace klarvo {

struct IccProfile {
  std::string name;  // display name of the file's stem
  std::string path;
};

template <>
struct Record<IccProfile> {
  static constexpr std::string_view name = "IccProfile";
  static constexpr auto fields = std::tuple{field("name", &IccProfile::name), field("path", &IccProfile::path)};
};

// No real profile comes near this size; a larger file is not taken for one, and is never read.
inline constexpr std::uint64_t kMaxIccProfileBytes = 32 * 1024 * 1024;

// The familiar name of a standard profile's file stem ("sRGB Profile" → "sRGB"); any other name unchanged.
std::string icc_display_name(std::string_view name);

// The RGB device profiles (.icc, .icm) directly inside `folders`, sRGB first, then Rec.709, then by
// name. Only a profile's header is read.
std::vector<IccProfile> list_icc_profiles(const std::vector<std::string>& folders);

// The same, over the platform's profile folders.
std::vector<IccProfile> list_icc_profiles();

}  // namespace klarvo
