// Video jobs end to end: every video preset run by the real ffmpeg through klarvo-bridge, on clips
// made here and on real fixtures, with their progress events; and the ways a job fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include <signal.h>

#include "jobs/video_job.h"
#include "media/media_streams.h"
#include "process/process.h"
#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A 160x120 clip with picture and sound, made once for the whole program.
class Clips {
 public:
  // The clips are made when first asked for, and the language lets one thread build them while
  // others wait. If making them throws, the next call tries again. The folder is removed when the
  // program ends.
  static const Clips& get() {
    static const Clips clips;
    return clips;
  }
  fs::path one_second() const { return dir_ / "clip1.mp4"; }   // 25 frames
  fs::path two_seconds() const { return dir_ / "clip2.mp4"; }  // 50 frames

 private:
  // dir_ is already built when this body runs, since members come before the body; both paths
  // depend on it.
  Clips() {
    make(one_second(), 1);
    make(two_seconds(), 2);
  }
  // At 25 frames a second the length fixes the frame counts that the progress tests expect: one
  // second gives 25, two give 50. Throws when ffmpeg fails, so no test goes on with a missing
  // clip.
  static void make(const fs::path& out, int seconds) {
    const std::string d = std::to_string(seconds);
    const auto made = run_capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc2=size=160x120:rate=25:duration=" + d, "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=" + d, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                   "-c:a", "aac", "-shortest", out.string()});
    if (!made || !made.value().status.success()) throw std::runtime_error("could not make " + out.string());
  }
  TempDir dir_;
};

// Tests work on copies, because the outputs land beside the source and the shared clips must stay
// as they are. copy_file throws if the name is taken, and a name such as "sub/clip.mp4" needs its
// folder made first.
fs::path copy_into(const TempDir& dir, const fs::path& source, const std::string& name) {
  fs::copy_file(source, dir / name);
  return dir / name;
}

