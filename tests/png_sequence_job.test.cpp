// The PNG-sequence job on real folders of frames with real ffmpeg: every frame of the run there and
// whole before the encode, the video holding exactly those frames, and the deletion after it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <functional>
#include <map>
#include <set>

#include "app/run_job.h"
#include "jobs/ffmpeg_command.h"
#include "jobs/png_sequence_job.h"
#include "presets.h"
#include "process/process.h"
#include "support/env_guard.h"
#include "support/png_bomb.h"
#include "support/recording_app.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Tiny frames made once and copied under whatever names a case needs.
const fs::path& frame_template() {
  static TempDir dir;
  static const fs::path frame = [] {
    const fs::path out = dir / "frame.png";
    auto made = run_capture({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=32x24", "-frames:v", "1",
                             out.string()});
    EXPECT_TRUE(made && made.value().status.success());
    return out;
  }();
  return frame;
}

std::string numbered(const std::string& prefix, int n, int digits, const std::string& ext = ".png") {
  std::string number = std::to_string(n);
  return prefix + std::string(digits - std::min<int>(digits, number.size()), '0') + number + ext;
}

void add_frames(const fs::path& folder, const std::string& prefix, int first, int last, const std::string& ext = ".png") {
  fs::create_directories(folder);
  for (int i = first; i <= last; ++i) fs::copy_file(frame_template(), folder / numbered(prefix, i, 4, ext));
}

std::vector<std::string> operator+(std::vector<std::string> names, const std::string& name) {
  names.push_back(name);
  return names;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

JobResult encode(const fs::path& folder, bool delete_frames, const std::string& preset_id = "png_mp4_crf20",
                 const Platform& platform = default_platform(), testing::RecordingApp* app = nullptr) {
  testing::RecordingApp local;
  JobRequest request{"job-1", folder.string(), preset_id, std::nullopt, delete_frames, std::nullopt, std::nullopt};
  return run_job(request, app ? *app : local, platform);
}

std::string ffprobe_value(const fs::path& video, const std::string& entry) {
  auto probe = run_capture({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=" + entry, "-of", "default=nokey=1:noprint_wrappers=1", video.string()});
  return probe ? std::string(probe.value().out.substr(0, probe.value().out.find('\n'))) : "";
}

std::string output_path(const PngSeqInfo& info, const std::string& preset_id) {
  return png_sequence_command(info, *find_preset(preset_id), "25", "file:/tmp/stage/%d.png").output_path;
}

TEST(PngSequenceJob, BuildsTheOutputName) {
  PngSeqInfo info{"/x/shots", "frame_", 4, 1, 240, ".png"};
  EXPECT_EQ(output_path(info, "png_mp4_crf20"), "/x/shots/shots.mp4");
  EXPECT_EQ(output_path(info, "png_prores_hq"), "/x/shots/shots.mov");
  info.dir = "/x/shots/";
  EXPECT_EQ(output_path(info, "png_mp4_crf20"), "/x/shots/shots.mp4");
}

// The frames reach ffmpeg as a staged run numbered from 1, never under the names the user gave them.
TEST(PngSequenceJob, CommandReadsTheStagedFramesAsFiles) {
  const PngSeqInfo info{"/x/shots", "frame_", 4, 7, 240, ".png"};
  const FfmpegCommand command =
      png_sequence_command(info, *find_preset("png_prores_hq"), "23.976", "file:/tmp/klarvo-frames-x/%d.png");
  EXPECT_EQ(command.args, (std::vector<std::string>{"-xerror", "-framerate", "23.976", "-start_number", "1", "-f", "image2",
                                                    "-i", "file:/tmp/klarvo-frames-x/%d.png", "-c:v", "prores_ks",
                                                    "-profile:v", "3",
                                                    "-vendor", "apl0", "-pix_fmt", "yuv422p10le",
                                                    "/x/shots/shots.mov"}));
  EXPECT_EQ(command.working_directory, "/x/shots");
  const FfmpegCommand pending = written_to(command, "/x/shots/.klarvo-ab12CD.mov");
  EXPECT_EQ(pending.args.back(), "/x/shots/.klarvo-ab12CD.mov");
  EXPECT_EQ(pending.output_path, "/x/shots/shots.mov");
}

TEST(PngSequenceJob, EncodesWithProgressAndKeepsTheFramesUnlessAsked) {
  TempDir dir;
  const fs::path folder = dir / "intro";
  add_frames(folder, "frame_", 1, 12);
  testing::RecordingApp app;
  const JobResult result = encode(folder, false, "png_mp4_crf20", default_platform(), &app);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "12 frames kodade");
  EXPECT_EQ(result.output_path, (folder / "intro.mp4").string());
  EXPECT_EQ(ffprobe_value(folder / "intro.mp4", "nb_read_frames"), "12");
  EXPECT_EQ(ffprobe_value(folder / "intro.mp4", "r_frame_rate"), "25/1");  // the default rate
  EXPECT_EQ(names_in(folder).size(), 13u);
  const auto events = app.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "klarvo:progress");
  EXPECT_EQ(events.back().second, json({{"job_id", "job-1"}, {"frame", 12}, {"total", 12}}));
}

TEST(PngSequenceJob, DeletesExactlyTheCountedFramesAfterAVerifiedEncode) {
  struct Case {
    std::string label, prefix, ext;
    int first, last;
  };
  const Case cases[] = {
      {"starts at 100", "frame_", ".png", 100, 110},
      {"upper-case extension", "IMG_", ".PNG", 1, 5},
      {"percent in the prefix", "100%_", ".png", 1, 5},
      {"spaces and letters", "bild å ä_", ".png", 1, 5},
      {"digit in the prefix", "shot2_", ".png", 1, 5},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder = dir / ("mina bilder " + c.label);
    add_frames(folder, c.prefix, c.first, c.last, c.ext);
    testing::write_file(folder / "notes.txt", "kept");
    const int frames = c.last - c.first + 1;
    const JobResult result = encode(folder, true, "png_prores_hq");
    EXPECT_TRUE(result.ok) << c.label << ": " << result.message;
    EXPECT_EQ(result.message, std::to_string(frames) + " frames kodade, " + std::to_string(frames) + " PNG raderade")
        << c.label;
    const std::string video = "mina bilder " + c.label + ".mov";
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"notes.txt", video})) << c.label;
    EXPECT_EQ(ffprobe_value(folder / video, "nb_read_frames"), std::to_string(frames)) << c.label;
  }
}

