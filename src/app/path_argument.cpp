#include "app/path_argument.h"

#include <filesystem>
#include <system_error>

namespace klarvo {

Result<std::string> absolute_path_argument(std::string_view path) {
  if (path.empty()) return Result<std::string>::failure("ingen sökväg");
  if (path.find('\0') != std::string_view::npos) return Result<std::string>::failure("ogiltig sökväg");
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return Result<std::string>::failure("ogiltig sökväg");
  return std::move(absolute).native();
}

}  // namespace klarvo
