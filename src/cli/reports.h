#pragma once
// The three ways a batch is shown: redrawn in place on a terminal, plain lines for a log, and the
// bridge's own JSON Lines for a program.
#include <memory>

#include "cli/batch_report.h"

namespace klarvo::cli {

std::unique_ptr<BatchReport> terminal_report(int fd, std::size_t total);
std::unique_ptr<BatchReport> plain_report(int fd);
std::unique_ptr<BatchReport> json_lines_report(int fd);

}  // namespace klarvo::cli