// Gives null when ffprobe cannot run or rejects the file, so callers have to check for null before
// looking for streams.
json ffprobe_json(const fs::path& path) {
  const auto run =
      run_capture({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-print_format", "json", path.string()});
  if (!run || !run.value().status.success()) return nullptr;
  return json::parse(run.value().out);
}

// Null means that the file has no stream of this type, which the tests use to prove that an
// extracted file holds no picture.
json first_stream(const json& probe, const std::string& type) {
  for (const json& s : probe["streams"]) {
    if (s["codec_type"] == type) return s;
  }
  return nullptr;
}

// transfer_characteristics as written in the H.264 sequence parameter set, not the container.
int bitstream_transfer(const fs::path& path) {
  // The filter prints each header field to stderr while the stream is copied to nowhere. A line
  // ending in "= 13" gives 13; the first match is taken. Without one the result is -1, which no
  // test expects, as they compare only values from 0 up.
  const auto run = run_capture({"ffmpeg", "-hide_banner", "-i", path.string(), "-map", "0:v", "-c", "copy", "-bsf:v",
                                "trace_headers", "-f", "null", "-"});
  std::smatch m;
  const std::string err = run ? run.value().err : "";
  if (!std::regex_search(err, m, std::regex(R"(transfer_characteristics\s+\d+ = (\d+))"))) return -1;
  return std::stoi(m[1]);
}

// Builds one request line. Options left out are sent as null. `id` finds the answer again, while
// `job_id` finds the events.
std::string job_line(int id, const std::string& job_id, const fs::path& path, const std::string& preset,
                     const json& options = nullptr) {
  json req = {{"job_id", job_id}, {"path", path.string()}, {"preset_id", preset}, {"video_options", options}};
  return dump_json(json{{"id", id}, {"cmd", "run_job"}, {"args", {{"req", req}}}});
}

// Answers and events of several jobs arrive mixed in one list. This keeps the payloads of a single
// job, in the order they came.
std::vector<json> events_of(const std::vector<json>& lines, const std::string& job_id) {
  std::vector<json> out;
  for (const json& line : lines) {
    if (line.contains("event") && line["payload"]["job_id"] == job_id) out.push_back(line["payload"]);
  }
  return out;
}

// Counts events of every job, so an event with a wrong job id shows up as a difference from what
// events_of finds.
std::size_t event_count(const std::vector<json>& lines) {
  std::size_t n = 0;
  for (const json& line : lines) n += line.contains("event");
  return n;
}

// Every event names the job and its total; frames only grow and end at the last frame.
void expect_progress(const std::vector<json>& events, std::uint64_t total, std::optional<std::uint64_t> last) {
  // A repeated frame number is allowed, a lower one is not. Without `last` an empty list passes,
  // which suits jobs that may report no frames; with it there must be at least one event, and the
  // ASSERT guards the call to back().
  std::uint64_t previous = 0;
  for (const json& e : events) {
    EXPECT_EQ(e["total"], total);
    EXPECT_GE(e["frame"].get<std::uint64_t>(), previous);
    previous = e["frame"].get<std::uint64_t>();
  }
  if (last) {
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["frame"], *last);
  }
}

struct PresetRun {
  std::string preset;
  json options;
  std::string output;  // file name next to the source
  std::map<std::string, json> video;  // expected members of the first video stream; empty: no video
  std::map<std::string, json> audio;  // expected members of the first audio stream; empty: no audio
  int transfer_in_stream = -1;        // expected H.264 transfer_characteristics, when checked
};

// Two rows turn on the mode. The one with "rescale_pixels" is encoded again, though metadata_only
// keeps its default of true. The last asks for ProRes HQ but sets only names, so it becomes a
// retag: still H.264, still .mp4. In the halved row 160x120 becomes 80x60.
std::vector<PresetRun> preset_runs() {
  const json aac = "aac";
  return {
      {"video_h264_mp4", nullptr, "clip_h264_crf20.mp4",
       {{"codec_name", "h264"}, {"profile", "Main"}, {"pix_fmt", "yuv420p"}, {"width", 160}},
       {{"codec_name", aac}}},
      {"video_h264_mp4", {{"crf", 30}, {"scale_half", true}, {"include_audio", false}, {"preserve_grain", true}},
       "clip_h264_crf30_50_grain_noaudio.mp4",
       {{"codec_name", "h264"}, {"width", 80}, {"height", 60}}, {}},
      {"video_h264_mp4",
       {{"color", {{"enabled", true}, {"primaries", "bt709"}, {"range", "pc"}, {"rescale_pixels", true}}}},
       "clip_h264_crf20_colortagged.mp4",
       {{"codec_name", "h264"}, {"color_range", "pc"}, {"color_primaries", "bt709"}}, {{"codec_name", aac}}},
      {"video_prores_proxy", nullptr, "clip_proxy.mov",
       {{"codec_name", "prores"}, {"profile", "Proxy"}, {"codec_tag_string", "apco"}, {"pix_fmt", "yuv422p10le"}},
       {{"codec_name", "pcm_s16le"}}},
      {"video_prores_lt", nullptr, "clip_proresLT.mov",
       {{"codec_name", "prores"}, {"profile", "LT"}, {"codec_tag_string", "apcs"}, {"pix_fmt", "yuv422p10le"}},
       {{"codec_name", "pcm_s16le"}}},
      {"video_prores_hq", nullptr, "clip_proresHQ.mov",
       {{"codec_name", "prores"}, {"profile", "HQ"}, {"codec_tag_string", "apch"}, {"pix_fmt", "yuv422p10le"}},
       {{"codec_name", "pcm_s16le"}}},
      {"video_qt_color_fix", nullptr, "clip_qtgamma.mp4",
       {{"codec_name", "h264"}, {"color_transfer", "iec61966-2-1"}, {"color_primaries", "bt709"},
        {"color_space", "bt709"}, {"color_range", "tv"}},
       {{"codec_name", aac}}, 13},
      {"video_qt_color_restore", nullptr, "clip_bt709.mp4",
       {{"codec_name", "h264"}, {"color_transfer", "bt709"}, {"color_primaries", "bt709"}, {"color_space", "bt709"}},
       {{"codec_name", aac}}, 1},
      {"video_extract_wav", nullptr, "clip.wav", {}, {{"codec_name", "pcm_s16le"}}},
      {"video_extract_mp3", nullptr, "clip.mp3", {}, {{"codec_name", "mp3"}}},
      {"video_prores_hq",
       {{"color",
         {{"enabled", true}, {"primaries", "bt2020"}, {"transfer", "smpte2084"}, {"matrix", "bt2020nc"},
          {"range", "tv"}}}},
       "clip_retagged.mp4",
       {{"codec_name", "h264"}, {"profile", "High"}, {"color_primaries", "bt2020"}, {"color_transfer", "smpte2084"},
        {"color_space", "bt2020nc"}},
       {{"codec_name", aac}}},
  };
}

TEST(VideoJob, EveryPresetThroughTheBridge) {
  TempDir dir;
  const fs::path source = copy_into(dir, Clips::get().one_second(), "clip.mp4");
  const std::string before = testing::read_file(source);
  const std::vector<PresetRun> runs = preset_runs();
  std::vector<std::string> requests;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The index serves as request id and as part of the job id, so answers may come in any order.
    // All jobs read the same source, and their output names differ, so none writes over another's
    // file.
    requests.push_back(job_line(int(i), "job" + std::to_string(i), source, runs[i].preset, runs[i].options));
  }
  const std::vector<json> lines = testing::run_bridge(requests);

  for (std::size_t i = 0; i < runs.size(); ++i) {
    const PresetRun& run = runs[i];
    SCOPED_TRACE(run.preset + " → " + run.output);
    const fs::path output = dir / run.output;
    // This "ok" holds the job's result. The result has an "ok" of its own, which tells whether the
    // job succeeded.
    const json answer = testing::answer_for(lines, int(i))["ok"];
    EXPECT_EQ(testing::without_text(answer),
              (json{{"job_id", "job" + std::to_string(i)}, {"ok", true}, {"message", "klar"},
                    {"output_path", output.string()}, {"detail", nullptr}}));
    const json probe = ffprobe_json(output);
    ASSERT_FALSE(probe.is_null());
    const json video = first_stream(probe, "video");
    const json audio = first_stream(probe, "audio");
    // An empty map demands that the stream is absent, so WAV and MP3 fail here if a picture comes
    // along.
    EXPECT_EQ(video.is_null(), run.video.empty());
    EXPECT_EQ(audio.is_null(), run.audio.empty());
    for (const auto& [key, value] : run.video) EXPECT_EQ(video[key], value) << key;
    for (const auto& [key, value] : run.audio) EXPECT_EQ(audio[key], value) << key;
    // Checked in the stream as well as in the container, since players may go by either and a copy
    // could change just one.
    if (run.transfer_in_stream >= 0) {
      EXPECT_EQ(bitstream_transfer(output), run.transfer_in_stream);
    }
    // The total is the source's 25 frames for the sound presets too, but they write no picture, so
    // no last frame is asked of them.
    expect_progress(events_of(lines, "job" + std::to_string(i)), 25,
                    run.video.empty() ? std::nullopt : std::optional<std::uint64_t>(25));
  }
  // Read once after all jobs, which covers every one of them, as they share the source.
  EXPECT_EQ(testing::read_file(source), before);
}

