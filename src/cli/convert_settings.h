#pragma once
// What `klarvo convert` was asked for: the page's options of a card, the batch's settings and the
// paths. Read in two steps: the options themselves, then the names that only the engine knows
// (preset ids, profile names), so that nothing starts before every value has been checked.
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "jobs/image_options.h"
#include "jobs/video_options.h"

namespace klarvo::cli {

struct ConvertSettings {
  std::optional<std::string> preset_id;  // the page's default of each kind when absent
  VideoOptions video;
  ImageOptions image;
  std::optional<std::string> profile;  // a name of `klarvo profiles`, or a file
  bool image_options_given = false;
  std::optional<std::string> framerate;
  bool delete_frames = false;
  unsigned jobs = 0;  // 0: half the processors
  bool dry_run = false;
  bool skip_existing = false;  // a whole output at the name is done: skipped
  bool overwrite = false;      // an output someone else wrote may be replaced
  bool json_lines = false;
  bool help = false;
  std::vector<std::string> paths;
};

Result<ConvertSettings> parse_convert_settings(const std::vector<std::string>& args);

// Checks the preset id against `presets` (list_presets' answer) and turns a profile name of
// `profiles` (list_icc_profiles' answer) into its file.
Result<Done> resolve_names(ConvertSettings& settings, const json& presets, const json& profiles);

// "Kör alla"'s concurrency: half the processors, at least one.
unsigned default_jobs(unsigned processors);

}  // namespace klarvo::cli
