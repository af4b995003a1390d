#include "base/held_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/ascii.h"

namespace klarvo {
namespace {

constexpr std::string_view kPrefix = ".klarvo-";
constexpr std::string_view kToolPrefix = ".klarvo-sips-";
constexpr std::string_view kFolderPrefix = "klarvo-frames-";
constexpr std::size_t kRandomChars = 6;
// A sweep can take a file for stale only in the instant between its making and its lock; a new name
// is drawn each time that happens, and so many times running means something else is wrong.
constexpr int kAttempts = 100;

// mkstemp's characters: ASCII letters and digits.
bool is_random_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool starts_random(std::string_view text) {
  return text.size() >= kRandomChars && std::all_of(text.begin(), text.begin() + kRandomChars, is_random_char);
}

std::string random_chars() {
  static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string chars;
  for (std::size_t i = 0; i < kRandomChars; ++i) chars += kChars[::arc4random_uniform(kChars.size())];
  return chars;
}

// The extensions of what klarvo writes under a hidden name: a user's own ".klarvo-backup.txt" is
// never taken for one of klarvo's files.
bool is_written_extension(std::string_view extension) {
  static constexpr std::string_view kWritten[] = {".mp4", ".mov", ".wav", ".mp3", ".png",
                                                  ".jpg", ".jpeg", ".tif", ".tiff", ".heic"};
  return std::any_of(std::begin(kWritten), std::end(kWritten),
                     [extension](std::string_view written) { return equals_ignoring_ascii_case(written, extension); });
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` still names the file open as `fd`: a sweep may have removed the name meanwhile.
bool still_named(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named);
}

// The same for `name` in the folder open as `folder_fd`.
bool still_named_in(int fd, int folder_fd, const std::string& name) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(opened, named);
}

// Locked now: ours. Locked by another: a sweep holds it, and it goes. Where the file system has no
// locks, it is ours unlocked.
bool took_lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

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

// Calls `visit(name, is_link)` for each entry of the folder open as `folder_fd` but "." and "..";
// false when the folder cannot be listed. A descriptor of its own reads the listing, so that the
// folder's stays where it was.
template <class Visit>
bool each_entry(int folder_fd, Visit visit) {
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
  if (entries == nullptr) {
    if (listing_fd >= 0) ::close(listing_fd);
    return false;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    visit(entry->d_name, ::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode));
  }
  ::closedir(entries);
  return true;
}

// Whether the folder open as `folder_fd` holds anything but links.
bool holds_more_than_links(int folder_fd) {
  bool more = false;
  const bool listed = each_entry(folder_fd, [&](const char*, bool is_link) { more = more || !is_link; });
  return more || !listed;
}

void remove_folder_if_stale(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      still_named(fd, path) && !holds_more_than_links(fd)) {
    remove_links_in(fd);
    ::rmdir(path.c_str());
  }
  ::close(fd);
}

template <class IsHeld, class Remove>
void sweep(const std::string& folder, IsHeld is_held, Remove remove) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    if (is_held(entry->d_name)) remove(folder + "/" + entry->d_name);
  }
  ::closedir(entries);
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
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return Result<HeldFile, int>::failure(errno);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = std::string(prefix) + random_chars() + std::string(suffix);
    const int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      const int error = errno;
      ::close(folder_fd);
      return Result<HeldFile, int>::failure(error);
    }
    if (took_lock(fd) && still_named_in(fd, folder_fd, name)) {
      std::string path = folder + "/" + name;
      return HeldFile{fd, folder_fd, std::move(path), std::move(name)};
    }
    ::close(fd);  // a sweep holds or has removed it
  }
  ::close(folder_fd);
  return Result<HeldFile, int>::failure(EAGAIN);
}

void remove_stale_held_files(const std::string& folder) { sweep(folder, is_held_file_name, remove_if_stale); }

bool folder_still_at(int folder_fd, const std::string& folder_path) {
  struct stat opened {}, named {};
  return ::fstat(folder_fd, &opened) == 0 && ::stat(folder_path.c_str(), &named) == 0 && same_file(opened, named);
}

bool is_held_folder_name(std::string_view folder_name) {
  return folder_name.starts_with(kFolderPrefix) && folder_name.size() == kFolderPrefix.size() + kRandomChars &&
         starts_random(folder_name.substr(kFolderPrefix.size()));
}

Result<HeldFolder, int> create_held_folder(const std::string& parent) {
  remove_stale_held_folders(parent);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = parent + "/" + std::string(kFolderPrefix) + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) return Result<HeldFolder, int>::failure(errno);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // a sweep has removed it
    if (took_lock(fd) && still_named(fd, path)) return HeldFolder{fd, std::move(path)};
    ::close(fd);
  }
  return Result<HeldFolder, int>::failure(EAGAIN);
}

void remove_stale_held_folders(const std::string& parent) { sweep(parent, is_held_folder_name, remove_folder_if_stale); }

void remove_links_in(int folder_fd) {
  each_entry(folder_fd, [folder_fd](const char* name, bool is_link) {
    if (is_link) ::unlinkat(folder_fd, name, 0);
  });
}

}  // namespace klarvo