TEST(VideoJob, RetagKeepsTheSourcesExtensionAsWritten) {
  TempDir dir;
  const fs::path source = copy_into(dir, Clips::get().one_second(), "clip.MOV");
  const std::string before = testing::read_file(source);
  // No metadata_only here, so its default makes this a retag although the preset asks for WAV.
  const json tags = {{"color", {{"enabled", true}, {"primaries", "bt709"}, {"transfer", "bt709"}, {"matrix", "bt709"}}}};
  const std::vector<json> lines = testing::run_bridge({job_line(1, "r", source, "video_extract_wav", tags)});
  const fs::path output = dir / "clip_retagged.MOV";
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"]["output_path"], output.string());
  const json probe = ffprobe_json(output);
  // ffprobe gives this one name to the whole MOV and MP4 family, so it shows the container was
  // kept but does not tell .mov from .mp4.
  EXPECT_EQ(probe["format"]["format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(first_stream(probe, "video")["color_transfer"], "bt709");
  EXPECT_EQ(first_stream(probe, "audio")["codec_name"], "aac");  // copied, not extracted
  EXPECT_EQ(testing::read_file(source), before);
}

struct FixtureRun {
  std::string fixture;
  std::string preset;
  json options;
  std::string output;
  std::uint64_t total;
  std::map<std::string, json> video;
  int transfer_in_stream = -1;
};

TEST(VideoJob, RealFixtures) {
  // A total of 0 stands for an unknown frame count: the WebM file gives none, and the M4A file has
  // no video to count. The ProRes source is halved to 160x120.
  const std::vector<FixtureRun> runs = {
      {"androidx_sample_12_5fps_720p_1s.mp4", "video_qt_color_fix", nullptr, "androidx_sample_12_5fps_720p_1s_qtgamma.mp4",
       13, {{"color_transfer", "iec61966-2-1"}, {"width", 1280}}, 13},
      {"androidx_sample_srgb.mp4", "video_qt_color_restore", nullptr, "androidx_sample_srgb_bt709.mp4", 30,
       {{"color_transfer", "bt709"}}, 1},
      {"formatcorpus_apple-prores-422-proxy.mov", "video_h264_mp4", {{"scale_half", true}},
       "formatcorpus_apple-prores-422-proxy_h264_crf20_50.mp4", 25,
       {{"codec_name", "h264"}, {"width", 160}, {"height", 120}}},
      {"androidx_bear-vp9.webm", "video_prores_proxy", nullptr, "androidx_bear-vp9_proxy.mov", 0,
       {{"codec_name", "prores"}}},
      {"androidx_bbb_1ch_8kHz_aac_lc.m4a", "video_extract_wav", nullptr, "androidx_bbb_1ch_8kHz_aac_lc.wav", 0, {}},
  };
  TempDir dir;
  std::vector<std::string> requests;
  std::vector<std::string> before;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const fs::path source = copy_into(dir, testing::fixture("video/" + runs[i].fixture), runs[i].fixture);
    // Read before any job starts, to be compared when all have ended.
    before.push_back(testing::read_file(source));
    requests.push_back(job_line(int(i), runs[i].fixture, source, runs[i].preset, runs[i].options));
  }
  const std::vector<json> lines = testing::run_bridge(requests);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const FixtureRun& run = runs[i];
    SCOPED_TRACE(run.fixture);
    const json answer = testing::answer_for(lines, int(i))["ok"];
    EXPECT_EQ(answer["message"], "klar");
    EXPECT_EQ(answer["output_path"], (dir / run.output).string());
    const json probe = ffprobe_json(dir / run.output);
    ASSERT_FALSE(probe.is_null());
    const json video = first_stream(probe, "video");
    EXPECT_EQ(video.is_null(), run.video.empty());
    for (const auto& [key, value] : run.video) EXPECT_EQ(video[key], value) << key;
    if (run.transfer_in_stream >= 0) {
      EXPECT_EQ(bitstream_transfer(dir / run.output), run.transfer_in_stream);
    }
    // No last frame is asked for, since two of the sources have no known count to end at. Totals
    // and rising order are still checked.
    expect_progress(events_of(lines, run.fixture), run.total, std::nullopt);
    EXPECT_EQ(testing::read_file(dir / run.fixture), before[i]);
  }
}

