#pragma once
// Encodes a folder of numbered PNG frames into one video inside that folder, and on request
// deletes the frames. Every frame of the run is there and whole, or nothing is encoded; the video
// appears only once it is checked and holds exactly the run's frames; the frames go only after it.
#include <memory>
#include <string>

#include "base/app_handle.h"
#include "jobs/job_result.h"
#include "media/png_sequence.h"
#include "platform/platform.h"
#include "presets.h"
#include "process/process.h"

namespace klarvo {

struct PngSequenceJob {
  std::string job_id;
  PngSeqInfo sequence;
  Preset preset;
  std::string framerate = "25";   // passed to ffmpeg unchanged
  bool delete_originals = false;  // delete the frames after a verified encode
  std::shared_ptr<const StopSignal> stop = nullptr;  // raised: the job ends "avbruten", frames untouched
  std::string output_path = {};  // the video run_job planned and registered; empty: inside the folder, named after it
};

JobResult run_png_sequence(AppHandle& app, const PngSequenceJob& job, const Platform& platform = default_platform());

}  // namespace klarvo