// A PNG the card counts (its name begins with the sequence's prefix) that is none of the run's frames
// would be missing from the video: the job fails before the encode, naming it. Another prefix's
// frames are no part of the sequence, and stay as they are.
TEST(PngSequenceJob, APngOutsideTheNumberingFailsTheJob) {
  const std::vector<std::string> four = {"frame_0001.png", "frame_0002.png", "frame_0003.png", "frame_0004.png"};
  struct Case {
    std::string label;
    std::vector<std::string> names;
    std::string message;
  };
  const Case cases[] = {
      {"frame_final.png", four + "frame_final.png", "PNG-filer utanför numreringen: frame_final.png"},
      {"upper-case extension", four + "frame_0005.PNG", "PNG-filer utanför numreringen: frame_0005.PNG"},
      {"9 beside 10 and 11: 10 sorts first", {"frame_9.png", "frame_10.png", "frame_11.png"},
       "PNG-filer utanför numreringen: frame_9.png"},
  };
  for (const Case& c : cases) {
    for (const bool delete_frames : {false, true}) {
      SCOPED_TRACE(c.label + (delete_frames ? ", deleting" : ""));
      TempDir dir;
      const fs::path folder = dir / "seq";
      fs::create_directories(folder);
      for (const std::string& name : c.names) fs::copy_file(frame_template(), folder / name);
      const std::set<std::string> before = names_in(folder);
      const JobResult result = encode(folder, delete_frames);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, c.message);
      EXPECT_EQ(names_in(folder), before);
    }
  }
  TempDir dir;
  const fs::path two = dir / "two";
  add_frames(two, "a_", 1, 3);
  add_frames(two, "b_", 1, 5);
  const JobResult result = encode(two, true);
  EXPECT_EQ(result.message, "3 frames kodade, 3 PNG raderade");
  EXPECT_EQ(names_in(two), (std::set<std::string>{"b_0001.png", "b_0002.png", "b_0003.png", "b_0004.png",
                                                  "b_0005.png", "two.mp4"}));
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    contents[name] = entry.is_regular_file() ? testing::read_file(entry.path()) : std::string("(not a file)");
  }
  return contents;
}

