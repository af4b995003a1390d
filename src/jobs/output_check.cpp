/*
 * Decides from probed streams whether a source can serve a preset, what the output must then hold,
 * and the first way a finished output falls short. The promise is derived from the source for a
 * video preset and fixed for a PNG sequence; output_shortfall() then measures the output against
 * it. Retag mode is tested before the preset's own arguments, which do not count there.
 */
#include "jobs/output_check.h"

#include <algorithm>
#include <cmath>

#include "jobs/video_args.h"

namespace klarvo {
namespace {

bool has_arg(const Preset& preset, std::string_view arg) {
  return std::find(preset.args.begin(), preset.args.end(), arg) != preset.args.end();
}

bool keeps_sound(const Preset& preset, const VideoOptions& options) {
  if (is_retag_mode(options)) return true;
  if (preset.recipe == Recipe::kH264) return options.include_audio;
  return !has_arg(preset, "-an");
}

// The length of the streams the output keeps; the container's where the streams do not say.
std::optional<double> kept_length(const MediaStreams& source, bool video, bool audio) {
  std::optional<double> length;
  const auto take = [&](const std::optional<double>& d) {
    // The longest kept stream decides: video of 10.0 s with sound of 10.4 s gives 10.4.
    if (d && (!length || *d > *length)) length = d;
  };
  if (video) take(source.video_duration);
  if (audio) take(source.audio_duration);
  if (!length) length = source.duration;
  // Written as "not above zero" so that a NaN length is dropped along with zero and negative ones.
  if (length && !(*length > 0)) return std::nullopt;
  return length;
}

}  // namespace

bool is_audio_preset(const Preset& preset, const VideoOptions& options) {
  return !is_retag_mode(options) && has_arg(preset, "-vn");
}

std::optional<Text> source_refusal(const Preset& preset, const VideoOptions& options,
                                          const MediaStreams& source) {
  if (is_audio_preset(preset, options)) {
    if (!source.audio) return Text{"job.source_no_audio"};
  } else if (!source.video) {
    return Text{"job.source_no_video"};
  }
  return std::nullopt;
}

OutputPromise video_output_promise(const Preset& preset, const VideoOptions& options,
                                   const std::optional<MediaStreams>& source) {
  OutputPromise promise;
  if (is_audio_preset(preset, options)) {
    promise.audio = true;
  } else {
    promise.video = true;
    // A silent source promises no sound, so its output is not failed for lacking it.
    promise.audio = source && source->audio && keeps_sound(preset, options);
  }
  if (!source) return promise;
  promise.duration = kept_length(*source, promise.video, promise.audio);
  // A known source without a usable length drops the demand for one; an unknown source returned
  // above with the default, which still demands it.
  promise.positive_duration = promise.duration.has_value();
  return promise;
}

OutputPromise sequence_output_promise() { return {true, false, true, std::nullopt}; }

std::optional<Text> output_shortfall(const OutputPromise& promise, const MediaStreams& output) {
  if (promise.video && !output.video) return Text{"job.output_no_video"};
  if (promise.audio && !output.audio) return Text{"job.output_no_audio"};
  if (promise.positive_duration && !(output.duration.value_or(0) > 0)) return Text{"job.output_no_length"};
  if (!promise.duration || !output.duration) return std::nullopt;
  // Two percent either way, but at least half a second: 10 s accepts 9.5 to 10.5, 100 s accepts 98
  // to 102.
  const double allowed = std::max(0.02 * *promise.duration, 0.5);
  if (*output.duration < *promise.duration - allowed) return Text{"job.output_shorter"};
  if (*output.duration > *promise.duration + allowed) return Text{"job.output_longer"};
  return std::nullopt;
}

}  // namespace klarvo
