/*
 * Runs commands through the dispatcher, waiting in call or answering by callback in start, and
 * hands events to one listener.
 */
#include "cli/engine.h"

#include <future>

#include "app/request_envelope.h"

namespace klarvo::cli {

Answer Engine::call(std::string_view command, const json& args) {
  // Shared because a std::function must be copyable and a promise is not.
  auto answered = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = answered->get_future();
  start(command, args, [answered](Answer a) { answered->set_value(std::move(a)); });
  return answer.get();
}

void Engine::start(std::string_view command, const json& args, Respond respond) {
  const JsonView view(args);
  if (!dispatcher_.dispatch(command, view, respond)) respond(Answer::reject(unknown_command_text(command)));
}

void Engine::listen(EventListener listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void Engine::emit(std::string_view event, const json& payload) {
  // Held while the listener runs, so a listener must not call listen itself.
  std::lock_guard lock(listener_mutex_);
  if (listener_) listener_(event, payload);
}

}  // namespace klarvo::cli
