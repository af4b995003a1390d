#pragma once
// Files copied in a file manager, as the clipboard holds them: GNOME's and its kin's
// "x-special/gnome-copied-files" (a first line "copy" or "cut", then one URI a line) and the
// standard text/uri-list (one URI a line, "#" lines are comments, lines end in CRLF).
#include <string>
#include <string_view>
#include <vector>

namespace klarvo {

// The URIs of a text/uri-list, in order.
std::vector<std::string> uri_list_entries(std::string_view text);

// The URIs of a gnome-copied-files text; none when its first line is neither "copy" nor "cut".
std::vector<std::string> copied_files_entries(std::string_view text);

}  // namespace klarvo
