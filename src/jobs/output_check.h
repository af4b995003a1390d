#pragma once
// What a finished output must hold before a job calls it done, and the first thing it lacks.
// Pure: the probing is done by the caller.
#include <optional>
#include <string>

#include "jobs/video_options.h"
#include "media/media_streams.h"
#include "presets.h"
#include "texts/text.h"

namespace klarvo {

struct OutputPromise {
  bool video = false;
  bool audio = false;
  bool positive_duration = true;   // a length above zero
  std::optional<double> duration;  // the length it must keep, in seconds
};

// A video preset that writes only sound: WAV or MP3 extraction.
bool is_audio_preset(const Preset& preset, const VideoOptions& options);

// The refusal of a preset the source cannot serve ("källan har ingen videoström", "källan har
// inget ljud"), or none.
std::optional<Text> source_refusal(const Preset& preset, const VideoOptions& options,
                                          const MediaStreams& source);

// What a video preset's output promises for this source; the source unknown (nothing) promises
// only the kind of stream the preset writes.
OutputPromise video_output_promise(const Preset& preset, const VideoOptions& options,
                                   const std::optional<MediaStreams>& source);

// What a PNG sequence's video promises: a picture of some length.
OutputPromise sequence_output_promise();

// "utfilen saknar video", "utfilen saknar ljud", "utfilen har ingen längd", "utfilen är kortare
// än källan", "utfilen är längre än källan", or none when the output keeps every promise.
std::optional<Text> output_shortfall(const OutputPromise& promise, const MediaStreams& output);

}  // namespace klarvo
