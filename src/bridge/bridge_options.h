#pragma once
// What klarvo-bridge is asked to be by its arguments and environment: JSON Lines or HTTP, and the
// language of the messages it writes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "texts/language.h"

namespace klarvo {

inline constexpr const char* kBridgeUsage = "usage: klarvo-bridge [--lang sv|en] [--http PORT]";

struct BridgeOptions {
  std::optional<int> http_port;  // absent: JSON Lines on the standard streams
  // Swedish unless asked otherwise, whatever the desktop's locale: scripts keep the texts they were
  // written for.
  Language language = Language::kSwedish;
};

// `--lang` wins over KLARVO_LANG (`language_variable`, null or empty when unset); anything but "sv"
// or "en" in either is refused, as is an unknown argument or a port outside 0..65535.
Result<BridgeOptions> read_bridge_options(const std::vector<std::string>& args, const char* language_variable);

}  // namespace klarvo
