/*
 * Holds the helpers the window's other code leans on: the page's address and its origin, the
 * parsing that brings other addresses into comparable form, the hop to the main thread, and the
 * turning of file URIs into paths.
 */
#include <glib.h>

#include <cctype>

#include "base/ascii.h"
#include "shell.h"

namespace klarvo {

const PageSource& page_source() {
#ifdef KLARVO_DEV_SERVER
  static const PageSource source{"http://127.0.0.1:1430/", {"http", "127.0.0.1", 1430}, true};
#else
  static const PageSource source{std::string(kPageScheme) + "://app/index.html", {kPageScheme, "app", -1}, false};
#endif
  return source;
}

std::optional<Address> parse_address(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return std::nullopt;
  const auto lower = [](const char* text) { return ascii_lower(text != nullptr ? text : ""); };
  Address address{lower(g_uri_get_scheme(parsed)), lower(g_uri_get_host(parsed)), g_uri_get_port(parsed)};
  g_uri_unref(parsed);
  return address;
}

void run_on_main_thread(std::function<void()> task) {
  // The task is queued even when the caller is on the main thread, so it does not run inside this
  // call.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::vector<std::string> local_paths(const char* const* uris) {
  std::vector<std::string> paths;
  for (; uris != nullptr && *uris != nullptr; ++uris) {
    if (char* path = g_filename_from_uri(*uris, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

}  // namespace klarvo
