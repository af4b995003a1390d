// Tool discovery and the environment check, on temporary folders standing in for the real ones.
#include <gtest/gtest.h>

#include "app/environment.h"
#include "process/find_tool.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Three tool folders in search order and a separate one that only the fake `which` knows. The
// names of the folders carry no meaning for the search; their order in tool_folders does.
struct Folders {
  TempDir root;
  Platform platform;
  fs::path first, second, third, which_dir;

  Folders() {
    first = root / "homebrew";
    second = root / "usr-local";
    third = root / "opt-local";
    which_dir = root / "which";
    for (const auto& d : {first, second, third, which_dir}) fs::create_directories(d);
    platform = default_platform();
    platform.tool_folders = {first.string(), second.string(), third.string()};
    // A `which` that knows only what lies in which_dir.
    platform.which_program = (root / "fake-which").string();
    // Exits with 1 for an unknown name, and otherwise prints the path with two blanks before it
    // and an empty line after it, so that a caller which does not trim gets a wrong path.
    testing::make_executable_script(
        platform.which_program,
        "[ -e '" + which_dir.string() + "/'\"$1\" ] || exit 1\nprintf '  %s\\n\\n' '" + which_dir.string() + "/'\"$1\"\n");
  }
  // An empty file without execute permission is enough, since the lookup asks only whether the
  // name is there.
  void add(const fs::path& dir, const std::string& name) { testing::write_file(dir / name, ""); }
};

TEST(FindTool, TakesTheFirstFolderThatHasIt) {
  Folders f;
  f.add(f.second, "ffmpeg");
  f.add(f.third, "ffmpeg");
  EXPECT_EQ(find_tool("ffmpeg", f.platform), (f.second / "ffmpeg").string());
  // Added after the first lookup, yet it wins the next one: order in the list decides, and
  // find_tool does not hold on to its earlier answer.
  f.add(f.first, "ffmpeg");
  EXPECT_EQ(find_tool("ffmpeg", f.platform), (f.first / "ffmpeg").string());
}

TEST(FindTool, ABrokenLinkDoesNotCountButAWorkingOneDoes) {
  Folders f;
  fs::create_symlink(f.root / "missing", f.first / "ffmpeg");
  f.add(f.third, "real");
  fs::create_symlink(f.third / "real", f.second / "ffmpeg");
  // The answer is the link's own path, not the path of the file it leads to.
  EXPECT_EQ(find_tool("ffmpeg", f.platform), (f.second / "ffmpeg").string());
}

TEST(FindTool, FallsBackToWhichTrimmedAndElseNothing) {
  Folders f;
  f.add(f.which_dir, "ffprobe");
  EXPECT_EQ(find_tool("ffprobe", f.platform), (f.which_dir / "ffprobe").string());
  EXPECT_EQ(find_tool("ffmpeg", f.platform), std::nullopt);
  // A `which` that cannot be started counts as not found. tool_command then hands back the bare
  // name, so its caller always has something to run.
  f.platform.which_program = (f.root / "no-which").string();
  EXPECT_EQ(find_tool("ffprobe", f.platform), std::nullopt);
  EXPECT_EQ(tool_command("ffprobe", f.platform), "ffprobe");
}

TEST(FindTool, FindsTheSystemsRealFfmpegThroughWhich) {
  // Uses the default platform, so it holds only where the first ffmpeg to be found is the one in
  // /usr/bin.
  EXPECT_EQ(find_tool("ffmpeg"), "/usr/bin/ffmpeg");
}

TEST(CheckEnvironment, IsReadyOnlyWithBothFfmpegAndFfprobe) {
  Folders f;
  EnvCheck none = check_environment(f.platform);
  EXPECT_EQ(dump_json(write_value(none)), R"({"brew":null,"ffmpeg":null,"ffprobe":null,"ready":false})");

  f.add(f.first, "brew");
  f.add(f.first, "ffmpeg");
  EnvCheck half = check_environment(f.platform);
  EXPECT_EQ(half.brew, (f.first / "brew").string());
  EXPECT_EQ(half.ffmpeg, (f.first / "ffmpeg").string());
  EXPECT_EQ(half.ffprobe, std::nullopt);
  EXPECT_FALSE(half.ready);

  // A tool found through `which` counts as much as one from a tool folder.
  f.add(f.which_dir, "ffprobe");
  EXPECT_TRUE(check_environment(f.platform).ready);
}

TEST(ToolCommand, FoundOnceThenRememberedWhileItStays) {
  Folders f;
  const fs::path log = f.root / "which.log";
  // The same `which`, counting its calls.
  testing::make_executable_script(f.platform.which_program, "echo x >> '" + log.string() + "'\n[ -e '" +
                                                                f.which_dir.string() + "/'\"$1\" ] || exit 1\nprintf '%s\\n' '" +
                                                                f.which_dir.string() + "/'\"$1\"\n");
  // Each call appends "x" and a newline, two bytes, so half the size of the log is the number of
  // calls.
  const auto calls = [&] { return testing::read_file(log).size() / 2; };

  EXPECT_EQ(tool_command("ffprobe", f.platform), "ffprobe");  // missing: asked each time
  EXPECT_EQ(tool_command("ffprobe", f.platform), "ffprobe");
  EXPECT_EQ(calls(), 2u);

  testing::make_executable_script(f.which_dir / "ffprobe", "exit 0\n");  // installed while running
  EXPECT_EQ(tool_command("ffprobe", f.platform), (f.which_dir / "ffprobe").string());
  EXPECT_EQ(tool_command("ffprobe", f.platform), (f.which_dir / "ffprobe").string());
  // Two failed lookups and one that succeeded make 3. The fourth request was answered from memory.
  EXPECT_EQ(calls(), 3u);

  // A remembered path is used only while its file exists, so this removal forces a fourth call.
  fs::remove(f.which_dir / "ffprobe");  // gone again: looked for anew
  EXPECT_EQ(tool_command("ffprobe", f.platform), "ffprobe");
  EXPECT_EQ(calls(), 4u);
}

}  // namespace
}  // namespace klarvo
