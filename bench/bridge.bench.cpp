// Round trips through klarvo-bridge: one request at a time, and a thousand written at once.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// posix_spawn takes the child's environment as an argument, so the benchmark passes its own on.
extern char** environ;

namespace {

// A klarvo-bridge child with a pipe to its input and one from its output.
class Bridge {
 public:
  Bridge() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops the benchmark's ends. If it kept in[1], it would hold its own input open and
    // never read end of file.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = KLARVO_BENCH_BIN_DIR "/klarvo-bridge";
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // Once out[1] is closed here only the child can write to that pipe, so its exit shows up as
    // end of file in read_lines instead of a wait without end.
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~Bridge() {
    // Closing to_ comes before waitpid: it ends the child's input, and a child that reads until
    // end of file would otherwise be waited for forever.
    fclose(to_);
    fclose(from_);
    waitpid(pid_, nullptr, 0);
  }
  void send(const std::string& lines) {
    fwrite(lines.data(), 1, lines.size(), to_);
    // Without the flush a short request would stay in the stdio buffer while read_lines waits for
    // its answer.
    fflush(to_);
  }
  void read_lines(int count) {
    char* line = nullptr;
    size_t size = 0;
    for (int i = 0; i < count; ++i) {
      if (getline(&line, &size, from_) < 0) std::abort();
    }
    free(line);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

const std::string kRequest = R"({"id":1,"cmd":"get_version"})" "\n";

void BM_BridgeRoundTrip(benchmark::State& state) {
  Bridge bridge;
  for (auto _ : state) {
    bridge.send(kRequest);
    bridge.read_lines(1);
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BridgeThousandAtOnce(benchmark::State& state) {
  Bridge bridge;
  std::string batch;
  for (int i = 0; i < 1000; ++i) batch += kRequest;
  for (auto _ : state) {
    // All 29,000 bytes (1000 requests of 29) are written before the first answer is read. A much
    // larger batch could fill both pipes and leave each side waiting for the other.
    bridge.send(batch);
    bridge.read_lines(1000);
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(state.iterations() * 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgeThousandAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
