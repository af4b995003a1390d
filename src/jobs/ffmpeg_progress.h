#pragma once
// The one way the jobs run ffmpeg: with machine-readable progress on its standard output, turned
// into a "klarvo:progress" event for every frame count ffmpeg reports.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.h"
#include "base/record.h"
#include "base/result.h"
#include "platform/platform.h"
#include "process/process.h"

namespace klarvo {

inline constexpr std::string_view kProgressEvent = "klarvo:progress";

struct ProgressEvent {
  std::string job_id;
  std::uint64_t frame = 0;  // frames written so far, as ffmpeg reported last
  std::uint64_t total = 0;  // frames expected; 0 when not known
};

template <>
struct Record<ProgressEvent> {
  static constexpr std::string_view name = "ProgressEvent";
  static constexpr auto fields = std::tuple{field("job_id", &ProgressEvent::job_id),
                                            field("frame", &ProgressEvent::frame),
                                            field("total", &ProgressEvent::total)};
};

// The frame count of one line of ffmpeg's progress output ("frame=  42" → 42), if it is one.
std::optional<std::uint64_t> progress_frame(std::string_view line);

// Whether ffmpeg's standard error says the output could not be written whole, which it can say and
// still end with 0.
bool reports_write_failure(std::string_view err);

struct FfmpegRun {
  std::string job_id;             // copied into every event
  std::uint64_t total = 0;        // copied into every event: the frames expected, 0 when unknown
  std::vector<std::string> args;  // after the leading options, ending with the output path
  std::string working_directory;  // empty: the application's own
  std::shared_ptr<const StopSignal> stop = nullptr;  // raised: ffmpeg is stopped
};

struct FfmpegFailure {
  Text message;         // what the job reports
  std::string detail;   // the end of ffmpeg's standard error, as ffmpeg wrote it
  bool stopped = false; // the run ended because its stop signal was raised
};

// Runs ffmpeg to its end. The failure's message is "kunde inte starta ffmpeg: {}", "ffmpeg fel: {}"
// or "ffmpeg avslutade med kod {}" (-1 when ended by a signal), or "utfilen kunde inte skrivas klart"
// when ffmpeg ended with 0 but said it could not write the whole file.
Result<Done, FfmpegFailure> run_ffmpeg_with_progress(AppHandle& app, const FfmpegRun& run,
                                      const Platform& platform = default_platform());

}  // namespace klarvo
