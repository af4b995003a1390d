#pragma once
// The command line's words: section "cli" of the catalogues in the language the process speaks
// (message_language(), the desktop's, set once at start), so a JobResult's message and the lines
// around it agree.
#include <string>
#include <string_view>

#include "texts/text.h"

namespace klarvo::cli {

// The text at "cli.<key>" with its named values, kept as such where a JSON line carries it.
Text cli_text(std::string_view key, json values = json::object());

// That text said in the process's language.
std::string say(std::string_view key, json values = json::object());

// `value` with `places` decimals and the language's decimal separator: "1,5" in Swedish.
std::string decimal_text(double value, int places);

}  // namespace klarvo::cli
