#include "temp_file.h"

#include <fcntl.h>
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
// a terminal removes it before it ends, from the folder it was made in wherever that is now. A run
// killed outright leaves it unlocked, for klarvo's next job in that folder to remove.
char g_unfinished[NAME_MAX + 1] = {};
int g_unfinished_folder = -1;

void remove_unfinished_and_end(int signal) {
  if (g_unfinished[0] != '\0') ::unlinkat(g_unfinished_folder, g_unfinished, 0);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void remove_on_stop_signals(int folder, const std::string& name) {
  if (name.size() >= sizeof g_unfinished) return;
  name.copy(g_unfinished, name.size());
  g_unfinished[name.size()] = '\0';
  g_unfinished_folder = folder;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, remove_unfinished_and_end);
}

void forget_unfinished() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
  g_unfinished[0] = '\0';
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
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
  const std::string folder = folder_of(final_path_);
  klarvo::Result<klarvo::HeldFile, int> held = klarvo::create_held_file(folder, ".klarvo-sips-", "");
  if (!held) throw system_error("cannot write in", folder, held.error());
  path_ = std::move(held.value().path);
  name_ = std::move(held.value().name);
  lock_ = held.value().fd;
  folder_ = held.value().folder_fd;
  remove_on_stop_signals(folder_, name_);
}

TempFile::~TempFile() {
  if (!committed_ && !in_place_) ::unlinkat(folder_, name_.c_str(), 0);
  if (!in_place_) forget_unfinished();
  if (lock_ >= 0) ::close(lock_);
  if (folder_ >= 0) ::close(folder_);
}

void TempFile::commit() {
  if (in_place_) return;
  // Renamed within the folder it was made in, and only while that is still the output's folder:
  // never into a folder that took its place.
  if (!klarvo::folder_still_at(folder_, folder_of(final_path_))) {
    throw std::runtime_error("the folder of " + final_path_ + " was moved during the conversion");
  }
  const std::string final_name = std::filesystem::path(final_path_).filename().string();
  if (::fchmod(lock_, klarvo::output_mode(final_path_)) != 0) throw system_error("cannot set the mode of", path_);
  if (::renameat(folder_, name_.c_str(), folder_, final_name.c_str()) != 0) throw system_error("cannot write", final_path_);
  committed_ = true;
  forget_unfinished();
}

}  // namespace sips
