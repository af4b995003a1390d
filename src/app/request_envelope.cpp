/*
 * Carries a request from its arguments to its reply: run_request wraps the reply so that an answer
 * becomes a message with the request's id, then dispatches, and itself rejects a command the table
 * lacks.
 */
#include "app/request_envelope.h"

namespace klarvo {

void run_request(const Dispatcher& dispatcher, const Request& request, Reply reply) {
  static const json kNoArgs = json::object();
  // A null args counts as none, so a command that needs an argument reports a missing field, not
  // an invalid type.
  const bool no_args = !request.args || request.args->value().is_null();
  const JsonView args = no_args ? JsonView(kNoArgs) : *request.args;
  const Respond respond = [id = request.id, reply = std::move(reply)](Answer answer) {
    reply(answer_message(answer, id));
  };
  // dispatch gets a copy of the const respond, so this one can still answer when no command
  // matched.
  if (!dispatcher.dispatch(request.command, args, respond)) {
    respond(Answer::reject(unknown_command_text(request.command)));
  }
}

std::optional<JsonView> request_arguments(const JsonView& request) {
  if (request.find("args") == nullptr) return std::nullopt;
  return request.member("args");
}

std::string unknown_command_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

json answer_message(const Answer& answer, const std::optional<json>& id) {
  json message = json::object();
  if (id) message["id"] = *id;
  if (answer.rejection) message["err"] = *answer.rejection;
  else message["ok"] = answer.value;
  if (answer.rejection && answer.rejection_text) message["text"] = to_json(*answer.rejection_text);
  return message;
}

json event_message(std::string_view event, const json& payload) {
  json message = json::object();
  message["event"] = std::string(event);
  message["payload"] = payload;
  return message;
}

}  // namespace klarvo
