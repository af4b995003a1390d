/*
 * Builds the command line's texts from short keys and renders them in the process's language.
 */
#include "cli/cli_text.h"

#include <algorithm>
#include <cstdio>

namespace klarvo::cli {

Text cli_text(std::string_view key, json values) { return Text{"cli." + std::string(key), std::move(values)}; }

std::string say(std::string_view key, json values) { return render(message_language(), cli_text(key, std::move(values))); }

std::string decimal_text(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  std::string written = text;
  // The format writes no digit grouping, so the only point in "1.5" is the decimal one.
  if (message_language() == Language::kSwedish) std::replace(written.begin(), written.end(), '.', ',');
  return written;
}

}  // namespace klarvo::cli
