/*
 * Reads a file for the page only if it lies inside a given folder. The requested path is first
 * checked as text, then it and the folder are resolved to real paths and compared, and the
 * resolved path, not the requested one, is opened. Every refusal and every failure gives the same
 * empty result.
 */
#include "app/asset_scope.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/platform.h"
#include "platform/system_calls.h"

namespace klarvo {
namespace {

std::optional<std::string> real_path(const std::string& path) {
  // With a null buffer realpath allocates the result itself, hence the free.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool has_parent_component(std::string_view path) {
  // The bound includes path.size() so that a trailing slash ends in one last empty component.
  // "/a/.." is cut into "", "a" and "..", while "..a" passes.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> read_regular_file(const std::string& path) {
  // The path was just resolved, so it holds no link; O_NOFOLLOW keeps a link swapped in since then
  // from leading elsewhere.
  const int fd = open_regular_file(path, O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes(std::in_place);
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A failed read drops what was already gathered, so no caller gets half a file.
      bytes.reset();
      break;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

}  // namespace

std::optional<std::string> read_file_in_folder(std::string_view folder, std::string_view requested) {
  if (requested.empty() || requested.front() != '/' || requested.find('\0') != std::string_view::npos ||
      has_parent_component(requested)) {
    return std::nullopt;
  }
  const std::optional<std::string> root = real_path(std::string(folder));
  const std::optional<std::string> file = real_path(std::string(requested));
  if (!root || !file) return std::nullopt;
  // The closing slash keeps "/cache-old/x" from matching the folder "/cache".
  const std::string prefix = *root == "/" ? *root : *root + "/";
  if (file->size() <= prefix.size() || file->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return read_regular_file(*file);
}

std::optional<std::string> read_thumbnail(std::string_view requested) {
  return read_file_in_folder(thumbnail_cache_folder(), requested);
}

}  // namespace klarvo
