// The strip rewrite of the image job (read the output, walk it, write it beside, rename) against a
// plain copy of a file of the same size, on 24 MB files: throughput in bytes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "files/file_bytes.h"
#include "formats/strip_colour.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDataBytes = 24 << 20;

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string filler(std::size_t size, bool avoid_ff) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() & 0xFF);
    if (avoid_ff && c == '\xFF') c = '\xFE';
  }
  return bytes;
}

std::string png_chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(0);
}

// A PNG as libpng writes it: the image data in 8 KiB IDAT chunks, a 3 KiB embedded profile.
std::string big_png() {
  std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", std::string(13, '\1')) +
                     png_chunk("iCCP", filler(3000, false));
  const std::string data = filler(kDataBytes, false);
  for (std::size_t at = 0; at < data.size(); at += 8192) file += png_chunk("IDAT", data.substr(at, 8192));
  return file + png_chunk("IEND", "");
}

// A JPEG with a profile split over two APP2 segments, then 24 MB of scan data.
std::string big_jpeg() {
  const auto segment = [](char marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    return std::string{'\xFF', marker, static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + payload;
  };
  const std::string icc = std::string("ICC_PROFILE\0", 12);
  return std::string("\xFF\xD8", 2) + segment('\xE0', "JFIF") + segment('\xE2', icc + "\1\2" + filler(60000, false)) +
         segment('\xE2', icc + "\2\2" + filler(60000, false)) + segment('\xDB', filler(130, false)) +
         segment('\xDA', filler(10, false)) + filler(kDataBytes, true) + "\xFF\xD9";
}

// In memory where possible (/dev/shm), so that both sides measure the work, not the disk's writeback.
fs::path bench_folder() {
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base / ("klarvo-bench-strip-" + std::to_string(::getpid()));
}

struct Files {
  fs::path folder = bench_folder();
  fs::path png = folder / "big.png";
  fs::path jpeg = folder / "big.jpg";
  fs::path copy = folder / "copy.bin";
  Files() {
    fs::create_directories(folder);
    std::ofstream(png, std::ios::binary) << big_png();
    std::ofstream(jpeg, std::ios::binary) << big_jpeg();
  }
  ~Files() { fs::remove_all(folder); }
};

const Files& files() {
  static const Files f;
  return f;
}

void strip_file(benchmark::State& state, const fs::path& original, bool png) {
  const fs::path work = files().folder / ("work" + original.extension().string());
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(original, work, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    const klarvo::Result<std::string, klarvo::Text> bytes = klarvo::read_file_bytes(work.string());
    const auto kept = png ? klarvo::png_without_colour(bytes.value()) : klarvo::jpeg_without_colour(bytes.value());
    benchmark::DoNotOptimize(klarvo::replace_file_contents(work.string(), *kept));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(original)));
}

void BM_StripRewritePng(benchmark::State& state) { strip_file(state, files().png, true); }
void BM_StripRewriteJpeg(benchmark::State& state) { strip_file(state, files().jpeg, false); }

// The bare copy of the same file: what the rewrite is measured against.
void BM_PlainCopy(benchmark::State& state) {
  for (auto _ : state) {
    fs::copy_file(files().jpeg, files().copy, fs::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(files().jpeg)));
}

// The same read and atomic write with nothing taken out: the cost of the walk alone is the difference.
void BM_ReadAndReplaceUnchanged(benchmark::State& state) {
  for (auto _ : state) {
    const klarvo::Result<std::string, klarvo::Text> bytes = klarvo::read_file_bytes(files().jpeg.string());
    benchmark::DoNotOptimize(klarvo::replace_file_contents(files().copy.string(), bytes.value()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(files().jpeg)));
}

#define KLARVO_FILE_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true)
KLARVO_FILE_BENCHMARK(BM_PlainCopy);
KLARVO_FILE_BENCHMARK(BM_ReadAndReplaceUnchanged);
KLARVO_FILE_BENCHMARK(BM_StripRewriteJpeg);
KLARVO_FILE_BENCHMARK(BM_StripRewritePng);

}  // namespace
