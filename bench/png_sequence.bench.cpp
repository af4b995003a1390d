// Detecting a 10,000-frame sequence against the least any detection must do: list the folder and
// sort the names. And the sequence job against the bare ffmpeg encoding the same frames with the
// same preset: what klarvo adds around the encode (the checks before it, the check of the video),
// with the check of every frame's chunks on its own against merely reading the frames.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run_job.h"
#include "base/app_handle.h"
#include "base/owned_fd.h"
#include "formats/png_integrity.h"
#include "media/png_sequence.h"
#include "presets.h"
#include "process/process.h"

namespace {

namespace fs = std::filesystem;

struct Frames {
  fs::path dir;
  Frames() {
    char pattern[] = "/tmp/klarvo-bench-XXXXXX";
    dir = mkdtemp(pattern);
    for (int i = 1; i <= 10000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame_%05d.png", i);
      std::ofstream(dir / name);
    }
  }
  ~Frames() { fs::remove_all(dir); }
};

const fs::path& frames() {
  static Frames f;
  return f.dir;
}

void BM_BareListAndSort(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> names;
    DIR* listing = opendir(frames().c_str());
    while (const dirent* entry = readdir(listing)) names.emplace_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_BareListAndSort)->Unit(benchmark::kMillisecond);

void BM_DetectPngSequence10000(benchmark::State& state) {
  for (auto _ : state) {
    auto found = klarvo::detect_png_sequence(frames());
    if (!found || found->count != 10000) state.SkipWithError("not detected");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DetectPngSequence10000)->Unit(benchmark::kMillisecond);

// 100 real 1280x720 frames, in memory where possible (/dev/shm) so that both sides measure the work.
struct RealFrames {
  fs::path dir;
  RealFrames() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir = base / ("klarvo-bench-seq-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    (void)klarvo::run_capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25",
                               "-frames:v", "100", (dir / "frame_%04d.png").string()});
  }
  ~RealFrames() { fs::remove_all(dir); }
};

const fs::path& real_frames() {
  static RealFrames f;
  return f.dir;
}

class SilentApp : public klarvo::AppHandle {
 public:
  void emit(std::string_view, const klarvo::json&) override {}
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool bare_encode(const std::string& preset_id) {
  const klarvo::Preset preset = *klarvo::find_preset(preset_id);
  std::vector<std::string> args = {"ffmpeg", "-y", "-v", "error", "-framerate", "25", "-start_number", "1",
                                   "-i", (real_frames() / "frame_%04d.png").string()};
  args.insert(args.end(), preset.args.begin(), preset.args.end());
  args.push_back((real_frames() / ("bare." + preset.out_ext)).string());
  const auto run = klarvo::run_capture(args);
  return run && run.value().status.success();
}

bool job_encode(const std::string& preset_id) {
  SilentApp app;
  const klarvo::JobRequest request{"bench", real_frames().string(), preset_id, "25", false, std::nullopt,
                                   std::nullopt};
  return klarvo::run_job(request, app).ok;
}

// The two alternate within each iteration, so that a busy machine slows both alike.
void BM_SequenceJobVsBareFfmpeg(benchmark::State& state, const std::string& preset_id) {
  double bare = 0, klarvo = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!bare_encode(preset_id)) state.SkipWithError("ffmpeg failed");
    bare += seconds_since(start);
    start = std::chrono::steady_clock::now();
    if (!job_encode(preset_id)) state.SkipWithError("the job failed");
    klarvo += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare / n * 1e3;
  state.counters["klarvo_ms"] = klarvo / n * 1e3;
  state.counters["ratio"] = klarvo / bare;
}
BENCHMARK_CAPTURE(BM_SequenceJobVsBareFfmpeg, mp4, std::string("png_mp4_crf20"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_SequenceJobVsBareFfmpeg, prores, std::string("png_prores_hq"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// What the job adds before the encode: every chunk of every frame read and checksummed, against
// reading the frames and nothing else.
void BM_FrameChecksVsRead(benchmark::State& state) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(real_frames())) {
    if (entry.path().extension() == ".png") paths.push_back(entry.path());
  }
  std::vector<char> buffer(1 << 20);
  double read = 0, checked = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (const fs::path& path : paths) {
      const klarvo::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      while (::read(fd.get(), buffer.data(), buffer.size()) > 0) {
      }
    }
    read += seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (const fs::path& path : paths) {
      const klarvo::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (klarvo::check_png_integrity(fd.get()) != klarvo::PngIntegrity::kWhole) state.SkipWithError("damaged");
    }
    checked += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(paths.size());
  state.counters["read_ms"] = read / n * 1e3;
  state.counters["checked_ms"] = checked / n * 1e3;
}
BENCHMARK(BM_FrameChecksVsRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
