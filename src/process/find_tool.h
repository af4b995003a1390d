#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace klarvo {

// Where a program such as ffmpeg is: the first of the platform's tool folders that has an entry of
// that name (a symbolic link counts only when its target exists), else what `which` answers.
// Never fails; every trouble ends in nothing.
std::optional<std::string> find_tool(std::string_view name, const Platform& platform = default_platform());

// The program to run for a tool: where find_tool found it, else the bare name for the search path.
// A tool found once is not looked for again while it stays where it was and the folders and the
// search path are the same; one not found is looked for on every call, so a tool installed while
// klarvo runs is used at once.
std::string tool_command(std::string_view name, const Platform& platform = default_platform());

}  // namespace klarvo
