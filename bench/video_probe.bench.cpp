// probe_video_info against the bare ffprobe with the same arguments, run from the same process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "media/video_probe.h"
#include "process/find_tool.h"

extern char** environ;

namespace {

const std::string kClip = KLARVO_FIXTURES_DIR "/video/androidx_sample.mp4";

// ffprobe started directly, its output read whole, nothing parsed.
std::size_t bare_ffprobe(const std::string& path) {
  std::vector<std::string> argv = {"/usr/bin/ffprobe", "-v", "error", "-show_streams", "-show_format",
                                   "-print_format", "json", path};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::size_t total = 0;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return total;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two alternate within each iteration, so that a busy machine slows both alike.
void BM_ProbeVideoInfoVsBareFfprobe(benchmark::State& state) {
  double bare = 0, klarvo = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bare_ffprobe(kClip));
    bare += seconds_since(start);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(klarvo::probe_video_info(kClip));
    klarvo += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare / n * 1e3;
  state.counters["klarvo_ms"] = klarvo / n * 1e3;
  state.counters["ratio"] = klarvo / bare;
}

// Where klarvo's extra time goes: ffprobe is looked up (folders, then `which`) on every probe.
void BM_FindFfprobe(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(klarvo::find_tool("ffprobe"));
}

}  // namespace

BENCHMARK(BM_ProbeVideoInfoVsBareFfprobe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_FindFfprobe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
