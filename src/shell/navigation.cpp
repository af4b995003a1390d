/*
 * Decides from a request's address, kind and click state whether the window follows it, hands it
 * to the system or refuses it.
 */
#include "shell/navigation.h"

namespace klarvo {

bool opens_externally(std::string_view scheme) {
  return scheme == "mailto" || scheme == "tel" || scheme == "http" || scheme == "https";
}

bool same_origin(const Address& a, const Address& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

NavigationVerdict decide_navigation(const NavigationRequest& request, const Address& page_origin) {
  const Address& to = request.address;
  const bool own_page = same_origin(to, page_origin);
  const bool with_intent = request.kind == NavigationKind::kNewWindow || request.control_or_shift;
  // Intent also rules out the allow branch below, so a Control-click on a link to the page's own
  // https origin goes outside, while the same request without a link click is refused.
  if (request.link_click && with_intent && opens_externally(to.scheme)) return NavigationVerdict::kOpenExternally;
  if (own_page && request.kind == NavigationKind::kNavigate && !request.control_or_shift) {
    return NavigationVerdict::kAllow;
  }
  return NavigationVerdict::kRefuse;
}

}  // namespace klarvo