// The frame's bytes with its first IDAT chunk's data changed by `change`; the chunk's checksum made
// to fit the new data when `checksum_fits`, else left as it was.
std::string frame_with_changed_data(const std::function<void(std::string&)>& change, bool checksum_fits) {
  std::string bytes = testing::read_file(frame_template());
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
                                 static_cast<unsigned char>(bytes[at + 1]) << 16 |
                                 static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]);
    if (bytes.compare(at + 4, 4, "IDAT") == 0) {
      std::string data = bytes.substr(at + 8, length);
      change(data);
      const std::string crc = checksum_fits ? testing::be32(testing::png_bomb_parts::crc32("IDAT" + data))
                                            : bytes.substr(at + 8 + length, 4);
      return bytes.substr(0, at + 8) + data + crc + bytes.substr(at + 12 + length);
    }
    at += 12 + length;
  }
  ADD_FAILURE() << "no IDAT";
  return bytes;
}

// A damaged, missing or unreadable frame anywhere in the run fails the job before ffmpeg starts,
// naming the frame: no video, no hidden file, every frame as it was, whether deletion was asked or
// not, with either preset.
TEST(PngSequenceJob, ADamagedOrMissingFrameWritesNothingAndDeletesNothing) {
  const std::string whole = testing::read_file(frame_template());
  struct Case {
    std::string label;
    std::function<void(const fs::path&)> spoil;  // does something to f_0005.png
    std::string message;
  };
  const Case cases[] = {
      {"cut to 30 %", [&](const fs::path& f) { testing::write_file(f, whole.substr(0, whole.size() * 3 / 10)); },
       "bildruta f_0005.png är trasig"},
      {"cut by its last byte", [&](const fs::path& f) { testing::write_file(f, whole.substr(0, whole.size() - 1)); },
       "bildruta f_0005.png är trasig"},
      {"a bad checksum",
       [](const fs::path& f) {
         testing::write_file(f, frame_with_changed_data([](std::string& d) { d[d.size() / 2] ^= 0x55; }, false));
       },
       "bildruta f_0005.png är trasig"},
      {"empty", [](const fs::path& f) { testing::write_file(f, ""); }, "bildruta f_0005.png är trasig"},
      {"missing", [](const fs::path& f) { fs::remove(f); }, "bildruta f_0005.png saknas"},
      {"a pipe",
       [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       },
       "bildruta f_0005.png saknas"},
      {"a folder",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "bildruta f_0005.png saknas"},
  };
  for (const Case& c : cases) {
    for (const char* preset : {"png_mp4_crf20", "png_prores_hq"}) {
      for (const bool delete_frames : {false, true}) {
        SCOPED_TRACE(c.label + ", " + preset + (delete_frames ? ", deleting" : ""));
        TempDir dir;
        const fs::path folder = dir / "seq";
        add_frames(folder, "f_", 1, 10);
        c.spoil(folder / "f_0005.png");
        const std::map<std::string, std::string> before = contents_of(folder);
        testing::RecordingApp app;
        const JobResult result = encode(folder, delete_frames, preset, default_platform(), &app);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.output_path, std::nullopt);
        EXPECT_EQ(contents_of(folder), before);
        EXPECT_TRUE(app.events().empty());  // ffmpeg never ran
      }
    }
  }
}

