/*
 * Builds the preset table afresh on each call and looks presets up in it by id. Rows carry ids and
 * ffmpeg arguments but no label; all_presets fills the labels in from the message catalogue before
 * returning. The kind tags serve both writing and reading a PresetKind, so the two directions
 * agree.
 */
#include "presets.h"

namespace klarvo {
namespace {

using Args = std::vector<std::string>;

// `profile` is prores_ks's profile number as text: "0" proxy, "1" LT, "3" HQ.
Args prores_args(const char* profile) {
  return {"-c:v", "prores_ks", "-profile:v", profile, "-vendor", "apl0", "-pix_fmt", "yuv422p10le"};
}

// Takes its list by value, so the caller's arguments stay as they were. The PNG sequence row goes
// without it, having no sound to encode.
Args with_pcm_audio(Args args) {
  args.insert(args.end(), {"-c:a", "pcm_s16le"});
  return args;
}

}  // namespace

std::string_view preset_kind_tag(PresetKind kind) {
  switch (kind) {
    case PresetKind::kVideo: return "video";
    case PresetKind::kPngSequence: return "png_sequence";
    case PresetKind::kImage: return "image";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn about a kind left out.
  return "video";
}

Result<PresetKind> Codec<PresetKind>::read(const JsonView& view) {
  const json* tag = view.find("kind");
  if (tag != nullptr && tag->is_string()) {
    // A kind missing from this list can be written but not read back.
    for (PresetKind kind : {PresetKind::kVideo, PresetKind::kPngSequence, PresetKind::kImage}) {
      if (tag->get<std::string>() == preset_kind_tag(kind)) return kind;
    }
  }
  return Result<PresetKind>::failure("invalid value: " + describe_json_value(view.value()) +
                                     ", expected a preset kind");
}

std::vector<Preset> all_presets() {
  using K = PresetKind;
  using R = Recipe;
  // Each row gives id, name, kind, args, out_ext, out_suffix and recipe, in the order Preset
  // declares them.
  std::vector<Preset> presets{
      {"video_h264_mp4", "", K::kVideo, {}, "mp4", "", R::kH264},
      {"video_prores_proxy", "", K::kVideo, with_pcm_audio(prores_args("0")), "mov", "_proxy", R::kFixedArgs},
      {"video_prores_lt", "", K::kVideo, with_pcm_audio(prores_args("1")), "mov", "_proresLT", R::kFixedArgs},
      {"video_prores_hq", "", K::kVideo, with_pcm_audio(prores_args("3")), "mov", "_proresHQ", R::kFixedArgs},
      {"video_qt_color_fix", "", K::kVideo, {}, "mp4", "_qtgamma", R::kQuickTimeFix},
      {"video_qt_color_restore", "", K::kVideo, {}, "mp4", "_bt709", R::kQuickTimeRestore},
      {"video_extract_wav", "", K::kVideo, {"-vn", "-c:a", "pcm_s16le"}, "wav", "", R::kFixedArgs},
      {"video_extract_mp3", "", K::kVideo, {"-vn", "-c:a", "libmp3lame", "-q:a", "2"}, "mp3", "", R::kFixedArgs},
      {"png_mp4_crf20", "", K::kPngSequence,
       {"-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}, "mp4", "", R::kFixedArgs},
      {"png_prores_hq", "", K::kPngSequence, prores_args("3"), "mov", "", R::kFixedArgs},
      {"image_png", "", K::kImage, {}, "png", "", R::kFixedArgs},
      {"image_jpeg", "", K::kImage, {}, "jpg", "", R::kFixedArgs},
      {"image_tiff", "", K::kImage, {}, "tiff", "", R::kFixedArgs},
      {"image_heic", "", K::kImage, {}, "heic", "", R::kFixedArgs},
  };
  // The labels live in the catalogues, said in this process's language.
  for (Preset& preset : presets) preset.name = render_message(preset_label(preset.id));
  return presets;
}

// For example, "image_png" gives the key "presets.image_png".
Text preset_label(std::string_view id) { return Text{"presets." + std::string(id)}; }

std::optional<Preset> find_preset(std::string_view id) {
  // The list is this call's own, so the match can be moved out of it. Each lookup renders the
  // labels of the whole table.
  for (Preset& preset : all_presets()) {
    if (preset.id == id) return std::move(preset);
  }
  return std::nullopt;
}

}  // namespace klarvo
