// The desktop notification at the end of a batch. Someone looking at the window already sees the
// page's own summary, so only a window in the background sends one. Each replaces the one before.
#include <string>

#include "app/version.h"
#include "shell.h"

namespace klarvo {

std::string batch_done_text(std::uint32_t done, std::uint32_t failed) {
  std::string text = std::to_string(done) + (done == 1 ? " fil klar" : " filer klara");
  if (failed > 0) text += " · " + std::to_string(failed) + " fel";
  return text;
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
