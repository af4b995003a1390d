// What ffprobe tells about a video, read by klarvo's rules: from hand-made ffprobe output, from a
// stand-in ffprobe, and from the real fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <set>

#include "media/luma_stats.h"
#include "media/video_probe.h"
#include "support/image_bytes.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Malformed text throws here, so a typo in a test's JSON literal fails as an exception and cannot
// pass for an empty record.
json parse(const std::string& text) { return json::parse(text); }

// Splices two JSON fragments into one ffprobe-style document. `streams` must bring its own square
// brackets, and `format` defaults to an empty object so that stream tests need not mention the
// container.
VideoInfo from_streams(const std::string& streams, const std::string& format = "{}") {
  return video_info_from_json(parse(R"({"streams":)" + streams + R"(,"format":)" + format + "}"));
}

// A default-constructed VideoInfo is the empty record. Both sides go through write_value, so a
// mismatch prints as readable JSON with the differing field in it.
void expect_empty(const VideoInfo& info) {
  EXPECT_EQ(write_value(info), write_value(VideoInfo{}));
}

TEST(FormatFps, ThreeDecimalsWithoutTrailingZeros) {
  // Rates are rounded to three decimals, then zeros after the point are dropped: 30000/1001 is
  // 29.97003, becomes 29.970, then "29.97". Zeros before the point stay, as "1000" shows. A zero
  // numerator is a real rate of "0", but a zero or negative denominator, a missing or second
  // slash, or a leading space gives nothing.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"30000/1001", "29.97"}, {"24000/1001", "23.976"}, {"25/1", "25"},      {"25/2", "12.5"},
      {"90000/3001", "29.99"}, {"60000/1001", "59.94"},  {"1000/1", "1000"},  {"369000/13657", "27.019"},
      {"1/3", "0.333"},        {"2/3", "0.667"},         {"0/1", "0"},        {"+25/1.0", "25"},
      {"0/0", std::nullopt},   {"25/0", std::nullopt},   {"25/-1", std::nullopt}, {"25", std::nullopt},
      {"", std::nullopt},      {"a/1", std::nullopt},    {"1/2/3", std::nullopt}, {" 25/1", std::nullopt},
  };
  for (const auto& [rate, fps] : cases) EXPECT_EQ(format_fps(rate), fps) << rate;
}

TEST(ResolutionFromText, WidthXHeightOnly) {
  using P = std::pair<std::uint32_t, std::uint32_t>;
  // P is spelled out because the function returns an optional pair of 32-bit numbers, and the
  // comparison needs a matching pair type.
  EXPECT_EQ(resolution_from_text("1920x1080"), P(1920, 1080));
  EXPECT_EQ(resolution_from_text("+16x+9"), P(16, 9));
  // The largest 32-bit value is still accepted. One more, 4294967296, is in the rejected list
  // below: text is refused on overflow, whereas a JSON width keeps its low 32 bits (see
  // NumberRules).
  EXPECT_EQ(resolution_from_text("4294967295x1"), P(4294967295u, 1));
  EXPECT_EQ(resolution_from_text("1920x1080\n"), P(1920, 1080));
  EXPECT_EQ(resolution_from_text("640x426\n\n640x426\n"), P(640, 426));  // MPEG-TS: stream shown twice
  EXPECT_EQ(resolution_from_text("1280x720x\n\n\n"), P(1280, 720));      // side data section
  // A trailing "x" with nothing after it is tolerated above, but a third number is not, and
  // neither is an empty side, a minus sign or a space inside the pair.
  for (const std::string bad : {"", "1920", "1920x1080x2", "4294967296x1", "-1x5", "1920 x1080", "x1080", "1920x"}) {
    EXPECT_FALSE(resolution_from_text(bad)) << bad;
  }
}

