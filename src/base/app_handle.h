#pragma once
#include <string_view>

#include "base/json_input.h"

namespace klarvo {

// The application as the commands see it: the one way native code reaches the page is an event,
// sent to every listener. Safe to call from any thread; a failed delivery is not reported.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual void emit(std::string_view event, const json& payload) = 0;
};

}  // namespace klarvo
