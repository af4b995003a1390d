#pragma once
// How the image tool's exit status tells its failures apart. Any failure exits non-zero with a
// one-line reason; a source that does not decode whole (cut short, or damaged inside its pixel data)
// has a status of its own, so the job can blame the file instead of the conversion.
namespace klarvo {

inline constexpr int kImageToolFailed = 1;
inline constexpr int kImageToolBrokenSource = 3;

}  // namespace klarvo
