#include "jobs/verified_output.h"

#include <filesystem>

#include "media/media_reader.h"
#include "media/media_streams.h"

namespace klarvo {
namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::optional<std::string> detail_of(const std::string& text, const PendingOutput& pending) {
  if (text.empty()) return std::nullopt;
  return name_target_in(text, pending);
}

}  // namespace

bool stop_raised(const std::shared_ptr<const StopSignal>& stop) { return stop && stop->raised(); }

std::string name_target_in(std::string text, const PendingOutput& pending) {
  const std::string target = std::filesystem::path(pending.target()).filename().string();
  replace_all(text, pending.path(), target);
  replace_all(text, std::filesystem::path(pending.path()).filename().string(), target);
  return text;
}

std::string name_source_in(std::string text, const std::string& source) {
  replace_all(text, source, std::filesystem::path(source).filename().string());
  return text;
}

JobResult ffmpeg_failure(const std::string& job_id, const FfmpegFailure& failure, const PendingOutput& pending) {
  if (failure.stopped) return JobResult::failure(job_id, kStopped);
  return JobResult::failure(job_id, failure.message, detail_of(failure.detail, pending));
}

Result<MediaStreams, JobResult> verify_output(const std::string& job_id, const PendingOutput& pending,
                                              const FfmpegCommand& written, const OutputPromise& promise,
                                              const std::shared_ptr<const StopSignal>& stop, const Platform& platform) {
  using Verified = Result<MediaStreams, JobResult>;
  // The hidden file's path leads nowhere, or into another folder, once its own moved: nothing of it
  // is read, and the job ends there.
  if (!pending.folder_in_place()) return Verified::failure(JobResult::failure(job_id, Text{"job.output_folder_moved"}));
  // What klarvo's own encoders wrote, the usual case, is read inside klarvo. A stream copied from
  // the source is as untrusted as the source and is read, as sources are, by ffprobe in a process
  // of its own. Anything short of a whole output is asked of ffprobe again, so that a failure is
  // always ffprobe's finding, in ffprobe's words.
  // The container's header, where it says enough, spares even the few frames ffprobe decodes.
  if (!copies_a_stream(written)) {
    for (const MediaReading reading : {MediaReading::kContainerHeader, MediaReading::kAsFfprobe}) {
      std::optional<MediaStreams> read = read_media_streams(pending.path(), stop, platform, reading);
      if (read && !output_shortfall(promise, *read)) return std::move(*read);
    }
  }
  if (stop_raised(stop)) return Verified::failure(JobResult::failure(job_id, kStopped));
  RunOptions options;
  options.stop = stop;
  auto probed = probe_media_streams(pending.path(), options, platform);
  if (!probed) {
    const MediaProbeFailure& failure = probed.error();
    switch (failure.kind) {
      case MediaProbeFailure::Kind::kStopped: return Verified::failure(JobResult::failure(job_id, kStopped));
      case MediaProbeFailure::Kind::kNotRun:
        return Verified::failure(
            JobResult::failure(job_id, Text{"job.output_unverified_no_ffprobe", {{"reason", failure.text}}}));
      case MediaProbeFailure::Kind::kUnreadable: break;
    }
    return Verified::failure(JobResult::failure(job_id, Text{"job.output_unreadable"}, detail_of(failure.text, pending)));
  }
  if (std::optional<Text> shortfall = output_shortfall(promise, probed.value())) {
    return Verified::failure(JobResult::failure(job_id, *shortfall));
  }
  return std::move(probed).value();
}

}  // namespace klarvo
