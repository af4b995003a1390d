#include "bridge/http_access.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include "base/ascii.h"

namespace klarvo {
namespace {

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view cookie_value(std::string_view cookies, std::string_view name) {
  while (!cookies.empty()) {
    const std::size_t end = std::min(cookies.find(';'), cookies.size());
    const std::string_view pair = trim_spaces(cookies.substr(0, end));
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    cookies.remove_prefix(std::min(end + 1, cookies.size()));
  }
  return {};
}

}  // namespace

std::optional<std::string> new_access_token() {
  unsigned char bytes[32];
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
  if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) return false;
  const std::string name = ascii_lower(host.substr(0, colon));
  return name == "127.0.0.1" || name == "localhost";
}

std::string token_cookie_name(int port) { return "klarvo_token_" + std::to_string(port); }

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool token_allowed(const RequestCredentials& request, std::string_view token, int port) {
  if (token.empty()) return false;
  if (same_secret(request.query_token, token) || same_secret(request.header_token, token)) return true;
  return request.cookie_counts && same_secret(cookie_value(request.cookies, token_cookie_name(port)), token);
}

}  // namespace klarvo