TEST(VideoJob, TwoJobsTogetherEachWithItsOwnEvents) {
  TempDir dir;
  const fs::path one = copy_into(dir, Clips::get().one_second(), "one.mp4");
  const fs::path two = copy_into(dir, Clips::get().two_seconds(), "two.mp4");
  const std::vector<json> lines = testing::run_bridge(
      {job_line(1, "first", one, "video_prores_proxy"), job_line(2, "second", two, "video_prores_proxy")});
  EXPECT_EQ(testing::answer_for(lines, 1)["ok"]["ok"], true);
  EXPECT_EQ(testing::answer_for(lines, 2)["ok"]["ok"], true);
  const std::vector<json> first = events_of(lines, "first");
  const std::vector<json> second = events_of(lines, "second");
  // Each event belongs to one of the two jobs: a lost or wrongly labelled one would make the sums
  // differ.
  EXPECT_EQ(first.size() + second.size(), event_count(lines));
  // Different lengths make a mix-up visible, as 25 and 50 could not trade places unnoticed.
  expect_progress(first, 25, 25);
  expect_progress(second, 50, 50);
}

// ---- failures: each leaves the source as it was ----

struct Outcome {
  json answer;
  std::size_t events;
};

// Runs one job in a bridge of its own under the job id "f", which failed() expects as well. `env`
// holds NAME=value entries for the bridge.
Outcome run_one(const fs::path& source, const std::string& preset, const json& options = nullptr,
                const std::vector<std::string>& env = {}) {
  const std::vector<json> lines = testing::run_bridge({job_line(1, "f", source, preset, options)}, env);
  return {testing::answer_for(lines, 1)["ok"], event_count(lines)};
}

// The whole answer of a failed job. A failure names no output path, so the page cannot offer a
// file that is not there.
json failed(const std::string& message) {
  return {{"job_id", "f"}, {"ok", false}, {"message", message}, {"output_path", nullptr}, {"detail", nullptr}};
}

// A failed answer whose detail holds `reason`, the words ffmpeg gave; the rest as failed(message).
void expect_failed_with_detail(json answer, const std::string& message, const std::string& reason) {
  // Works on its own copy of the answer: the detail is checked first, then set to null so that the
  // rest can be compared as a whole. The search for ".klarvo-" makes sure that the name of the
  // pending output does not reach the user.
  ASSERT_TRUE(answer["detail"].is_string()) << answer;
  EXPECT_NE(answer["detail"].get<std::string>().find(reason), std::string::npos) << answer["detail"];
  EXPECT_EQ(answer["detail"].get<std::string>().find(".klarvo-"), std::string::npos) << answer["detail"];
  answer["detail"] = nullptr;
  EXPECT_EQ(testing::without_text(answer), failed(message));
}

