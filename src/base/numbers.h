#pragma once
// Numbers in tool output are parsed strictly; what does not parse counts as absent.
#include <cstdint>
#include <optional>
#include <string_view>

namespace klarvo {

// An optional single "+", then decimal digits only; no sign, space or overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// Decimal floating point as the C locale writes it ("25", "-1.5", "1e3", "inf" and "nan" too).
std::optional<double> parse_float(std::string_view text);

}  // namespace klarvo