TEST(VideoInfoFromJson, ReadsVideoAudioAndContainer) {
  // The input mixes types as ffprobe does: width, height and channels are JSON numbers, while
  // frame counts, bit rates, sample rate, duration and size are strings. Bit rates are divided by
  // 1000 and cut, not rounded, so 4999999 becomes 4999.
  const VideoInfo info = from_streams(
      R"([{"codec_type":"video","codec_name":"h264","width":1920,"height":1080,"pix_fmt":"yuv420p",
           "color_primaries":"bt709","color_transfer":"bt709","color_space":"bt709","color_range":"tv",
           "avg_frame_rate":"30000/1001","nb_frames":"300","bit_rate":"4999999"},
          {"codec_type":"audio","codec_name":"aac","channels":2,"sample_rate":"48000","bit_rate":"128000"}])",
      R"({"duration":"10.010000","bit_rate":"5130000","size":"1048576"})");
  const json expected = parse(R"({"width":1920,"height":1080,"fps":"29.97","duration_sec":10.01,
      "video_codec":"h264","nb_frames":300,"video_bitrate_kbps":4999,"pix_fmt":"yuv420p","color_primaries":"bt709",
      "color_transfer":"bt709","color_space":"bt709","color_range":"tv","has_audio":true,"audio_codec":"aac",
      "audio_channels":2,"audio_sample_rate":48000,"audio_bitrate_kbps":128,"container_bitrate_kbps":5130,
      "size_bytes":1048576,"quicktime_gamma_risk":true,"quicktime_gamma_hacked":false})");
  EXPECT_EQ(write_value(info).dump(), expected.dump());  // keys in order too
}

TEST(VideoInfoFromJson, ZeroFrameRateLeavesOnlyFpsAbsent) {
  // A rate of 0/0 has no value, so fps is absent, but it must not cost the record its size or
  // colour fields.
  const VideoInfo info = from_streams(
      R"([{"codec_type":"video","codec_name":"hevc","width":320,"height":240,"avg_frame_rate":"0/0",
           "color_transfer":"bt709","color_range":"pc"}])");
  EXPECT_FALSE(info.fps);
  EXPECT_EQ(info.width, 320u);
  EXPECT_EQ(info.height, 240u);
  EXPECT_EQ(info.color_transfer, "bt709");
  EXPECT_EQ(info.color_range, "pc");
  EXPECT_FALSE(info.has_audio);
  EXPECT_FALSE(info.audio_codec || info.audio_channels || info.audio_sample_rate || info.audio_bitrate_kbps);
  EXPECT_FALSE(info.quicktime_gamma_risk || info.quicktime_gamma_hacked);  // not H.264
}

TEST(VideoInfoFromJson, AudioOnly) {
  // With no video stream the video fields stay absent instead of turning into zeros or empty
  // strings, and both QuickTime flags stay false.
  const VideoInfo info = from_streams(R"([{"codec_type":"audio","codec_name":"mp3","channels":1}])");
  EXPECT_TRUE(info.has_audio);
  EXPECT_EQ(info.audio_codec, "mp3");
  EXPECT_EQ(info.audio_channels, 1u);
  EXPECT_FALSE(info.video_codec || info.width || info.height || info.fps || info.pix_fmt || info.nb_frames);
  EXPECT_FALSE(info.quicktime_gamma_risk || info.quicktime_gamma_hacked);
}

TEST(VideoInfoFromJson, FirstAudioStreamOnly) {
  // The first stream has no bit rate and the second does. The absent result shows that gaps in the
  // first audio stream are not filled from a later one.
  const VideoInfo info = from_streams(
      R"([{"codec_type":"audio","codec_name":"ac3","channels":6,"sample_rate":"48000"},
          {"codec_type":"audio","codec_name":"aac","channels":2,"sample_rate":"44100","bit_rate":"128000"}])");
  EXPECT_EQ(info.audio_codec, "ac3");
  EXPECT_EQ(info.audio_channels, 6u);
  EXPECT_EQ(info.audio_sample_rate, 48000u);
  EXPECT_FALSE(info.audio_bitrate_kbps);
}

