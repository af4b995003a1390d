#pragma once
// The hidden files klarvo writes beside a target before it is whole (".klarvo-XXXXXX.EXT", and the
// image tool's ".klarvo-sips-XXXXXX"), and the folders of links a sequence job reads its frames
// through ("klarvo-frames-XXXXXX" in the temporary folder). Whoever makes one holds an advisory lock
// on it for as long as it is in use; the lock ends with the last open descriptor, however the
// process ends. So one found unlocked was left by a process that was killed outright, and the next
// writer in that folder removes it. Locks are only ever tried, never waited for.
//
// A hidden file is made, and later renamed or removed, through the folder it was made in, held open:
// a folder renamed (or swapped for a link) while a job writes never sends its file elsewhere.
#include <string>
#include <string_view>

#include "base/result.h"

namespace klarvo {

// ".klarvo-" and six letters or digits, then nothing or an extension; ".klarvo-sips-" and six.
bool is_held_file_name(std::string_view file_name);

struct HeldFile {
  int fd = -1;         // open for reading and writing, close-on-exec, locked: the holder closes it
  int folder_fd = -1;  // the folder it was made in, open as a folder, close-on-exec: the holder closes it
  std::string path;    // the folder's path as given, "/", the name
  std::string name;    // the file's name in that folder
};

// Makes `folder`/`prefix`XXXXXX`suffix` (prefix ".klarvo-" or ".klarvo-sips-"), locked before any
// other writer can take it for stale. Where the file system has no locks, the file is made unlocked
// (and no other writer can lock it either). The error is the system's number.
Result<HeldFile, int> create_held_file(const std::string& folder, std::string_view prefix, std::string_view suffix);

// Removes every regular file of the holding names in `folder` that is the user's own and that no
// process holds. What cannot be locked or removed stays.
void remove_stale_held_files(const std::string& folder);

// Whether `folder_path` still leads to the folder open as `folder_fd`: not once it was renamed,
// removed or swapped for a link to another folder.
bool folder_still_at(int folder_fd, const std::string& folder_path);

// "klarvo-frames-" and six letters or digits.
bool is_held_folder_name(std::string_view folder_name);

struct HeldFolder {
  int fd = -1;  // the folder, open as a folder, close-on-exec, locked: the holder closes it
  std::string path;
};

// Makes `parent`/klarvo-frames-XXXXXX, readable by its owner only, locked before any sweep can take
// it for stale; first removes the stale ones in `parent`. The error is the system's number.
Result<HeldFolder, int> create_held_folder(const std::string& parent);

// Removes every folder of the holding name in `parent` that is the user's own, that no process
// holds, and that holds nothing but links; what is not a link stays, and so does its folder.
void remove_stale_held_folders(const std::string& parent);

// Removes the links in the folder open as `folder_fd`, which is not followed anywhere by them.
void remove_links_in(int folder_fd);

}  // namespace klarvo
