#pragma once
// klarvo's window on Linux: GTK 3 and WebKitGTK. Everything toolkit-specific lives in this folder.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/page_messages.h"
#include "app/request_envelope.h"
#include "base/app_handle.h"
#include "base/worker_pool.h"
#include "shell/menu.h"
#include "shell/navigation.h"

namespace klarvo {

// Where the page comes from: the embedded files, or in a development build the development
// server.
struct PageSource {
  std::string url;
  Address origin;
  bool developer_tools = false;
};
const PageSource& page_source();

inline constexpr char kPageScheme[] = "klarvo";
inline constexpr char kThumbnailScheme[] = "klarvo-asset";

// The parts of an address that decide, or nothing when it does not parse.
std::optional<Address> parse_address(const char* uri);

// Before GTK starts, and before any other thread: keeps GTK and WebKit in this process from loading
// OpenGL, which the window never draws with. The switches stay set for WebKit's own processes, but
// no program klarvo starts (a file manager, a browser, a terminal) inherits them.
void draw_without_gl();

// Runs `task` on the main thread, after what is already queued there. Safe from any thread.
void run_on_main_thread(std::function<void()> task);

// The bridge between the page and the dispatcher, and the way events and drops reach the page.
class PageBridge final : public AppHandle {
 public:
  PageBridge(WebKitWebView* view, std::function<void(bool folders)> open_chooser);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  void emit(std::string_view event, const json& payload) override;
  // Main thread: hands one message (an event or a drag-and-drop notification) to the page.
  void deliver(const json& message);
  // Main thread: files klarvo was asked to open; they reach the page as one drop once it listens.
  void offer_files(std::vector<std::string> paths);
  // Main thread: a new document was loaded, which has not asked for drops yet.
  void page_replaced();

  // Main thread, after each answer to an "invoke" message and each delivery (the test control
  // watches them).
  std::function<void(const std::string& command)> on_answered;
  std::function<void(const json& message)> on_delivered;
  // Main thread, after each desktop notification sent.
  std::function<void(const std::string& text)> on_notified;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& command, const json& message);
  void drops_wanted();
  std::optional<Answer> window_command(std::string_view message, std::string& name);

  WebKitWebView* view_;  // cleared when the view goes
  std::function<void(bool folders)> open_chooser_;
  WorkerPool workers_;
  Dispatcher dispatcher_;
  bool drops_wanted_ = false;
  std::vector<std::string> offered_files_;
};

// Turns the web view's drag-and-drop signals into the page's enter/over/drop/leave notifications
// with local paths, and keeps WebKit itself from ever seeing a drop (it would open the file).
class DropTarget {
 public:
  explicit DropTarget(PageBridge& bridge) : bridge_(bridge) {}
  void connect(WebKitWebView* view);

  // The steps of a drag, also driven directly by the test control.
  bool motion(DropPoint at);                           // true when the dragged paths are still needed
  void paths_arrived(std::vector<std::string> paths);  // the dragged items, as local paths
  void leave();
  void drop(DropPoint at);
  bool dropping() const { return dropping_; }

 private:
  void cancel_leave();
  void reset();

  PageBridge& bridge_;
  bool entered_ = false;
  bool awaiting_paths_ = false;
  bool dropping_ = false;
  DropPoint last_;
  guint pending_leave_ = 0;
};

// Local paths of a text/uri-list; items that are no local file are left out.
std::vector<std::string> local_paths(const char* const* uris);

struct MainWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* menu_bar = nullptr;
  std::unique_ptr<PageBridge> bridge;
  std::unique_ptr<DropTarget> drops;
  GtkWidget* quit_question = nullptr;  // while it is asked
  GtkFileChooserNative* chooser = nullptr;  // while it is shown
  // Hands a link the user sends out to the system's default application.
  std::function<void(const std::string& uri)> open_link;
};

MainWindow* create_main_window(GtkApplication* app);
// The menu bar in the window's language (message_language()), with its shortcuts installed on the
// window. Every item shows the template of its key; relabel_menu_bar says them all again in the
// current language.
GtkWidget* build_menu_bar(MainWindow& main);
void set_label_key(GtkWidget* item, std::string_view key);
void relabel_menu_bar(MainWindow& main);
// The language menu (language_menu.cpp): radio items for the system's language, Swedish and English.
// A choice is remembered in the settings file, relabels the menus, becomes message_language() and is
// told to the page as the event "klarvo:language" with "sv" or "en".
GtkWidget* build_language_menu(MainWindow& main);
// At start, before any window: the remembered choice, else the desktop's language.
void adopt_window_language();
void register_page_schemes(WebKitWebContext* context);
// The file chooser (file_chooser.cpp): files, or with `folders` folders, several at once; what is
// chosen reaches the page as one drop. `finish_chooser` closes it with these paths, none when cancelled.
void open_chooser(MainWindow& main, bool folders);
void finish_chooser(MainWindow& main, std::vector<std::string> paths);
// Ctrl+V (clipboard_files.cpp): files copied in a file manager become one drop; a text field of the
// page, or a clipboard without files, gets the ordinary paste.
void paste(MainWindow& main);
void install_navigation_policy(MainWindow& main);
void show_about_dialog(GtkWindow* parent);
// The end of a batch, told to the desktop (batch_notice.cpp): "12 filer klara · 1 fel". Sent only
// while the window is not the active one; true when sent.
std::string batch_done_text(std::uint32_t done, std::uint32_t failed);
bool send_batch_notice(GtkWindow* window, const std::string& text);
// Quitting (quit.cpp): closing the window and the quit item ask first while jobs run.
void install_quit_handling(MainWindow& main);
void request_quit(MainWindow& main);
// Stops every job, waits a bounded time for them to end, then quits. No question.
void stop_jobs_and_quit();
// The test control (test_control.cpp): taken at the very start, before any other program is
// started; started once the window exists. Both do nothing in a normal start.
void take_test_control_descriptor();
void start_test_control(MainWindow& main);

}  // namespace klarvo
