/*
 * Builds the drag messages through one shared helper, where a null pointer leaves its key out of
 * the message altogether.
 */
#include "app/page_messages.h"

namespace klarvo {
namespace {

json position(DropPoint at) {
  json p = json::object();
  p["x"] = at.x;
  p["y"] = at.y;
  return p;
}

// For a pointer at x 12.5, y 8.5, drag_over_message yields {"drag_drop": {"type": "over",
// "position": {"x": 12.5, "y": 8.5}}}, with no paths key.
json drag(std::string_view type, const std::vector<std::string>* paths, const DropPoint* at) {
  json inner = json::object();
  inner["type"] = std::string(type);
  if (paths != nullptr) inner["paths"] = *paths;
  if (at != nullptr) inner["position"] = position(*at);
  json message = json::object();
  message["drag_drop"] = std::move(inner);
  return message;
}

}  // namespace

json drag_enter_message(const std::vector<std::string>& paths, DropPoint at) { return drag("enter", &paths, &at); }
json drag_over_message(DropPoint at) { return drag("over", nullptr, &at); }
json drag_drop_message(const std::vector<std::string>& paths, DropPoint at) { return drag("drop", &paths, &at); }
json drag_leave_message() { return drag("leave", nullptr, nullptr); }

}  // namespace klarvo
