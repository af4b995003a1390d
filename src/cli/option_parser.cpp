/*
 * Walks the arguments once from left to right, matching options against the caller's rules and
 * collecting the rest as operands. Each rule is applied as soon as it is met, so by the time a
 * refusal ends the walk the options before it have already taken effect.
 */
#include "cli/option_parser.h"

#include <optional>

#include "cli/cli_text.h"

namespace klarvo::cli {
namespace {

using Operands = Result<std::vector<std::string>>;

const OptionRule* find_long(std::string_view name, const std::vector<OptionRule>& rules) {
  for (const OptionRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

const OptionRule* find_short(char name, const std::vector<OptionRule>& rules) {
  for (const OptionRule& rule : rules) {
    if (rule.short_name != 0 && rule.short_name == name) return &rule;
  }
  return nullptr;
}

// Empty means the value was taken; otherwise the refusal, ready to show.
std::optional<std::string> apply(const OptionRule& rule, std::string_view shown, std::string_view value) {
  const Result<Done> applied = rule.apply(value);
  if (applied) return std::nullopt;
  return say("usage.invalid_value", {{"option", shown}, {"reason", applied.error()}});
}

}  // namespace

Operands parse_options(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" and an empty argument are operands.
    if (arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    const bool is_long = arg[1] == '-';
    const std::size_t equals = arg.find('=');
    // The name as refusals quote it: "--crf=20" gives "--crf", and "-j4" gives "-j". Without an
    // equals sign the whole argument is kept.
    const std::string shown = is_long ? arg.substr(0, equals) : arg.substr(0, 2);
    const OptionRule* rule = is_long ? find_long(std::string_view(shown).substr(2), rules) : find_short(arg[1], rules);
    if (rule == nullptr) return Operands::failure(say("usage.unknown_option", {{"option", shown}}));
    std::optional<std::string> inline_value;
    if (is_long && equals != std::string::npos) inline_value = arg.substr(equals + 1);
    // Everything after the letter is the value, so short flags cannot be joined: a flag with more
    // letters behind it is refused below.
    if (!is_long && arg.size() > 2) inline_value = arg.substr(2);
    if (!rule->takes_value) {
      if (inline_value) return Operands::failure(say("usage.takes_no_value", {{"option", shown}}));
      if (auto refused = apply(*rule, shown, "")) return Operands::failure(*refused);
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) return Operands::failure(say("usage.missing_value", {{"option", shown}}));
      // The next argument is taken whatever it looks like, even with a leading dash, and the step
      // keeps it from being read again as an option.
      inline_value = args[++i];
    }
    if (auto refused = apply(*rule, shown, *inline_value)) return Operands::failure(*refused);
  }
  return operands;
}

}  // namespace klarvo::cli
