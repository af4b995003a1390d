#pragma once
// Unix-style options: `--name VALUE`, `--name=VALUE`, `-x VALUE`, `-xVALUE`, flags, and `--` before
// paths that start with a dash. Every refusal is one line of text.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace klarvo::cli {

struct OptionRule {
  std::string_view name;  // without the dashes
  char short_name = 0;    // 0: none
  bool takes_value = false;
  // Takes the value ("" for a flag); a failure is the refusal's reason.
  std::function<Result<Done>(std::string_view value)> apply;
};

// Applies the options in `args` and answers the operands, in order.
Result<std::vector<std::string>> parse_options(const std::vector<std::string>& args,
                                               const std::vector<OptionRule>& rules);

}  // namespace klarvo::cli
