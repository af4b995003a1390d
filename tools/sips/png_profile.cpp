/*
 * Rewrites a profile header's illuminant to D50 and lets the copy through only if it decodes like
 * the original. png_writable_profile returns short or already D50 profiles as they came; for the
 * rest, with_d50_header makes the copy, and decodes_alike runs one grid of device colours through
 * both profiles to Lab under three rendering intents. A value that differs, or no usable transform
 * at all, ends in an exception rather than a changed profile.
 */
#include "png_profile.h"

#include <lcms2.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace sips {
namespace {

constexpr std::size_t kIlluminantAt = 68;
constexpr std::size_t kProfileIdAt = 84;
// D50 as the ICC header stores it: X, Y, Z as s15Fixed16Number.
constexpr unsigned char kD50[12] = {0x00, 0x00, 0xF6, 0xD6, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xD3, 0x2D};

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// The profile must reach the illuminant's offset, as substr throws when it starts past the end;
// png_writable_profile checks the length first.
bool names_d50(std::string_view profile) {
  return profile.substr(kIlluminantAt, sizeof kD50) == std::string_view(reinterpret_cast<const char*>(kD50), sizeof kD50);
}

std::string with_d50_header(std::string_view profile) {
  std::string fixed(profile);
  fixed.replace(kIlluminantAt, sizeof kD50, reinterpret_cast<const char*>(kD50), sizeof kD50);
  // The first 16 is the length replaced, the second the count of zero bytes put in, so the
  // profile's size and later offsets stay put.
  fixed.replace(kProfileIdAt, 16, 16, '\0');
  return fixed;
}

// An even grid over every device channel, 16 bits per sample: 4096 colours or close to it.
std::vector<std::uint16_t> sample_grid(int channels) {
  // Five channels get 5 levels (4096^(1/5) is about 5.28), so 3125 colours. The minimum of 2 keeps
  // both ends of each channel when there are many: 13 channels give 8192 colours.
  const int levels = std::max(2, static_cast<int>(std::floor(std::pow(4096.0, 1.0 / channels))));
  std::size_t count = 1;
  for (int c = 0; c < channels; ++c) count *= static_cast<std::size_t>(levels);
  std::vector<std::uint16_t> samples;
  samples.reserve(count * static_cast<std::size_t>(channels));
  // The index is read as a number in base `levels`, one digit per channel, the first channel
  // changing fastest. With 5 levels the digits become 0, 16383, 32767, 49151 and 65535.
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t rest = i;
    for (int c = 0; c < channels; ++c) {
      samples.push_back(static_cast<std::uint16_t>(rest % static_cast<std::size_t>(levels) * 65535 / (levels - 1)));
      rest /= static_cast<std::size_t>(levels);
    }
  }
  return samples;
}

// The device colours of `samples` as Lab, through `profile` with `intent`; empty when lcms2 cannot.
std::vector<double> decoded(void* profile, const std::vector<std::uint16_t>& samples, int channels, int intent) {
  const Profile lab(cmsCreateLab4Profile(nullptr));
  const cmsUInt32Number input = cmsFormatterForColorspaceOfProfile(profile, 2, FALSE);
  // Without NOOPTIMIZE lcms2 may replace the profile's steps with a precomputed approximation,
  // which would blur a comparison this fine.
  const Transform transform(cmsCreateTransform(profile, input, lab.get(), TYPE_Lab_DBL, static_cast<cmsUInt32Number>(intent),
                                               cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
  if (!transform) return {};
  const std::size_t count = samples.size() / static_cast<std::size_t>(channels);
  std::vector<double> out(count * 3);
  cmsDoTransform(transform.get(), samples.data(), out.data(), static_cast<cmsUInt32Number>(count));
  return out;
}

bool decodes_alike(std::string_view original, std::string_view fixed) {
  const Profile a(cmsOpenProfileFromMem(original.data(), static_cast<cmsUInt32Number>(original.size())));
  const Profile b(cmsOpenProfileFromMem(fixed.data(), static_cast<cmsUInt32Number>(fixed.size())));
  if (!a || !b) return false;
  const int channels = static_cast<int>(cmsChannelsOf(cmsGetColorSpace(a.get())));
  const std::vector<std::uint16_t> samples = sample_grid(channels);
  bool compared = false;
  for (const int intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_ABSOLUTE_COLORIMETRIC}) {
    const std::vector<double> from_a = decoded(a.get(), samples, channels, intent);
    const std::vector<double> from_b = decoded(b.get(), samples, channels, intent);
    if (from_a.size() != from_b.size()) return false;
    for (std::size_t i = 0; i < from_a.size(); ++i) {
      if (std::abs(from_a[i] - from_b[i]) > 1e-6) return false;
    }
    // Two empty results match in size and skip the loop, so an intent that fails for both profiles
    // proves nothing; at least one must have given colours.
    compared = compared || !from_a.empty();
  }
  return compared;
}

}  // namespace

std::string png_writable_profile(std::string_view profile) {
  if (profile.size() < 128 || names_d50(profile)) return std::string(profile);
  std::string fixed = with_d50_header(profile);
  if (!decodes_alike(profile, fixed)) {
    throw std::runtime_error("the colour profile cannot be written to PNG: its PCS illuminant is not D50");
  }
  return fixed;
}

}  // namespace sips
