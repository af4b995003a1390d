/*
 * Splits a request head in place to choose its lane. take_until cuts pieces off the front of a
 * view, so lane_for consumes the request line first and then hands what is left of `target` and
 * `head` to the two token searches.
 */
#include "bridge/request_lane.h"

#include "assets/page_files.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "bridge/http_access.h"

namespace klarvo {
namespace {

// The text before `separator`, and `text` moved past it (to its end when it is not there).
std::string_view take_until(std::string_view& text, std::string_view separator) {
  const std::size_t at = text.find(separator);
  const std::string_view taken = text.substr(0, at);
  text.remove_prefix(at == std::string_view::npos ? text.size() : at + separator.size());
  return taken;
}

std::string_view query_token(std::string_view query) {
  while (!query.empty()) {
    std::string_view value = take_until(query, "&");
    // For `a=1&token=abc` the first round drops `a=1` and the second leaves `abc` in `value`. The
    // first `token` wins, even an empty one.
    if (take_until(value, "=") == "token") return value;
  }
  return {};
}

std::string_view header_token(std::string_view headers) {
  while (!headers.empty()) {
    std::string_view value = take_until(headers, "\r\n");
    if (equals_ignoring_ascii_case(trim_ascii(take_until(value, ":")), "X-Klarvo-Token")) return trim_ascii(value);
  }
  return {};
}

}  // namespace

RequestLane lane_for(std::string_view head, std::string_view token) {
  std::string_view request_line = take_until(head, "\r\n");
  const std::string_view method = take_until(request_line, " ");
  std::string_view target = take_until(request_line, " ");
  const std::string_view path = take_until(target, "?");
  // Tested before the token, so a page file goes to the open lane even when the request carries a
  // valid one.
  if (method == "GET" && find_page_file(path) != nullptr) return RequestLane::kOpen;
  const RequestCredentials credentials{.query_token = query_token(target), .header_token = header_token(head)};
  return token_allowed(credentials, token) ? RequestLane::kCommands : RequestLane::kOpen;
}

}  // namespace klarvo
