/*
 * Converts one still image with sips. The options are first turned into a plan of arguments and an
 * output path, then the tool runs, and in strip mode a PNG or JPEG output is afterwards rewritten
 * without its colour information. Planning refuses unusable options, and an output that is the
 * source itself, before the tool starts. Failures end as a JobResult carrying the job's id and a
 * message.
 */
#include "runner/image_job.h"

#include <algorithm>
#include <filesystem>

#include "base/utf8.h"
#include "runner/file_bytes.h"
#include "runner/path_parts.h"
#include "runner/process.h"
#include "runner/profile_name.h"
#include "runner/same_file.h"
#include "runner/strip_colour.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;

// sips wants the long format names, while the output file keeps the preset's own extension: "jpg"
// gives format jpeg in a file ending in .jpg. Other extensions serve as format names unchanged.
std::string tool_format(const std::string& out_ext) {
  if (out_ext == "jpg" || out_ext == "jpeg") return "jpeg";
  if (out_ext == "tif" || out_ext == "tiff") return "tiff";
  return out_ext;
}

// Any other text, the empty string included, makes add_profile_arguments use "relative" instead of
// refusing the job.
bool is_intent(const std::string& intent) {
  return intent == "relative" || intent == "absolute" || intent == "perceptual" || intent == "saturation";
}

// Adds the profile arguments for `options.icc_mode` and answers the name suffix, or the refusal.
Result<std::string> add_profile_arguments(const ImageOptions& options, std::vector<std::string>& args) {
  const std::string& mode = options.icc_mode;
  if (mode.empty()) return std::string();
  // Adds no arguments, since stripping is done by strip_output on the finished file; only the name
  // suffix is settled here.
  if (mode == "strip") return std::string("_stripped");
  if (mode != "assign" && mode != "convert") return Result<std::string>::failure("okänt icc_mode: " + mode);
  if (!options.icc_profile) return Result<std::string>::failure(mode + " valt men ingen ICC-profil angiven");
  const std::string& profile = *options.icc_profile;
  // Assigning attaches the profile and leaves the pixel values alone. Converting recalculates the
  // pixels for the profile, so only that branch has an intent to pass on.
  if (mode == "assign") {
    args.insert(args.end(), {"--embedProfile", profile});
  } else {
    args.insert(args.end(), {"--matchToWithIntent", profile, is_intent(options.intent) ? options.intent : "relative"});
  }
  return "_" + profile_short_name(profile);
}

// Places the output beside the source: /a/b.tiff with suffix "_q90" and extension "jpg" gives
// /a/b_q90.jpg, and a bare b.tiff gives ./b_q90.jpg. Only the last extension is dropped, so
// b.c.tiff keeps the stem b.c.
std::string output_path_for(const std::string& path, const std::string& suffix, const std::string& out_ext) {
  const fs::path input(path);
  const fs::path folder = input.parent_path().empty() ? fs::path(".") : input.parent_path();
  return (folder / (input.stem().string() + suffix + "." + out_ext)).string();
}

// Rewrites a PNG or JPEG output without its colour information; other formats stay as written.
Result<Done> strip_output(const std::string& output_path) {
  const std::string extension = lower_extension(output_path);
  const bool png = extension == "png";
  // Decided by the output's extension, not the preset, and in lower case, so the comparisons need
  // no variants.
  if (!png && extension != "jpg" && extension != "jpeg") return Done{};
  const Result<std::string> bytes = read_file_bytes(output_path);
  if (!bytes) return Result<Done>::failure(bytes.error());
  const std::optional<FilePieces> kept = png ? png_without_colour(bytes.value()) : jpeg_without_colour(bytes.value());
  if (!kept) return Done{};
  return replace_file_contents(output_path, *kept);
}

}  // namespace

Result<ImagePlan> plan_image(const std::string& path, const Preset& preset, const ImageOptions& options) {
  const std::string format = tool_format(preset.out_ext);
  // The capped number goes both to sips and into the file name, so a setting of 150 encodes at 100
  // and is named _q100.
  const unsigned quality = std::min<unsigned>(options.jpeg_quality, 100);
  ImagePlan plan;
  plan.args = {"-s", "format", format};
  if (format == "jpeg") plan.args.insert(plan.args.end(), {"-s", "formatOptions", std::to_string(quality)});
  Result<std::string> suffix = add_profile_arguments(options, plan.args);
  if (!suffix) return Result<ImagePlan>::failure(suffix.error());
  // Comes after the profile suffix, so a stripped JPEG at quality 90 ends in _stripped_q90. With
  // the quality in the name, runs at different qualities do not overwrite each other.
  if (format == "jpeg") suffix.value() += "_q" + std::to_string(quality);
  plan.output_path = output_path_for(path, suffix.value(), preset.out_ext);
  // Converting an image to its own format with nothing else to do names the source itself.
  if (is_same_file(path, plan.output_path)) return Result<ImagePlan>::failure("utfilen är samma som källfilen");
  return plan;
}

JobResult run_image(const std::string& job_id, const std::string& path, const Preset& preset,
                    const ImageOptions& options, const Platform& platform, std::shared_ptr<const StopSignal> stop) {
  const Result<ImagePlan> plan = plan_image(path, preset, options);
  if (!plan) return JobResult::failure(job_id, plan.error());
  std::vector<std::string> argv = {platform.sips_program};
  argv.insert(argv.end(), plan.value().args.begin(), plan.value().args.end());
  argv.insert(argv.end(), {path, "--out", plan.value().output_path});

  RunOptions run_options;
  run_options.stop = std::move(stop);
  const Result<Captured, ProcessError> run = run_capture(argv, run_options);
  if (!run) return JobResult::failure(job_id, "kunde inte starta sips: " + run.error().text);
  // The tool did start but reported failure, so its standard error is the best explanation to hand
  // on.
  if (!run.value().status.success()) {
    return JobResult::failure(job_id, "sips misslyckades: " + std::string(trim_ascii(decode_utf8_lossy(run.value().err))));
  }
  // Must follow a successful run, since it rewrites the file that sips has just written.
  if (options.icc_mode == "strip") {
    const Result<Done> stripped = strip_output(plan.value().output_path);
    if (!stripped) return JobResult::failure(job_id, "kunde inte ta bort profil: " + stripped.error());
  }
  // Decoded for the result only; the file operations above use the path's raw bytes.
  return JobResult::success(job_id, "klart", decode_utf8_lossy(plan.value().output_path));
}

}  // namespace klarvo
