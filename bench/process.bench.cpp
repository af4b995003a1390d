// The cost of one captured run of a child process, against a bare posix_spawn + waitpid of the
// same program: what the pipes, the poll loop and the decoding add.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "process/process.h"

extern char** environ;

namespace {

void BM_BarePosixSpawn(benchmark::State& state) {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (auto _ : state) {
    pid_t pid;
    posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
    int status;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_BarePosixSpawn)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RunCapture(benchmark::State& state) {
  const std::vector<std::string> argv = {"/bin/true"};
  for (auto _ : state) {
    auto run = klarvo::run_capture(argv);
    benchmark::DoNotOptimize(run);
  }
}
BENCHMARK(BM_RunCapture)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
