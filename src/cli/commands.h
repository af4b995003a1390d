#pragma once
// klarvo's commands in a terminal: convert, info, presets, profiles, help and version.
#include <string>
#include <string_view>
#include <vector>

namespace klarvo::cli {

// Exit statuses.
constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

// Whether `first` (the first argument after the program's name) asks for a command rather than
// for files to open in the window.
bool names_command(std::string_view first);

// Runs the command `args[0]` with the rest; answers the exit status. Results go to `out_fd`,
// refusals of the command line to `err_fd`.
int run_command(const std::vector<std::string>& args, int out_fd, int err_fd);

}  // namespace klarvo::cli
