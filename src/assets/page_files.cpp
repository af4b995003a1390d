/*
 * Finds the embedded file for a request path and picks its Content-Type from the path's extension
 * alone, never from the bytes.
 */
#include "assets/page_files.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/ascii.h"

namespace klarvo {

const PageFile* find_page_file(std::string_view path) {
  if (path == "/") path = "/index.html";
  const std::vector<PageFile>& files = embedded_page_files();
  // The binary search needs the files sorted by path in byte order. It stops at the first path not
  // less than the one asked for, hence the equality check after it.
  const auto it = std::lower_bound(files.begin(), files.end(), path,
                                   [](const PageFile& file, std::string_view p) { return file.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has its dot at 3 and its slash
  // at 5, so no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // The table is in lower case, so ".PNG" matches only once lowered.
  const std::string extension = ascii_lower(path.substr(dot));
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace klarvo
