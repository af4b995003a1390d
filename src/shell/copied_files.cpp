/*
 * Splits clipboard text into lines and copies out those that hold URIs, for two formats that share
 * the splitter.
 */
#include "shell/copied_files.h"

namespace klarvo {
namespace {

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": a final line
// feed adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> uri_list_entries(std::string_view text) {
  std::vector<std::string> uris;
  for (std::string_view line : lines_of(text)) {
    if (!line.empty() && line.front() != '#') uris.emplace_back(line);
  }
  return uris;
}

std::vector<std::string> copied_files_entries(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  // The carriage return is already gone here, so "copy\r\n" matches too.
  if (lines.empty() || (lines.front() != "copy" && lines.front() != "cut")) return {};
  std::vector<std::string> uris;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty()) uris.emplace_back(lines[i]);
  }
  return uris;
}

}  // namespace klarvo
