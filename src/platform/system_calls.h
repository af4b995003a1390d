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

// In a child between fork and exec (async-signal-safe calls only): close every descriptor above the
// standard streams but `keep`, so the program starts with its standard streams alone.
void close_descriptors_except(int keep);

// In a child between fork and exec: have the system end it when the thread that started it ends,
// so that a klarvo killed outright leaves no program of its own running. `parent` is the
// starting process; a child whose parent is already gone ends at once. Where the system has no
// such request this does nothing.
void end_with_parent(int parent);

// The raw names in a folder, "." and ".." left out; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& dir);

}  // namespace klarvo
