#pragma once
// The drag-and-drop notifications the native side hands the page, in the window and in browser
// mode alike, each one JSON value. Answers and events are shaped in app/request_envelope.h.
#include <string>
#include <string_view>
#include <vector>

#include "base/json_input.h"

namespace klarvo {

// Where the pointer is over the page, in the page's own coordinates.
struct DropPoint {
  double x = 0;
  double y = 0;
};

// {"drag_drop": {"type": "enter" | "over" | "drop" | "leave", "paths": [...], "position": {...}}};
// "over" carries no paths and "leave" nothing else.
json drag_enter_message(const std::vector<std::string>& paths, DropPoint at);
json drag_over_message(DropPoint at);
json drag_drop_message(const std::vector<std::string>& paths, DropPoint at);
json drag_leave_message();

}  // namespace klarvo
