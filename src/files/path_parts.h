#pragma once
// The pieces of a path that output names are built from. Paths are plain text with "/" between
// components; "." components after the first are ignored, so "/f/shot01/" and "/f/shot01/." both
// name the folder shot01.
#include <optional>
#include <string>
#include <string_view>

namespace klarvo {

// The last component when it is a name (not the root, "." or ".."); absent otherwise.
std::optional<std::string> file_name(std::string_view path);

// The file name without its last extension. A name without a dot, or whose only dot comes first
// (".hidden"), is its own stem; a path without a file name has the empty stem.
std::string file_stem(std::string_view path);

// The part of the file name after its last dot, when that dot is not the first character;
// "clip." has the empty extension, "clip" and ".hidden" have none.
std::optional<std::string> file_extension(std::string_view path);

// The extension in lower case (ASCII letters only), "" when there is none: what klarvo compares.
std::string lower_extension(std::string_view path);

// The path without its last component: "" for a bare name, absent for the root or an empty path.
std::optional<std::string> parent_directory(std::string_view path);

// One "/" between the two, none when `directory` is empty or already ends in "/".
std::string join_path(std::string_view directory, std::string_view name);

}  // namespace klarvo
