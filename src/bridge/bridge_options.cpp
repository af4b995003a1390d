/*
 * Builds one options value from the environment's language and the argument list, or stops at the
 * first problem with a failure text. The environment is read first so that --lang can overwrite
 * it, which also means a bad value there fails even when --lang is given. Arguments are consumed
 * two at a time, a name and its value.
 */
#include "bridge/bridge_options.h"

#include "base/numbers.h"

namespace klarvo {
namespace {

Result<Language> language_argument(const std::string& code, const char* where) {
  if (const std::optional<Language> language = language_named(code)) return *language;
  return Result<Language>::failure(std::string(where) + " must be sv or en, not \"" + code + "\"");
}

}  // namespace

Result<BridgeOptions> read_bridge_options(const std::vector<std::string>& args, const char* language_variable) {
  using R = Result<BridgeOptions>;
  BridgeOptions options;
  bool language_given = false;
  if (language_variable != nullptr && *language_variable != '\0') {
    Result<Language> from_environment = language_argument(language_variable, "KLARVO_LANG");
    if (!from_environment) return R::failure(from_environment.error());
    options.language = from_environment.value();
  }
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return R::failure(args[i] + " needs a value");
    const std::string& value = args[i + 1];
    // A second --lang fails this test and falls through to the last branch, where it is refused as
    // unexpected; a second --http ends there too, because http_port is already set.
    if (args[i] == "--lang" && !language_given) {
      Result<Language> language = language_argument(value, "--lang");
      if (!language) return R::failure(language.error());
      options.language = language.value();
      language_given = true;
    } else if (args[i] == "--http" && !options.http_port) {
      const std::optional<std::uint64_t> port = parse_unsigned(value);
      if (!port || *port > 65535) return R::failure("--http needs a port from 0 to 65535, not \"" + value + "\"");
      options.http_port = static_cast<int>(*port);
    } else {
      return R::failure("unexpected argument \"" + args[i] + "\"");
    }
  }
  return options;
}

}  // namespace klarvo
