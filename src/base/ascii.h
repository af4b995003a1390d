#pragma once
// Case rules for the ASCII letters only: extensions, header names and tool keywords are compared
// this way, so a locale can never change what matches.
#include <string>
#include <string_view>

namespace klarvo {

std::string ascii_lower(std::string_view text);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix);

}  // namespace klarvo
