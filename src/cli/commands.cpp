/*
 * Dispatches a command line to its command and turns what came of it into an exit status. Each
 * command parses its options first, then answers --help, and only after that creates an Engine, so
 * a malformed option or a help text needs none. The listing commands and info print what engine
 * calls return, as JSON lines or as text in columns. convert resolves names, plans the items, and
 * then either describes the plan or hands it to run_batch with a report chosen by the kind of
 * output.
 */
#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "app/job_registry.h"
#include "app/version.h"
#include "base/descriptor_io.h"
#include "base/utf8.h"
#include "cli/batch_plan.h"
#include "cli/batch_run.h"
#include "cli/convert_settings.h"
#include "cli/engine.h"
#include "cli/cli_text.h"
#include "cli/info_rows.h"
#include "cli/line_text.h"
#include "cli/option_parser.h"
#include "cli/reports.h"
#include "cli/stop_signals.h"
#include "files/path_access.h"
#include "files/path_parts.h"
#include "media/media_kinds.h"
#include "platform/system_calls.h"

namespace klarvo::cli {
namespace {

// names_command uses this list to tell a command from files to open, while run_command tests the
// names itself, so a new command has to be added in both places.
constexpr std::array kCommands = {"convert", "info", "presets", "profiles"};

struct Io {
  int out;
  int err;
  void print(std::string_view text) const { write_all(out, text); }
};

int usage_error(const Io& io, std::string_view command, std::string_view reason) {
  const std::string prefix = command.empty() ? "klarvo: " : "klarvo " + std::string(command) + ": ";
  const std::string help = command.empty() ? "klarvo --help" : "klarvo " + std::string(command) + " --help";
  write_all(io.err, say("usage.error", {{"prefix", prefix}, {"reason", reason}, {"help", help}}) + "\n");
  return kUsageError;
}

// Options of the listing commands: --json and --help only.
struct ListingFlags {
  bool json_lines = false;
  bool help = false;
};

Result<std::vector<std::string>> listing_flags(const std::vector<std::string>& args, ListingFlags& flags) {
  const auto set = [](bool& target) {
    return [&target](std::string_view) -> Result<Done> {
      target = true;
      return Done{};
    };
  };
  return parse_options(args, {{"json", 0, false, set(flags.json_lines)}, {"help", 'h', false, set(flags.help)}});
}

// Width is what columns() measures, not the byte count. A text wider than `width` is returned
// whole, and the test before the subtraction keeps the unsigned difference from wrapping to a huge
// count.
std::string padded(std::string_view text, std::size_t width) {
  return std::string(text) + std::string(width > columns(text) ? width - columns(text) : 0, ' ');
}

// A preset's label in the process's language; the table's own name while the catalogues have none.
std::string preset_name(const json& preset) {
  const std::string key = "presets." + preset.value("id", "");
  const std::string label = render(message_language(), key);
  return label != key ? label : preset.value("name", "");
}

int list_presets(const std::vector<std::string>& args, const Io& io) {
  ListingFlags flags;
  const auto operands = listing_flags(args, flags);
  if (!operands) return usage_error(io, "presets", operands.error());
  // The comma expression prints the help and then yields the status, so one return does both.
  if (flags.help) return io.print(say("help.presets")), kAllDone;
  if (!operands.value().empty()) return usage_error(io, "presets", say("usage.takes_no_paths"));
  Engine engine;
  const json presets = engine.call("list_presets").value;
  std::string text;
  for (const json& preset : presets) {
    if (flags.json_lines) {
      text += dump_json(preset) + "\n";
      continue;
    }
    text += padded(preset.value("id", ""), 24) + padded(preset["kind"].value("kind", ""), 14) + preset_name(preset) + "\n";
  }
  io.print(text);
  return kAllDone;
}

int list_profiles(const std::vector<std::string>& args, const Io& io) {
  ListingFlags flags;
  const auto operands = listing_flags(args, flags);
  if (!operands) return usage_error(io, "profiles", operands.error());
  if (flags.help) return io.print(say("help.profiles")), kAllDone;
  if (!operands.value().empty()) return usage_error(io, "profiles", say("usage.takes_no_paths"));
  Engine engine;
  const json profiles = engine.call("list_icc_profiles").value;
  // The widest name is measured first so that the paths line up two spaces after it: with a
  // longest name of 18 columns, each path starts after 20.
  std::size_t width = 0;
  for (const json& profile : profiles) width = std::max(width, columns(profile.value("name", "")));
  std::string text;
  for (const json& profile : profiles) {
    text += flags.json_lines ? dump_json(profile) + "\n"
                             : padded(profile.value("name", ""), width + 2) + profile.value("path", "") + "\n";
  }
  io.print(text);
  return kAllDone;
}

// A path that is not there, or may not be read, named on standard error as the drop names it.
void tell_unreachable(const Io& io, std::string_view command, const std::string& path, const Text& reason) {
  write_all(io.err, say("plan.path_refused", {{"command", command}, {"path", shown_name(path)}, {"reason", to_json(reason)}}) +
                        "\n");
}

// A file's kind by the drop's own rule, its extension; the drop's analysis would also probe the
// picture, which the info record reads again, and info must cost no more than the probe itself.
// A path that is not there or cannot be read is left to the analysis, which says so without a probe.
std::string file_kind_by_name(const std::string& path) {
  // An empty answer stands for what an extension cannot settle: a path that is missing or
  // unreadable, or one that is no regular file, such as a folder.
  if (path_access(path) != PathAccess::kReadable || file_kind(path) != FileKind::kRegular) return "";
  const std::string extension = decode_utf8_lossy(file_extension(path).value_or(""));
  if (is_video_extension(extension)) return "video";
  if (is_still_image_extension(extension)) return "image";
  return "unknown";
}

// The facts of a path: a video's and an image's own probe record, a folder's analysis.
json probe_record(Engine& engine, const std::string& path, std::string& kind) {
  // `kind` is an output. A first guess other than video or image, "unknown" included, is replaced
  // by the analysis's own kind, which is how show_info comes to see "missing" and "unreadable".
  kind = file_kind_by_name(path);
  if (kind == "video") return engine.call("get_video_info", {{"path", path}}).value;
  if (kind == "image") return engine.call("get_image_info", {{"path", path}}).value;
  json analysis = engine.call("analyze_path", {{"path", path}}).value;
  kind = analysis.value("kind", "unknown");
  return analysis;
}

int show_info(const std::vector<std::string>& args, const Io& io) {
  ListingFlags flags;
  const auto paths = listing_flags(args, flags);
  if (!paths) return usage_error(io, "info", paths.error());
  if (flags.help) return io.print(say("help.info")), kAllDone;
  if (paths.value().empty()) return usage_error(io, "info", say("usage.no_path"));
  Engine engine;
  // One bad path turns the status into kSomeFailed without ending the loop, so the paths after it
  // are still shown.
  int status = kAllDone;
  for (const std::string& path : paths.value()) {
    std::string kind;
    const json record = probe_record(engine, path, kind);
    const bool unreachable = kind == "missing" || kind == "unreadable";
    if (kind == "unknown" || unreachable) status = kSomeFailed;
    if (unreachable) tell_unreachable(io, "info", path, Text{kind == "missing" ? "job.path_missing" : "job.path_unreadable"});
    // The JSON line is written for an unreachable path too, so a reader gets one record per path;
    // in text such a path leaves only its line on standard error.
    if (flags.json_lines) {
      io.print(dump_json(record) + "\n");
      continue;
    }
    if (unreachable) continue;
    if (kind == "unknown") {
      io.print(say("info.unknown_kind", {{"path", shown_name(path)}}) + "\n");
      continue;
    }
    // Whatever is neither video nor image by now is shown as a PNG sequence, so a further kind
    // from the analysis would need its own rows here and its own name below.
    const std::vector<InfoRow> rows =
        kind == "video" ? video_rows(record) : kind == "image" ? image_rows(record) : sequence_rows(record);
    const std::string kind_name = say(kind == "video"   ? "info.kind_video"
                                      : kind == "image" ? "info.kind_image"
                                                        : "info.kind_png_sequence");
    io.print(say("info.heading", {{"path", shown_name(path)}, {"kind", kind_name}}) + "\n" + aligned_rows(rows));
  }
  return status;
}

// The order of the tests decides which reason is told: a refusal comes first, and an item's own
// reason for being held back goes before the general one about an existing output.
std::string dry_run_line(const PlannedItem& item) {
  const std::string path = shown_name(item.path);
  if (item.refusal) return say("plan.dry_run_refused", {{"path", path}, {"reason", to_json(*item.refusal)}});
  if (item.held_back) return say("plan.dry_run_skipped", {{"path", path}, {"reason", to_json(*item.held_back)}});
  if (item.already_done) return say("plan.dry_run_skipped", {{"path", path}, {"reason", to_json(cli_text("batch.already_exists"))}});
  return say("plan.dry_run", {{"path", path}, {"output", shown_name(item.output)}});
}

// Picks its reason in the same order as dry_run_line. A refused item has null for preset and
// output, a null message means the item would run, and "skipped" is present only when true, so a
// reader must take its absence as false.
json dry_run_record(const PlannedItem& item) {
  const std::optional<Text> said = item.refusal      ? item.refusal
                                   : item.held_back  ? item.held_back
                                   : item.already_done ? std::optional<Text>(cli_text("batch.already_exists"))
                                                       : std::nullopt;
  json record = {{"path", item.path},
                 {"kind", item.kind},
                 {"preset_id", item.refusal ? json(nullptr) : json(item.preset_id)},
                 {"output_path", item.refusal ? json(nullptr) : json(item.output)},
                 {"message", said ? json(render(message_language(), *said)) : json(nullptr)}};
  if (item.held_back || item.already_done) record["skipped"] = true;
  return record;
}

// Says what convert would do, item by item, as the batch would decide it.
int dry_run(const std::vector<PlannedItem>& items, const ConvertSettings& settings, const Io& io) {
  // Only refusals change the status; skipped items leave it at kAllDone. convert has already named
  // unreachable items on standard error, so the text leaves them out while the JSON lines keep
  // them.
  int status = kAllDone;
  std::string text;
  for (const PlannedItem& item : items) {
    if (item.refusal) status = kSomeFailed;
    if (settings.json_lines) text += dump_json(dry_run_record(item)) + "\n";
    else if (!item.unreachable) text += dry_run_line(item) + "\n";
  }
  io.print(text);
  return status;
}

int convert(const std::vector<std::string>& args, const Io& io) {
  Result<ConvertSettings> parsed = parse_convert_settings(args);
  if (!parsed) return usage_error(io, "convert", parsed.error());
  ConvertSettings& settings = parsed.value();
  if (settings.help) return io.print(say("help.convert")), kAllDone;

  // These three are declared before `signals`, whose callbacks hold references to them; locals are
  // destroyed in reverse order, so they outlive it.
  BatchControl control;
  std::mutex report_mutex;
  BatchReport* shown = nullptr;
  const StopSignals signals(
      [&control] {
        // The flag goes first: jobs that answer after cancel_all are counted as cancelled rather
        // than failed because run_batch finds it set, and the woken loop reads it to stop starting
        // items.
        control.interrupted.store(true);
        running_jobs().cancel_all();
        wake_batch();
      },
      [&] {
        std::lock_guard lock(report_mutex);
        if (shown != nullptr) shown->resized();
      });
  Engine engine;
  const json presets = engine.call("list_presets").value;
  if (auto named = resolve_names(settings, presets, engine.call("list_icc_profiles").value); !named) {
    return usage_error(io, "convert", named.error());
  }
  const std::vector<PlannedItem> items = plan_batch(engine, settings, presets);
  for (const PlannedItem& item : items) {
    // An item marked unreachable must also carry a refusal, which is read here without a test.
    if (item.unreachable) tell_unreachable(io, "convert", item.path, *item.refusal);
  }
  // Placed after planning so that a dry run describes the plan a real run would follow, and before
  // any report is made or job started.
  if (settings.dry_run) return dry_run(items, settings, io);

  const unsigned processors = engine.call("get_system_info").value.value("cpu_count", 1u);
  const unsigned jobs = settings.jobs > 0 ? settings.jobs : default_jobs(processors);
  const std::unique_ptr<BatchReport> report = settings.json_lines ? json_lines_report(io.out)
                                              : isatty(io.out)     ? terminal_report(io.out, items.size())
                                                                   : plain_report(io.out);
  {
    std::lock_guard lock(report_mutex);
    shown = report.get();
  }
  const Tally tally = run_batch(engine, items, jobs, *report, control);
  {
    std::lock_guard lock(report_mutex);
    // `report` is destroyed before `signals`, so the pointer is cleared under the lock first; a
    // resize arriving between the two finds null and does nothing.
    shown = nullptr;
  }
  // An interrupt outranks failures: a batch with 2 failed items that was also interrupted answers
  // 130, not 1.
  if (tally.interrupted) return kInterrupted;
  return tally.failed > 0 ? kSomeFailed : kAllDone;
}

}  // namespace

bool names_command(std::string_view first) {
  return std::find(kCommands.begin(), kCommands.end(), first) != kCommands.end() || first == "--help" ||
         first == "-h" || first == "--version" || first == "-V";
}

int run_command(const std::vector<std::string>& args, int out_fd, int err_fd) {
  const Io io{out_fd, err_fd};
  // at() throws std::out_of_range on an empty list, so the caller must pass at least the command's
  // name.
  const std::string& command = args.at(0);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h") return io.print(say("help.main")), kAllDone;
  if (command == "--version" || command == "-V") return io.print(say("version", {{"version", kVersion}}) + "\n"), kAllDone;
  if (command == "convert") return convert(rest, io);
  if (command == "info") return show_info(rest, io);
  if (command == "presets") return list_presets(rest, io);
  if (command == "profiles") return list_profiles(rest, io);
  return usage_error(io, "", say("usage.unknown_command", {{"command", command}}));
}

}  // namespace klarvo::cli
