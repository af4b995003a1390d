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
  if (item.kind == "missing" || item.kind == "unreadable") {
    item.refusal = Text{item.kind == "missing" ? "job.path_missing" : "job.path_unreadable"};
    item.unreachable = true;
    return item;
  }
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

bool runs(const PlannedItem& item) { return !item.refusal && !item.output.empty(); }

// One file, one job: a later item that would write an earlier one's output is refused, naming the
// source that keeps it.
void refuse_shared_outputs(Engine& engine, std::vector<PlannedItem>& items) {
  json outputs = json::array();
  for (const PlannedItem& item : items) outputs.push_back(runs(item) ? item.output : "");
  const json earlier = engine.call("same_outputs", {{"paths", outputs}}).value;
  for (std::size_t i = 0; i < items.size() && i < earlier.size(); ++i) {
    if (!earlier[i].is_number_unsigned()) continue;
    const PlannedItem& first = items.at(earlier[i].get<std::size_t>());
    items[i].refusal = Text{"job.same_output", {{"source", first.path}}};
  }
}

// What sits at each output decides whether its item runs: klarvo's own earlier output of the same
// source and preset is replaced; anyone else's only with --overwrite. With --skip-existing an output
// that is there whole is done, and one that is not is converted again.
void weigh_existing_outputs(Engine& engine, const ConvertSettings& s, std::vector<PlannedItem>& items) {
  json reqs = json::array();
  for (const PlannedItem& item : items) {
    reqs.push_back({{"output", runs(item) ? item.output : ""}, {"source", item.path}, {"preset_id", item.preset_id}});
  }
  const json states = engine.call("output_states", {{"reqs", reqs}}).value;
  for (std::size_t i = 0; i < items.size() && i < states.size(); ++i) {
    PlannedItem& item = items[i];
    const bool own = states[i] == "own";
    if (!own && states[i] != "foreign") continue;
    if (s.skip_existing && engine.call("output_is_whole", {{"req", item.request}}).value == true) {
      item.already_done = true;
    } else if (!own && !s.overwrite && !s.skip_existing) {
      item.held_back = cli_text("batch.output_foreign");
    }
  }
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
  refuse_shared_outputs(engine, items);
  weigh_existing_outputs(engine, settings, items);
  return items;
}

}  // namespace klarvo::cli
