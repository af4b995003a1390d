/*
 * Parses one message from the page, checks its members and carries it out according to its `kind`.
 * Each path leads to a single reply: most answer here through `answer`, while an "invoke" hands
 * `reply` on to run_request.
 */
#include "shell/page_request.h"

namespace klarvo {
namespace {

// Null stands for both a missing member and one that is not a string. The pointer leads into the
// parsed message, so it is used only while that lives.
const json* text_member(const JsonView& message, std::string_view key) {
  const json* value = message.find(key);
  return value != nullptr && value->is_string() ? value : nullptr;
}

}  // namespace

std::string handle_page_message(std::string_view text, const Dispatcher& dispatcher, const WindowServices& services,
                                const Reply& reply) {
  // Returns the empty command name, so a branch can answer and leave in one statement.
  const auto answer = [&reply](const Answer& a) {
    reply(answer_message(a));
    return std::string();
  };
  Result<JsonInput> parsed = parse_json_input(text);
  if (!parsed) return answer(Answer::reject("message is not JSON: " + parsed.error()));
  const JsonView message(parsed.value());
  const json* kind = message.value().is_object() ? text_member(message, "kind") : nullptr;
  if (kind == nullptr) return answer(Answer::reject("message has no text `kind`"));
  if (*kind == "invoke") {
    const json* cmd = text_member(message, "cmd");
    if (cmd == nullptr) return answer(Answer::reject("message has no text `cmd`"));
    const std::string name = cmd->get<std::string>();
    // `reply` now belongs to the command, so this branch must not answer as well.
    run_request(dispatcher, {std::nullopt, name, request_arguments(message)}, reply);
    return name;
  }
  if (*kind == "clipboard") {
    const json* clip = text_member(message, "text");
    if (clip == nullptr) return answer(Answer::reject("message has no text `text`"));
    services.write_clipboard(clip->get<std::string>());
    return answer(Answer::ok(nullptr));
  }
  if (*kind == "listen-drops") {
    // The answer goes first, so that whatever the callback sets off comes after it.
    answer(Answer::ok(nullptr));
    services.drops_wanted();
    return "";
  }
  if (*kind == "open-dialog") {
    const json* folders = message.find("folders");
    // Checked before the answer below, because a rejection after it would be a second reply. A
    // missing `folders` means false.
    if (folders != nullptr && !folders->is_boolean()) return answer(Answer::reject("`folders` is not true or false"));
    answer(Answer::ok(nullptr));
    services.open_chooser(folders != nullptr && folders->get<bool>());
    return "";
  }
  return answer(Answer::reject("unknown message kind " + kind->get<std::string>()));
}

}  // namespace klarvo
