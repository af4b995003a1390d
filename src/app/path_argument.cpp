/*
 * Makes a path absolute, turning away empty paths and NUL bytes before the filesystem library is
 * asked.
 */
#include "app/path_argument.h"

#include <filesystem>
#include <system_error>

namespace klarvo {

Result<std::string, Text> absolute_path_argument(std::string_view path) {
  using R = Result<std::string, Text>;
  if (path.empty()) return R::failure(Text{"job.no_path"});
  if (path.find('\0') != std::string_view::npos) return R::failure(Text{"job.invalid_path"});
  std::error_code error;
  // This overload reports failure through error instead of throwing.
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return R::failure(Text{"job.invalid_path"});
  return std::move(absolute).native();
}

}  // namespace klarvo
