// The page's messages arrive through a WebKit script message handler with reply; each is answered
// on the main thread, whichever thread the command finished on. Events and drops go the other way
// as calls of the function the page's bridge module put in place.
#include "shell.h"
#include "shell/page_request.h"

namespace klarvo {
namespace {

// The commands only the window answers; klarvo-bridge knows no such names.
constexpr char kNotifyBatchDone[] = "notify_batch_done";
// JSON compares with these as plain strings, so a message whose "cmd" is missing or no string
// matches neither and goes on to the dispatcher.
constexpr char kGetLanguage[] = "get_language";

}  // namespace

// Members are built in the order the class declares them, so workers_ exists before dispatcher_ is
// handed it. Keep that order in shell.h.
PageBridge::PageBridge(WebKitWebView* view, std::function<void(bool folders)> open_chooser)
    : view_(view), open_chooser_(std::move(open_chooser)), dispatcher_(*this, workers_) {
  // GObject sets view_ to null when the view is destroyed. A command may finish after that, so
  // code using view_ checks it first.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "klarvo", nullptr);
  // The part after "::" is the handler name registered above; the two must match or no message
  // arrives.
  g_signal_connect(content, "script-message-with-reply-received::klarvo", G_CALLBACK(on_message), this);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  // WebKit lends the reply and the context only for this call, while an answer may come much
  // later. Both references taken here are given back in answer(), so each path has to end in
  // exactly one call of it.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));

  // Only klarvo's own page may call: whatever the view shows must be the page's origin.
  const std::optional<Address> shown =
      self->view_ != nullptr ? parse_address(webkit_web_view_get_uri(self->view_)) : std::nullopt;
  // The empty command name keeps on_answered from hearing of a refused message.
  if (!shown || !same_origin(*shown, page_source().origin) || !jsc_value_is_string(value)) {
    self->answer(reply, context, "", answer_message(Answer::reject("refused")));
    return TRUE;
  }

  char* text = jsc_value_to_string(value);
  const std::string message = text != nullptr ? text : "";
  g_free(text);
  std::string window_command_name;
  // The window's own commands are answered at once, on this thread; a message that gives nothing
  // here goes to the dispatcher.
  if (std::optional<Answer> answered = self->window_command(message, window_command_name)) {
    self->answer(reply, context, window_command_name, answer_message(*answered));
    return TRUE;
  }
  // The command's name is known only when handle_page_message returns, yet the callback has to be
  // made before that. Both share this string; the answer reads it from a queued main-thread task,
  // which runs after this function has filled it in.
  auto command = std::make_shared<std::string>();
  const WindowServices services{
      .write_clipboard =
          [](const std::string& clip) {
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), clip.c_str(),
                                   static_cast<gint>(clip.size()));
          },
      .drops_wanted = [self] { self->drops_wanted(); },
      .open_chooser = [self](bool folders) { self->open_chooser_(folders); },
  };
  *command = handle_page_message(message, self->dispatcher_, services, [self, reply, context, command](const json& a) {
    // The JSON is captured by copy because the callback's reference need not outlive the callback,
    // and the task runs later.
    run_on_main_thread([self, reply, context, command, a] { self->answer(reply, context, *command, a); });
  });
  return TRUE;
}

// Answers the window's own commands, or nothing for every other message.
std::optional<Answer> PageBridge::window_command(std::string_view message, std::string& name) {
  Result<JsonInput> parsed = parse_json_input(message);
  if (!parsed || !parsed.value().root.is_object()) return std::nullopt;
  const json& root = parsed.value().root;
  if (root.value("kind", json()) != "invoke") return std::nullopt;
  const json command = root.value("cmd", json());
  if (command == kGetLanguage) {
    name = kGetLanguage;
    return Answer::ok(std::string(language_code(message_language())));
  }
  if (command != kNotifyBatchDone) return std::nullopt;
  name = kNotifyBatchDone;

  const std::optional<JsonView> given = request_arguments(JsonView(parsed.value()));
  const JsonInput no_arguments{json::object(), {}};
  // Missing and null arguments both become an empty object, so read_argument meets the same shape
  // either way.
  const JsonView args = given && !given->value().is_null() ? *given : JsonView(no_arguments);
  const Result<std::uint32_t> done = read_argument<std::uint32_t>(args, "done", kNotifyBatchDone);
  if (!done) return Answer::reject(done.error());
  const Result<std::uint32_t> failed = read_argument<std::uint32_t>(args, "failed", kNotifyBatchDone);
  if (!failed) return Answer::reject(failed.error());
  if (view_ == nullptr) return Answer::ok(nullptr);
  const std::string notice = batch_done_text(done.value(), failed.value());
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  // The order of the tests matters: on_notified runs only when a notice was really sent. The page
  // gets the same ok whether or not the desktop was told.
  if (GTK_IS_WINDOW(window) && send_batch_notice(GTK_WINDOW(window), notice) && on_notified) on_notified(notice);
  return Answer::ok(nullptr);
}

// Uses up one reference to the reply and one to the context, so neither may be touched by the
// caller afterwards.
void PageBridge::answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& command,
                        const json& message) {
  JSCValue* value = jsc_value_new_string(context, dump_json(message).c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_object_unref(context);
  webkit_script_message_reply_unref(reply);
  if (!command.empty() && on_answered) on_answered(command);
}

void PageBridge::emit(std::string_view event, const json& payload) {
  // The message is built on the calling thread, while payload is still valid, and handed over
  // later on the main thread.
  run_on_main_thread([this, message = event_message(event, payload)] { deliver(message); });
}

void PageBridge::deliver(const json& message) {
  if (view_ == nullptr) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "message", "s", dump_json(message).c_str());
  // The message travels as a named argument, so its text needs no escaping as script. The "?."
  // makes the call do nothing in a document that has no bridge in place, and on_delivered below
  // still reports the hand-over.
  webkit_web_view_call_async_javascript_function(view_, "globalThis.__klarvo?.deliver(message);", -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
  if (on_delivered) on_delivered(message);
}

// Paths add up until the page listens: offers of one and then two files before that arrive as a
// single drop of three.
void PageBridge::offer_files(std::vector<std::string> paths) {
  if (paths.empty()) return;
  offered_files_.insert(offered_files_.end(), paths.begin(), paths.end());
  if (drops_wanted_) drops_wanted();
}

// Reached both when the page asks for drops and from offer_files once it has asked. Clearing the
// list after delivery keeps a second request from repeating the drop.
void PageBridge::drops_wanted() {
  drops_wanted_ = true;
  if (offered_files_.empty()) return;
  deliver(drag_drop_message(offered_files_, {}));
  offered_files_.clear();
}

// Files offered from now on wait for the new document's own request; with the flag left set they
// would be delivered before it listens and then forgotten.
void PageBridge::page_replaced() { drops_wanted_ = false; }

}  // namespace klarvo
