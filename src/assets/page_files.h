#pragma once
// The built page, carried inside the executable and served from memory by the window and by
// klarvo-bridge's browser mode.
#include <string_view>
#include <vector>

namespace klarvo {

struct PageFile {
  std::string_view path;   // as served: "/index.html", "/assets/index-….js"
  std::string_view bytes;
};

// Every file of the built page, sorted by path.
const std::vector<PageFile>& embedded_page_files();

// The file served at a request path ("/" is "/index.html"), or nullptr.
const PageFile* find_page_file(std::string_view path);

// The Content-Type header of a file, by its extension.
std::string_view content_type_for(std::string_view path);

// The page's scripts, styles and connections come from its own origin only. Images may also come
// from the window's thumbnail scheme.
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' klarvo-asset: data:; connect-src 'self'; font-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-src 'none'; frame-ancestors 'none'";

}  // namespace klarvo
