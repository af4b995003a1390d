/*
 * Finds a command by name in the table and hands it the arguments, the context and the responder.
 * Worker commands come back here through answer_from_worker, which queues their work on the pool.
 */
#include "app/dispatcher.h"

namespace klarvo {

bool Dispatcher::dispatch(std::string_view name, const JsonView& args, Respond respond) const {
  for (const Command& command : command_table()) {
    if (command.name == name) {
      command.handle(args, context_, std::move(respond));
      return true;
    }
  }
  return false;
}

Command inline_command(std::string_view name, std::function<Answer(const CommandContext&)> run) {
  return {name, false, [run](const JsonView&, const CommandContext& context, Respond respond) {
            respond(run(context));
          }};
}

void answer_from_worker(const CommandContext& context, Respond respond, std::function<json()> work,
                        std::function<json(std::string_view failure)> fallback) {
  context.workers.submit([respond = std::move(respond), work = std::move(work), fallback = std::move(fallback)] {
    json answer;
    try {
      answer = work();
    } catch (const std::exception& e) {
      answer = fallback(e.what());
    } catch (...) {
      answer = fallback(std::string_view{});
    }
    // Kept outside the try, so that an exception thrown by respond itself cannot lead to the
    // fallback and a second answer.
    respond(Answer::ok(std::move(answer)));
  });
}

}  // namespace klarvo
