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

// The raw names in a folder, "." and ".." left out; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& dir);

}  // namespace klarvo
