/*
 * Takes paths apart and joins them purely as text, without asking the file system. The functions
 * that split a path start from one component list, directly or through file_name, so a trailing
 * "/" or "/." does not change their answers. Results are copies, free of the path passed in.
 */
#include "files/path_parts.h"

#include <vector>

#include "base/ascii.h"

namespace klarvo {
namespace {

// The text is a view into the caller's path and must not outlive it.
struct Component {
  std::string_view text;
  std::size_t start;  // offset in the path
};

// The components after the root, as a path walk sees them: empty ones and every "." but a
// leading one are dropped.
std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t i = 0;
  while (i < path.size()) {
    // Without a further "/" the end is the path's size, so i then passes it and the loop stops.
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view text = path.substr(i, end - i);
    const bool leading_dot = i == 0 && text == ".";
    if (!text.empty() && (text != "." || leading_dot)) out.push_back({text, i});
    i = end + 1;
  }
  return out;
}

bool is_name(std::string_view component) { return component != "." && component != ".."; }

}  // namespace

std::optional<std::string> file_name(std::string_view path) {
  const std::vector<Component> parts = components(path);
  if (parts.empty() || !is_name(parts.back().text)) return std::nullopt;
  return std::string(parts.back().text);
}

std::string file_stem(std::string_view path) {
  const std::optional<std::string> name = file_name(path);
  if (!name) return "";
  // The last dot decides: "clip.tar.gz" has the stem "clip.tar" and, in file_extension, the
  // extension "gz".
  const std::size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return *name;
  return name->substr(0, dot);
}

std::optional<std::string> file_extension(std::string_view path) {
  const std::optional<std::string> name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::string lower_extension(std::string_view path) { return ascii_lower(file_extension(path).value_or("")); }

std::optional<std::string> parent_directory(std::string_view path) {
  const std::vector<Component> parts = components(path);
  if (parts.empty()) return std::nullopt;
  // In "/f/shot01/." the last component starts at 3, which leaves "/f/" and, once trimmed, "/f".
  std::string_view rest = path.substr(0, parts.back().start);
  // Separators before the last component go, but the root stays the root.
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  return std::string(rest);
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace klarvo
