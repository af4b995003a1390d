// The desktop notification at the end of a batch. Someone looking at the window already sees the
// page's own summary, so only a window in the background sends one. Each replaces the one before.
#include <string>

#include "app/version.h"
#include "shell.h"
#include "texts/text.h"

namespace klarvo {

std::string batch_done_text(std::uint32_t done, std::uint32_t failed) {
  const Text finished{done == 1 ? "window.batch_done.one" : "window.batch_done.many", {{"done", done}}};
  if (failed == 0) return render(message_language(), finished);
  return render(message_language(), Text{"window.batch_done.with_failures", {{"done", to_json(finished)}, {"failed", failed}}});
}

bool send_batch_notice(GtkWindow* window, const std::string& text) {
  if (gtk_window_is_active(window)) return false;
  GNotification* notice = g_notification_new(std::string(kProductName).c_str());
  g_notification_set_body(notice, text.c_str());
  // Without a notification service the notice is lost; the page has shown the summary anyway.
  g_application_send_notification(g_application_get_default(), "batch-done", notice);
  g_object_unref(notice);
  return true;
}

}  // namespace klarvo
