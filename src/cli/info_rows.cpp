/*
 * Turns a probe's JSON record into labelled rows and lays them out as text. The row builders for
 * video, image and sequence pick the fields; small helpers format each value and settle what
 * stands in for a missing one. Labels and most wording come from say, so they follow the message
 * language. aligned_rows then pads the finished rows into two columns.
 */
#include "cli/info_rows.h"

#include <cmath>
#include <cstdio>

#include "base/numbers.h"
#include "cli/cli_text.h"
#include "cli/line_text.h"

namespace klarvo::cli {
namespace {

// Also the mark by which kbps recognises a value that was not there.
constexpr char kAbsent[] = "—";

// A missing key and a JSON null read the same. Strings are taken out with get because dump would
// keep their quotes; numbers go through dump.
std::string text_of(const json& record, const char* key, const std::string& absent = kAbsent) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return absent;
  if (found->is_string()) return found->get<std::string>();
  if (found->is_boolean()) return say(found->get<bool>() ? "info.yes" : "info.no");
  return found->dump();
}

std::string kbps(const json& record, const char* key) {
  const std::string value = text_of(record, key);
  // The dash passes through bare, so that no unit is put after a missing figure.
  return value == kAbsent ? value : say("info.kbps", {{"value", value}});
}

// Units are decimal, not powers of 1024. Kilobytes round up, so 1200 bytes count as 2 and a file
// of a single byte as 1; only an empty file shows 0.
std::string size_text(const json& record) {
  const auto found = record.find("size_bytes");
  if (found == record.end() || !found->is_number()) return kAbsent;
  const double bytes = found->get<double>();
  if (bytes >= 1e9) return say("info.gigabytes", {{"size", decimal_text(bytes / 1e9, 2)}});
  if (bytes >= 1e6) return say("info.megabytes", {{"size", decimal_text(bytes / 1e6, 1)}});
  return say("info.kilobytes", {{"size", decimal_text(std::ceil(bytes / 1e3), 0)}});
}

std::string duration(const json& record) {
  const auto found = record.find("duration_sec");
  if (found == record.end() || !found->is_number()) return kAbsent;
  // Rounded as a whole first: 4.996 s is 0:05.00, not 0:04.00.
  const double seconds = std::round(found->get<double>() * 100) / 100;
  const std::string fraction = decimal_text(seconds - std::floor(seconds), 2);  // "0,25": its separator on
  // The rounding above keeps the fraction at 0.99 or less, so its text starts with a single "0",
  // which substr drops: 75.25 gives the duration text of 75 followed by the separator and "25".
  return duration_text(std::floor(seconds)) + fraction.substr(1);
}

// The probe writes a frame rate with a point; the language may want a comma.
std::string frame_rate(const json& info) {
  const std::string written = text_of(info, "fps");
  const std::optional<double> rate = parse_float(written);
  // A rate that does not parse, the dash for a missing one included, is shown as it was written.
  return rate ? format_number(message_language(), *rate) : written;
}

std::string audio(const json& info) {
  if (!info.value("has_audio", false)) return say("info.none");
  std::string text = text_of(info, "audio_codec");
  // contains has to come first: reading a missing key with [] on a const record is undefined.
  // Parts not given are left out, so no dash lands in the middle of the line.
  const auto given = [&info](const char* key) { return info.contains(key) && !info[key].is_null(); };
  if (given("audio_channels")) text += ", " + say("info.channels", {{"channels", text_of(info, "audio_channels")}});
  if (given("audio_sample_rate")) text += ", " + say("info.sample_rate", {{"rate", text_of(info, "audio_sample_rate")}});
  if (given("audio_bitrate_kbps")) text += ", " + kbps(info, "audio_bitrate_kbps");
  return text;
}

std::string tag(const json& info, const char* key) { return text_of(info, key, say("info.not_tagged")); }

// The key is the tail of a text id, "fps" becoming "info.row.fps", so a new row needs a text by
// that name.
InfoRow row(std::string_view key, std::string value) { return {say("info.row." + std::string(key)), std::move(value)}; }

}  // namespace

std::vector<InfoRow> video_rows(const json& info) {
  std::vector<InfoRow> rows = {
      row("codec", text_of(info, "video_codec") + " (" + text_of(info, "pix_fmt") + ")"),
      row("resolution", text_of(info, "width", "?") + "×" + text_of(info, "height", "?")),
      row("fps", frame_rate(info)),
      row("duration", duration(info)),
      row("frames", text_of(info, "nb_frames")),
      row("video_bitrate", kbps(info, "video_bitrate_kbps")),
      row("total_bitrate", kbps(info, "container_bitrate_kbps")),
      row("file_size", size_text(info)),
      row("audio", audio(info)),
      row("primaries", tag(info, "color_primaries")),
      row("transfer", tag(info, "color_transfer")),
      row("matrix", tag(info, "color_space")),
      row("range", tag(info, "color_range")),
  };
  // The row appears only when one of the flags is set, and the first wins when both are.
  if (info.value("quicktime_gamma_hacked", false)) rows.push_back(row("quicktime", say("info.gamma_hacked")));
  else if (info.value("quicktime_gamma_risk", false)) rows.push_back(row("quicktime", say("info.gamma_risk")));
  return rows;
}

std::vector<InfoRow> image_rows(const json& info) {
  return {
      row("format", text_of(info, "format")),
      row("resolution", text_of(info, "width", "?") + "×" + text_of(info, "height", "?")),
      row("bit_depth", text_of(info, "bit_depth")),
      row("profile", text_of(info, "profile", say("info.no_profile"))),
      row("alpha", text_of(info, "has_alpha")),
  };
}

std::vector<InfoRow> sequence_rows(const json& analysis) { return {row("png_frames", text_of(analysis, "png_count"))}; }

// Widths are counted with columns, not size(), since a letter such as "ä" is two bytes but one
// column. With a widest key of 10, a key of 5 gets 7 spaces. The subtraction cannot go below zero,
// as width is the largest of the same keys.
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
