#include "temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/output_mode.h"

namespace sips {
namespace {

std::runtime_error system_error(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

TempFile::TempFile(std::string final_path) : final_path_(std::move(final_path)) {
  const std::filesystem::path parent = std::filesystem::path(final_path_).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  std::string pattern = folder + "/.klarvo-sips-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw system_error("cannot write in", folder);
  ::close(fd);
  path_ = pattern;
}

TempFile::~TempFile() {
  if (!committed_) ::unlink(path_.c_str());
}

void TempFile::commit() {
  if (::chmod(path_.c_str(), klarvo::output_mode(final_path_)) != 0) throw system_error("cannot set the mode of", path_);
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) throw system_error("cannot write", final_path_);
  committed_ = true;
}

}  // namespace sips