TEST(VideoInfoFromJson, LaterVideoStreamOnlyWhileNoCodecName) {
  // A codec name on the first video stream settles the choice, so the larger-sounding h264 stream
  // after it contributes nothing.
  const VideoInfo named = from_streams(
      R"([{"codec_type":"video","codec_name":"mjpeg","width":320,"height":240},
          {"codec_type":"video","codec_name":"h264","width":8,"height":8}])");
  EXPECT_EQ(named.video_codec, "mjpeg");
  EXPECT_EQ(named.width, 320u);

  // The nameless first stream's frame rate, count and bit rate stay unless the next one has them;
  // its other fields are replaced, absent or not.
  const VideoInfo nameless = from_streams(
      R"([{"codec_type":"video","width":320,"height":240,"pix_fmt":"yuv420p","avg_frame_rate":"25/1",
           "nb_frames":"50","bit_rate":"2000"},
          {"codec_type":"video","codec_name":"h264","width":8,"avg_frame_rate":"0/0","nb_frames":5},
          {"codec_type":"video","codec_name":"hevc","width":16}])");
  EXPECT_EQ(nameless.video_codec, "h264");
  EXPECT_EQ(nameless.width, 8u);
  EXPECT_FALSE(nameless.height);
  EXPECT_FALSE(nameless.pix_fmt);
  EXPECT_EQ(nameless.fps, "25");
  EXPECT_EQ(nameless.nb_frames, 50u);
  EXPECT_EQ(nameless.video_bitrate_kbps, 2u);
}

TEST(VideoInfoFromJson, NumberRules) {
  // Each field here breaks one rule. JSON numbers must be integers, so channels 1.0 is dropped,
  // and numeric strings must fit their field, so a sample rate of 4294967296 is dropped too.
  const VideoInfo info = from_streams(
      R"([{"codec_type":"video","codec_name":"h264","width":4294967297,"height":-1,"nb_frames":"N/A",
           "bit_rate":"1999"},
          {"codec_type":"audio","channels":1.0,"sample_rate":"4294967296","bit_rate":"N/A"}])",
      R"({"duration":"N/A","bit_rate":"+999","size":1048576})");
  // 4294967297 is 2^32 + 1, which leaves 1.
  EXPECT_EQ(info.width, 1u);  // the low 32 bits
  EXPECT_FALSE(info.height);
  EXPECT_FALSE(info.nb_frames);
  EXPECT_EQ(info.video_bitrate_kbps, 1u);
  EXPECT_FALSE(info.audio_codec);
  EXPECT_FALSE(info.audio_channels);
  EXPECT_FALSE(info.audio_sample_rate);
  EXPECT_FALSE(info.audio_bitrate_kbps);
  // The audio stream has no usable field at all, yet its presence alone sets has_audio.
  EXPECT_TRUE(info.has_audio);
  EXPECT_FALSE(info.duration_sec);
  // "+999" is a valid number whose division by 1000 gives 0. The field is present with zero, which
  // differs from the absent fields around it.
  EXPECT_EQ(info.container_bitrate_kbps, 0u);
  EXPECT_FALSE(info.size_bytes);  // a number, not a string

  // Type matters in both directions: a width given as a string and a height given as a fraction
  // are both refused. Duration is read as a floating-point number, so an exponent works, while the
  // integer strings accept neither a minus sign nor a leading space.
  const VideoInfo odd = from_streams(R"([{"codec_type":"video","width":"640","height":480.0}])",
                                     R"({"duration":"1e3","size":"-5","bit_rate":" 5"})");
  EXPECT_FALSE(odd.width);
  EXPECT_FALSE(odd.height);
  EXPECT_EQ(odd.duration_sec, 1000.0);
  EXPECT_FALSE(odd.size_bytes);
  EXPECT_FALSE(odd.container_bitrate_kbps);
}

TEST(VideoInfoFromJson, NonFiniteDurationIsNull) {
  // Infinity is kept in the struct but has no JSON form, so write_value has to turn it into null.
  // Testing is_null on the value checks that before any text is produced.
  const VideoInfo info = from_streams("[]", R"({"duration":"inf"})");
  ASSERT_TRUE(info.duration_sec);
  EXPECT_TRUE(std::isinf(*info.duration_sec));
  EXPECT_TRUE(write_value(info)["duration_sec"].is_null());
}

