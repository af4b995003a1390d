#pragma once
// The few system calls whose spelling differs between POSIX systems. Portable code calls these;
// each system's folder under src/platform implements them.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace klarvo {

// A pipe whose two ends are closed on exec; false (errno set) when the system refuses one.
bool open_cloexec_pipe(std::array<int, 2>& ends);

// Whole seconds of a file's last modification, as stat reports it.
std::int64_t modified_seconds(const struct stat& info);

// One version of a file's contents: the same file (device and inode), its size, and the times of
// its last modification and last change of any kind, in nanoseconds as far as the system keeps them.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what `path` names once links are followed; nothing when it cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// In a child between fork and exec (async-signal-safe calls only): close every descriptor above the
// standard streams but `keep`, so the program starts with its standard streams alone.
void close_descriptors_except(int keep);

// In a child between fork and exec: have the system end it when the thread that started it ends,
// so that a klarvo killed outright leaves no program of its own running. `parent` is the
// starting process; a child whose parent is already gone ends at once. Where the system has no
// such request this does nothing.
void end_with_parent(int parent);

// What a path names once symbolic links are followed. kNone: nothing, or nothing klarvo may look at.
enum class FileKind { kNone, kRegular, kFolder, kSpecial };  // kSpecial: a pipe, device or socket
FileKind file_kind(const std::filesystem::path& path);

// Whether a tool may be handed `path` as a file to read: a regular file, or nothing at all (the tool
// then says what is missing). A pipe would keep the tool waiting for ever and a device feed it
// without end, so neither ever is; nor is a folder.
bool may_read_as_file(const std::filesystem::path& path);

// Opens `path` for reading and keeps it only when it is a regular file; -1 otherwise, errno set
// (EISDIR for a folder, EINVAL for a pipe, device or socket). The open never waits: a pipe without a writer
// would block it. `extra_flags` are added to the open, as O_NOFOLLOW.
int open_regular_file(const std::filesystem::path& path, int extra_flags = 0);

// The raw names in a folder, "." and ".." left out; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& dir);

}  // namespace klarvo
