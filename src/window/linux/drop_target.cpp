// File drops on the web view. klarvo answers GTK's drag signals itself and stops them there, so
// WebKit never sees a drop and never navigates to a dropped file. GTK reports a leave just before
// every drop, so a leave is held back until the main loop is idle and forgotten if a drop follows.
#include "shell.h"

namespace klarvo {
namespace {

// Turns GTK's drag signals into the enter, over, leave and drop messages that a DropTarget sends
// through the bridge. Paths come asynchronously: a motion or drop asks for them, and on_data hands
// them over later. The flags entered_, awaiting_paths_ and dropping_ therefore tell which request
// an arrival answers, and last_ supplies the position its message carries. A drag ends in reset(),
// after which a late arrival finds no flag set and is ignored.
GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  for (GList* it = gdk_drag_context_list_targets(context); it != nullptr; it = it->next) {
    if (GDK_POINTER_TO_ATOM(it->data) == uri_list()) return true;
  }
  return false;
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!offers_files(context)) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (static_cast<DropTarget*>(data)->motion({static_cast<double>(x), static_cast<double>(y)})) {
    gtk_drag_get_data(view, context, uri_list(), time);
  }
  return TRUE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) { static_cast<DropTarget*>(data)->leave(); }

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!offers_files(context)) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  static_cast<DropTarget*>(data)->drop({static_cast<double>(x), static_cast<double>(y)});
  gtk_drag_get_data(view, context, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  // This signal has no return value to stop it with, so the emission is stopped by name before
  // WebKit's own handler gets the data.
  g_signal_stop_emission_by_name(view, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(selection);
  std::vector<std::string> paths = local_paths(uris);
  g_strfreev(uris);
  auto* target = static_cast<DropTarget*>(data);
  // Read before paths_arrived, whose reset() clears the flag; read afterwards, it would be false
  // and the drag would never be finished.
  const bool dropping = target->dropping();
  target->paths_arrived(std::move(paths));
  if (dropping) gtk_drag_finish(context, TRUE, FALSE, time);
}

}  // namespace

void DropTarget::connect(WebKitWebView* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

// Returns true only for a drag's first motion, telling on_motion to request the paths. If motions
// come at (10, 20) and (12, 20) before the paths do, the second only updates last_, and the enter
// message then carries (12, 20).
bool DropTarget::motion(DropPoint at) {
  cancel_leave();
  last_ = at;
  if (!entered_) {
    entered_ = true;
    awaiting_paths_ = true;
    return true;
  }
  if (!awaiting_paths_) bridge_.deliver(drag_over_message(at));
  return false;
}

void DropTarget::paths_arrived(std::vector<std::string> paths) {
  if (dropping_) {
    bridge_.deliver(drag_drop_message(paths, last_));
    reset();
  } else if (awaiting_paths_) {
    awaiting_paths_ = false;
    bridge_.deliver(drag_enter_message(paths, last_));
  }
}

void DropTarget::leave() {
  cancel_leave();
  pending_leave_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DropTarget*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; cancel_leave
        // would otherwise remove a source that no longer exists.
        self->pending_leave_ = 0;
        if (self->entered_ && !self->dropping_) {
          self->bridge_.deliver(drag_leave_message());
          self->reset();
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void DropTarget::drop(DropPoint at) {
  cancel_leave();
  last_ = at;
  dropping_ = true;
}

void DropTarget::cancel_leave() {
  if (pending_leave_ != 0) g_source_remove(pending_leave_);
  pending_leave_ = 0;
}

void DropTarget::reset() {
  entered_ = false;
  awaiting_paths_ = false;
  dropping_ = false;
}

}  // namespace klarvo
