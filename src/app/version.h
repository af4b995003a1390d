/*
 * Compile-time name and version; KLARVO_VERSION must be defined before inclusion.
 */
#pragma once
#include <string_view>

namespace klarvo {

inline constexpr std::string_view kProductName = "klarvo";
inline constexpr std::string_view kVersion = KLARVO_VERSION;

}  // namespace klarvo
