#include "jobs/image_job.h"

#include <filesystem>

#include "base/image_tool_status.h"
#include "base/utf8.h"
#include "files/file_bytes.h"
#include "files/made_from.h"
#include "files/output_target.h"
#include "files/path_parts.h"
#include "files/same_file.h"
#include "formats/icc_description.h"
#include "formats/icc_profiles.h"
#include "formats/strip_colour.h"
#include "jobs/output_naming.h"
#include "jobs/verified_output.h"
#include "media/image_probe.h"
#include "process/process.h"
#include "process/sips_run.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

std::string tool_format(const Preset& preset) {
  if (writes_jpeg(preset)) return "jpeg";
  if (preset.out_ext == "tif" || preset.out_ext == "tiff") return "tiff";
  return preset.out_ext;
}

bool is_intent(const std::string& intent) {
  return intent == "relative" || intent == "absolute" || intent == "perceptual" || intent == "saturation";
}

// Adds the profile arguments for `options.icc_mode`, or answers the refusal.
Result<Done, Text> add_profile_arguments(const ImageOptions& options, std::vector<std::string>& args) {
  const std::string& mode = options.icc_mode;
  if (mode.empty() || mode == "strip") return Done{};
  using R = Result<Done, Text>;
  if (mode != "assign" && mode != "convert") return R::failure(Text{"job.unknown_icc_mode", {{"mode", mode}}});
  if (!options.icc_profile || options.icc_profile->empty()) {
    return R::failure(Text{"job.icc_profile_missing", {{"mode", mode}}});
  }
  const std::string& profile = *options.icc_profile;
  std::error_code unknown_size;
  if (fs::file_size(profile, unknown_size) > kMaxIccProfileBytes && !unknown_size) {
    return R::failure(Text{"job.icc_profile_too_large", {{"mebibytes", kMaxIccProfileBytes >> 20}}});
  }
  if (mode == "assign") {
    args.insert(args.end(), {"--embedProfile", profile});
  } else {
    args.insert(args.end(), {"--matchToWithIntent", profile, is_intent(options.intent) ? options.intent : "relative"});
  }
  return Done{};
}

bool strip_rewrites(const std::string& output_path) {
  const std::string extension = lower_extension(output_path);
  return extension == "png" || extension == "jpg" || extension == "jpeg";
}

// Rewrites a PNG or JPEG output without its colour information; other formats stay as written.
// `output_path` is the pending file, rewritten in place.
Result<Done, Text> strip_output(const std::string& output_path) {
  if (!strip_rewrites(output_path)) return Done{};
  const bool png = lower_extension(output_path) == "png";
  const Result<std::string, Text> bytes = read_file_bytes(output_path);
  if (!bytes) return Result<Done, Text>::failure(bytes.error());
  const std::optional<FilePieces> kept = png ? png_without_colour(bytes.value()) : jpeg_without_colour(bytes.value());
  if (!kept) return Done{};
  if (const Result<Done> rewritten = rewrite_file(output_path, *kept); !rewritten) {
    return Result<Done, Text>::failure(Text{"job.system_error", {{"reason", rewritten.error()}}});
  }
  return Done{};
}

std::uint64_t megabytes_rounded_up(std::uint64_t bytes) { return bytes / 1'000'000 + (bytes % 1'000'000 != 0 ? 1 : 0); }

// An uncompressed output is as large as the picture decoded, a compressed one smaller: that much
// must be free in the output's folder, or the tool would fail half-way through writing.
Result<Done, Text> check_free_space(const std::string& output_path, std::optional<std::uint64_t> needed) {
  if (!needed) return Done{};
  const fs::path folder = fs::path(output_path).parent_path();
  std::error_code error;
  const fs::space_info space = fs::space(folder.empty() ? fs::path(".") : folder, error);
  if (error || space.available >= *needed) return Done{};
  return Result<Done, Text>::failure(Text{
      "job.not_enough_space", {{"needed", megabytes_rounded_up(*needed)}, {"free", space.available / 1'000'000}}});
}

