#pragma once
// Reading a media file's streams inside klarvo, through klarvo's media reader module, which uses
// the FFmpeg libraries ffprobe is built on. It answers as ffprobe would, in milliseconds instead of
// the time ffprobe takes to start; where the module is missing or the file will not open, it
// answers nothing and ffprobe is asked as before.
#include <memory>
#include <optional>
#include <string>

#include "media/media_streams.h"
#include "platform/platform.h"
#include "process/process.h"

namespace klarvo {

enum class MediaReading {
  kAsFfprobe,       // the streams as ffprobe finds them, decoding a few frames where it must
  kContainerHeader  // only what the container's header says: no stream or length it leaves out
};

// The module is loaded on the first call and stays. A raised `stop` ends the reading with nothing.
std::optional<MediaStreams> read_media_streams(const std::string& path, const std::shared_ptr<const StopSignal>& stop,
                                               const Platform& platform = default_platform(),
                                               MediaReading reading = MediaReading::kAsFfprobe);

}  // namespace klarvo
