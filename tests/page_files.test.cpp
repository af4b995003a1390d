/*
 * Compares the page files built into the program with the page/dist folder they come from, and
 * checks how a served path finds its file and its content type.
 */
#include "assets/page_files.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace klarvo::testing {
namespace {

TEST(PageFiles, EmbedsEveryBuiltFileByteForByte) {
  const fs::path dist = fs::path(KLARVO_TEST_SOURCE_DIR) / "page/dist";
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++count;
    const std::string served = "/" + fs::relative(entry.path(), dist).generic_string();
    const PageFile* file = find_page_file(served);
    ASSERT_NE(file, nullptr) << served;
    EXPECT_EQ(file->bytes, read_file(entry.path())) << served;
  }
  // The loop finds files that weren't embedded; the equal count finds embedded ones no longer in
  // the folder.
  EXPECT_EQ(embedded_page_files().size(), count);
  // An empty folder would pass the checks above with a count of zero.
  for (const char* required : {"/index.html", "/logo.png", "/favicon.png"}) EXPECT_NE(find_page_file(required), nullptr);
}

TEST(PageFiles, FindsByServedPath) {
  EXPECT_EQ(find_page_file("/"), find_page_file("/index.html"));
  // Lookup is by the exact served path: it needs the leading slash and resolves neither folders
  // nor "..".
  for (const char* absent : {"", "index.html", "/missing.js", "/assets", "/index.html/", "/../index.html"}) {
    EXPECT_EQ(find_page_file(absent), nullptr) << absent;
  }
}

TEST(PageFiles, ContentTypeByExtension) {
  // The extension's case doesn't matter, and a dot in a folder name doesn't count.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"}, {"/assets/index-x.JS", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"},      {"/logo.png", "image/png"},
      {"/t/0123.jpg", "image/jpeg"},              {"/x.svg", "image/svg+xml"},
      {"/noext", "application/octet-stream"},     {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace klarvo::testing
