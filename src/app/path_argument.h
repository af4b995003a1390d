#pragma once
// A path the page hands a command, made absolute against the working directory before any tool sees
// it: a relative "http://x" would reach ffmpeg as an address and "-s.png" as an option, where
// "/cwd/http:/x" and "/cwd/-s.png" can only name files. Lexical: links are not resolved.
#include <string>
#include <string_view>

#include "base/result.h"
#include "texts/text.h"

namespace klarvo {

// The absolute path; refused with "ingen sökväg" when empty, and "ogiltig sökväg" when it holds a
// NUL (no file name does, and every tool would stop reading there) or the working directory is gone.
Result<std::string, Text> absolute_path_argument(std::string_view path);

}  // namespace klarvo
