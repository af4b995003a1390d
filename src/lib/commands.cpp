// The command table: every command the page can call, with where its work lives.
#include <algorithm>
#include <thread>

#include "lib/dispatcher.h"
#include "lib/drop_analysis.h"
#include "lib/environment.h"
#include "lib/job_registry.h"
#include "lib/launch_commands.h"
#include "lib/run_job.h"
#include "lib/version.h"
#include "presets.h"
#include "runner/icc_profiles.h"
#include "runner/image_probe.h"
#include "runner/luma_stats.h"
#include "runner/output_naming.h"
#include "runner/thumbnail.h"
#include "runner/video_probe.h"

namespace klarvo {
namespace {

// Shared answer of the commands that start another program. A successful start has no value to
// give, so the page gets null; of a failed one it gets the error's text alone.
Answer launched(const Result<Done, ProcessError>& started) {
  return started ? Answer::ok(nullptr) : Answer::reject(started.error().text);
}

}  // namespace

// Entries come in two shapes. The function of an inline command builds its Answer itself, so it
// also decides between ok and reject. A worker command names its argument and result types,
// returns the plain result, and brings a second function that makes a substitute of the same type
// from the argument and a text. A new worker command therefore needs a result that can stand for
// "nothing found", as the empty optionals and default records below do, or one that carries a
// failure, as JobResult does.
const std::vector<Command>& command_table() {
  // Built once, on the first call; the language makes that initialisation safe when several
  // threads arrive together.
  static const std::vector<Command> table = {
      inline_command("get_version", [](const CommandContext&) { return Answer::ok(std::string(kVersion)); }),
      inline_command("list_presets", [](const CommandContext&) { return Answer::ok(write_value(all_presets())); }),
      inline_command("check_environment",
                     [](const CommandContext& c) { return Answer::ok(write_value(check_environment(c.platform))); }),
      inline_command<std::string>("quick_look", "path",
                                  [](const std::string& path, const CommandContext& c) {
                                    return launched(quick_look(path, c.platform));
                                  }),
      inline_command<std::string>("reveal_in_finder", "path",
                                  [](const std::string& path, const CommandContext& c) {
                                    return launched(reveal_in_finder(path, c.platform));
                                  }),
      worker_command<std::string, DropAnalysis>(
          "analyze_path", "path",
          [](const std::string& path, const CommandContext& c) { return analyze_path_sync(path, c.platform); },
          [](const std::string&, std::string_view) { return fallback_analysis(); }),
      inline_command("open_terminal", [](const CommandContext& c) { return launched(open_terminal(c.platform)); }),
      worker_command<std::string, std::optional<std::string>>(
          "get_thumbnail", "path",
          [](const std::string& path, const CommandContext& c) { return thumbnail_for(path, c.platform); },
          [](const std::string&, std::string_view) { return std::optional<std::string>(); }),
      worker_command<std::string, std::optional<LumaStats>>(
          "get_luma_stats", "path",
          [](const std::string& path, const CommandContext& c) { return probe_luma_stats(path, c.platform); },
          [](const std::string&, std::string_view) { return std::optional<LumaStats>(); }),
      worker_command<std::string, VideoInfo>(
          "get_video_info", "path",
          [](const std::string& path, const CommandContext& c) { return probe_video_info(path, c.platform); },
          [](const std::string&, std::string_view) { return VideoInfo{}; }),
      inline_command<PredictRequest>("predict_output", "req",
                                     [](const PredictRequest& req, const CommandContext&) {
                                       // Needs neither the app nor the platform, only the request.
                                       // The result goes to Answer::ok as it is, while the presets
                                       // and the environment pass through write_value first.
                                       return Answer::ok(predict_output(req));
                                     }),
      worker_command<JobRequest, JobResult>(
          "run_job", "req", [](const JobRequest& req, const CommandContext& c) { return run_job(req, c.app, c.platform); },
          job_crashed),
      inline_command<std::string>("cancel_job", "job_id",
                                  [](const std::string& job_id, const CommandContext&) {
                                    // Works on the same registry run_job enters its jobs in, so
                                    // the id must be the job_id of that request. The answer here
                                    // is only what the registry says of the cancelling; the job's
                                    // own outcome still arrives as the answer to run_job.
                                    return Answer::ok(running_jobs().cancel(job_id));
                                  }),
      inline_command("get_system_info",
                     [](const CommandContext&) {
                       // hardware_concurrency may return 0 when the count is unknown, and the page
                       // would then be told of a machine without processors; the floor is 1. The
                       // literal is unsigned because std::max needs both arguments of one type.
                       const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
                       return Answer::ok(json{{"cpu_count", cpus}});
                     }),
      inline_command("list_icc_profiles", [](const CommandContext&) { return Answer::ok(write_value(list_icc_profiles())); }),
      worker_command<std::string, ImageInfo>(
          "get_image_info", "path",
          [](const std::string& path, const CommandContext& c) { return probe_image_info(path, c.platform); },
          [](const std::string&, std::string_view) { return ImageInfo{}; }),
  };
  // A reference to the static table, so callers may hold on to it: the vector is const and lives
  // until the program ends.
  return table;
}

}  // namespace klarvo
