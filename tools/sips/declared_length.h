#pragma once
// How long a file says it is, where its format says so: WebP's RIFF header, the top-level boxes of
// HEIF and AVIF, and the first directory of a TIFF with the strips or tiles it points to. A file
// that ends before that was cut short, whatever a lenient decoder makes of what is left.
#include <optional>
#include <string>

namespace sips {

// Why the file at `path` is shorter than it says, in the tool's words ("cut short: the file ends
// at byte 1464, its RIFF header at byte 4888"); nothing when it is not, or says nothing of its length.
std::optional<std::string> cut_short(const std::string& path);

}  // namespace sips
