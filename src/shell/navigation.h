#pragma once
// Where the window may go. It shows klarvo's page and nothing else: a navigation stays on the
// page's own origin or does not happen, no window is ever opened, and a link the user clicks
// with intent (target "_blank", or Control or Shift held) to a mail, telephone or web address is
// handed to the system's default application instead.
#include <string>
#include <string_view>

namespace klarvo {

// The parts of a parsed address that decide; scheme and host lower-case, port -1 when absent.
struct Address {
  std::string scheme;
  std::string host;
  int port = -1;
};

enum class NavigationKind { kNavigate, kNewWindow };

struct NavigationRequest {
  Address address;
  NavigationKind kind = NavigationKind::kNavigate;
  bool link_click = false;        // the user clicked a link
  bool control_or_shift = false;  // with Control or Shift held
};

enum class NavigationVerdict { kAllow, kOpenExternally, kRefuse };

bool same_origin(const Address& a, const Address& b);

NavigationVerdict decide_navigation(const NavigationRequest& request, const Address& page_origin);

// The schemes the link opener hands to the system: mailto, tel, http and https.
bool opens_externally(std::string_view scheme);

}  // namespace klarvo
