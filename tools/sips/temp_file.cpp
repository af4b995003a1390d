#include "temp_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/held_file.h"
#include "base/output_mode.h"

namespace sips {
namespace {

std::runtime_error system_error(const std::string& what, const std::string& path, int error = errno) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// The temporary file of this run, for the signal handler: a run stopped by klarvo (SIGTERM) or by
// a terminal removes it before it ends. A run killed outright leaves it unlocked, for klarvo's next
// job in that folder to remove.
char g_unfinished[PATH_MAX] = {};

void remove_unfinished_and_end(int signal) {
  if (g_unfinished[0] != '\0') ::unlink(g_unfinished);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void remove_on_stop_signals(const std::string& path) {
  if (path.size() >= sizeof g_unfinished) return;
  path.copy(g_unfinished, path.size());
  g_unfinished[path.size()] = '\0';
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, remove_unfinished_and_end);
}

void forget_unfinished() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
  g_unfinished[0] = '\0';
}

bool is_pending_file_of_klarvo(const std::filesystem::path& path) {
  struct stat info {};
  return klarvo::is_held_file_name(path.filename().string()) && ::lstat(path.c_str(), &info) == 0 &&
         S_ISREG(info.st_mode);
}

}  // namespace

TempFile::TempFile(std::string final_path) : final_path_(std::move(final_path)) {
  if (is_pending_file_of_klarvo(final_path_)) {
    path_ = final_path_;
    in_place_ = true;
    return;
  }
  const std::filesystem::path parent = std::filesystem::path(final_path_).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  klarvo::Result<klarvo::HeldFile, int> held = klarvo::create_held_file(folder, ".klarvo-sips-", "");
  if (!held) throw system_error("cannot write in", folder, held.error());
  path_ = std::move(held.value().path);
  lock_ = held.value().fd;
  remove_on_stop_signals(path_);
}

TempFile::~TempFile() {
  if (!committed_ && !in_place_) ::unlink(path_.c_str());
  if (!in_place_) forget_unfinished();
  if (lock_ >= 0) ::close(lock_);
}

void TempFile::commit() {
  if (in_place_) return;
  if (::chmod(path_.c_str(), klarvo::output_mode(final_path_)) != 0) throw system_error("cannot set the mode of", path_);
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) throw system_error("cannot write", final_path_);
  committed_ = true;
  forget_unfinished();
}

}  // namespace sips
