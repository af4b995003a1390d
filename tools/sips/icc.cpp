/*
 * Answers questions about ICC profiles through lcms2: their description, their colour space, and
 * whether a file holds one fit for an image. The three public functions open their own handle on
 * the bytes and close it on return, so callers deal in bytes and plain values and never hold an
 * lcms2 handle.
 */
#include "icc.h"

#include <lcms2.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/utf8.h"

namespace sips {
namespace {

// unique_ptr skips the deleter for null, so a failed open needs no special handling.
struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile open_profile(std::string_view bytes) {
  return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

ProfileSpace space_of(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigRgbData: return ProfileSpace::kRgb;
    case cmsSigGrayData: return ProfileSpace::kGray;
    case cmsSigCmykData: return ProfileSpace::kCmyk;
    default: return ProfileSpace::kOther;
  }
}

}  // namespace

std::optional<std::string> profile_description(std::string_view bytes) {
  const Profile profile = open_profile(bytes);
  if (!profile) return std::nullopt;
  // Without a buffer the call returns the size needed, in bytes rather than characters.
  const cmsUInt32Number size = cmsGetProfileInfo(profile.get(), cmsInfoDescription, "en", "US", nullptr, 0);
  if (size == 0) return std::nullopt;
  // The extra element keeps a terminator in place: with a 4-byte wchar_t, 24 bytes give 24 / 4 + 1
  // = 7 elements, the last still zero after the call.
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  cmsGetProfileInfo(profile.get(), cmsInfoDescription, "en", "US", text.data(), size);
  // lcms2 sizes its buffer by UTF-16 units; where surrogate pairs shrank the text, the last places
  // hold whatever its allocation held. Trailing values that are no character are that leftover.
  std::size_t end = 0;
  while (end < text.size() && text[end] != L'\0') ++end;
  const auto is_character = [](wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    // Refuses surrogates and values beyond Unicode; the unsigned cast turns a negative wchar_t
    // into a large number, which fails as well.
    return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
  };
  while (end > 0 && !is_character(text[end - 1])) --end;
  text.resize(end);
  std::string out;
  for (const wchar_t c : text) {
    // One line per property: a description never breaks the "key: value" form.
    klarvo::append_utf8(out, c == L'\n' || c == L'\r' ? U' ' : static_cast<char32_t>(c));
  }
  // An empty description is reported like a missing one.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<ProfileSpace> profile_space(std::string_view bytes) {
  const Profile profile = open_profile(bytes);
  if (!profile) return std::nullopt;
  // An empty result means an unreadable profile; a readable one of another colour space gives
  // kOther.
  return space_of(cmsGetColorSpace(profile.get()));
}

klarvo::Result<ProfileFile> read_profile_file(const std::string& path) {
  using R = klarvo::Result<ProfileFile>;
  std::ifstream in(path, std::ios::binary);
  if (!in) return R::failure("cannot open profile " + path);
  std::ostringstream content;
  content << in.rdbuf();
  ProfileFile file{content.str(), ProfileSpace::kOther};
  const Profile profile = open_profile(file.bytes);
  if (!profile) return R::failure("not a readable ICC profile: " + path);
  const cmsProfileClassSignature device_class = cmsGetDeviceClass(profile.get());
  // These classes hold named colours, an abstract effect or a fixed link between two spaces, not
  // the meaning of an image's own samples.
  if (device_class == cmsSigNamedColorClass || device_class == cmsSigAbstractClass || device_class == cmsSigLinkClass) {
    return R::failure("profile cannot describe an image: " + path);
  }
  // Replaces the provisional kOther. A space outside the three known ones stays kOther and is not
  // refused here; assign_profile turns it away.
  file.space = space_of(cmsGetColorSpace(profile.get()));
  return file;
}

}  // namespace sips