TEST(VideoInfoFromJson, MissingOrMalformedMembers) {
  // Wrong shapes are treated like missing ones and must not throw: an array as the root, an object
  // for streams, an array for format, and stream entries that are not objects. The last entry
  // shows that codec_type is matched case-sensitively.
  expect_empty(video_info_from_json(parse("{}")));
  expect_empty(video_info_from_json(parse("[]")));
  expect_empty(video_info_from_json(parse(R"({"streams":{},"format":[]})")));
  expect_empty(from_streams(R"([1,"video",{"codec_type":"subtitle","codec_name":"srt"},{"codec_type":"Video"}])"));
}

TEST(VideoInfoFromJson, QuickTimeFlags) {
  struct Case {
    std::string codec;
    std::optional<std::string> transfer;
    bool risk, hacked;
  };
  // The risk flag needs h264 with a transfer that is absent, empty, bt709, unknown or reserved.
  // The hacked flag needs h264 with one of three sRGB spellings. No row sets both, other transfers
  // set neither, and both names are case-sensitive, so "BT709" and "H264" set nothing.
  const std::vector<Case> cases = {
      {"h264", std::nullopt, true, false},  {"h264", "", true, false},
      {"h264", "bt709", true, false},       {"h264", "unknown", true, false},
      {"h264", "reserved", true, false},    {"h264", "srgb", false, true},
      {"h264", "iec61966-2-1", false, true}, {"h264", "iec61966_2_1", false, true},
      {"h264", "smpte2084", false, false},  {"h264", "arib-std-b67", false, false},
      {"h264", "gamma22", false, false},    {"h264", "BT709", false, false},
      {"hevc", "bt709", false, false},      {"hevc", "iec61966-2-1", false, false},
      {"H264", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    json stream = {{"codec_type", "video"}, {"codec_name", c.codec}};
    // The key is left out when there is no transfer, which keeps "absent" and "present but empty"
    // as two separate cases.
    if (c.transfer) stream["color_transfer"] = *c.transfer;
    const VideoInfo info = video_info_from_json(json{{"streams", json::array({stream})}});
    EXPECT_EQ(info.quicktime_gamma_risk, c.risk) << c.codec << " " << c.transfer.value_or("(none)");
    EXPECT_EQ(info.quicktime_gamma_hacked, c.hacked) << c.codec << " " << c.transfer.value_or("(none)");
  }
}

// ---- with a stand-in ffprobe ----

Platform tools_in(const TempDir& dir) {
  // Starts from the real platform and replaces the folder list instead of adding to it, so the
  // temporary folder is the one listed for finding tools.
  Platform platform = default_platform();
  platform.tool_folders = {dir.path().string()};
  return platform;
}

// The script has a fixed name, so a second call with the same folder replaces the first script,
// also for a Platform returned earlier. Tests therefore probe right after each call.
Platform fake_ffprobe(const TempDir& dir, const std::string& body) {
  testing::make_executable_script(dir / "ffprobe", body);
  return tools_in(dir);
}

TEST(ProbeWithStandIn, FailedRunGivesTheEmptyRecord) {
  TempDir dir;
  const std::string document = R"({"streams":[{"codec_type":"audio","codec_name":"aac"}],"format":{}})";
  // The control case: the same document with a zero exit status is read. Without it, the empty
  // records below could come from a bad script and prove nothing.
  EXPECT_TRUE(probe_video_info("x", fake_ffprobe(dir, "echo '" + document + "'\n")).has_audio);
  // Complete, valid output is still thrown away when the run fails, whether by exit status or, on
  // the next line, by a signal the script sends to itself. The last case is the reverse, a good
  // exit with cut-off JSON.
  expect_empty(probe_video_info("x", fake_ffprobe(dir, "echo '" + document + "'\nexit 1\n")));
  expect_empty(probe_video_info("x", fake_ffprobe(dir, "echo '" + document + "'\nkill -9 $$\n")));
  expect_empty(probe_video_info("x", fake_ffprobe(dir, "echo '{\"streams\":'\n")));
}

TEST(ProbeWithStandIn, SmallProbesIgnoreTheExitStatus) {
  TempDir dir;
  using P = std::pair<std::uint32_t, std::uint32_t>;
  // Unlike probe_video_info, the two small probes judge by the printed text alone, so a usable
  // line counts even with exit status 3.
  EXPECT_EQ(probe_video_resolution("x", fake_ffprobe(dir, "printf '1920x1080\\n'\nexit 3\n")), P(1920, 1080));
  EXPECT_FALSE(probe_video_resolution("x", fake_ffprobe(dir, "printf '1920x1080x2\\n'\n")));
  EXPECT_FALSE(probe_video_resolution("x", fake_ffprobe(dir, "exit 0\n")));
  // Blanks and a carriage return around the word are trimmed, and a repeated line still counts.
  // The match is on the whole word, so "audios" is refused.
  EXPECT_TRUE(probe_video_has_audio("x", fake_ffprobe(dir, "printf ' audio\\r\\n'\nexit 1\n")));
  EXPECT_TRUE(probe_video_has_audio("x", fake_ffprobe(dir, "printf 'audio\\n\\naudio\\n'\n")));
  EXPECT_FALSE(probe_video_has_audio("x", fake_ffprobe(dir, "printf 'audios\\n'\n")));
  EXPECT_FALSE(probe_video_has_audio("x", fake_ffprobe(dir, "exit 0\n")));
}

TEST(ProbeWithStandIn, ProgramThatCannotStart) {
  TempDir dir;
  testing::write_file(dir / "ffprobe", "not a program");  // found, but not executable
  const Platform platform = tools_in(dir);
  // A start failure must come back as the ordinary empty answer from all three probes, not as an
  // exception.
  expect_empty(probe_video_info("x", platform));
  EXPECT_FALSE(probe_video_has_audio("x", platform));
  EXPECT_FALSE(probe_video_resolution("x", platform));
}

TEST(ProbeWithStandIn, PathTravelsAsOneArgument) {
  TempDir dir;
  // The loop leaves the script's last argument in `last`, which is compared with the script's own
  // path followed by " it's". The answer 2x3 appears only on a match. If the path went through a
  // shell or were split at the space, the apostrophe or the blank would break it.
  const Platform platform = fake_ffprobe(dir, "for last; do :; done\n[ \"$last\" = \"$0 it's\" ] && echo 2x3\n");
  using P = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(probe_video_resolution((dir / "ffprobe").string() + " it's", platform), P(2, 3));
}

// ---- stills never reach ffprobe ----

// A PNG whose first chunk after the header claims a gibibyte: sparse, so it costs the disk nothing.
void write_png_with_a_gibibyte_chunk(const fs::path& path) {
  using testing::be32;
  // A PNG chunk is length, type, data, CRC. This writes the signature, a whole IHDR of 13 filler
  // bytes, then just the length and type of a chunk claiming 2^30 bytes.
  const std::string head = testing::kPngSignature + testing::png_chunk("IHDR", std::string(13, '\1')) +
                           be32(1u << 30) + "tEXt";
  testing::write_file(path, head);
  // Growing the file supplies the claimed data as zeros, ending exactly where the chunk's CRC
  // belongs.
  fs::resize_file(path, head.size() + (1u << 30));
  // Append mode is needed: a plain output stream would truncate the file and lose everything built
  // so far. The four zero bytes then fill the CRC field, so the following chunks start at the
  // right offset.
  std::ofstream tail(path, std::ios::binary | std::ios::app);
  tail << be32(0) << testing::png_chunk("IDAT", "x") << testing::png_chunk("IEND", "");
}

// A still, by its name or by its first bytes, is answered as no video without ffprobe: ffprobe's
// image readers would take its gibibyte chunk, or a gibibyte of zeros, whole into memory. Through
// the functions with a stand-in that leaves a mark when run, and through klarvo-bridge's commands
// with the stand-in first on the search path.
TEST(StillsNeverReachFfprobe, AStillAnswersAsNoVideo) {
  TempDir dir;
  const fs::path tools = dir / "tools", ran = dir / "ffprobe ran";
  fs::create_directories(tools);
  // The marker's path contains a space, hence the quotes in the script. Its existence is the
  // test's evidence that ffprobe was started.
  testing::make_executable_script(tools / "ffprobe", "touch '" + ran.string() + "'\nexit 1\n");
  Platform platform = default_platform();
  platform.tool_folders = {tools.string()};

  // The same bytes go under two names: the .png can be recognised by its name, the .mp4 only by
  // its content. The zero-filled file is the opposite case, with nothing but its name to tell.
  write_png_with_a_gibibyte_chunk(dir / "big chunk.png");
  write_png_with_a_gibibyte_chunk(dir / "big chunk named.mp4");
  testing::write_file(dir / "zeros.png", "");
  fs::resize_file(dir / "zeros.png", 1u << 30);
  // Image content under video names, so the first bytes must decide. The last row turns it round:
  // a real video named .PNG counts as a still by its name, whatever the letter case.
  const std::vector<std::pair<std::string, std::string>> copies = {
      {"image/pillow_flower2.jpg", "photo.mov"},      {"image/libheif_example.heic", "heif.mp4"},
      {"image/androidx_sample_MP.heic", "heic.mkv"},  {"image/libheif_example.avif", "avif.mov"},
      {"image/pillow_flower2.webp", "webp.webm"},     {"image/pillow_hopper.iccprofile.tif", "tiff.mov"},
      {"video/androidx_sample.mp4", "photo.PNG"}};
  for (const auto& [from, to] : copies) fs::copy_file(testing::fixture(from), dir / to);
  std::vector<std::string> stills = {"big chunk.png", "big chunk named.mp4", "zeros.png"};
  for (const auto& copy : copies) stills.push_back(copy.second);

  std::vector<std::string> requests;
  for (std::size_t i = 0; i < stills.size(); ++i) {
    SCOPED_TRACE(stills[i]);
    const std::string path = (dir / stills[i]).string();
    expect_empty(probe_video_info(path, platform));
    EXPECT_EQ(probe_luma_stats(path, platform), std::nullopt);
    EXPECT_FALSE(probe_video_has_audio(path, platform));
    EXPECT_FALSE(probe_video_resolution(path, platform));
    for (const char* command : {"get_video_info", "get_luma_stats"}) {
      const json args = {{"path", path}};
      // The id is the list's size before the push, so it equals the request's index. Two commands
      // per still make even ids get_video_info and odd ids get_luma_stats, which the check below
      // relies on.
      requests.push_back(json{{"id", requests.size()}, {"cmd", command}, {"args", args}}.dump());
    }
  }
  const std::vector<json> lines = testing::run_bridge(requests, {"PATH=" + tools.string() + ":" + getenv("PATH")});
  for (std::size_t id = 0; id < requests.size(); ++id) {
    // The two commands say "no video" differently: an even id expects a full record of empty
    // fields, an odd id a plain null.
    const json expected = id % 2 == 0 ? write_value(VideoInfo{}) : json(nullptr);
    EXPECT_EQ(testing::answer_for(lines, id)["ok"], expected) << requests[id];
  }
  // This must be checked before the real video is probed below, since that run creates the marker.
  EXPECT_FALSE(fs::exists(ran));
  // A video reaches the stand-in.
  (void)probe_video_info(testing::fixture("video/androidx_sample.mp4").string(), platform);
  EXPECT_TRUE(fs::exists(ran));
}

// ---- real fixtures ----

json video_facts() {
  std::ifstream in(testing::fixture("facts.json"));
  return json::parse(in)["video"];
}

// Returns a pointer into `facts`, which must outlive it, or null when no stream fits. With
// `with_codec` set, streams that have no codec entry are passed over.
const json* first_stream(const json& facts, const std::string& type, bool with_codec) {
  for (const json& s : facts["streams"]) {
    if (s.value("type", "") == type && (!with_codec || s.contains("codec"))) return &s;
  }
  return nullptr;
}

// A missing stream and a missing key both become null, the form absent fields take in
// write_value's output, so the two can be compared directly.
json text_or_null(const json* stream, const char* key) {
  return stream != nullptr && stream->contains(key) ? (*stream)[key] : json(nullptr);
}

// ffprobe starts slowly, so the fixtures are probed at once, and the small probes run only on the
// files whose output is unusual.
const std::set<std::string> kSmallProbeFixtures = {
    "androidx_sample_h264_mpeg_audio.ts", "exiftool_M2TS.mts", "androidx_dolbyVision-hdr.MOV",
    "androidx_bear-id3.mp3", "androidx_sample.wav", "androidx_sample_malformed_free_box.mp4",
    "exiftool_QuickTime.mov", "androidx_sample.mp4", "exiftool_DV.dv"};

// When the small probes are not run, has_audio and size keep these defaults and say nothing about
// the file.
struct Probed {
  VideoInfo info;
  bool has_audio = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

// Runs on its own thread in AgreeWithTheMeasuredFacts, so it just collects results and leaves the
// assertions to expect_facts on the test's thread.
Probed probe_all_ways(const std::string& file) {
  const std::string path = testing::fixture("video/" + file).string();
  Probed out;
  out.info = probe_video_info(path);
  if (kSmallProbeFixtures.contains(file)) {
    out.has_audio = probe_video_has_audio(path);
    out.size = probe_video_resolution(path);
  }
  return out;
}

void expect_facts(const json& fact, const Probed& probed, bool small_probes) {
  const VideoInfo& info = probed.info;
  // A null container in the facts means the whole record must be empty, and no further field is
  // compared.
  if (fact["container"].is_null()) return expect_empty(info);
  // The two choices differ on purpose of the rules tested above: a video stream without a codec
  // name gives way to a later one, while the first audio stream counts with or without a name.
  const json* video = first_stream(fact, "video", true);
  const json* audio = first_stream(fact, "audio", false);
  const json got = write_value(info);
  EXPECT_EQ(got["video_codec"], text_or_null(video, "codec"));
  EXPECT_EQ(got["width"], text_or_null(video, "width"));
  EXPECT_EQ(got["height"], text_or_null(video, "height"));
  EXPECT_EQ(got["pix_fmt"], text_or_null(video, "pix_fmt"));
  for (const char* key : {"color_primaries", "color_transfer", "color_space", "color_range"}) {
    EXPECT_EQ(got[key], text_or_null(video, key)) << key;
  }
  const json frames = text_or_null(video, "nb_frames");
  // The facts hold the count as text, while the record holds a number, so it is converted before
  // comparing. The sample rate below gets the same treatment.
  EXPECT_EQ(got["nb_frames"], frames.is_null() ? frames : json(std::stoull(frames.get<std::string>())));
  const json rate = text_or_null(video, "avg_frame_rate");
  EXPECT_EQ(info.fps, rate.is_null() ? std::nullopt : format_fps(rate.get<std::string>()));
  EXPECT_EQ(info.has_audio, audio != nullptr);
  EXPECT_EQ(got["audio_codec"], text_or_null(audio, "codec"));
  EXPECT_EQ(got["audio_channels"], text_or_null(audio, "channels"));
  const json rate_hz = text_or_null(audio, "sample_rate");
  EXPECT_EQ(got["audio_sample_rate"], rate_hz.is_null() ? rate_hz : json(std::stoul(rate_hz.get<std::string>())));
  EXPECT_EQ(info.size_bytes, fact["bytes"].get<std::uint64_t>());
  if (fact["duration"].is_null()) {
    EXPECT_FALSE(info.duration_sec);
  } else {
    // The -1 makes a missing duration fail as an ordinary mismatch instead of reading an empty
    // optional.
    EXPECT_NEAR(info.duration_sec.value_or(-1), std::stod(fact["duration"].get<std::string>()), 1e-9);
  }
  const bool h264 = info.video_codec == "h264";
  const std::string transfer = info.color_transfer.value_or("");
  // This repeats just part of the transfer list from QuickTimeFlags. A new h264 fixture tagged
  // "unknown", "reserved" or "srgb" would need these two lines widened.
  EXPECT_EQ(info.quicktime_gamma_risk, h264 && (transfer.empty() || transfer == "bt709"));
  EXPECT_EQ(info.quicktime_gamma_hacked, h264 && transfer == "iec61966-2-1");
  if (!small_probes) return;
  EXPECT_EQ(probed.has_audio, audio != nullptr);
  // The resolution probe reports the first video stream even if it has no codec name, so the
  // expected stream can differ from `video` above.
  const json* any_video = first_stream(fact, "video", false);
  if (any_video == nullptr) {
    EXPECT_FALSE(probed.size);
  } else {
    EXPECT_EQ(probed.size, std::pair((*any_video)["width"].get<std::uint32_t>(),
                                     (*any_video)["height"].get<std::uint32_t>()));
  }
}

TEST(ProbeFixtures, AgreeWithTheMeasuredFacts) {
  const json facts = video_facts();
  // Guards against an empty or cut-down facts file, with which the loops below would pass without
  // testing much.
  ASSERT_GT(facts.size(), 20u);
  std::vector<std::pair<std::string, std::future<Probed>>> running;
  for (const auto& [file, fact] : facts.items()) {
    // The futures are stored because one returned by std::async waits in its destructor: dropped
    // at once, each probe would finish before the next began.
    running.emplace_back(file, std::async(std::launch::async, probe_all_ways, file));
  }
  for (auto& [file, probed] : running) {
    SCOPED_TRACE(file);
    // get() may be called once per future, and it rethrows here whatever the probe threw on its
    // thread.
    expect_facts(facts[file], probed.get(), kSmallProbeFixtures.contains(file));
  }
}

TEST(ProbeFixtures, WorkedValues) {
  // The expected values are literals, whereas expect_facts computes its frame rates with
  // format_fps and so could not notice an error in that function.
  const VideoInfo tagged = probe_video_info(testing::fixture("video/androidx_sample_12_5fps_720p_1s.mp4").string());
  EXPECT_EQ(tagged.fps, "12.5");
  EXPECT_EQ(tagged.audio_sample_rate, 44100u);
  EXPECT_TRUE(tagged.quicktime_gamma_risk);
  const VideoInfo srgb = probe_video_info(testing::fixture("video/androidx_sample_srgb.mp4").string());
  EXPECT_EQ(srgb.fps, "29.97");
  EXPECT_TRUE(srgb.quicktime_gamma_hacked);
  EXPECT_FALSE(srgb.quicktime_gamma_risk);
  // The hevc codec rules out both flags, whatever transfer the file carries.
  const VideoInfo hevc = probe_video_info(testing::fixture("video/androidx_hlg10-color-test.mp4").string());
  EXPECT_EQ(hevc.fps, "29.99");
  EXPECT_EQ(hevc.width, 1920u);
  EXPECT_FALSE(hevc.quicktime_gamma_risk || hevc.quicktime_gamma_hacked);
  const VideoInfo phone = probe_video_info(testing::fixture("video/forensics_VID_20191220_170832.mp4").string());
  EXPECT_EQ(phone.fps, "27.019");
  const VideoInfo cover = probe_video_info(testing::fixture("video/androidx_bear-id3.mp3").string());
  EXPECT_EQ(cover.video_codec, "mjpeg");  // cover art counts as a video stream
  EXPECT_FALSE(cover.fps);
}

TEST(GetVideoInfoCommand, AnswersTheRecordOrTheEmptyOne) {
  const std::string path = testing::fixture("video/androidx_sample.mp4").string();
  // The path is pasted into JSON text unescaped, so it must contain no quote or backslash.
  const std::vector<json> lines = testing::run_bridge({
      R"({"id":1,"cmd":"get_video_info","args":{"path":")" + path + R"("}})",
      R"({"id":2,"cmd":"get_video_info","args":{"path":"/nonexistent/clip.mp4"}})",
      R"({"id":3,"cmd":"get_video_info","args":{}})",
  });
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"], write_value(probe_video_info(path)));
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"]["fps"], "29.97");
  // A file that does not exist is answered under "ok" with the empty record. An "err" reply is for
  // a malformed request, such as the third one without a path.
  EXPECT_EQ(testing::answer_for(lines, 2)["ok"], write_value(VideoInfo{}));
  EXPECT_EQ(testing::answer_for(lines, 3)["err"],
            "invalid args `path` for command `get_video_info`: missing field `path`");
}

}  // namespace
}  // namespace klarvo
