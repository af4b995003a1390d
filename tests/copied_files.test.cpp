/*
 * Checks how copied text is cut into the URIs it names, both for a plain list and for the form
 * that opens with a line saying copy or cut. Percent escapes come back undecoded.
 */
#include "shell/copied_files.h"

#include <gtest/gtest.h>

namespace klarvo {
namespace {

using Uris = std::vector<std::string>;

TEST(CopiedFiles, UriListSkipsCommentsAndBlankLines) {
  const std::vector<std::pair<std::string, Uris>> cases = {
      {"file:///a.mov\r\nfile:///b%20c.png\r\n", {"file:///a.mov", "file:///b%20c.png"}},
      {"# from a file manager\r\nfile:///a.mov", {"file:///a.mov"}},
      {"file:///a.mov\n\nfile:///dir\n", {"file:///a.mov", "file:///dir"}},
      {"", {}},
  };
  for (const auto& [text, uris] : cases) EXPECT_EQ(uri_list_entries(text), uris) << text;
}

// Without that first line the text is not read as a plain list instead: two good URIs give an
// empty result.
TEST(CopiedFiles, GnomeCopiedFilesNeedCopyOrCutFirst) {
  const std::vector<std::pair<std::string, Uris>> cases = {
      {"copy\nfile:///a.mov\nfile:///m%C3%A5l", {"file:///a.mov", "file:///m%C3%A5l"}},
      {"cut\nfile:///a.mov\n", {"file:///a.mov"}},
      {"copy", {}},
      {"file:///a.mov\nfile:///b.mov", {}},
      {"", {}},
  };
  for (const auto& [text, uris] : cases) EXPECT_EQ(copied_files_entries(text), uris) << text;
}

}  // namespace
}  // namespace klarvo