TEST(VideoJobFailure, FfmpegMissing) {
  TempDir dir, empty;
  const fs::path source = copy_into(dir, Clips::get().one_second(), "clip.mp4");
  const std::string before = testing::read_file(source);
  // An empty folder as the only PATH entry leaves no ffmpeg to find, whatever is installed on the
  // machine.
  const Outcome out = run_one(source, "video_h264_mp4", nullptr, {"PATH=" + empty.path().string()});
  EXPECT_EQ(testing::without_text(out.answer),
            failed("kunde inte starta ffmpeg: No such file or directory (os error 2)"));
  // The start failed, so there was nothing to report progress on.
  EXPECT_EQ(out.events, 0u);
  EXPECT_FALSE(fs::exists(dir / "clip_h264_crf20.mp4"));
  EXPECT_EQ(testing::read_file(source), before);
}

TEST(VideoJobFailure, FfmpegRejectsItsArguments) {
  TempDir dir;
  const fs::path clip = copy_into(dir, Clips::get().one_second(), "clip.mp4");
  const fs::path prores = copy_into(dir, testing::fixture("video/formatcorpus_apple-prores-422-proxy.mov"), "p.mov");
  const std::string clip_before = testing::read_file(clip), prores_before = testing::read_file(prores);
  // A colour name ffmpeg does not know, and the H.264 bitstream filter on ProRes.
  const json bogus = {{"color", {{"enabled", true}, {"transfer", "bogus"}, {"metadata_only", false}}}};
  expect_failed_with_detail(run_one(clip, "video_prores_lt", bogus).answer, "ffmpeg avslutade med kod 1", "bogus");
  expect_failed_with_detail(run_one(prores, "video_qt_color_fix").answer, "ffmpeg avslutade med kod 1", "h264");
  // Two entries, the two sources: neither a finished output nor a pending one remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // nothing left behind
  EXPECT_EQ(testing::read_file(clip), clip_before);
  EXPECT_EQ(testing::read_file(prores), prores_before);
}

TEST(VideoJobFailure, SourceThatIsNotMedia) {
  TempDir dir;
  testing::write_file(dir / "notes.mp4", "these are not frames\n");
  const Outcome out = run_one(dir / "notes.mp4", "video_h264_mp4");
  expect_failed_with_detail(out.answer, "ffmpeg avslutade med kod 1", "Invalid data found when processing input");
  EXPECT_EQ(out.events, 0u);
  EXPECT_EQ(testing::read_file(dir / "notes.mp4"), "these are not frames\n");
}

TEST(VideoJobFailure, FfmpegKilledBySignal) {
  TempDir dir, tools;
  const fs::path source = copy_into(dir, Clips::get().one_second(), "clip.mp4");
  const std::string before = testing::read_file(source);
  testing::make_executable_script(tools / "ffmpeg", "echo frame=3\nkill -9 $$\n");
  Platform platform = default_platform();
  // Tools are looked for in this folder, which is how the script takes ffmpeg's place.
  platform.tool_folders = {tools.path().string()};
  testing::RecordingApp app;
  const JobResult result =
      run_video(app, "k", source.string(), find_preset("video_h264_mp4").value(), VideoOptions{}, platform);
  // A process ended by a signal has no exit code of its own and is reported as -1.
  EXPECT_EQ(write_value(result), write_value(JobResult::failure("k", Text{"job.ffmpeg_exit", {{"code", -1}}})));
  ASSERT_EQ(app.events().size(), 1u);
  // The script says nothing of a total; the 25 comes from probing the source.
  EXPECT_EQ(app.events()[0].second.dump(), R"({"job_id":"k","frame":3,"total":25})");
  EXPECT_EQ(testing::read_file(source), before);
}

