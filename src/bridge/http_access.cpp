/*
 * Makes the token for a run and checks a request's Host header and credentials against the
 * server's port and that token.
 */
#include "bridge/http_access.h"

#include <sys/random.h>

#include <cerrno>

#include "base/ascii.h"

namespace klarvo {

std::optional<std::string> new_access_token() {
  unsigned char bytes[32];
  // getrandom may give fewer bytes than asked, so the loop continues from `filled`. The 32 bytes
  // become 64 digits: 0xa7 is written as "a", then "7".
  for (std::size_t filled = 0; filled < sizeof bytes;) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

bool host_allowed(std::string_view host, int port) {
  const std::size_t colon = host.rfind(':');
  // A Host without a port is refused, and the port is compared as text, so "08080" does not match
  // 8080.
  if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) return false;
  const std::string name = ascii_lower(host.substr(0, colon));
  return name == "127.0.0.1" || name == "localhost";
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool token_allowed(const RequestCredentials& request, std::string_view token) {
  if (token.empty()) return false;
  return same_secret(request.query_token, token) || same_secret(request.header_token, token);
}

}  // namespace klarvo
