#pragma once
// The command bridge's native side: the table of named commands, how each reads its arguments,
// and where it runs. Inline commands answer before dispatch returns; worker commands answer later
// from a worker thread. Either way the answer is delivered exactly once through `Respond`.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.h"
#include "base/json_input.h"
#include "base/record.h"
#include "base/worker_pool.h"
#include "platform/platform.h"
#include "texts/text.h"

namespace klarvo {

// A command's answer: a JSON value, or a rejection text; one of klarvo's own texts also as a Text,
// so that a front end in another language can say it in its own.
struct Answer {
  json value;
  std::optional<std::string> rejection;
  std::optional<Text> rejection_text;

  static Answer ok(json v) { return {std::move(v), std::nullopt, std::nullopt}; }
  static Answer reject(std::string why) { return {nullptr, std::move(why), std::nullopt}; }
  static Answer reject(Text why) { return {nullptr, render_message(why), std::move(why)}; }
};

using Respond = std::function<void(Answer)>;

struct CommandContext {
  AppHandle& app;
  WorkerPool& workers;
  const Platform& platform;
};

struct Command {
  std::string_view name;
  bool worker = false;
  // Reads the call's arguments and answers, at once or from a worker.
  std::function<void(const JsonView& args, const CommandContext&, Respond)> handle;
};

// All of klarvo's commands.
const std::vector<Command>& command_table();

class Dispatcher {
 public:
  Dispatcher(AppHandle& app, WorkerPool& workers, const Platform& platform = default_platform())
      : context_{app, workers, platform} {}

  // Runs the named command (exact, case-sensitive). Returns false, without answering, when the
  // table has no such name; run_request then refuses the call.
  bool dispatch(std::string_view name, const JsonView& args, Respond respond) const;

 private:
  CommandContext context_;
};

// ---- building commands ----

// Reads argument `key` of `command`, wrapping any reason as
// "invalid args `{key}` for command `{command}`: {reason}".
template <class T>
Result<T> read_argument(const JsonView& args, std::string_view key, std::string_view command) {
  const auto wrap = [&](std::string_view reason) {
    return Result<T>::failure("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                              "`: " + std::string(reason));
  };
  if (!args.value().is_object()) return wrap("invalid type: " + describe_json_value(args.value()) + ", expected a map");
  if (args.repeats_key(key)) {
    return wrap("duplicate field `" + std::string(key) + "`");
  }
  if (args.find(key) == nullptr) return wrap("missing field `" + std::string(key) + "`");
  Result<T> value = read_value<T>(args.member(key));
  if (!value) return wrap(value.error());
  return value;
}

Command inline_command(std::string_view name, std::function<Answer(const CommandContext&)> run);

template <class Arg>
Command inline_command(std::string_view name, std::string_view key,
                       std::function<Answer(const Arg&, const CommandContext&)> run) {
  return {name, false, [name, key, run](const JsonView& args, const CommandContext& context, Respond respond) {
            Result<Arg> arg = read_argument<Arg>(args, key, name);
            if (!arg) return respond(Answer::reject(arg.error()));
            respond(run(arg.value(), context));
          }};
}

// Runs `work` on a worker thread and answers what it gives. When the work throws, the answer is
// `fallback(description of the failure)` instead; the description is empty for a throw that carries
// none (not a std::exception), which the fallback names in its own words.
void answer_from_worker(const CommandContext& context, Respond respond, std::function<json()> work,
                        std::function<json(std::string_view failure)> fallback);

// A command whose work runs on a worker thread; `fallback(argument, failure)` answers for work
// that throws.
template <class Arg, class R>
Command worker_command(std::string_view name, std::string_view key,
                       std::function<R(const Arg&, const CommandContext&)> work,
                       std::function<R(const Arg&, std::string_view failure)> fallback) {
  return {name, true, [name, key, work, fallback](const JsonView& args, const CommandContext& context, Respond respond) {
            Result<Arg> read = read_argument<Arg>(args, key, name);
            if (!read) return respond(Answer::reject(read.error()));
            auto arg = std::make_shared<const Arg>(std::move(read).value());
            answer_from_worker(
                context, std::move(respond), [arg, context, work] { return write_value(work(*arg, context)); },
                [arg, fallback](std::string_view failure) { return write_value(fallback(*arg, failure)); });
          }};
}

}  // namespace klarvo
