#pragma once
// Small JPEG thumbnails of dropped items, made by the external tools and kept in the cache folder.
// Every operation answers the thumbnail's path as text, or nothing; a cache hit runs no tool. Only
// regular files reach a tool (a pipe, device or socket gives nothing at once), and a tool that
// outlives the probe time limit is killed, giving nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "media/png_sequence.h"
#include "media/thumbnail_cache.h"
#include "platform/platform.h"

namespace klarvo {

// `size` is the thumbnail's longer side in pixels, within kThumbnailSizeMin..kThumbnailSizeMax (the
// caller checks); each size is a cache entry of its own. At the default size frames are 160 wide,
// as they always were.

// One frame from the middle of a video (ffprobe for the duration, ffmpeg for the frame).
std::optional<std::string> extract_thumbnail(const std::filesystem::path& video,
                                             const Platform& platform = default_platform(),
                                             int size = kThumbnailSize);

// A still image through the image tool, longer side at most `size`.
std::optional<std::string> extract_image_thumbnail(const std::filesystem::path& image,
                                                   const Platform& platform = default_platform(),
                                                   int size = kThumbnailSize);

// The sequence's first frame through ffmpeg; nothing when that frame is not a regular file.
std::optional<std::string> extract_png_seq_thumbnail(const PngSeqInfo& sequence,
                                                     const Platform& platform = default_platform(),
                                                     int size = kThumbnailSize);

// The work of `get_thumbnail`: a folder as a PNG sequence, a still-image extension through the
// image tool, anything else as a video.
std::optional<std::string> thumbnail_for(const std::filesystem::path& path,
                                         const Platform& platform = default_platform(),
                                         int size = kThumbnailSize);

// Whether `size` is a thumbnail size a caller may ask for.
bool valid_thumbnail_size(long long size);

// Where in the video the frame is taken, from ffprobe's duration output: half the duration with
// two decimals, or "1" when there is no positive duration.
std::string thumbnail_seek_position(std::string_view ffprobe_output);

}  // namespace klarvo
