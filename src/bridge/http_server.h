#pragma once
// klarvo-bridge's browser mode: the built page and the command dispatcher over HTTP on 127.0.0.1,
// so that the page runs in an ordinary browser.
//   GET  /, /index.html, /assets/…   the page's files
//   POST /invoke/NAME                the args object in, {"ok": …} or {"err": …} out
//   GET  /events                     server-sent events: {"event", "payload"} and {"drag_drop"}
//   GET  /asset?path=P               a file of the thumbnail cache
//   POST /drop   {"paths": […]}      the paths reach the page as one drop
//   POST /emit   {"event", "payload"} an application event for every listener
// Every request needs a Host header naming the server. The page's own files hold no secret and are
// served without the token (the page reads it from the address it was opened at); every other
// request needs this run's token (query `token` or header X-Klarvo-Token). Anything else is refused
// with 403 before it does anything, and before its body is read. How long and how large a request may be is in bridge/http_limits.h.
namespace klarvo {

// Binds 127.0.0.1:`port` (0 picks a free one), writes "http://127.0.0.1:PORT/?token=TOKEN\n" to
// `out_fd`, and serves until SIGINT, SIGTERM or SIGHUP, which stop every job. Returns the process
// exit status: 128 + the signal's number, or 1 when the server could not serve.
int serve_http(int port, int out_fd);

}  // namespace klarvo
