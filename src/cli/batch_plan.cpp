#include "cli/batch_plan.h"

#include <algorithm>
#include <set>

#include "cli/cli_text.h"
#include "files/path_parts.h"
#include "presets.h"

namespace klarvo::cli {
namespace {

// How the window's badge names a kind, for a refusal the user reads.
Text kind_words(std::string_view kind) {
  if (kind == "video") return cli_text("plan.a_video");
  if (kind == "png_sequence") return cli_text("plan.a_png_sequence");
  if (kind == "image") return cli_text("plan.an_image");
  return cli_text("plan.this_kind");
}

std::string preset_kind(const json& presets, const std::string& id) {
  for (const json& p : presets) {
    if (p.value("id", "") == id) return p["kind"].value("kind", "");
  }
  return "";
}

json run_request(const PlannedItem& item, const ConvertSettings& s) {
  json req = {{"job_id", item.path},
              {"path", item.path},
              {"preset_id", item.preset_id},
              {"framerate", nullptr},
              {"delete_originals", s.delete_frames},
              {"video_options", nullptr},
              {"image_options", nullptr}};
  if (item.kind == "png_sequence") req["framerate"] = s.framerate.value_or("25");
  if (item.kind == "video") req["video_options"] = write_value(s.video);
  if (item.kind == "image") req["image_options"] = write_value(s.image);
  return req;
}

// The job's request carries every field a prediction reads; the two it adds (job_id,
// delete_originals) are passed over as unknown keys.
std::string predicted_output(Engine& engine, const PlannedItem& item) {
  const Answer answer = engine.call("predict_output", {{"req", item.request}});
  return answer.value.is_string() ? answer.value.get<std::string>() : "";
}

PlannedItem plan_item(Engine& engine, const ConvertSettings& s, const json& presets, const std::string& path) {
  PlannedItem item;
  item.path = path;
  const json analysis = engine.call("analyze_path", {{"path", path}}).value;
  item.kind = analysis.value("kind", "unknown");
  item.label = analysis.value("label", path);
  if (item.kind == "unknown") {
    item.refusal = cli_text("plan.unknown_kind");
    return item;
  }
  item.preset_id = s.preset_id.value_or(default_preset_id(item.kind, item.label));
  if (preset_kind(presets, item.preset_id) != item.kind) {
    item.refusal = cli_text("plan.preset_does_not_fit", {{"preset", item.preset_id}, {"kind", to_json(kind_words(item.kind))}});
    return item;
  }
  item.request = run_request(item, s);
  item.output = predicted_output(engine, item);
  return item;
}

}  // namespace

std::string default_preset_id(std::string_view kind, std::string_view label) {
  if (kind == "video") return "video_h264_mp4";
  if (kind == "png_sequence") return "png_mp4_crf20";
  if (kind != "image") return "";
  const std::string extension = lower_extension(label);
  if (extension == "jpg" || extension == "jpeg") return "image_jpeg";
  if (extension == "tif" || extension == "tiff") return "image_tiff";
  if (extension == "heic" || extension == "heif") return "image_heic";
  return "image_png";
}

std::vector<PlannedItem> plan_batch(Engine& engine, const ConvertSettings& settings, const json& presets) {
  std::vector<PlannedItem> items;
  std::set<std::string> seen;
  for (const std::string& path : settings.paths) {
    if (seen.insert(path).second) items.push_back(plan_item(engine, settings, presets, path));
  }
  return items;
}

}  // namespace klarvo::cli