bool has_profile(const ImageInfo& info) { return info.profile && !info.profile->empty(); }

// The description of the profile file the job assigns or converts to, when it names itself.
std::optional<std::string> requested_profile_description(const ImageOptions& options) {
  if ((options.icc_mode != "assign" && options.icc_mode != "convert") || !options.icc_profile) return std::nullopt;
  const Result<std::string, Text> bytes = read_file_bytes_up_to(*options.icc_profile, kMaxIccProfileBytes);
  if (!bytes) return std::nullopt;
  return icc_description(bytes.value());
}

// What the output's profile must be: none after a strip the job rewrites, the one asked for, or,
// when the source's is kept, some profile wherever the source had one.
Result<Done, Text> check_output_profile(const std::string& output_path, const ImageOptions& options,
                                        const ImageInfo& source, const ImageInfo& output) {
  using R = Result<Done, Text>;
  if (options.icc_mode == "strip") {
    if (strip_rewrites(output_path) && has_profile(output)) return R::failure(Text{"job.output_keeps_profile"});
    return Done{};
  }
  if (const std::optional<std::string> asked = requested_profile_description(options)) {
    if (!has_profile(output)) return R::failure(Text{"job.output_lacks_profile"});
    if (*output.profile != *asked) return R::failure(Text{"job.output_wrong_profile", {{"profile", *output.profile}}});
    return Done{};
  }
  if (options.icc_mode.empty() && has_profile(source) && !has_profile(output)) {
    return R::failure(Text{"job.output_lacks_profile"});
  }
  return Done{};
}

// What the tool said of the file it wrote, read back once the file was whole (and, for PNG and JPEG,
// checked against the file's bytes as they are now, after a strip); a tool that said nothing of it
// leaves the job to read the file itself.
ImageInfo written_image_info(std::string_view tool_answer, const std::string& written, const Platform& platform) {
  if (std::optional<ImageInfo> said = image_info_from_answer(tool_answer, written)) return std::move(*said);
  return probe_image(written, platform).info;
}

// What the image tool wrote, checked before the job reports "klart": the format asked for, and the
// profile asked for.
Result<Done, Text> verify_output(const std::string& output_path, const std::string& format, const ImageOptions& options,
                           const ImageInfo& source, const ImageInfo& output) {
  using R = Result<Done, Text>;
  if (!output.format) return R::failure(Text{"job.output_image_unreadable"});
  if (*output.format != format) return R::failure(Text{"job.output_wrong_format", {{"format", *output.format}}});
  return check_output_profile(output_path, options, source, output);
}

// The tool's own words, or, from a run killed before it could say anything, how it ended.
Text tool_failure(const Captured& run, const PendingOutput& pending, const std::string& source) {
  const std::string said(trim_ascii(name_source_in(name_target_in(decode_utf8_lossy(run.err), pending), source)));
  const std::optional<Text> ended = said.empty() ? signal_reason(run.status) : std::nullopt;
  return ended ? *ended : Text{"job.system_error", {{"reason", said}}};
}

}  // namespace

std::string image_tool_format(const Preset& preset) { return tool_format(preset); }

Result<ImagePlan, Text> plan_image(const std::string& path, const Preset& preset, const ImageOptions& options) {
  return plan_image(path, image_output_path(path, preset, options), preset, options);
}

Result<ImagePlan, Text> plan_image(const std::string& path, const std::string& output_path, const Preset& preset,
                                   const ImageOptions& options) {
  const std::string format = tool_format(preset);
  ImagePlan plan;
  plan.args = {"-s", "format", format};
  if (format == "jpeg") {
    plan.args.insert(plan.args.end(), {"-s", "formatOptions", std::to_string(effective_jpeg_quality(options))});
  }
  if (const Result<Done, Text> profile = add_profile_arguments(options, plan.args); !profile) {
    return Result<ImagePlan, Text>::failure(profile.error());
  }
  plan.output_path = output_path;
  // Converting an image to its own format with nothing else to do names the source itself.
  if (is_same_file(path, plan.output_path)) return Result<ImagePlan, Text>::failure(Text{"job.output_is_source"});
  return plan;
}

