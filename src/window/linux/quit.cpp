// Quitting. While jobs run, closing the window or choosing the quit item first asks; quitting
// then stops every job and waits, for a bounded time, until each has stopped its program and
// removed its unfinished output, so nothing keeps running or lies half-written after klarvo.
#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <string>

#include "app/job_registry.h"
#include "shell.h"
#include "texts/text.h"

namespace klarvo {
namespace {

// A job's program gets SIGTERM, and SIGKILL two seconds later; this leaves room for both.
constexpr auto kJobsEndWithin = std::chrono::seconds(5);
constexpr guint kPollMilliseconds = 50;

enum Response { kContinue = 1, kQuit = 2 };

void quit_when_jobs_ended(std::chrono::steady_clock::time_point deadline) {
  if (running_jobs().running() == 0 || std::chrono::steady_clock::now() >= deadline) {
    g_application_quit(g_application_get_default());
    return;
  }
  auto* until = new std::chrono::steady_clock::time_point(deadline);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPollMilliseconds,
      [](gpointer data) -> gboolean {
        quit_when_jobs_ended(*static_cast<std::chrono::steady_clock::time_point*>(data));
        return G_SOURCE_REMOVE;
      },
      until, [](gpointer data) { delete static_cast<std::chrono::steady_clock::time_point*>(data); });
}

void on_quit_answer(GtkDialog* dialog, gint response, gpointer data) {
  auto& main = *static_cast<MainWindow*>(data);
  main.quit_question = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response != kQuit) return;
  gtk_widget_hide(main.window);
  stop_jobs_and_quit();
}

void ask_before_quitting(MainWindow& main, std::size_t jobs) {
  if (main.quit_question != nullptr) return gtk_window_present(GTK_WINDOW(main.quit_question));
  const Language language = message_language();
  const std::string question =
      render(language, Text{jobs == 1 ? "window.quit.question_one" : "window.quit.question_many", {{"jobs", jobs}}});
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(main.window), flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                             "%s", question.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), render(language, "window.quit.continue").c_str(), kContinue,
                         render(language, "window.quit.quit").c_str(), kQuit, nullptr);
  // Enter or Escape keep the jobs; ending them takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kContinue);
  g_signal_connect(dialog, "response", G_CALLBACK(on_quit_answer), &main);
  main.quit_question = dialog;
  gtk_widget_show(dialog);
}

}  // namespace

void stop_jobs_and_quit() {
  running_jobs().cancel_all();
  quit_when_jobs_ended(std::chrono::steady_clock::now() + kJobsEndWithin);
}

void request_quit(MainWindow& main) {
  const std::size_t jobs = running_jobs().running();
  if (jobs == 0) return g_application_quit(g_application_get_default());
  ask_before_quitting(main, jobs);
}

void install_quit_handling(MainWindow& main) {
  g_signal_connect(main.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     request_quit(*static_cast<MainWindow*>(data));
                     return TRUE;  // the window stays until the application quits
                   }),
                   &main);
  // Ending the session ends klarvo the same way, without a question nobody could answer.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, [](gpointer) -> gboolean {
      stop_jobs_and_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
}

}  // namespace klarvo
