#pragma once
// Who may talk to klarvo-bridge's browser mode: requests addressed to 127.0.0.1:PORT or
// localhost:PORT (so that no other name can be rebound to the server) that carry this run's token.
#include <optional>
#include <string>
#include <string_view>

namespace klarvo {

// A fresh random token of 256 bits, as lower-case hexadecimal; nothing when the system has no
// randomness to give.
std::optional<std::string> new_access_token();

// Whether a Host header names the server itself.
bool host_allowed(std::string_view host, int port);

// No cookie carries the token: a browser hands cookies to every server on the same host whatever
// its port, so any other local server would receive it. The page's own files hold no secret and
// are served without it; the page reads the token from its address and sends it with each call.
struct RequestCredentials {
  std::string_view query_token = {};   // the `token` query parameter
  std::string_view header_token = {};  // the X-Klarvo-Token header
};

bool token_allowed(const RequestCredentials& request, std::string_view token);

// Compares without leaking, through its timing, where two texts first differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace klarvo
