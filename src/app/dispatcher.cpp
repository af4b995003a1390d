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

}  // namespace klarvo
