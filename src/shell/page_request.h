#pragma once
// The window's bridge, as the page speaks to it: one JSON text a message, answered once with
// {"ok": …} or {"err": …} just as klarvo-bridge answers.
//   {"kind": "invoke", "cmd": NAME, "args": {…}}   a command of the dispatcher
//   {"kind": "clipboard", "text": TEXT}            put a text on the clipboard
//   {"kind": "listen-drops"}                       the page is ready for drag-and-drop notifications
//   {"kind": "open-dialog", "folders": BOOL}       show the desktop's file chooser; what is chosen
//                                                  arrives later as one drop, never in the answer
#include <functional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/request_envelope.h"

namespace klarvo {

struct WindowServices {
  std::function<void(const std::string& text)> write_clipboard;
  std::function<void()> drops_wanted;  // called after the answer has been given
  std::function<void(bool folders)> open_chooser;  // called after the answer has been given
};

// Handles one message; `reply` is called exactly once with the answer message, for worker
// commands later and from a worker thread. Returns the command name of an "invoke" message, else "".
std::string handle_page_message(std::string_view text, const Dispatcher& dispatcher, const WindowServices& services,
                                const Reply& reply);

}  // namespace klarvo
