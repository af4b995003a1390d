/*
 * Runs a table of navigation requests against one page address and checks the verdict for each.
 * The page's own address may load in place, clicked or not, but not in a new window. Another
 * address is opened outside only if its scheme is http, https, mailto or tel and the user chose
 * it, by a link that asks for a new window or by a click with Ctrl or Shift. The other rows are
 * refused, so a script can neither move the page away nor open a window.
 */
#include "shell/navigation.h"

#include <gtest/gtest.h>

namespace klarvo {
namespace {

TEST(Navigation, WindowStaysOnThePageAndSendsChosenLinksOut) {
  // Host and port both count in the match: the rows for "other" and for port 8080 share the page's
  // scheme and are still refused.
  const Address page{"klarvo", "app", -1};
  using enum NavigationVerdict;
  using K = NavigationKind;
  const struct {
    Address to;
    K kind;
    // For a new window this flag alone separates a link with target=_blank from window.open. For a
    // navigation in place, the next flag must be set as well.
    bool link_click;
    bool control_or_shift;
    NavigationVerdict verdict;
  } cases[] = {
      {{"klarvo", "app", -1}, K::kNavigate, false, false, kAllow},         // loading the page
      {{"klarvo", "app", -1}, K::kNavigate, true, false, kAllow},          // a link within the page
      {{"klarvo", "app", -1}, K::kNewWindow, true, false, kRefuse},        // never a second window
      {{"klarvo", "other", -1}, K::kNavigate, false, false, kRefuse},
      {{"klarvo", "app", 8080}, K::kNavigate, false, false, kRefuse},
      {{"https", "example.com", -1}, K::kNavigate, true, false, kRefuse},  // a plain click goes nowhere
      {{"https", "example.com", -1}, K::kNewWindow, true, false, kOpenExternally},  // target=_blank
      {{"https", "example.com", -1}, K::kNavigate, true, true, kOpenExternally},    // Ctrl or Shift
      {{"http", "example.com", 80}, K::kNewWindow, true, false, kOpenExternally},
      {{"mailto", "", -1}, K::kNewWindow, true, false, kOpenExternally},
      {{"tel", "", -1}, K::kNavigate, true, true, kOpenExternally},
      {{"https", "example.com", -1}, K::kNewWindow, false, false, kRefuse},  // window.open from a script
      {{"https", "example.com", -1}, K::kNavigate, false, false, kRefuse},   // location from a script
      {{"file", "", -1}, K::kNewWindow, true, false, kRefuse},
      {{"ftp", "example.com", -1}, K::kNavigate, true, true, kRefuse},
      {{"javascript", "", -1}, K::kNavigate, true, true, kRefuse},
      {{"data", "", -1}, K::kNavigate, false, false, kRefuse},
      {{"about", "", -1}, K::kNavigate, false, false, kRefuse},
      {{"klarvo-asset", "localhost", -1}, K::kNavigate, true, false, kRefuse},
  };
  for (const auto& c : cases) {
    const NavigationRequest request{c.to, c.kind, c.link_click, c.control_or_shift};
    EXPECT_EQ(decide_navigation(request, page), c.verdict) << c.to.scheme << "://" << c.to.host << ":" << c.to.port;
  }
}

}  // namespace
}  // namespace klarvo
