#pragma once
// What `klarvo convert` does with each path, decided before any job starts: its kind as a drop on
// the window classifies it, its preset, the file it will write, or why it will not run.
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "cli/convert_settings.h"
#include "cli/engine.h"
#include "texts/text.h"

namespace klarvo::cli {

struct PlannedItem {
  std::string path;  // as given; also the job's id
  std::string label;
  std::string kind;  // "video", "image", "png_sequence", "unknown", "missing" or "unreadable"
  std::string preset_id;
  std::string output;           // "" when it cannot be named
  std::optional<Text> refusal;  // set: the item does not run, counts as failed, and this says why
  bool unreachable = false;     // refused as missing or unreadable: told on standard error
  bool already_done = false;    // --skip-existing found its whole output: skipped
  std::optional<Text> held_back;  // someone else's file is at the output: skipped, and this says why
  json request;                 // run_job's "req", as the page would send it
};

// The page's preset for a new card of this kind; a still image keeps its own format.
std::string default_preset_id(std::string_view kind, std::string_view label);

// One item a path (a path given twice runs once). Of the items that would write one file only the
// first runs; what already sits at an output is asked of the engine (output_states) and decides,
// with --skip-existing and --overwrite, whether the item runs.
std::vector<PlannedItem> plan_batch(Engine& engine, const ConvertSettings& settings, const json& presets);

}  // namespace klarvo::cli
