#pragma once
// The one kind of local file the page may load: a thumbnail from the thumbnail cache. Both the
// window's thumbnail scheme and klarvo-bridge's browser mode serve files through here.
#include <optional>
#include <string>
#include <string_view>

namespace klarvo {

// The bytes of `requested` when it names a regular file inside `folder`: an absolute path without
// any ".." component whose real path (symbolic links resolved) lies under the folder's real path.
// Anything else, including a file that cannot be read, gives nothing.
std::optional<std::string> read_file_in_folder(std::string_view folder, std::string_view requested);

// read_file_in_folder for the thumbnail cache folder of the moment.
std::optional<std::string> read_thumbnail(std::string_view requested);

}  // namespace klarvo
