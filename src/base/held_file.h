#pragma once
// The hidden files klarvo writes beside a target before it is whole (".klarvo-XXXXXX.EXT", and the
// image tool's ".klarvo-sips-XXXXXX"). Whoever makes one holds an advisory lock on it for as long as
// it is in use; the lock ends with the last open descriptor, however the process ends. So one found
// unlocked was left by a process that was killed outright, and the next writer in that folder
// removes it. Locks are only ever tried, never waited for.
#include <string>
#include <string_view>

#include "base/result.h"

namespace klarvo {

// ".klarvo-" and six letters or digits, then nothing or an extension; ".klarvo-sips-" and six.
bool is_held_file_name(std::string_view file_name);

struct HeldFile {
  int fd = -1;  // open for reading and writing, close-on-exec, locked: the holder closes it
  std::string path;
};

// Makes `folder`/`prefix`XXXXXX`suffix` (prefix ".klarvo-" or ".klarvo-sips-"), locked before any
// other writer can take it for stale. Where the file system has no locks, the file is made unlocked
// (and no other writer can lock it either). The error is the system's number.
Result<HeldFile, int> create_held_file(const std::string& folder, std::string_view prefix, std::string_view suffix);

// Removes every regular file of the holding names in `folder` that is the user's own and that no
// process holds. What cannot be locked or removed stays.
void remove_stale_held_files(const std::string& folder);

}  // namespace klarvo
