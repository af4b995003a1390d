/*
 * Loads a media reader module at run time, has it write a JSON description of a file's streams
 * into a buffer, and turns that into MediaStreams through the parser that also serves ffprobe's
 * output. Each failure on the way, from loading to parsing, gives the same empty answer.
 */
#include "media/media_reader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "base/utf8.h"

namespace klarvo {
namespace {

using ReadStreams = int (*)(const char* path, int header_only, int (*keep_going)(void*), void* context, char* out,
                           std::size_t capacity);

constexpr std::size_t kDocumentCapacity = 64 * 1024;

// The module's entry point, looked up once per module path; nothing when it cannot be loaded.
ReadStreams entry_point(const std::string& module) {
  static std::mutex mutex;
  static std::map<std::string, ReadStreams> loaded;
  // Held through the loading as well, so two threads asking at once cannot both load the module or
  // change the map together.
  const std::lock_guard lock(mutex);
  if (const auto found = loaded.find(module); found != loaded.end()) return found->second;
  ReadStreams entry = nullptr;
  // Never unloaded: the FFmpeg libraries keep global state that outlives any one reading.
  if (void* handle = module.empty() ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    entry = reinterpret_cast<ReadStreams>(::dlsym(handle, "klarvo_read_media_streams"));
  }
  // A null entry is stored too, so a module that failed to load is not tried again while the
  // process runs.
  loaded.emplace(module, entry);
  return entry;
}

// Called back by the module with the context it was given, which must point to a StopSignal: 1
// means go on, 0 means stop.
int keep_going(void* context) { return static_cast<const StopSignal*>(context)->raised() ? 0 : 1; }

}  // namespace

std::optional<MediaStreams> read_media_streams(const std::string& path, const std::shared_ptr<const StopSignal>& stop,
                                               const Platform& platform, MediaReading reading) {
  const ReadStreams read = entry_point(platform.media_reader_module);
  if (read == nullptr) return std::nullopt;
  std::vector<char> document(kDocumentCapacity);
  // Stands in when the caller gave no signal, so the callback has no null to test for.
  const StopSignal never;
  const StopSignal* watched = stop ? stop.get() : &never;
  const int header_only = reading == MediaReading::kContainerHeader ? 1 : 0;
  // The const_cast only fits the signal to the void* parameter; keep_going restores the const and
  // just reads it.
  if (read(path.c_str(), header_only, keep_going, const_cast<StopSignal*>(watched), document.data(), document.size()) != 0) {
    return std::nullopt;
  }
  // The answer is read as a C string, up to its first NUL; the buffer starts zero-filled.
  const json parsed = json::parse(decode_utf8_lossy(document.data()), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  MediaStreams streams = media_streams_from_json(parsed);
  if (!streams.video && !streams.audio) return std::nullopt;
  return streams;
}

}  // namespace klarvo
