#include "base/held_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/ascii.h"

namespace klarvo {
namespace {

constexpr std::string_view kPrefix = ".klarvo-";
constexpr std::string_view kToolPrefix = ".klarvo-sips-";
constexpr std::size_t kRandomChars = 6;
// A sweep can take a file for stale only in the instant between its making and its lock; a new name
// is drawn each time that happens, and so many times running means something else is wrong.
constexpr int kAttempts = 100;

// mkstemp's characters: ASCII letters and digits.
bool is_random_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool starts_random(std::string_view text) {
  return text.size() >= kRandomChars && std::all_of(text.begin(), text.begin() + kRandomChars, is_random_char);
}

// The extensions of what klarvo writes under a hidden name: a user's own ".klarvo-backup.txt" is
// never taken for one of klarvo's files.
bool is_written_extension(std::string_view extension) {
  static constexpr std::string_view kWritten[] = {".mp4", ".mov", ".wav", ".mp3", ".png",
                                                  ".jpg", ".jpeg", ".tif", ".tiff", ".heic"};
  return std::any_of(std::begin(kWritten), std::end(kWritten),
                     [extension](std::string_view written) { return equals_ignoring_ascii_case(written, extension); });
}

// Whether `path` still names the file open as `fd`: a sweep may have removed the name meanwhile.
bool still_named(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

void remove_if_stale(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path)) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

}  // namespace

bool is_held_file_name(std::string_view file_name) {
  if (file_name.starts_with(kToolPrefix) && file_name.size() == kToolPrefix.size() + kRandomChars &&
      starts_random(file_name.substr(kToolPrefix.size()))) {
    return true;
  }
  if (!file_name.starts_with(kPrefix)) return false;
  const std::string_view rest = file_name.substr(kPrefix.size());
  if (!starts_random(rest)) return false;
  const std::string_view extension = rest.substr(kRandomChars);
  return extension.empty() || is_written_extension(extension);
}

Result<HeldFile, int> create_held_file(const std::string& folder, std::string_view prefix, std::string_view suffix) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = folder + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix);
    const int fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return Result<HeldFile, int>::failure(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (still_named(fd, path)) return HeldFile{fd, std::move(path)};
    } else if (errno != EWOULDBLOCK) {
      return HeldFile{fd, std::move(path)};
    }
    ::close(fd);  // a sweep holds or has removed it
  }
  return Result<HeldFile, int>::failure(EAGAIN);
}

void remove_stale_held_files(const std::string& folder) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    if (is_held_file_name(entry->d_name)) remove_if_stale(folder + "/" + entry->d_name);
  }
  ::closedir(entries);
}

}  // namespace klarvo