// Several missing frames are named, the first few of them, with how many there are.
TEST(PngSequenceJob, NamesTheMissingFrames) {
  struct Case {
    std::vector<std::pair<int, int>> present;
    std::string message;
  };
  const Case cases[] = {
      {{{1, 2}, {4, 4}, {7, 8}}, "3 bildrutor saknas: f_0003.png, f_0005.png, f_0006.png"},
      {{{1, 1}, {30, 30}}, "28 bildrutor saknas: f_0002.png, f_0003.png, f_0004.png, f_0005.png, f_0006.png, …"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    const fs::path folder = dir / "seq";
    for (const auto& [first, last] : c.present) add_frames(folder, "f_", first, last);
    const std::set<std::string> before = names_in(folder);
    const JobResult result = encode(folder, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(names_in(folder), before);
  }
}

// Behind the check of each frame, two more: a frame whose chunks are whole but whose picture does not
// decode stops ffmpeg instead of being passed over, and a video that does not hold exactly the run's
// frames is never kept. Either way no video, and every frame stays.
TEST(PngSequenceJob, AFrameThatDoesNotDecodeOrAShortVideoFails) {
  TempDir dir;
  const fs::path short_video = dir / "two-frames.mp4";
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x24:rate=25", "-frames:v", "2", "-pix_fmt", "yuv420p",
                   short_video.string()});
  struct Case {
    std::string label;
    bool undecodable_frame;
    std::string fake_ffmpeg;  // a script in place of ffmpeg, or none
    std::string message;
  };
  const Case cases[] = {
      {"a frame that does not decode", true, "", "ffmpeg avslutade med kod 1"},
      {"a video two frames short", false, "for last; do :; done\ncp '" + short_video.string() + "' \"$last\"\n",
       "frame-mismatch (2/4). PNG behållna."},
  };
  for (const Case& c : cases) {
    for (const bool delete_frames : {false, true}) {
      SCOPED_TRACE(c.label + (delete_frames ? ", deleting" : ""));
      const fs::path folder = dir / "seq";
      fs::remove_all(folder);
      add_frames(folder, "f_", 1, 4);
      if (c.undecodable_frame) {
        // An unknown compression method in the zlib header, every checksum right.
        testing::write_file(folder / "f_0003.png", frame_with_changed_data([](std::string& d) { d[0] = d[1] = 0; }, true));
      }
      Platform platform = default_platform();
      if (!c.fake_ffmpeg.empty()) {
        fs::create_directories(dir / "tools");
        testing::make_executable_script(dir / "tools" / "ffmpeg", c.fake_ffmpeg);
        platform.tool_folders = {(dir / "tools").string()};
      }
      const std::map<std::string, std::string> before = contents_of(folder);
      const JobResult result = encode(folder, delete_frames, "png_mp4_crf20", platform);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, c.message);
      EXPECT_EQ(contents_of(folder), before);
    }
  }
}

// Without ffprobe the media reader checks the video and reads its frame count from the container;
// without either, the video cannot be checked: it is not kept, and neither is a frame deleted.
TEST(PngSequenceJob, WithoutFfprobeTheMediaReaderCountsOrNothingHappens) {
  TempDir dir;
  const fs::path folder = dir / "seq";
  add_frames(folder, "f", 1, 3);
  testing::EnvGuard env;
  Platform platform = testing::platform_without_ffprobe(dir / "tools", env);
  platform.media_reader_module.clear();
  JobResult result = encode(folder, true, "png_mp4_crf20", platform);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message,
            "kunde inte verifiera utfilen: kunde inte starta ffprobe: No such file or directory (os error 2)");
  EXPECT_EQ(names_in(folder).size(), 3u);
  platform.media_reader_module = default_platform().media_reader_module;
  result = encode(folder, true, "png_mp4_crf20", platform);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "3 frames kodade, 3 PNG raderade");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"seq.mp4"});
}

TEST(PngSequenceJob, AFailedEncodeLeavesEveryFrame) {
  TempDir dir;
  const fs::path folder = dir / "seq";
  add_frames(folder, "frame_", 1, 3);
  const std::string before = testing::read_file(folder / "frame_0001.png");
  testing::RecordingApp app;
  JobRequest request{"j", folder.string(), "png_mp4_crf20", "not-a-rate", true, std::nullopt, std::nullopt};
  const JobResult result = run_job(request, app, default_platform());
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.starts_with("ffmpeg avslutade med kod ")) << result.message;
  EXPECT_EQ(result.output_path, std::nullopt);
  EXPECT_EQ(names_in(folder).size(), 3u);
  EXPECT_EQ(testing::read_file(folder / "frame_0001.png"), before);
}

