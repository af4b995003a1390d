#pragma once
// How much browser mode gives one connection. Anyone on the machine can connect before showing the
// token, so what a connection may hold (time, memory, a thread) is bounded before anything is
// known about it; the page itself needs far less of each.
#include <sys/socket.h>

#include <chrono>
#include <cstddef>

namespace klarvo::http_limits {

// A request's head: its request line, every header line and the blank line that ends them.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
// The largest body of any call (/invoke arguments, a /drop's paths).
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// A chunked body also carries its chunk sizes; they may add this much on top.
constexpr std::size_t kChunkFramingBytes = 64 * 1024;

// A connection between requests is closed when nothing arrives for this long. Clients are told
// a shorter time (the library's keep-alive hint of 5 s), so that one which lets it pass a little
// before sending again still finds its connection open.
constexpr auto kIdleTime = std::chrono::seconds(30);
// Once a head has begun, the whole of it must arrive within this, however the bytes trickle.
constexpr auto kHeadTime = std::chrono::seconds(3);
// Once its head is in, the whole body must arrive within this.
constexpr auto kBodyTime = std::chrono::seconds(5);
// An answer is given up when the client takes none of it for this long.
constexpr auto kWriteStallTime = std::chrono::seconds(5);

// Connections waiting for a head hold no thread; past this many (or half of the descriptors the
// process may open, if fewer), the longest waiting is dropped.
constexpr std::size_t kMaxWaitingConnections = 1024;
// Threads answering requests whose head is in. Calls that wait on a job hold one each, as does
// every open event stream.
constexpr std::size_t kRequestThreads = 64;
// Threads answering what does not carry the token: the page's own files and requests that are
// refused. They write with a shorter patience and close the connection after each answer, so a
// client that asks for much and reads nothing holds one of them briefly and never the others.
constexpr std::size_t kOpenThreads = 4;
constexpr auto kOpenWriteStallTime = std::chrono::seconds(1);
// Heads waiting for an open-lane thread; past this, a further one is answered 503 at once.
constexpr std::size_t kMaxOpenQueue = 256;
// Connections the kernel completes before the server takes them.
constexpr int kListenBacklog = SOMAXCONN;

}  // namespace klarvo::http_limits
