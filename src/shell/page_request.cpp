#include "shell/page_request.h"

namespace klarvo {
namespace {

const json* text_member(const JsonView& message, std::string_view key) {
  const json* value = message.find(key);
  return value != nullptr && value->is_string() ? value : nullptr;
}

}  // namespace

std::string handle_page_message(std::string_view text, const Dispatcher& dispatcher, const WindowServices& services,
                                const Respond& reply) {
  Result<JsonInput> parsed = parse_json_input(text);
  if (!parsed) {
    reply(Answer::reject("message is not JSON: " + parsed.error()));
    return "";
  }
  const JsonView message(parsed.value());
  const json* kind = message.value().is_object() ? text_member(message, "kind") : nullptr;
  if (kind == nullptr) {
    reply(Answer::reject("message has no text `kind`"));
    return "";
  }
  if (*kind == "invoke") {
    const json* cmd = text_member(message, "cmd");
    if (cmd == nullptr) {
      reply(Answer::reject("message has no text `cmd`"));
      return "";
    }
    const std::string name = cmd->get<std::string>();
    static const json kNoArgs = json::object();
    const json* args = message.find("args");
    const JsonView args_view = args == nullptr || args->is_null() ? JsonView(kNoArgs) : message.member("args");
    if (!dispatcher.dispatch(name, args_view, reply)) reply(Answer::reject(unknown_command_text(name)));
    return name;
  }
  if (*kind == "clipboard") {
    const json* clip = text_member(message, "text");
    if (clip == nullptr) {
      reply(Answer::reject("message has no text `text`"));
      return "";
    }
    services.write_clipboard(clip->get<std::string>());
    reply(Answer::ok(nullptr));
    return "";
  }
  if (*kind == "listen-drops") {
    reply(Answer::ok(nullptr));
    services.drops_wanted();
    return "";
  }
  reply(Answer::reject("unknown message kind " + kind->get<std::string>()));
  return "";
}

}  // namespace klarvo
