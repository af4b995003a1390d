#include "presets.h"

namespace klarvo {
namespace {

using Args = std::vector<std::string>;

Args prores_args(const char* profile) {
  return {"-c:v", "prores_ks", "-profile:v", profile, "-vendor", "apl0", "-pix_fmt", "yuv422p10le"};
}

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
  return "video";
}

Result<PresetKind> Codec<PresetKind>::read(const JsonView& view) {
  const json* tag = view.find("kind");
  if (tag != nullptr && tag->is_string()) {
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
  return {
      {"video_h264_mp4", "Video → MP4 (h264)", K::kVideo, {}, "mp4", "", R::kH264},
      {"video_prores_proxy", "Video → ProRes 422 Proxy", K::kVideo, with_pcm_audio(prores_args("0")), "mov", "_proxy",
       R::kFixedArgs},
      {"video_prores_lt", "Video → ProRes 422 LT", K::kVideo, with_pcm_audio(prores_args("1")), "mov", "_proresLT",
       R::kFixedArgs},
      {"video_prores_hq", "Video → ProRes 422 HQ", K::kVideo, with_pcm_audio(prores_args("3")), "mov", "_proresHQ",
       R::kFixedArgs},
      {"video_qt_color_fix", "Video → Lura QuickTime-gamma (sRGB-transfer, lossless)", K::kVideo, {}, "mp4",
       "_qtgamma", R::kQuickTimeFix},
      {"video_qt_color_restore", "Video → Återställ gamma-hack (bt709-transfer, lossless)", K::kVideo, {}, "mp4",
       "_bt709", R::kQuickTimeRestore},
      {"video_extract_wav", "Video → WAV (extract audio)", K::kVideo, {"-vn", "-c:a", "pcm_s16le"}, "wav", "",
       R::kFixedArgs},
      {"video_extract_mp3", "Video → MP3 (extract audio)", K::kVideo, {"-vn", "-c:a", "libmp3lame", "-q:a", "2"},
       "mp3", "", R::kFixedArgs},
      {"png_mp4_crf20", "PNG-sequence → MP4 h264 crf20", K::kPngSequence,
       {"-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}, "mp4", "", R::kFixedArgs},
      {"png_prores_hq", "PNG-sequence → ProRes 422 HQ", K::kPngSequence, prores_args("3"), "mov", "", R::kFixedArgs},
      {"image_png", "Bild → PNG", K::kImage, {}, "png", "", R::kFixedArgs},
      {"image_jpeg", "Bild → JPEG", K::kImage, {}, "jpg", "", R::kFixedArgs},
      {"image_tiff", "Bild → TIFF", K::kImage, {}, "tiff", "", R::kFixedArgs},
      {"image_heic", "Bild → HEIC", K::kImage, {}, "heic", "", R::kFixedArgs},
  };
}

std::optional<Preset> find_preset(std::string_view id) {
  for (Preset& preset : all_presets()) {
    if (preset.id == id) return std::move(preset);
  }
  return std::nullopt;
}

}  // namespace klarvo
