/*
 * Turns the arguments of convert into a ConvertSettings in two passes. parse_convert_settings
 * hands parse_options a table of rules whose setters check each value and write it into the
 * settings, then tests the combinations that no single option can judge. resolve_names comes
 * second, with the engine's lists of presets and profiles, and fills in the profile's file.
 * Failures carry a finished sentence in the process's language, which the caller prints as a usage
 * error.
 */
#include "cli/convert_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "base/numbers.h"
#include "cli/cli_text.h"
#include "cli/option_parser.h"

namespace klarvo::cli {
namespace {

using Check = Result<Done>;

// The values the page's menus offer, in ffmpeg's own names.
constexpr std::array kPrimaries = {"unspecified", "bt709", "bt2020", "smpte170m", "bt470bg", "smpte432"};
constexpr std::array kTransfers = {"unspecified", "linear", "iec61966-2-1", "bt709", "smpte428", "smpte2084",
                                   "arib-std-b67"};
constexpr std::array kMatrices = {"unspecified", "bt709", "bt2020nc", "smpte170m"};
constexpr std::array kRanges = {"unspecified", "tv", "pc"};
constexpr std::array kIntents = {"relative", "perceptual", "saturation", "absolute"};

template <std::size_t N>
Check one_of(const std::array<const char*, N>& choices, std::string_view value) {
  if (std::find(choices.begin(), choices.end(), value) != choices.end()) return Done{};
  std::string listed;
  for (const char* choice : choices) listed += (listed.empty() ? "" : ", ") + std::string(choice);
  return Check::failure(say("usage.one_of", {{"choices", listed}}));
}

// Both ends are included, and text that is no unsigned number fails with the same message as a
// number out of range: for --crf, 0 and 51 pass while 52 and "abc" are refused.
Result<std::uint64_t> number_within(std::string_view value, std::uint64_t low, std::uint64_t high) {
  const std::optional<std::uint64_t> n = parse_unsigned(value);
  if (!n || *n < low || *n > high) {
    return Result<std::uint64_t>::failure(say("usage.whole_number", {{"low", low}, {"high", high}}));
  }
  return *n;
}

// Makes the setter for one field of the colour override, picked by the member pointer. It keeps
// `choices` and `s` by reference, so both must outlive the rules. A valid tag, "unspecified"
// included, also enables the override, which --rescale and --tags-only require later.
template <std::size_t N>
std::function<Check(std::string_view)> colour_tag(const std::array<const char*, N>& choices, ConvertSettings& s,
                                                  std::optional<std::string> ColorOverride::*tag) {
  return [&choices, &s, tag](std::string_view value) -> Check {
    if (Check valid = one_of(choices, value); !valid) return valid;
    s.video.color.*tag = std::string(value);
    s.video.color.enabled = true;
    return Done{};
  };
}

std::function<Check(std::string_view)> flag(bool& target, bool value = true) {
  return [&target, value](std::string_view) -> Check {
    target = value;
    return Done{};
  };
}

Check icc_mode(ConvertSettings& s, std::string_view value) {
  if (Check valid = one_of(std::array{"keep", "assign", "convert", "strip"}, value); !valid) return valid;
  // "keep" is stored as an empty mode, yet still counts as an image option given.
  s.image.icc_mode = value == "keep" ? "" : std::string(value);
  s.image_options_given = true;
  return Done{};
}

// The number is parsed only to check that it lies above 0 and is at most 1000; the text is kept as
// typed, so "23.976" is not altered by a trip through double. The isfinite test is needed for NaN,
// which would pass both comparisons.
Check frame_rate(ConvertSettings& s, std::string_view value) {
  const std::optional<double> rate = parse_float(value);
  if (!rate || !std::isfinite(*rate) || *rate <= 0 || *rate > 1000) return Check::failure(say("usage.frame_rate"));
  s.framerate = std::string(value);
  return Done{};
}

// The setters hold references to all three parameters, so the caller must keep them in place until
// parse_options has returned.
std::vector<OptionRule> convert_options(ConvertSettings& s, bool& rescale, bool& tags_only) {
  return {
      {"preset", 'p', true, [&s](std::string_view v) -> Check { s.preset_id = std::string(v); return Done{}; }},
      {"crf", 0, true,
       [&s](std::string_view v) -> Check {
         const auto n = number_within(v, 0, 51);
         if (!n) return Check::failure(n.error());
         s.video.crf = static_cast<std::uint32_t>(n.value());
         return Done{};
       }},
      {"half", 0, false, flag(s.video.scale_half)},
      {"no-audio", 0, false, flag(s.video.include_audio, false)},
      {"grain", 0, false, flag(s.video.preserve_grain)},
      {"primaries", 0, true, colour_tag(kPrimaries, s, &ColorOverride::primaries)},
      {"transfer", 0, true, colour_tag(kTransfers, s, &ColorOverride::transfer)},
      {"matrix", 0, true, colour_tag(kMatrices, s, &ColorOverride::matrix)},
      {"range", 0, true, colour_tag(kRanges, s, &ColorOverride::range)},
      {"rescale", 0, false, flag(rescale)},
      {"tags-only", 0, false, flag(tags_only)},
      {"icc", 0, true, [&s](std::string_view v) { return icc_mode(s, v); }},
      {"profile", 0, true,
       [&s](std::string_view v) -> Check {
         if (v.empty()) return Check::failure(say("usage.name_or_file"));
         s.profile = std::string(v);
         s.image_options_given = true;
         return Done{};
       }},
      {"intent", 0, true,
       [&s](std::string_view v) -> Check {
         if (Check valid = one_of(kIntents, v); !valid) return valid;
         s.image.intent = std::string(v);
         s.image_options_given = true;
         return Done{};
       }},
      {"quality", 0, true,
       [&s](std::string_view v) -> Check {
         const auto n = number_within(v, 1, 100);
         if (!n) return Check::failure(n.error());
         s.image.jpeg_quality = static_cast<std::uint8_t>(n.value());
         s.image_options_given = true;
         return Done{};
       }},
      {"fps", 0, true, [&s](std::string_view v) { return frame_rate(s, v); }},
      {"delete-frames", 0, false, flag(s.delete_frames)},
      {"jobs", 'j', true,
       [&s](std::string_view v) -> Check {
         // Starting at 1 keeps 0 free to mean that no count was given.
         const auto n = number_within(v, 1, 64);
         if (!n) return Check::failure(n.error());
         s.jobs = static_cast<unsigned>(n.value());
         return Done{};
       }},
      {"dry-run", 'n', false, flag(s.dry_run)},
      {"skip-existing", 0, false, flag(s.skip_existing)},
      {"overwrite", 0, false, flag(s.overwrite)},
      {"json", 0, false, flag(s.json_lines)},
      {"help", 'h', false, flag(s.help)},
  };
}

}  // namespace

Result<ConvertSettings> parse_convert_settings(const std::vector<std::string>& args) {
  using R = Result<ConvertSettings>;
  ConvertSettings s;
  bool rescale = false, tags_only = false;
  Result<std::vector<std::string>> paths = parse_options(args, convert_options(s, rescale, tags_only));
  if (!paths) return R::failure(paths.error());
  // Help goes before the checks below so that it works without a path; the settings answered here
  // are not ready for a run.
  if (s.help) return s;
  if (rescale && tags_only) return R::failure(say("usage.rescale_with_tags_only"));
  if ((rescale || tags_only) && !s.video.color.enabled) {
    return R::failure(say("usage.needs_colour_tag", {{"option", rescale ? "--rescale" : "--tags-only"}}));
  }
  // As on the page: tags are written by stream copy unless the pixels are to be rescaled.
  s.video.color.rescale_pixels = rescale;
  // Giving neither option has the same effect as --tags-only, which matters only in the two checks
  // above.
  s.video.color.metadata_only = !rescale;
  const std::string& mode = s.image.icc_mode;
  if ((mode == "assign" || mode == "convert") && !s.profile) return R::failure(say("usage.icc_needs_profile", {{"mode", mode}}));
  // Together with the line before, this lets a profile and a mode that uses it come only as a
  // pair: "strip" and "keep", the latter stored as empty, refuse one.
  if (s.profile && mode != "assign" && mode != "convert") return R::failure(say("usage.profile_needs_icc"));
  if (paths.value().empty()) return R::failure(say("usage.no_path"));
  s.paths = std::move(paths).value();
  return s;
}

Result<Done> resolve_names(ConvertSettings& s, const json& presets, const json& profiles) {
  if (s.preset_id) {
    const bool known = std::any_of(presets.begin(), presets.end(),
                                   [&](const json& p) { return p.value("id", "") == *s.preset_id; });
    if (!known) return Result<Done>::failure(say("usage.unknown_preset", {{"preset", *s.preset_id}}));
  }
  if (s.profile) {
    // The listed names are tried before the file system, so a listed profile wins over a file of
    // the same name.
    for (const json& p : profiles) {
      if (p.value("name", "") == *s.profile) {
        s.image.icc_profile = p.value("path", "");
        return Done{};
      }
    }
    std::error_code error;
    // With an error_code the test answers false instead of throwing when the path cannot be
    // examined, and that ends as an unknown profile.
    if (!std::filesystem::is_regular_file(*s.profile, error)) {
      return Result<Done>::failure(say("usage.unknown_profile", {{"profile", *s.profile}}));
    }
    s.image.icc_profile = *s.profile;
  }
  return Done{};
}

// The division drops the remainder: 8 processors give 4 jobs and 5 give 2. For 1 or 0 it gives 0,
// which is raised to 1 because run_batch starts nothing with no slots.
unsigned default_jobs(unsigned processors) { return std::max(1u, processors / 2); }

}  // namespace klarvo::cli
