#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace klarvo {

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD; each maximal subpart of an
// ill-formed sequence becomes one replacement character, as Unicode and WHATWG recommend.
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Appends one character as UTF-8; a value that is no character (a surrogate, or beyond U+10FFFF)
// becomes U+FFFD.
void append_utf8(std::string& out, char32_t c);

// Trims ASCII white space (space, tab, line feed, vertical tab, form feed, carriage return) at both ends.
std::string_view trim_ascii(std::string_view text);

// The lines of `text`, split at each line feed (a last line without one counts too).
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace klarvo
