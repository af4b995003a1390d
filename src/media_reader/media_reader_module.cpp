// klarvo's media reader: loaded into klarvo on demand, it answers what
//   ffprobe -show_entries stream=codec_type,duration,width,height,nb_frames:format=duration -of json
// prints for a file, read with the libraries ffprobe itself is built on. Checking a short job's
// output this way costs milliseconds; starting ffprobe costs more than encoding a short clip.
// Kept out of klarvo's programs so that they start and idle without the FFmpeg libraries.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Interrupt {
  int (*keep_going)(void*);
  void* context;
};

int interrupted(void* opaque) {
  const auto* interrupt = static_cast<const Interrupt*>(opaque);
  return interrupt->keep_going != nullptr && interrupt->keep_going(interrupt->context) == 0 ? 1 : 0;
}

// A JSON object's members, written one after the other.
class Members {
 public:
  void add(const char* key, const std::string& value_json) {
    json_ += (json_.empty() ? "\"" : ",\"") + std::string(key) + "\":" + value_json;
  }
  // As ffprobe prints a time: seconds with six decimals, left out where the file does not say.
  void add_seconds(const char* key, std::int64_t value, AVRational base) {
    if (value == AV_NOPTS_VALUE) return;
    char text[64];
    std::snprintf(text, sizeof text, "\"%f\"", static_cast<double>(value) * av_q2d(base));
    add(key, text);
  }
  std::string object() const { return "{" + json_ + "}"; }

 private:
  std::string json_;
};

std::string stream_json(const AVStream& stream) {
  const AVCodecParameters& codec = *stream.codecpar;
  const char* type = av_get_media_type_string(codec.codec_type);
  Members members;
  members.add("codec_type", std::string("\"") + (type != nullptr ? type : "unknown") + "\"");
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
    members.add("width", std::to_string(codec.width));
    members.add("height", std::to_string(codec.height));
  }
  members.add_seconds("duration", stream.duration, stream.time_base);
  if (stream.nb_frames > 0) members.add("nb_frames", "\"" + std::to_string(stream.nb_frames) + "\"");
  return members.object();
}

std::string document_json(const AVFormatContext& format) {
  std::string streams;
  for (unsigned i = 0; i < format.nb_streams; ++i) streams += (i > 0 ? "," : "") + stream_json(*format.streams[i]);
  Members container;
  container.add_seconds("duration", format.duration, AV_TIME_BASE_Q);
  Members document;
  document.add("streams", "[" + streams + "]");
  document.add("format", container.object());
  return document.object();
}

}  // namespace

// Writes the document, NUL-terminated, into `out`; 0 then, -1 when the file cannot be opened or
// read as ffprobe would (or `keep_going` answered 0), -2 when `capacity` is too small.
// With `header_only`, only what the container's header says, read without decoding a frame: a
// fraction of the time. Streams found only in the data, and lengths the header does not give, are
// then missing; a caller the header leaves short asks again in full.
extern "C" __attribute__((visibility("default"))) int klarvo_read_media_streams(const char* path, int header_only,
                                                                                int (*keep_going)(void*),
                                                                                void* context, char* out,
                                                                                std::size_t capacity) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) return -1;
  Interrupt interrupt{keep_going, context};
  format->interrupt_callback = {interrupted, &interrupt};
  AVDictionary* options = nullptr;
  // A file and nothing else: the path is never taken for another protocol's address.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "scan_all_pmts", "1", 0);
  const std::string url = std::string("file:") + path;
  const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return -1;  // the context is freed by the failed open
  int answer = -1;
  if ((header_only != 0 || avformat_find_stream_info(format, nullptr) >= 0) && interrupted(&interrupt) == 0) {
    const std::string json = document_json(*format);
    answer = json.size() < capacity ? 0 : -2;
    if (answer == 0) std::memcpy(out, json.c_str(), json.size() + 1);
  }
  avformat_close_input(&format);
  return answer;
}
