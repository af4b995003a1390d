// A thumbnail from the cache against one made anew, and the bare ffprobe + ffmpeg runs that a new
// one costs (started with posix_spawnp, no tool lookup).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media/thumbnail.h"
#include "media/thumbnail_cache.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Takes argv by value because posix_spawnp wants writable char pointers; they point into this
// copy, which lives until the child has been waited for. Only standard output is discarded, so
// errors from the tools still show. The result is the raw waitpid status, not an exit code.
int spawn_wait(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A one-second 1280x720 clip in a scratch folder that also holds the cache.
struct Scratch {
  fs::path dir, clip;
  Scratch() {
    char pattern[] = "/tmp/klarvo-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    dir = mkdtemp(pattern);
    clip = dir / "klipp.mp4";
    // Set before the first thumbnail call, so the cache lands in the scratch folder and goes with
    // it in the destructor.
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    spawn_wait({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=1", "-pix_fmt", "yuv420p",
                "-c:v", "libx264", "-preset", "ultrafast", clip.string()});
  }
  ~Scratch() { fs::remove_all(dir); }
};

// The first call encodes the clip, so a benchmark should make it outside its timed part.
Scratch& scratch() {
  static Scratch s;
  return s;
}

void BM_BareFfprobeAndFfmpeg(benchmark::State& state) {
  const fs::path out = scratch().dir / "bare.jpg";
  for (auto _ : state) {
    // Both tools run one after the other, as for a new thumbnail: the duration first, then one
    // frame at 0.50 s, the middle of the one-second clip.
    spawn_wait({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                "default=nokey=1:noprint_wrappers=1", scratch().clip.string()});
    spawn_wait({"ffmpeg", "-y", "-v", "error", "-ss", "0.50", "-i", scratch().clip.string(), "-frames:v", "1", "-vf",
                "scale=160:-1", "-q:v", "4", "-update", "1", out.string()});
  }
}
BENCHMARK(BM_BareFfprobeAndFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ThumbnailCacheMiss(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Removing the cached file with the timer paused makes each iteration a miss without timing
    // the removal.
    fs::remove(klarvo::thumbnail_path_for(scratch().clip));
    state.ResumeTiming();
    benchmark::DoNotOptimize(klarvo::thumbnail_for(scratch().clip));
  }
}
BENCHMARK(BM_ThumbnailCacheMiss)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ThumbnailCacheHit(benchmark::State& state) {
  // Fills the cache before the loop, so that the first iteration is a hit too.
  if (!klarvo::thumbnail_for(scratch().clip)) state.SkipWithError("no thumbnail made");
  for (auto _ : state) benchmark::DoNotOptimize(klarvo::thumbnail_for(scratch().clip));
}
BENCHMARK(BM_ThumbnailCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
