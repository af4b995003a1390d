// The web view never leaves the page and never opens a window: every navigation and new-window
// request is decided from its parsed address (shell/navigation.h); links the user sends out open
// in the system's default application; no download, permission or outside context-menu action.
// Only the user sends a link out: a click the page's own scripts make counts as none.
#include "app/launch_commands.h"
#include "process/process.h"
#include "shell.h"

namespace klarvo {
namespace {

void open_externally(const std::string& uri) {
  // The same launcher the open commands use; its failure has nowhere to be shown.
  (void)launch({default_platform().open_program, uri}, LaunchStreams::kNull);
}

gboolean decide_navigation_policy(MainWindow& main, WebKitNavigationPolicyDecision* decision, NavigationKind kind) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::optional<Address> address = parse_address(uri);
  if (!address) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }
  const NavigationRequest request{
      .address = *address,
      .kind = kind,
      .link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                    webkit_navigation_action_is_user_gesture(action),
      .control_or_shift = (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0,
  };
  switch (decide_navigation(request, page_source().origin)) {
    case NavigationVerdict::kAllow:
      webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
      return TRUE;
    case NavigationVerdict::kOpenExternally:
      main.open_link(uri);
      break;
    case NavigationVerdict::kRefuse:
      break;
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& main = *static_cast<MainWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation_policy(main, WEBKIT_NAVIGATION_POLICY_DECISION(decision), NavigationKind::kNavigate);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return decide_navigation_policy(main, WEBKIT_NAVIGATION_POLICY_DECISION(decision), NavigationKind::kNewWindow);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Only what the view can show is shown; nothing becomes a download.
      if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

// Editing actions stay in the context menu; going back, reloading, opening or saving links and
// images, and the like do not.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  // Drop separators left at the ends.
  for (GList* all; (all = webkit_context_menu_get_items(menu)) != nullptr;) {
    auto* first = WEBKIT_CONTEXT_MENU_ITEM(all->data);
    if (!webkit_context_menu_item_is_separator(first)) break;
    webkit_context_menu_remove(menu, first);
  }
  for (GList* all; (all = webkit_context_menu_get_items(menu)) != nullptr;) {
    auto* last = WEBKIT_CONTEXT_MENU_ITEM(g_list_last(all)->data);
    if (!webkit_context_menu_item_is_separator(last)) break;
    webkit_context_menu_remove(menu, last);
  }
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

}  // namespace

void install_navigation_policy(MainWindow& main) {
  main.open_link = open_externally;
  g_signal_connect(main.view, "decide-policy", G_CALLBACK(on_decide_policy), &main);
  g_signal_connect(main.view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  g_signal_connect(main.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(main.view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(main.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(data)->bridge->page_replaced();
                   }),
                   &main);
  // A crashed page is loaded again rather than leaving an empty window.
  g_signal_connect(main.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                     if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
                       webkit_web_view_load_uri(view, page_source().url.c_str());
                     }
                   }),
                   nullptr);
}

}  // namespace klarvo
