// The window draws with cairo and the page is painted by the CPU, yet GTK and WebKit each load
// Mesa to ask what OpenGL could do, and with it all of LLVM: some 25 MiB in the window's own
// process that nothing uses. These switches keep the window's process from asking. WebKit's web
// process still opens Mesa, as it will not start without a display for OpenGL.
#include <glib.h>

#include <array>

#include "shell.h"

namespace klarvo {
namespace {

struct Switch {
  const char* name;
  const char* value;
  bool set_here = false;
};

// GTK 3 then never opens GLX to pick its visuals; WebKit never makes an EGL display to learn
// which buffers it could share with the web process, nor to find the graphics device for it.
std::array<Switch, 3> switches{{
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"},
}};

}  // namespace

void draw_without_gl() {
  for (Switch& each : switches) {
    // Whoever started klarvo with one of them set knows better.
    if (g_getenv(each.name) != nullptr) continue;
    each.set_here = g_setenv(each.name, each.value, FALSE) != FALSE;
  }
}

void forget_drawing_switches() {
  for (Switch& each : switches) {
    if (!each.set_here) continue;
    g_unsetenv(each.name);
    each.set_here = false;
  }
}

}  // namespace klarvo
