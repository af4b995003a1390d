#include "cli/info_rows.h"

#include <cmath>
#include <cstdio>

#include "cli/line_text.h"

namespace klarvo::cli {
namespace {

std::string text_of(const json& record, const char* key, const std::string& absent = "—") {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return absent;
  if (found->is_string()) return found->get<std::string>();
  if (found->is_boolean()) return found->get<bool>() ? "ja" : "nej";
  return found->dump();
}

std::string kbps(const json& record, const char* key) {
  const std::string value = text_of(record, key);
  return value == "—" ? value : value + " kbit/s";
}

std::string size_text(const json& record) {
  const auto found = record.find("size_bytes");
  if (found == record.end() || !found->is_number()) return "—";
  const double bytes = found->get<double>();
  char text[32];
  if (bytes >= 1e9) std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  else if (bytes >= 1e6) std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else std::snprintf(text, sizeof text, "%.0f kB", std::ceil(bytes / 1e3));
  return text;
}

std::string duration(const json& record) {
  const auto found = record.find("duration_sec");
  if (found == record.end() || !found->is_number()) return "—";
  const double seconds = found->get<double>();
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "%.2f", seconds - std::floor(seconds));
  return duration_text(std::floor(seconds)) + std::string(fraction + 1);
}

std::string audio(const json& info) {
  if (!info.value("has_audio", false)) return "ingen";
  std::string text = text_of(info, "audio_codec");
  if (info.contains("audio_channels") && !info["audio_channels"].is_null()) text += ", " + text_of(info, "audio_channels") + " kanaler";
  if (info.contains("audio_sample_rate") && !info["audio_sample_rate"].is_null()) text += ", " + text_of(info, "audio_sample_rate") + " Hz";
  if (info.contains("audio_bitrate_kbps") && !info["audio_bitrate_kbps"].is_null()) text += ", " + kbps(info, "audio_bitrate_kbps");
  return text;
}

std::string tag(const json& info, const char* key) { return text_of(info, key, "(ej taggad)"); }

}  // namespace

std::vector<InfoRow> video_rows(const json& info) {
  std::vector<InfoRow> rows = {
      {"Codec", text_of(info, "video_codec") + " (" + text_of(info, "pix_fmt") + ")"},
      {"Upplösning", text_of(info, "width", "?") + "×" + text_of(info, "height", "?")},
      {"FPS", text_of(info, "fps")},
      {"Längd", duration(info)},
      {"Frames", text_of(info, "nb_frames")},
      {"Bitrate (video)", kbps(info, "video_bitrate_kbps")},
      {"Bitrate (totalt)", kbps(info, "container_bitrate_kbps")},
      {"Filstorlek", size_text(info)},
      {"Audio", audio(info)},
      {"Primaries", tag(info, "color_primaries")},
      {"Transfer (Gamma)", tag(info, "color_transfer")},
      {"Matrix", tag(info, "color_space")},
      {"Range", tag(info, "color_range")},
  };
  if (info.value("quicktime_gamma_hacked", false)) rows.push_back({"QuickTime", "transfer taggad sRGB (gamma-hack)"});
  else if (info.value("quicktime_gamma_risk", false)) rows.push_back({"QuickTime", "visas mörkare i QuickTime"});
  return rows;
}

std::vector<InfoRow> image_rows(const json& info) {
  return {
      {"Format", text_of(info, "format")},
      {"Upplösning", text_of(info, "width", "?") + "×" + text_of(info, "height", "?")},
      {"Bitdjup", text_of(info, "bit_depth")},
      {"Profil", text_of(info, "profile", "(ingen)")},
      {"Alpha", text_of(info, "has_alpha")},
  };
}

std::vector<InfoRow> sequence_rows(const json& analysis) {
  return {{"PNG-bilder", text_of(analysis, "png_count")}};
}

std::string aligned_rows(const std::vector<InfoRow>& rows) {
  std::size_t width = 0;
  for (const InfoRow& row : rows) width = std::max(width, columns(row.key));
  std::string text;
  for (const InfoRow& row : rows) {
    text += "  " + row.key + std::string(width - columns(row.key) + 2, ' ') + row.value + "\n";
  }
  return text;
}

}  // namespace klarvo::cli
