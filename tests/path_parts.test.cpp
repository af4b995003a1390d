// The pieces of a path that output names and media kinds are read from.
#include "files/path_parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace klarvo {
namespace {

// Pins how a path string is split into name, stem, extension and parent, and how a folder and a
// name are joined. One table row holds a path and the answers expected for it, and a single loop
// puts each row to the helpers. The rows are text alone: the test makes no files for them.
struct PieceCase {
  std::string path;
  std::optional<std::string> name;
  std::string stem;
  std::optional<std::string> extension;
  std::optional<std::string> parent;
  std::string lower_extension;
};

TEST(PathParts, NameStemExtensionAndParent) {
  using std::nullopt;
  // Absent and empty are different answers. "/v/clip" has no extension (nullopt), while "/v/clip."
  // has an empty one; lower_extension gives "" for both. A parent of "" means the path names no
  // folder, as for "clip.mov", while "/" and "" have no parent at all.
  const std::vector<PieceCase> cases = {
      {"/v/clip.mov", "clip.mov", "clip", "mov", "/v", "mov"},
      {"/v/clip.final.mov", "clip.final.mov", "clip.final", "mov", "/v", "mov"},
      {"/v/CLIP.MoV", "CLIP.MoV", "CLIP", "MoV", "/v", "mov"},
      {"/v/clip", "clip", "clip", nullopt, "/v", ""},
      {"/v/.hidden", ".hidden", ".hidden", nullopt, "/v", ""},
      {"/v/.hidden.mov", ".hidden.mov", ".hidden", "mov", "/v", "mov"},
      {"/v/clip.", "clip.", "clip", "", "/v", ""},
      {"clip.mov", "clip.mov", "clip", "mov", "", "mov"},
      {"./clip.mov", "clip.mov", "clip", "mov", ".", "mov"},
      {"/clip.mov", "clip.mov", "clip", "mov", "/", "mov"},
      {"/f/shot01/", "shot01", "shot01", nullopt, "/f", ""},
      {"/f/shot01/.", "shot01", "shot01", nullopt, "/f", ""},
      {"/a//b.mov", "b.mov", "b", "mov", "/a", "mov"},
      {"/v/..", nullopt, "", nullopt, "/v", ""},
      {"/", nullopt, "", nullopt, nullopt, ""},
      {"", nullopt, "", nullopt, nullopt, ""},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name(c.path), c.name);
    EXPECT_EQ(file_stem(c.path), c.stem);
    EXPECT_EQ(file_extension(c.path), c.extension);
    EXPECT_EQ(parent_directory(c.path), c.parent);
    EXPECT_EQ(lower_extension(c.path), c.lower_extension);
  }
}

TEST(PathParts, JoinPutsOneSeparator) {
  EXPECT_EQ(join_path("/v", "a.mp4"), "/v/a.mp4");
  EXPECT_EQ(join_path("/v/", "a.mp4"), "/v/a.mp4");
  EXPECT_EQ(join_path("/", "a.mp4"), "/a.mp4");
  // An empty folder adds no separator, since "/a.mp4" would name a file in the root.
  EXPECT_EQ(join_path("", "a.mp4"), "a.mp4");
  EXPECT_EQ(join_path(".", "a.mp4"), "./a.mp4");
}

}  // namespace
}  // namespace klarvo
