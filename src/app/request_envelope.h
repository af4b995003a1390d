#pragma once
// The one way a call reaches the dispatcher, whichever transport carried it (JSON Lines, HTTP, the
// window's page messages): how its arguments are read, how an unknown command is refused, and
// the shape of every answer and event the native side sends.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "base/json_input.h"

namespace klarvo {

struct Request {
  // Only JSON Lines numbers its requests; the other transports pair answers with calls themselves.
  std::optional<json> id;
  std::string command;
  // The arguments as the request gave them; absent and null both read as {}.
  std::optional<JsonView> args;
};

// Where an answer goes, already shaped as answer_message gives it.
using Reply = std::function<void(const json& message)>;

// Runs the request; `reply` is called exactly once, for worker commands later and from a worker
// thread. The arguments are read before this returns.
void run_request(const Dispatcher& dispatcher, const Request& request, Reply reply);

// The "args" member of a request object, when it has one.
std::optional<JsonView> request_arguments(const JsonView& request);

// The text an unknown command is refused with.
std::string unknown_command_text(std::string_view name);

// {"ok": value} or {"err": text}, the latter with {"text": {"key", "values"}} when the refusal is
// one of klarvo's own texts; with an id, {"id": id, "ok": …} or {"id": id, "err": …}.
json answer_message(const Answer& answer, const std::optional<json>& id = std::nullopt);

// {"event": name, "payload": payload}
json event_message(std::string_view event, const json& payload);

}  // namespace klarvo
