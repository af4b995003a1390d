#pragma once
// What klarvo-sips does to pixels and profiles between decoding and encoding.
#include <vips/vips8>

#include <optional>
#include <string>

#include "icc.h"

namespace sips {

// The embedded ICC profile's bytes, when there is one.
std::optional<std::string> embedded_profile(const vips::VImage& image);

// A copy of `image` that carries `bytes` as its ICC profile.
vips::VImage with_profile(const vips::VImage& image, const std::string& bytes);

// Scales down so the longer side is at most `max_side`, keeping the aspect ratio; never enlarges.
vips::VImage fit_within(const vips::VImage& image, int max_side);

// Attaches `profile` without touching pixel values. A grey image given an RGB profile becomes
// three equal channels; a profile of another colour space than the image's is refused.
vips::VImage assign_profile(vips::VImage image, const ProfileFile& profile);

// Converts the pixels from the embedded profile (sRGB, or generic CMYK, when there is none) to
// `profile` with `intent`, giving 8 bits per sample, and embeds the target profile.
vips::VImage match_to_profile(vips::VImage image, const std::string& profile_path, const ProfileFile& profile,
                              const std::string& intent);

// Colour-manages a CMYK image into sRGB, for formats that cannot hold CMYK.
vips::VImage cmyk_to_srgb(const vips::VImage& image);

// Lays any transparency over white.
vips::VImage flatten_on_white(const vips::VImage& image);

// 8 bits per sample, scaling 16-bit samples rather than clipping them.
vips::VImage to_8bit(const vips::VImage& image);

}  // namespace sips
