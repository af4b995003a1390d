// The window draws with cairo and the page is painted by the CPU, yet GTK and WebKit each load
// Mesa to ask what OpenGL could do, and with it all of LLVM: some 25 MiB in the window's own
// process that nothing uses. These switches keep the window's process from asking. WebKit's web
// process still opens Mesa, as it will not start without a display for OpenGL.
#include <glib.h>

#include <array>
#include <string>
#include <vector>

#include "process/process.h"
#include "shell.h"

namespace klarvo {
namespace {

struct Switch {
  const char* name;
  const char* value;
};

// GTK 3 then never opens GLX to pick its visuals; WebKit never makes an EGL display to learn
// which buffers it could share with the web process, nor to find the graphics device for it.
constexpr std::array<Switch, 3> switches{{
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"},
}};

}  // namespace

void draw_without_gl() {
  std::vector<std::string> set_here;
  for (const Switch& each : switches) {
    // Whoever started klarvo with one of them set knows better, and so may the programs it starts.
    if (g_getenv(each.name) != nullptr) continue;
    if (g_setenv(each.name, each.value, FALSE)) set_here.emplace_back(each.name);
  }
  // Taking them out of the environment again later would race with WebKit's threads reading it.
  keep_from_children(std::move(set_here));
}

}  // namespace klarvo
