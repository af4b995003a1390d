#pragma once
// Every frame of a run read whole before the encode: ffmpeg's decoder passes over a frame it cannot
// decode, and the video then shows its neighbour in its place. Reading each frame's chunks names
// the damaged one, which ffmpeg cannot.
#include <memory>
#include <optional>
#include <vector>

#include "jobs/frame_run.h"
#include "media/png_sequence.h"
#include "process/process.h"
#include "texts/text.h"

namespace klarvo {

// The first frame that is not a whole PNG: "bildruta NAME är trasig", or "bildruta NAME kan inte
// läsas: REASON"; "avbruten" once `stop` is raised; nothing when every frame is whole.
std::optional<Text> frame_refusal(const PngSeqInfo& sequence, const std::vector<Frame>& frames,
                                  const std::shared_ptr<const StopSignal>& stop);

}  // namespace klarvo
