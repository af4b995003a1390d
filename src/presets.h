#pragma once
// The fixed table of conversion presets.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.h"
#include "texts/text.h"

namespace klarvo {

enum class PresetKind { kVideo, kPngSequence, kImage };

std::string_view preset_kind_tag(PresetKind kind);

// How a preset's ffmpeg arguments are made. Image presets run no ffmpeg and keep the default.
enum class Recipe {
  kFixedArgs,         // the row's own `args`; a video preset adds the colour tags the user asks for
  kH264,              // built from the user's encoding options
  kQuickTimeFix,      // retags the transfer as sRGB, without re-encoding, so QuickTime shows it right
  kQuickTimeRestore,  // undoes that retag: BT.709 again
};

struct Preset {
  std::string id;
  std::string name;  // the label in this process's message language; its key is preset_label(id)
  PresetKind kind = PresetKind::kVideo;
  std::vector<std::string> args;
  std::string out_ext;
  std::string out_suffix;
  Recipe recipe = Recipe::kFixedArgs;  // the page has no use for it: not among the record's fields
};

template <>
struct Codec<PresetKind> {  // written as {"kind": tag}
  static json write(const PresetKind& kind) { return json{{"kind", preset_kind_tag(kind)}}; }
  static Result<PresetKind> read(const JsonView& view);
};

template <>
struct Record<Preset> {
  static constexpr std::string_view name = "Preset";
  static constexpr auto fields = std::tuple{
      field("id", &Preset::id),         field("name", &Preset::name),
      field("kind", &Preset::kind),     field("args", &Preset::args),
      field("out_ext", &Preset::out_ext), field("out_suffix", &Preset::out_suffix),
  };
};

// A new list of the fourteen presets, in table order.
std::vector<Preset> all_presets();

// A preset's label as a catalogue key.
Text preset_label(std::string_view id);

// The preset whose id equals `id` byte for byte.
std::optional<Preset> find_preset(std::string_view id);

}  // namespace klarvo
