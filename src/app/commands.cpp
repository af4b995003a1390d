// The command table: every command the page can call, with where its work lives.
#include <algorithm>
#include <thread>

#include "app/dispatcher.h"
#include "app/drop_analysis.h"
#include "app/environment.h"
#include "app/job_registry.h"
#include "app/launch_commands.h"
#include "app/output_state.h"
#include "app/path_argument.h"
#include "app/run_job.h"
#include "app/same_outputs.h"
#include "app/whole_output.h"
#include "app/version.h"
#include "formats/icc_profiles.h"
#include "jobs/output_naming.h"
#include "media/image_probe.h"
#include "media/luma_stats.h"
#include "media/thumbnail.h"
#include "media/video_probe.h"
#include "presets.h"

namespace klarvo {
namespace {

// A started program answers null; a failed start rejects with the error's text alone.
Answer launched(const Result<Done, ProcessError>& started) {
  return started ? Answer::ok(nullptr) : Answer::reject(started.error().text);
}

using Launch = Result<Done, ProcessError> (*)(const std::string&, const Platform&);

// Makes the path absolute before the launch. Unlike path_command, it rejects a path that is
// refused, so the page gets the reason instead of an empty answer.
Command launch_command(std::string_view name, Launch launch) {
  return inline_command<std::string>(name, "path", [launch](const std::string& path, const CommandContext& c) {
    const Result<std::string, Text> absolute = absolute_path_argument(path);
    return absolute ? launched(launch(absolute.value(), c.platform)) : Answer::reject(absolute.error());
  });
}

// A worker command on one path, which the work sees absolute. A path that is refused, like work that
// ends abnormally, answers `empty`.
template <class R>
Command path_command(std::string_view name, std::function<R(const std::string&, const Platform&)> work, R empty = R{}) {
  // Both lambdas hold their own copy of `empty`: the first answers it for a refused path, the
  // second when the work ends abnormally. The page therefore can't tell these two apart from work
  // that found nothing.
  return worker_command<std::string, R>(
      name, "path",
      [work, empty](const std::string& path, const CommandContext& c) {
        const Result<std::string, Text> absolute = absolute_path_argument(path);
        return absolute ? work(absolute.value(), c.platform) : empty;
      },
      [empty](const std::string&, std::string_view) { return empty; });
}

// `size` is optional: a card asks for its thumbnail at the size it shows it. One out of bounds is
// refused rather than clamped, so a page that asks wrongly hears of it.
Result<int> thumbnail_size_argument(const JsonView& args) {
  // Arguments that are no object also get the default here; reading `path` from them is left to
  // path_command.
  if (!args.value().is_object() || args.find("size") == nullptr) return kThumbnailSize;
  Result<std::optional<int>> size = read_argument<std::optional<int>>(args, "size", "get_thumbnail");
  if (!size) return Result<int>::failure(size.error());
  // A `size` that is present but reads as no value counts as left out.
  if (!size.value()) return kThumbnailSize;
  if (!valid_thumbnail_size(*size.value())) {
    return Result<int>::failure("invalid args `size` for command `get_thumbnail`: " + std::to_string(*size.value()) +
                                " is not within " + std::to_string(kThumbnailSizeMin) + ".." +
                                std::to_string(kThumbnailSizeMax));
  }
  return *size.value();
}

// Built by hand because it reads two arguments, while path_command reads only `path`. The size is
// checked first, so a bad one is rejected before any work on the path is handed over.
Command thumbnail_command() {
  return {"get_thumbnail", true, [](const JsonView& args, const CommandContext& context, Respond respond) {
            const Result<int> size = thumbnail_size_argument(args);
            if (!size) return respond(Answer::reject(size.error()));
            // The size is captured by value, since the work can run after this handler has
            // returned.
            const auto at_size = [side = size.value()](const std::string& path, const Platform& platform) {
              return thumbnail_for(path, platform, side);
            };
            // The inner command is made anew for each call because its work carries that call's
            // size. Its handler reads `path` from the same arguments and takes over `respond`, so
            // nothing here may answer after this line.
            path_command<std::optional<std::string>>("get_thumbnail", at_size).handle(args, context, std::move(respond));
          }};
}

// The analysis names the path as the page sent it, so the page finds its item again.
DropAnalysis analyze_received_path(const std::string& path, const Platform& platform) {
  // A refused path gets the fallback analysis, the same one the command answers when the work ends
  // abnormally.
  const Result<std::string, Text> absolute = absolute_path_argument(path);
  DropAnalysis analysis = absolute ? analyze_path_sync(absolute.value(), platform) : fallback_analysis();
  // Has to come after the analysis, which was given the absolute path: for a relative path the two
  // differ, and the page knows only the one it sent.
  analysis.path = path;
  return analysis;
}

// Whether anything already sits where a card would write (a folder too, where the job would fail),
// so the page can say so before the job runs.
std::vector<bool> names_taken(const std::vector<std::string>& paths) {
  // Entry i answers for paths[i], so none may be skipped.
  std::vector<bool> taken;
  taken.reserve(paths.size());
  for (const std::string& path : paths) taken.push_back(output_name_taken(path));
  return taken;
}

// Gives one entry per result of earlier_same_outputs, in its order: the index it found, or null
// where it found none.
json same_outputs(const std::vector<std::string>& paths) {
  json earlier = json::array();
  // The test is on the optional, not on the number in it, so index 0 stays 0 and doesn't turn into
  // null. Both branches are json because the conditional needs one common type.
  for (const std::optional<std::size_t>& index : earlier_same_outputs(paths)) earlier.push_back(index ? json(*index) : json());
  return earlier;
}

// Answers one state name per request, in the order of the requests, so the page can match them by
// position.
json output_states(const std::vector<OutputStateRequest>& requests) {
  json states = json::array();
  for (const OutputStateRequest& request : requests) states.push_back(std::string(output_state_name(output_state(request))));
  return states;
}

// Predicts from the absolute form of the path. A refused path gives an empty string rather than a
// rejection, so one bad path in predicted_outputs doesn't cost the other cards their names.
std::string predicted_output(const PredictRequest& request) {
  const Result<std::string, Text> absolute = absolute_path_argument(request.path);
  if (!absolute) return "";
  // The request is const and may belong to the caller's list, so the path is replaced in a copy.
  PredictRequest absolute_request = request;
  absolute_request.path = absolute.value();
  return predict_output(absolute_request);
}

// A drop of hundreds of cards names them all in one call instead of one call per card.
std::vector<std::string> predicted_outputs(const std::vector<PredictRequest>& requests) {
  // Entry i belongs to requests[i]; a refused path keeps its place as an empty string.
  std::vector<std::string> paths;
  paths.reserve(requests.size());
  for (const PredictRequest& request : requests) paths.push_back(predicted_output(request));
  return paths;
}

// A job can be cancelled from the moment its request is read: its place in the registry, with the
// signal that stops it, is taken here, before any worker starts it. A cancel_job read right after
// (in the same write, say) then stops it instead of finding nothing.
Command run_job_command() {
  return {"run_job", true, [](const JsonView& args, const CommandContext& context, Respond respond) {
            Result<JobRequest> read = read_argument<JobRequest>(args, "req", "run_job");
            // An unreadable request is rejected before the registry is touched, so it leaves no
            // place behind.
            if (!read) return respond(Answer::reject(read.error()));
            // Shared by two lambdas, the work and the crash answer, which needs the request after
            // the work has failed.
            auto request = std::make_shared<const JobRequest>(std::move(read).value());
            // The reservation is made on the calling thread; moved into the work below, it would
            // leave a gap in which cancel_job finds nothing. The ticket sits behind a pointer
            // because a value captured by a lambda that isn't mutable is const and couldn't be
            // moved out.
            auto ticket = std::make_shared<JobTicket>(running_jobs().reserve(request->job_id));
            answer_from_worker(
                context, std::move(respond),
                [request, ticket, context] {
                  // Moves the ticket out and hands it to run_job, so this work may run only once.
                  // The context is captured by copy because the handler's reference may be gone by
                  // the time the worker starts.
                  return write_value(run_job(*request, context.app, context.platform, std::move(*ticket)));
                },
                [request](std::string_view failure) { return write_value(job_crashed(*request, failure)); });
          }};
}

}  // namespace

// The table is built at the first call and kept until the program ends, so references to its
// commands stay valid. Each entry pairs the name the page calls with the argument's key and type;
// changing a name or key here breaks the page's calls.
const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      inline_command("get_version", [](const CommandContext&) { return Answer::ok(std::string(kVersion)); }),
      inline_command("list_presets", [](const CommandContext&) { return Answer::ok(write_value(all_presets())); }),
      inline_command("check_environment",
                     [](const CommandContext& c) { return Answer::ok(write_value(check_environment(c.platform))); }),
      launch_command("quick_look", quick_look),
      launch_command("reveal_in_finder", reveal_in_finder),
      worker_command<std::string, DropAnalysis>(
          "analyze_path", "path",
          [](const std::string& path, const CommandContext& c) { return analyze_received_path(path, c.platform); },
          [](const std::string&, std::string_view) { return fallback_analysis(); }),
      inline_command("open_terminal", [](const CommandContext& c) { return launched(open_terminal(c.platform)); }),
      thumbnail_command(),
      path_command<std::optional<LumaStats>>("get_luma_stats", probe_luma_stats),
      path_command<VideoInfo>("get_video_info", probe_video_info),
      inline_command<PredictRequest>("predict_output", "req",
                                     [](const PredictRequest& req, const CommandContext&) {
                                       return Answer::ok(predicted_output(req));
                                     }),
      inline_command<std::vector<PredictRequest>>("predict_outputs", "reqs",
                                                  [](const std::vector<PredictRequest>& reqs, const CommandContext&) {
                                                    return Answer::ok(predicted_outputs(reqs));
                                                  }),
      inline_command<std::string>("output_exists", "path",
                                  [](const std::string& path, const CommandContext&) {
                                    return Answer::ok(output_name_taken(path));
                                  }),
      inline_command<std::vector<std::string>>("outputs_exist", "paths",
                                               [](const std::vector<std::string>& paths, const CommandContext&) {
                                                 return Answer::ok(names_taken(paths));
                                               }),
      inline_command<std::vector<std::string>>("same_outputs", "paths",
                                               [](const std::vector<std::string>& paths, const CommandContext&) {
                                                 return Answer::ok(same_outputs(paths));
                                               }),
      inline_command<std::vector<OutputStateRequest>>(
          "output_states", "reqs",
          [](const std::vector<OutputStateRequest>& reqs, const CommandContext&) { return Answer::ok(output_states(reqs)); }),
      run_job_command(),
      worker_command<JobRequest, bool>(
          "output_is_whole", "req",
          [](const JobRequest& req, const CommandContext& c) { return output_is_whole(req, c.platform); },
          [](const JobRequest&, std::string_view) { return false; }),
      inline_command<std::string>("cancel_job", "job_id",
                                  [](const std::string& job_id, const CommandContext&) {
                                    // Asks the same registry in which run_job reserves its place,
                                    // by the job_id of that request. It runs inline, so it needn't
                                    // wait for a worker that a running job may occupy.
                                    return Answer::ok(running_jobs().cancel(job_id));
                                  }),
      inline_command("get_system_info",
                     [](const CommandContext&) {
                       // hardware_concurrency may return 0 when the count is unknown; the page
                       // then gets 1, so it can divide by the count or start that many jobs.
                       const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
                       return Answer::ok(json{{"cpu_count", cpus}});
                     }),
      inline_command("list_icc_profiles", [](const CommandContext&) { return Answer::ok(write_value(list_icc_profiles())); }),
      path_command<ImageInfo>("get_image_info", probe_image_info),
  };
  return table;
}

}  // namespace klarvo