// The frames the progress events count to come from the one probe of the source.
TEST(VideoJob, SourceProbeKnowsTheFrameCount) {
  // A failed probe and a probe without a count both come back empty here, so the cases below do
  // not tell the two apart.
  const auto frames = [](const fs::path& path) -> std::optional<std::uint64_t> {
    const auto probed = probe_source_streams(path.string());
    return probed ? probed.value().frame_count : std::nullopt;
  };
  EXPECT_EQ(frames(Clips::get().two_seconds()), 50u);
  EXPECT_EQ(frames(testing::fixture("video/androidx_bear-vp9.webm")), std::nullopt);  // no nb_frames
  EXPECT_EQ(frames(testing::fixture("video/androidx_sample.wav")), std::nullopt);     // no video
  EXPECT_EQ(frames("/nonexistent.mp4"), std::nullopt);
}

// ---- outputs whole or not at all ----

fs::path make_clip(const TempDir& dir, const std::string& name, const std::vector<std::string>& inputs_and_codecs) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
  argv.insert(argv.end(), inputs_and_codecs.begin(), inputs_and_codecs.end());
  argv.push_back((dir / name).string());
  const auto made = run_capture(argv);
  if (!made || !made.value().status.success()) throw std::runtime_error("could not make " + name);
  return dir / name;
}

// Names in the folder that begin with ".klarvo-": pending outputs left behind.
std::size_t pending_left(const fs::path& folder) {
  // Adds one for each matching name. It looks at this folder alone and not below it, which is
  // enough because outputs are written beside their source.
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().filename().string().starts_with(".klarvo-");
  return n;
}

TEST(VideoJobRefusal, ASourceWithoutWhatThePresetNeeds) {
  TempDir dir;
  // One file with sound alone and one with picture alone, so that each preset meets a source
  // lacking just what it needs.
  const fs::path sound = make_clip(dir, "sound.mp4", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
  const fs::path picture =
      make_clip(dir, "picture.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:duration=1", "-c:v", "libx264"});
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"video_h264_mp4", "källan har ingen videoström"}, {"video_prores_proxy", "källan har ingen videoström"},
      {"video_qt_color_fix", "källan har ingen videoström"}};
  for (const auto& [preset, message] : refusals) {
    const Outcome out = run_one(sound, preset);
    EXPECT_EQ(testing::without_text(out.answer), failed(message)) << preset;
    // The refusal comes without any progress event.
    EXPECT_EQ(out.events, 0u) << preset;
  }
  EXPECT_EQ(testing::without_text(run_one(picture, "video_extract_wav").answer), failed("källan har inget ljud"));
  EXPECT_EQ(testing::without_text(run_one(picture, "video_extract_mp3").answer), failed("källan har inget ljud"));
  // The two sources are all the folder holds: a refused job leaves no file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// ffmpeg that "succeeds" with the wrong file: the check refuses it, and the earlier output stays.
