#pragma once
// Handing files and the terminal to the desktop: started, never waited for.
#include <string>

#include "base/result.h"
#include "platform/platform.h"
#include "process/process.h"

namespace klarvo {

// Opens the file with its default application.
Result<Done, ProcessError> quick_look(const std::string& path, const Platform& platform = default_platform());
// Shows the file selected in the file manager.
Result<Done, ProcessError> reveal_in_finder(const std::string& path, const Platform& platform = default_platform());
// Starts the terminal.
Result<Done, ProcessError> open_terminal(const Platform& platform = default_platform());

}  // namespace klarvo
