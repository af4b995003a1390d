#pragma once
// What the native side hands the page, in the window and in browser mode alike: answers to calls,
// application events and drag-and-drop notifications, each one JSON value.
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatcher.h"
#include "base/json_input.h"

namespace klarvo {

// {"ok": value} or {"err": text}, as klarvo-bridge answers a request (without its id).
json answer_message(const Answer& answer);

// {"event": name, "payload": payload}
json event_message(std::string_view event, const json& payload);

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
