// The two schemes the web view loads from: klarvo://app/… for the page's files, served from
// memory, and klarvo-asset://localhost/ENCODED-PATH for the thumbnail cache and nothing else.
#include <string>

#include "app/asset_scope.h"
#include "assets/page_files.h"
#include "shell.h"

namespace klarvo {
namespace {

// WebKit takes its own copy of the error, so this one is freed here.
void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The caller keeps its reference to the stream and drops it after this returns; the response holds
// its own.
void respond(WebKitURISchemeRequest* request, GInputStream* stream, std::size_t size, std::string_view type,
             bool page) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  // WebKit wants the bare type here, while the header below carries the full text: "text/html;
  // charset=utf-8" becomes "text/html". Without a semicolon, find gives npos and substr keeps the
  // whole string.
  const std::string mime(type.substr(0, type.find(';')));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (page) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kPageContentSecurityPolicy).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const std::optional<Address> address = parse_address(webkit_uri_scheme_request_get_uri(request));
  const PageFile* file = address && address->host == "app" ? find_page_file(webkit_uri_scheme_request_get_path(request))
                                                           : nullptr;
  if (file == nullptr) return refuse(request);
  // The stream reads the file's bytes in place, with no copy and no free function, so they must
  // stay valid until WebKit has finished reading.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->bytes.data(), static_cast<gssize>(file->bytes.size()),
                                                             nullptr);
  respond(request, stream, file->bytes.size(), content_type_for(file->path), true);
  g_object_unref(stream);
}

// The path is the whole percent-encoded file path after "localhost/".
std::optional<std::string> requested_file(const char* uri) {
  // Without the ENCODED flag GLib decodes the percent escapes, so the path comes back ready for
  // use as a file name.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  std::optional<std::string> file;
  const char* host = g_uri_get_host(parsed);
  const std::string path = g_uri_get_path(parsed);
  // Only the separating slash is dropped: "/%2Ftmp%2Fa.png" decodes to "//tmp/a.png" and yields
  // "/tmp/a.png". A bare "/" names no file.
  if (host != nullptr && std::string_view(host) == "localhost" && path.size() > 1 && path[0] == '/') {
    file = path.substr(1);
  }
  // The host still points into the parsed address, so this comes after its last use; the path was
  // copied.
  g_uri_unref(parsed);
  return file;
}

void serve_thumbnail(WebKitURISchemeRequest* request, gpointer) {
  const std::optional<std::string> path = requested_file(webkit_uri_scheme_request_get_uri(request));
  std::optional<std::string> bytes = path ? read_thumbnail(*path) : std::nullopt;
  if (!bytes) return refuse(request);
  const std::size_t size = bytes->size();
  // The GBytes points into this heap string and deletes it when its last reference goes. A local
  // string would be gone while WebKit was still reading.
  auto* owned = new std::string(std::move(*bytes));
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  // The stream holds its own reference, so the bytes now live as long as it does.
  g_bytes_unref(data);
  respond(request, stream, size, content_type_for(*path), false);
  g_object_unref(stream);
}

}  // namespace

void register_page_schemes(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, kThumbnailScheme, serve_thumbnail, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both schemes count as secure, so thumbnails are not mixed content in the page; only the page's
  // scheme is also enabled for CORS.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kThumbnailScheme);
}

}  // namespace klarvo