// A frame that arrives while ffmpeg runs was not encoded, and so is not deleted with the others.
TEST(PngSequenceJob, AFrameWrittenDuringTheEncodeSurvivesTheDeletion) {
  TempDir dir;
  const fs::path folder = dir / "seq";
  add_frames(folder, "frame_", 1, 3);
  const fs::path tools = dir / "tools";
  fs::create_directories(tools);
  testing::make_executable_script(tools / "ffmpeg", "cp frame_0001.png frame_0009.png\nexec ffmpeg \"$@\"\n");
  Platform platform = default_platform();
  platform.tool_folders = {tools.string()};
  const JobResult result = encode(folder, true, "png_mp4_crf20", platform);
  EXPECT_EQ(result.message, "3 frames kodade, 3 PNG raderade");
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"frame_0009.png", "seq.mp4"}));
}

// Stopped or failed: no video, no hidden file, every frame and an earlier video as they were.
TEST(PngSequenceJob, StoppedOrFailedLeavesTheFolderAsItWas) {
  struct Case {
    std::string framerate;
    bool stop;
    std::string message;
  };
  const Case cases[] = {{"25", true, "avbruten"}, {"not-a-rate", false, "ffmpeg avslutade med kod 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    const fs::path folder = dir / "seq";
    add_frames(folder, "frame_", 1, 3);
    testing::write_file(folder / "seq.mp4", "an earlier video");
    const std::optional<PngSeqInfo> sequence = detect_png_sequence(folder);
    ASSERT_TRUE(sequence);
    auto stop = std::make_shared<StopSignal>();
    if (c.stop) stop->raise();
    testing::RecordingApp app;
    const JobResult result =
        run_png_sequence(app, {"s", *sequence, *find_preset("png_mp4_crf20"), c.framerate, true, stop});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.detail.has_value(), !c.stop);
    EXPECT_EQ(names_in(folder),
              (std::set<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png", "seq.mp4"}));
    EXPECT_EQ(testing::read_file(folder / "seq.mp4"), "an earlier video");
  }
}

// A socket on 127.0.0.1 that only listens: whatever connects waits in its queue, unanswered.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // Whether anything has connected so far; asks without waiting.
  bool reached() const {
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection >= 0) ::close(connection);
    return connection >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Frame names are only names: one that reads as an ffmpeg protocol opens no connection and reads no
// stream, and a colon anywhere encodes like any other character.
TEST(PngSequenceJob, FrameNamesThatLookLikeProtocolsAreReadAsFiles) {
  Listener listener;
  const std::string host = "127.0.0.1:";
  const int port = listener.port();
  const std::vector<std::vector<std::string>> cases = {
      {"http:" + host + std::to_string(port) + ".png", "http:" + host + std::to_string(port + 1) + ".png"},
      {"tcp:" + host + std::to_string(port) + ".png", "tcp:" + host + std::to_string(port + 1) + ".png"},
      {"shot:0001.png", "shot:0002.png", "shot:0003.png"},
      {"pipe:0001.png", "pipe:0002.png"},
      {"file:0001.png", "file:0002.png"},
  };
  for (const std::vector<std::string>& names : cases) {
    SCOPED_TRACE(names.front());
    TempDir dir;
    const fs::path folder = dir / "frames";
    fs::create_directories(folder);
    for (const std::string& name : names) fs::copy_file(frame_template(), folder / name);
    const std::string frames = std::to_string(names.size());
    const JobResult result = encode(folder, true);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, frames + " frames kodade, " + frames + " PNG raderade");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"frames.mp4"});
    EXPECT_EQ(ffprobe_value(folder / "frames.mp4", "nb_read_frames"), frames);
  }
  EXPECT_FALSE(listener.reached());
}

