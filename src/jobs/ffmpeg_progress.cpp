/*
 * Runs ffmpeg to its end and sorts the outcome into success or a described failure. While it runs,
 * output lines come back through a callback, and those with a frame count become events. Once it
 * has ended, the exit status is judged together with the kept end of its standard error, since
 * neither is enough alone.
 */
#include "jobs/ffmpeg_progress.h"

#include "base/numbers.h"
#include "base/utf8.h"
#include "process/find_tool.h"
#include "process/process.h"

namespace klarvo {

std::optional<std::uint64_t> progress_frame(std::string_view line) {
  constexpr std::string_view kKey = "frame=";
  if (!line.starts_with(kKey) || !is_valid_utf8(line)) return std::nullopt;
  return parse_unsigned(trim_ascii(line.substr(kKey.size())));
}

bool reports_write_failure(std::string_view err) {
  // ffmpeg ends with 0 when only its trailer or the closing of the file failed: the file is cut.
  for (const std::string_view words : {"Error writing trailer", "Error closing file", "No space left on device"}) {
    if (err.find(words) != std::string_view::npos) return true;
  }
  return false;
}

Result<Done, FfmpegFailure> run_ffmpeg_with_progress(AppHandle& app, const FfmpegRun& run,
                                                     const Platform& platform) {
  using Ran = Result<Done, FfmpegFailure>;
  // -y overwrites an existing output without asking. -progress pipe:1 sends the key=value lines to
  // standard output, and -nostats keeps the usual status line out of standard error, whose tail is
  // searched and reported below.
  std::vector<std::string> argv = {tool_command("ffmpeg", platform), "-y", "-hide_banner", "-nostats", "-progress",
                                   "pipe:1"};
  argv.insert(argv.end(), run.args.begin(), run.args.end());

  const auto on_line = [&](std::string_view line) {
    if (const std::optional<std::uint64_t> frame = progress_frame(line)) {
      app.emit(kProgressEvent, write_value(ProgressEvent{run.job_id, *frame, run.total}));
    }
  };
  RunOptions options;
  options.working_directory = run.working_directory;
  options.stop = run.stop;
  const Result<ExitStatus, ProcessError> exited = run_progress(argv, on_line, options);
  if (!exited) {
    const ProcessError& error = exited.error();
    // Tells a run that failed after its launch from one that never began. There is no exit status
    // here, so the detail stays empty.
    const char* key = error.started ? "job.ffmpeg_error" : "job.ffmpeg_not_started";
    return Ran::failure({Text{key, {{"reason", error.text}}}, "", false});
  }
  const ExitStatus& status = exited.value();
  if (status.success() && !reports_write_failure(status.err_tail)) return Done{};
  // Reached only when the code is 0 but the text tells of a failed write; the order of these tests
  // keeps that case apart from an ordinary nonzero exit.
  if (status.success()) return Ran::failure({Text{"job.output_incomplete"}, decode_utf8_lossy(status.err_tail), false});
  return Ran::failure({Text{"job.ffmpeg_exit", {{"code", status.code.value_or(-1)}}},
                       decode_utf8_lossy(status.err_tail), status.stopped});
}

}  // namespace klarvo