JobResult run_image(const std::string& job_id, const std::string& path, const Preset& preset,
                    const ImageOptions& options, const Platform& platform, std::shared_ptr<const StopSignal> stop) {
  return run_image(job_id, path, image_output_path(path, preset, options), preset, options, platform, std::move(stop));
}

JobResult run_image(const std::string& job_id, const std::string& path, const std::string& planned_output,
                    const Preset& preset, const ImageOptions& options, const Platform& platform,
                    std::shared_ptr<const StopSignal> stop) {
  const Result<ImagePlan, Text> plan = plan_image(path, planned_output, preset, options);
  if (!plan) return JobResult::failure(job_id, plan.error());
  const std::string& output_path = plan.value().output_path;
  if (std::optional<Text> refusal = output_refusal(output_path)) return JobResult::failure(job_id, *refusal);
  // A source the tool cannot read is left to the conversion, which reports why.
  const ProbedImage source = probe_source_image(path, platform);
  const Result<Done, Text> room = check_free_space(output_path, source.decoded_bytes);
  if (!room) return JobResult::failure(job_id, room.error());

  // The tool writes beside the target under a hidden name: a failed or unverified run must leave an
  // earlier output at the target as it was.
  Result<PendingOutput> pending = PendingOutput::create(output_path);
  if (!pending) return JobResult::failure(job_id, Text{"job.output_create_failed", {{"reason", pending.error()}}});
  const std::string& written = pending.value().path();

  std::vector<std::string> args = plan.value().args;
  args.insert(args.end(), {"-g", "all", path, "--out", written});

  RunOptions run_options;
  run_options.stop = std::move(stop);
  const Result<Captured, ProcessError> run = run_sips(args, run_options, platform);
  if (!run) return JobResult::failure(job_id, Text{"job.sips_not_started", {{"reason", run.error().text}}});
  if (run.value().status.stopped) return JobResult::failure(job_id, kStopped);
  if (!run.value().status.success()) {
    const Text said = tool_failure(run.value(), pending.value(), path);
    if (run.value().status.code == kImageToolBrokenSource) {
      return JobResult::failure(job_id, Text{"job.source_broken"}, render_message(said));
    }
    return JobResult::failure(job_id, Text{"job.sips_failed", {{"reason", to_json(said)}}});
  }
  // The written file is read back by its path, which leads nowhere, or elsewhere, once its folder moved.
  if (!pending.value().folder_in_place()) return JobResult::failure(job_id, Text{"job.output_folder_moved"});
  if (options.icc_mode == "strip") {
    const Result<Done, Text> stripped = strip_output(written);
    if (!stripped) return JobResult::failure(job_id, Text{"job.strip_failed", {{"reason", to_json(stripped.error())}}});
  }
  const ImageInfo output = written_image_info(run.value().out, written, platform);
  const Result<Done, Text> verified = verify_output(written, tool_format(preset), options, source.info, output);
  if (!verified) return JobResult::failure(job_id, verified.error());
  // A job stopped while its output was checked must not replace the target after all.
  if (stop_raised(run_options.stop)) return JobResult::failure(job_id, kStopped);
  record_made_from(pending.value(), {path, preset.id});
  if (const Result<Done, Text> committed = pending.value().commit(); !committed) {
    return JobResult::failure(job_id, Text{"job.output_save_failed", {{"reason", to_json(committed.error())}}});
  }
  return JobResult::success(job_id, Text{"job.done_image"}, decode_utf8_lossy(output_path));
}

}  // namespace klarvo
