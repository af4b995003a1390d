#pragma once
// klarvo-bridge's JSON Lines protocol: one request object a line in, one answer or event a line
// out. Every request is dispatched as soon as it is read; worker answers come in any order.
// SIGINT, SIGTERM and SIGHUP stop every job and end the reading.
namespace klarvo {

// Serves requests read from `in_fd` until its end, writing to `out_fd`; returns once every
// answer has been written. Returns the process exit status: 0, or 128 + N after signal N.
int serve_json_lines(int in_fd, int out_fd);

}  // namespace klarvo