// A pipe named like a frame is no frame and is never read: a folder of them is no sequence, and one
// inside the run is a frame missing from it.
TEST(PngSequenceJob, PipesNamedLikeFramesAreNeverRead) {
  struct Case {
    std::string label;
    std::vector<int> regular, pipes;
    bool delete_frames;
    std::string message;
    std::string in_video;  // "" when no video is written
  };
  const Case cases[] = {
      {"only pipes", {}, {1, 2, 3}, false, "ingen PNG-sekvens hittades", ""},
      {"a pipe first", {2, 3}, {1}, false, "2 frames kodade", "2"},
      {"a pipe in the run", {1, 2, 4}, {3}, false, "bildruta f_0003.png saknas", ""},
      {"a pipe in the run, deleting", {1, 2, 4}, {3}, true, "bildruta f_0003.png saknas", ""},
      {"a pipe ending the run", {1, 2}, {3}, false, "bildruta f_0003.png saknas", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path folder = dir / "seq";
    fs::create_directories(folder);
    for (int n : c.regular) fs::copy_file(frame_template(), folder / numbered("f_", n, 4));
    for (int n : c.pipes) ASSERT_EQ(::mkfifo((folder / numbered("f_", n, 4)).c_str(), 0600), 0);
    const std::set<std::string> before = names_in(folder);
    const JobResult result = encode(folder, c.delete_frames);
    EXPECT_EQ(result.message, c.message);
    std::set<std::string> after = names_in(folder);
    if (!c.in_video.empty()) {
      EXPECT_EQ(after.erase("seq.mp4"), 1u);
      EXPECT_EQ(ffprobe_value(folder / "seq.mp4", "nb_read_frames"), c.in_video);
    }
    EXPECT_EQ(after, before);
  }
}

// Only the frames the encode read go, each checked by name against the run taken before it: not a
// frame that arrives during the encode, not one rewritten after ffmpeg read it. The message counts
// what the video holds and what was deleted.
TEST(PngSequenceJob, DeletesOnlyTheFramesTheEncodeRead) {
  struct Case {
    std::string label;
    int last;
    std::string during;  // what happens in the folder around ffmpeg's run
    std::string message;
    std::set<std::string> left;
  };
  const std::string run = "ffmpeg \"$@\"; status=$?\n";
  const Case cases[] = {
      {"a frame added to the run", 3, "cp f_0001.png f_0004.png\n" + run + "exit $status\n",
       "3 frames kodade, 3 PNG raderade", {"f_0004.png", "seq.mp4"}},
      {"a frame rewritten after the read", 3,
       run + "cp f_0001.png new.tmp && mv new.tmp f_0002.png\nexit $status\n", "3 frames kodade, 2 PNG raderade",
       {"f_0002.png", "seq.mp4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path folder = dir / "seq";
    add_frames(folder, "f_", 1, c.last);
    const fs::path tools = dir / "tools";
    fs::create_directories(tools);
    testing::make_executable_script(tools / "ffmpeg", c.during);
    Platform platform = default_platform();
    platform.tool_folders = {tools.string()};
    const JobResult result = encode(folder, true, "png_mp4_crf20", platform);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(names_in(folder), c.left);
    EXPECT_EQ(ffprobe_value(folder / "seq.mp4", "nb_read_frames"), std::to_string(c.last));
  }
}

// The links ffmpeg reads go with the job, whether it ends well or not; a "%" in the temporary
// folder's path is read literally.
TEST(PngSequenceJob, LeavesNoLinksBehind) {
  TempDir dir;
  frame_template();  // made before TMPDIR changes, since ffmpeg would read its "%d" as a pattern
  const fs::path temporary = dir / "50%d tmp";
  fs::create_directories(temporary);
  testing::EnvGuard env;
  env.set("TMPDIR", temporary.string());
  const std::pair<std::string, std::string> cases[] = {{"25", "3 frames kodade"},
                                                       {"not-a-rate", "ffmpeg avslutade med kod 1"}};
  for (const auto& [framerate, message] : cases) {
    SCOPED_TRACE(framerate);
    const fs::path folder = dir / ("seq " + framerate);
    add_frames(folder, "f_", 1, 3);
    testing::RecordingApp app;
    JobRequest request{"j", folder.string(), "png_mp4_crf20", framerate, false, std::nullopt, std::nullopt};
    EXPECT_EQ(run_job(request, app, default_platform()).message, message);
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(names_in(folder).count("f_0001.png"), 1u);
  }
}

// The folders of frame links in `temporary`.
std::vector<std::string> frame_link_folders(const fs::path& temporary) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(temporary)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("klarvo-frames-")) found.push_back(name);
  }
  return found;
}

