// Detecting a 10,000-frame sequence against the least any detection must do: list the folder and
// sort the names.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/png_sequence.h"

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

}  // namespace