TEST(VideoJobVerify, AnOutputThatDoesNotHoldWhatThePresetPromises) {
  TempDir dir, tools;
  const fs::path sound = make_clip(dir, "made_sound.mp4", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
  const std::string whole = testing::read_file(Clips::get().one_second());
  // The first 300 bytes of a real clip: it starts like an MP4 but is cut too early to be read as
  // one.
  testing::write_file(dir / "made_header.mp4", whole.substr(0, 300));
  // The source lasts two seconds, so the one-second clip is a sound file with the right streams
  // whose length alone gives it away.
  const fs::path source = copy_into(dir, Clips::get().two_seconds(), "clip.mp4");
  struct Case {
    fs::path written;  // what the fake ffmpeg leaves at its output path
    std::string preset;
    std::string output;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir / "made_header.mp4", "video_h264_mp4", "clip_h264_crf20.mp4", "utfilen kan inte läsas"},
      {sound, "video_h264_mp4", "clip_h264_crf20.mp4", "utfilen saknar video"},
      {Clips::get().one_second(), "video_h264_mp4", "clip_h264_crf20.mp4", "utfilen är kortare än källan"},
      {dir / "made_sound.mp4", "video_qt_color_fix", "clip_qtgamma.mp4", "utfilen saknar video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The loop runs through the arguments and leaves the last one in $last, which is the output
    // path. The script then copies the prepared file there and ends with 0, so the exit code
    // cannot reveal the trouble.
    testing::make_executable_script(tools / "ffmpeg", "for last; do :; done\ncp '" + c.written.string() + "' \"$last\"\n");
    // Put back for each case, as three of them share the same output name.
    testing::write_file(dir / c.output, "the earlier good output");
    Platform platform = default_platform();
    platform.tool_folders = {tools.path().string()};
    testing::RecordingApp app;
    const JobResult result = run_video(app, "v", source.string(), find_preset(c.preset).value(), {}, platform);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    // The old file survives only if the new one is checked before it takes the name.
    EXPECT_EQ(testing::read_file(dir / c.output), "the earlier good output");
    EXPECT_EQ(pending_left(dir.path()), 0u);
  }
}

// A failed re-run of a real encode: the first output stays byte for byte.
TEST(VideoJobVerify, AFailedRerunKeepsTheEarlierOutput) {
  TempDir dir;
  const fs::path source = copy_into(dir, Clips::get().one_second(), "clip.mp4");
  EXPECT_EQ(run_one(source, "video_prores_lt").answer["ok"], true);
  const std::string first = testing::read_file(dir / "clip_proresLT.mov");
  const json bogus = {{"color", {{"enabled", true}, {"transfer", "bogus"}, {"metadata_only", false}}}};
  const json answer = run_one(source, "video_prores_lt", bogus).answer;
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(testing::read_file(dir / "clip_proresLT.mov"), first);
  EXPECT_EQ(pending_left(dir.path()), 0u);
}

// A small file system of its own, mounted for the test's life; absent where mounting is not allowed.
struct SmallDisk {
  // Mounting usually needs root. A failure is noted in `ok` and not thrown, so that the test can
  // skip itself.
  explicit SmallDisk(const fs::path& at, std::uintmax_t bytes) : folder(at) {
    const auto mounted = run_capture({"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes), "tmpfs", at.string()});
    ok = mounted && mounted.value().status.success();
  }
  // Unmounts only what was mounted. The result is dropped, since a destructor has no one to report
  // it to.
  ~SmallDisk() {
    if (ok) (void)run_capture({"umount", folder.string()});
  }
  fs::path folder;
  bool ok = false;
};

// ffmpeg can end with 0 after "No space left on device"; the check still sees the cut file.
TEST(VideoJobVerify, AFullDiskNeverAnswersKlart) {
  TempDir dir;
  // Noise, so that neither WAV nor MP3 can make it small.
  const fs::path made = make_clip(dir, "made.mp4", {"-f", "lavfi", "-i", "anoisesrc=duration=10", "-c:a", "aac"});
  fs::create_directory(dir / "disk");
  // Declared after `dir`, so it is unmounted before the folder around it is removed. The size
  // leaves room for the source and about 24 KiB more, while ten seconds of 16-bit sound take
  // 160,000 bytes even at 8000 samples a second in mono.
  SmallDisk disk(dir / "disk", fs::file_size(made) + 24 * 1024);
  // Skipped and not failed, since being refused a mount says nothing about the job.
  if (!disk.ok) GTEST_SKIP() << "cannot mount a small file system here";
  const fs::path source = disk.folder / "clip.mp4";
  fs::copy_file(made, source);
  const std::string before = testing::read_file(source);
  for (const std::string preset : {"video_extract_wav", "video_extract_mp3"}) {
    SCOPED_TRACE(preset);
    const json answer = run_one(source, preset).answer;
    EXPECT_EQ(answer["ok"], false) << answer;
    EXPECT_EQ(answer["output_path"], nullptr);
    EXPECT_EQ(testing::read_file(source), before);
    // One entry, the source. The cut output has to go, or it would both mislead the user and keep
    // the small disk full for the next preset.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.folder), fs::directory_iterator()), 1);
  }
}

TEST(VideoJob, OddSizedSourceConvertsAtFullSize) {
  TempDir dir;
  const fs::path source =
      make_clip(dir, "odd.mkv", {"-f", "lavfi", "-i", "testsrc2=size=161x121:rate=25:duration=1", "-c:v", "ffv1"});
  const Outcome out = run_one(source, "video_h264_mp4");
  EXPECT_EQ(out.answer["message"], "klar");
  const json video = first_stream(ffprobe_json(dir / "odd_h264_crf20.mp4"), "video");
  // The crop takes one column and one row: 161x121 becomes 160x120, not the halved 80x60.
  EXPECT_EQ(video["width"], 160);
  EXPECT_EQ(video["height"], 120);
}

// The pid of the ffmpeg whose command line holds `unique`, once it runs.
std::optional<int> wait_for_ffmpeg(const std::string& unique) {
  // Tries 400 times with 25 ms between, so at least ten seconds before giving up. The pattern
  // wants "ffmpeg" ahead of the name, so an ffprobe reading the same file does not match. If
  // several pids are printed, stoi takes the first.
  for (int i = 0; i < 400; ++i) {
    const auto found = run_capture({"pgrep", "-f", "ffmpeg.*" + unique});
    if (found && found.value().status.success()) return std::stoi(found.value().out);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::nullopt;
}

// Ended half-way, by a kill or by the job's stop: no output and nothing hidden is left.
TEST(VideoJobInterrupted, KilledOrStoppedLeavesNoOutput) {
  TempDir dir;
  // The telling name lets pgrep pick out this job's ffmpeg. Thirty seconds at 25 frames give 750
  // frames to encode, so the job should still be busy when it is interrupted.
  const fs::path source = make_clip(dir, "long_source_to_interrupt.mp4",
                                    {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=30", "-c:v",
                                     "libx264", "-preset", "ultrafast"});
  for (const bool by_stop : {false, true}) {
    SCOPED_TRACE(by_stop ? "stopped" : "killed");
    auto stop = std::make_shared<StopSignal>();
    testing::RecordingApp app;
    // run_video blocks until the job ends, so it gets a thread of its own while this one finds
    // ffmpeg and interrupts it.
    std::thread job([&] {
      const JobResult result =
          run_video(app, "i", source.string(), find_preset("video_prores_hq").value(), {}, default_platform(), stop);
      EXPECT_FALSE(result.ok);
      // The two ends are told apart: a stop is reported as such, without detail, while a kill from
      // outside is a failure of ffmpeg with code -1.
      EXPECT_EQ(result.message, by_stop ? "avbruten" : "ffmpeg avslutade med kod -1");
      if (by_stop) {
        EXPECT_EQ(result.detail, std::nullopt);
      }
    });
    const std::optional<int> pid = wait_for_ffmpeg("long_source_to_interrupt");
    // EXPECT and not ASSERT, since returning here would destroy the thread before its join and end
    // the program. If no pid is found in the kill case, nothing is killed and the job simply runs
    // to its end.
    EXPECT_TRUE(pid.has_value());
    if (by_stop) stop->raise();
    else if (pid) ::kill(*pid, SIGKILL);
    // The folder is looked at after the join, when the job has had its chance to clean up.
    job.join();
    EXPECT_FALSE(fs::exists(dir / "long_source_to_interrupt_proresHQ.mov"));
    EXPECT_EQ(pending_left(dir.path()), 0u);
  }
}

// ---- the output would be the source itself ----

TEST(VideoJobSameFile, RefusesToWriteOverItsSource) {
  TempDir dir;
  const fs::path wav = copy_into(dir, testing::fixture("video/androidx_sample.wav"), "x.wav");
  fs::create_directory(dir / "sub");
  const fs::path clip = copy_into(dir, Clips::get().one_second(), "sub/clip.mp4");
  // Extracting WAV from clip.mp4 would write to clip.wav in the same folder. Writing through this
  // link would replace the source's own bytes, though the two names differ.
  fs::create_symlink("clip.mp4", dir / "sub/clip.wav");  // the output name leads back to the source
  const fs::path mp3 = copy_into(dir, Clips::get().one_second(), "a.mp3");
  // Both names lead to the same data, so writing into b.mp3 would change a.mp3 as well.
  fs::create_hard_link(mp3, dir / "b.mp3");
  const std::string wav_before = testing::read_file(wav), clip_before = testing::read_file(clip);

  const std::string doubled = dir.path().string() + "//x.wav";  // names the output "/x.wav" with one slash
  // Five ways for the output to be the source: the plain name, a doubled slash, a link under the
  // output's name, a path through "..", and a file with two names. Comparing the path strings
  // would not catch all of them.
  const std::vector<json> lines = testing::run_bridge({
      job_line(1, "f", wav, "video_extract_wav"),
      job_line(2, "f", doubled, "video_extract_wav"),
      job_line(3, "f", dir / "sub/clip.mp4", "video_extract_wav"),
      job_line(4, "f", dir / "sub/../x.wav", "video_extract_wav"),
      job_line(5, "f", dir / "b.mp3", "video_extract_mp3"),
  });
  // All five share the job id "f" that failed() expects, so the request id tells them apart.
  for (int id = 1; id <= 5; ++id) {
    EXPECT_EQ(testing::without_text(testing::answer_for(lines, id)["ok"]), failed("utfilen är samma som källfilen"))
        << id;
  }
  EXPECT_EQ(event_count(lines), 0u);
  EXPECT_EQ(testing::read_file(wav), wav_before);
  EXPECT_EQ(testing::read_file(clip), clip_before);
  // a.mp3 was copied from the same clip as clip.mp4, so the bytes read from that one serve for
  // both.
  EXPECT_EQ(testing::read_file(mp3), clip_before);
}

}  // namespace
}  // namespace klarvo