// A klarvo-bridge killed outright mid-sequence cannot remove its folder of frame links; the next
// sequence job does, and never the folder of a job still running.
TEST(PngSequenceJob, AKilledJobsFrameLinksGoWithTheNextSequenceJob) {
  TempDir dir;
  frame_template();  // made before TMPDIR changes
  const fs::path temporary = dir / "tmp", long_run = dir / "long";
  fs::create_directories(temporary);
  fs::create_directories(long_run);
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-frames:v", "500",
                   (long_run / "f_%04d.png").string()});
  const std::string request = json{{"id", 1}, {"cmd", "run_job"},
                                   {"args", {{"req", {{"job_id", "long"}, {"path", long_run.string()},
                                                      {"preset_id", "png_prores_hq"}}}}}}.dump();
  const auto encoding = [](const json& line) { return line.value("event", "") == "klarvo:progress"; };
  const std::vector<std::string> env = {"TMPDIR=" + temporary.string()};
  {
    testing::BridgeSession killed(env);
    killed.send(request);
    ASSERT_FALSE(killed.read_until(encoding, std::chrono::seconds(30)).is_null()) << "the job never encoded";
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    ASSERT_TRUE(killed.wait_exit(std::chrono::seconds(5)));
  }
  const std::vector<std::string> left = frame_link_folders(temporary);
  ASSERT_EQ(left.size(), 1u) << "the killed job's links";

  testing::BridgeSession live(env);
  live.send(request);
  ASSERT_FALSE(live.read_until(encoding, std::chrono::seconds(30)).is_null()) << "the job never encoded";
  const std::vector<std::string> held = frame_link_folders(temporary);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NE(held, left);

  testing::EnvGuard tmpdir;
  tmpdir.set("TMPDIR", temporary.string());
  const fs::path short_run = dir / "short";
  add_frames(short_run, "f_", 1, 3);
  EXPECT_EQ(encode(short_run, false).message, "3 frames kodade");
  EXPECT_EQ(frame_link_folders(temporary), held);

  live.send(json{{"id", 2}, {"cmd", "cancel_job"}, {"args", {{"job_id", "long"}}}}.dump());
  EXPECT_EQ(live.read_until([](const json& l) { return l.value("id", 0) == 1; }, std::chrono::seconds(30))["ok"]["message"],
            "avbruten");
  EXPECT_EQ(frame_link_folders(temporary), std::vector<std::string>{});
}

TEST(PngSequenceJob, ThroughTheBridgeAtTheRequestedRate) {
  TempDir dir;
  const fs::path folder = dir / "seq";
  add_frames(folder, "frame_", 1, 6);
  fs::create_directories(dir / "empty");
  const auto lines = testing::run_bridge(
      {R"({"id":1,"cmd":"run_job","args":{"req":{"job_id":"s","path":")" + folder.string() +
           R"(","preset_id":"png_mp4_crf20","framerate":"24"}}})",
       R"({"id":2,"cmd":"run_job","args":{"req":{"job_id":"e","path":")" + (dir / "empty").string() +
           R"(","preset_id":"png_mp4_crf20"}}})"});
  EXPECT_EQ(testing::without_text(testing::answer_for(lines, 1)["ok"]),
            json({{"job_id", "s"}, {"ok", true}, {"message", "6 frames kodade"},
                  {"output_path", (folder / "seq.mp4").string()}, {"detail", nullptr}}));
  EXPECT_EQ(ffprobe_value(folder / "seq.mp4", "r_frame_rate"), "24/1");
  EXPECT_EQ(testing::answer_for(lines, 2)["ok"]["message"], "ingen PNG-sekvens hittades");
}

}  // namespace
}  // namespace klarvo
