#pragma once
// The end of a job that writes through a PendingOutput: how ffmpeg's failure is told, and the
// check of the finished file against what the preset promised, before it may replace the target.
#include <memory>
#include <optional>
#include <string>

#include "files/pending_output.h"
#include "jobs/ffmpeg_command.h"
#include "jobs/ffmpeg_progress.h"
#include "jobs/job_result.h"
#include "jobs/output_check.h"
#include "media/media_streams.h"
#include "platform/platform.h"
#include "process/process.h"

namespace klarvo {

inline const Text kStopped{"job.stopped"};

bool stop_raised(const std::shared_ptr<const StopSignal>& stop);

// A tool's words about the pending file, naming the target's file name instead: the hidden name
// means nothing to the user.
std::string name_target_in(std::string text, const PendingOutput& pending);

// A tool's words naming `source` by its file name alone: its folders are of no use in a message,
// and a folder's path may say more than the user wants told.
std::string name_source_in(std::string text, const std::string& source);

// "avbruten" for a stopped run; otherwise the run's message with the end of ffmpeg's standard error.
JobResult ffmpeg_failure(const std::string& job_id, const FfmpegFailure& failure, const PendingOutput& pending);

// Reads the pending file `written` wrote; the failure to answer when it cannot be read or lacks
// what `promise` holds, else what was read of it: it is fit to replace the target.
Result<MediaStreams, JobResult> verify_output(const std::string& job_id, const PendingOutput& pending,
                                       const FfmpegCommand& written, const OutputPromise& promise,
                                       const std::shared_ptr<const StopSignal>& stop, const Platform& platform);

}  // namespace klarvo
