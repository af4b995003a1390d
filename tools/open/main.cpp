// klarvo-open: the desktop launcher klarvo hands files to.
//   klarvo-open PATH          open with the default application
//   klarvo-open -R PATH       show the file selected in the file manager
//   klarvo-open -a Terminal   start a terminal
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int exec_first(const std::vector<std::vector<std::string>>& candidates) {
  for (const auto& argv : candidates) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());  // returns only when it could not start
  }
  std::fprintf(stderr, "klarvo-open: %s\n", std::strerror(errno));
  return 1;
}

std::string file_uri(const char* path) {
  GFile* file = g_file_new_for_commandline_arg(path);
  char* uri = g_file_get_uri(file);
  std::string out = uri;
  g_free(uri);
  g_object_unref(file);
  return out;
}

std::string parent_folder(const char* path) {
  GFile* file = g_file_new_for_commandline_arg(path);
  GFile* parent = g_file_get_parent(file);
  char* folder = g_file_get_path(parent != nullptr ? parent : file);
  std::string out = folder != nullptr ? folder : ".";
  g_free(folder);
  if (parent != nullptr) g_object_unref(parent);
  g_object_unref(file);
  return out;
}

// The file managers' shared D-Bus interface selects the item; without one, open its folder.
int reveal(const char* path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    const std::string uri = file_uri(path);
    const char* uris[] = {uri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return 0;
    }
  }
  g_clear_error(&error);
  return exec_first({{"xdg-open", parent_folder(path)}});
}

int usage() {
  std::fprintf(stderr, "usage: klarvo-open PATH | -R PATH | -a Terminal\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-R") != 0 && std::strcmp(argv[1], "-a") != 0) {
    return exec_first({{"xdg-open", file_uri(argv[1])}});  // a URI never reads as an option
  }
  if (argc == 3 && std::strcmp(argv[1], "-R") == 0) return reveal(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "-a") == 0 && std::strcmp(argv[2], "Terminal") == 0) {
    return exec_first({{"x-terminal-emulator"}, {"gnome-terminal"}, {"xterm"}});
  }
  return usage();
}
