// Where each preset writes, as the page predicts it and the jobs use it.
#include <gtest/gtest.h>

#include "jobs/ffmpeg_command.h"
#include "jobs/output_naming.h"
#include "support/test_support.h"

namespace klarvo {
namespace {

using testing::answer_for;
using testing::run_bridge;

// Leaves metadata_only at its default, which gives a "_retagged" name with the source's own
// extension. Clearing metadata_only, or setting rescale_pixels, gives the preset's name with
// "_colortagged" instead, as the tagged and grain cases show.
VideoOptions retag() {
  VideoOptions o;
  o.color.enabled = true;
  return o;
}

// The expected path is written out in full rather than built from parts, so a change in the order
// of the suffixes shows as a failure.
struct PredictCase {
  std::string source;
  std::string preset;
  VideoOptions options;
  std::string expected;
};

std::vector<PredictCase> predict_cases() {
  // Each option that departs from its default adds a part in a fixed order: crf 18, half scale and
  // no audio give "_crf18_50_noaudio". The crf is in the H.264 name even at its default of 20.
  VideoOptions small;
  small.crf = 18;
  small.scale_half = true;
  small.include_audio = false;
  VideoOptions grain;
  grain.preserve_grain = true;
  grain.color.enabled = true;
  grain.color.rescale_pixels = true;
  VideoOptions tagged;
  tagged.color.enabled = true;
  tagged.color.metadata_only = false;
  // The edge rows fix how a path is split. A leading dot starts a name and not an extension, so
  // ".hidden" is kept whole, while "clip." has an empty extension that retagging keeps. With no
  // dot at all, retagging falls back to ".mov". The png_ video presets take a folder and write
  // inside it under the folder's name, with or without a trailing slash; the root has no name to
  // use, so the file is "output.mp4".
  std::vector<PredictCase> cases = {
      {"/v/clip.mov", "video_h264_mp4", {}, "/v/clip_h264_crf20.mp4"},
      {"/v/clip.mov", "video_h264_mp4", small, "/v/clip_h264_crf18_50_noaudio.mp4"},
      {"/v/clip.mov", "video_h264_mp4", grain, "/v/clip_h264_crf20_grain_colortagged.mp4"},
      {"/v/clip.mov", "video_prores_proxy", {}, "/v/clip_proxy.mov"},
      {"/v/clip.mov", "video_prores_lt", {}, "/v/clip_proresLT.mov"},
      {"/v/clip.mov", "video_prores_hq", tagged, "/v/clip_proresHQ_colortagged.mov"},
      {"/v/clip.mov", "video_qt_color_fix", {}, "/v/clip_qtgamma.mp4"},
      {"/v/clip.mov", "video_qt_color_restore", {}, "/v/clip_bt709.mp4"},
      {"/v/clip.mov", "video_extract_wav", {}, "/v/clip.wav"},
      {"/v/clip.mov", "video_extract_mp3", {}, "/v/clip.mp3"},
      {"/v/clip.MOV", "video_h264_mp4", retag(), "/v/clip_retagged.MOV"},
      {"/v/clip", "video_prores_hq", {}, "/v/clip_proresHQ.mov"},
      {"/v/clip", "video_prores_hq", retag(), "/v/clip_retagged.mov"},
      {"/v/clip.", "video_h264_mp4", retag(), "/v/clip_retagged."},
      {"/v/.hidden", "video_h264_mp4", {}, "/v/.hidden_h264_crf20.mp4"},
      {"clip.mov", "video_h264_mp4", {}, "clip_h264_crf20.mp4"},
      {"/clip.mov", "video_extract_mp3", {}, "/clip.mp3"},
      {"/", "video_h264_mp4", {}, "./_h264_crf20.mp4"},
      {"/f/shot01", "png_mp4_crf20", {}, "/f/shot01/shot01.mp4"},
      {"/f/shot01", "png_prores_hq", {}, "/f/shot01/shot01.mov"},
      {"/f/shot01/", "png_mp4_crf20", {}, "/f/shot01/shot01.mp4"},
      {"/", "png_mp4_crf20", {}, "/output.mp4"},
      {"/p/photo.png", "image_png", {}, "/p/photo.png"},
      {"/p/photo.png", "image_jpeg", {}, "/p/photo_q95.jpg"},
      {"photo", "image_heic", {}, "photo.heic"},
  };
  // Retagging decides the name whatever the preset: even the WAV preset, which otherwise gives
  // "clip.wav", keeps the ".mov" of its source here.
  for (const std::string id : {"video_prores_lt", "video_qt_color_restore", "video_extract_wav"}) {
    cases.push_back({"/v/clip.mov", id, retag(), "/v/clip_retagged.mov"});
  }
  return cases;
}

TEST(PredictOutputPath, EveryKindOfPreset) {
  for (const PredictCase& c : predict_cases()) {
    SCOPED_TRACE(c.source + " " + c.preset);
    // value() throws for an id that names no preset, so a misspelt row fails instead of passing
    // unnoticed.
    EXPECT_EQ(predict_output_path(c.source, find_preset(c.preset).value(), c.options, "25"), c.expected);
  }
}

// Two runs of the same frames at different rates aim at the same file, so a caller can't count on
// the rate to keep them apart.
TEST(PredictOutputPath, FrameRateIsNotPartOfTheName) {
  const Preset png = find_preset("png_mp4_crf20").value();
  EXPECT_EQ(predict_output_path("/f/shot01", png, {}, "25"), predict_output_path("/f/shot01", png, {}, "59.94"));
}

// Ties the prediction to the command that does the work: if the two built their names separately
// and drifted apart, the page would show a path that the job doesn't write.
TEST(PredictOutputPath, VideoJobWritesThePredictedPath) {
  const Preset preset = find_preset("video_prores_hq").value();
  VideoOptions tagged;
  tagged.color.enabled = true;
  tagged.color.metadata_only = false;
  // Gives the argument just before the output path a known value, which the last check looks for.
  tagged.color.transfer = "bt709";
  const FfmpegCommand command = video_command("/v/clip.mov", preset, tagged);
  EXPECT_EQ(command.output_path, predict_output_path("/v/clip.mov", preset, tagged, "25"));
  // size() is unsigned, so with fewer than two arguments the index size() - 2 below would wrap
  // round to a huge number.
  ASSERT_GE(command.args.size(), 2u);
  EXPECT_EQ(command.args.back(), command.output_path);
  EXPECT_EQ(command.args[command.args.size() - 2], "bt709");
}

// The defaults mean no profile and quality 95, so a case states only what it is about. An empty
// icc_mode stands for no profile action.
ImageOptions image(std::string icc_mode, std::optional<std::string> profile = {}, std::uint8_t quality = 95) {
  ImageOptions o;
  o.icc_mode = std::move(icc_mode);
  o.icc_profile = std::move(profile);
  o.jpeg_quality = quality;
  return o;
}

struct ImageNameCase {
  std::string source;
  std::string preset;
  ImageOptions options;
  std::string expected;
};

// The names the image job writes and the page shows on the card, from the same rule.
TEST(ImageOutputPath, StemThenProfileOrStripThenQuality) {
  // The name's profile part drops the space and the extension: "Display P3.icc" gives
  // "_DisplayP3". It isn't always the file's stem, as "ROMM RGB.icc" gives "_ProPhotoROMM".
  const std::string p3 = "/Library/ColorSync/Profiles/Display P3.icc";
  // Only the last extension is replaced, so "a.b.png" becomes "a.b.heic". Quality appears for JPEG
  // alone and is capped, so 250 gives "_q100". Convert and assign add a profile only when its path
  // is present and not empty. The mode is matched by exact case: "Strip" adds nothing, while
  // "strip" adds "_stripped" and ignores the profile it was given.
  const std::vector<ImageNameCase> cases = {
      {"/p/photo.png", "image_tiff", {}, "/p/photo.tiff"},
      {"/p/photo.jpg", "image_jpeg", {}, "/p/photo_q95.jpg"},
      {"/p/photo.jpg", "image_jpeg", image("", {}, 80), "/p/photo_q80.jpg"},
      {"/p/photo.jpg", "image_jpeg", image("", {}, 250), "/p/photo_q100.jpg"},
      {"/p/photo.JPEG", "image_tiff", {}, "/p/photo.tiff"},
      {"/p/a.b.png", "image_heic", {}, "/p/a.b.heic"},
      {"/p/name.", "image_tiff", {}, "/p/name.tiff"},
      {"/p/noext", "image_tiff", {}, "/p/noext.tiff"},
      {"photo.png", "image_tiff", {}, "photo.tiff"},
      // A profile is named only where the action uses one.
      {"/p/photo.png", "image_png", image("", "/p/ROMM RGB.icc"), "/p/photo.png"},
      {"/p/photo.png", "image_png", image("convert"), "/p/photo.png"},
      {"/p/photo.png", "image_png", image("convert", ""), "/p/photo.png"},
      {"/p/photo.png", "image_jpeg", image("assign"), "/p/photo_q95.jpg"},
      {"/p/photo.png", "image_png", image("convert", p3), "/p/photo_DisplayP3.png"},
      {"/p/photo.png", "image_jpeg", image("assign", "/p/ROMM RGB.icc", 90), "/p/photo_ProPhotoROMM_q90.jpg"},
      {"/p/photo.png", "image_png", image("Strip", p3), "/p/photo.png"},
      {"/p/photo.png", "image_png", image("strip", p3), "/p/photo_stripped.png"},
      {"/p/photo.png", "image_heic", image("strip"), "/p/photo_stripped.heic"},
      {"/p/photo.png", "image_jpeg", image("strip", {}, 70), "/p/photo_stripped_q70.jpg"},
  };
  for (const ImageNameCase& c : cases) {
    SCOPED_TRACE(c.source + " " + c.preset);
    const Preset preset = find_preset(c.preset).value();
    // Both functions get the same row, so the general prediction and the image job's own naming
    // can't part ways. The video options and the frame rate are only there to fill the parameters.
    EXPECT_EQ(predict_output_path(c.source, preset, {}, "25", c.options), c.expected);
    EXPECT_EQ(image_output_path(c.source, preset, c.options), c.expected);
  }
}

// The req text goes in as it stands, without being parsed or escaped. That lets a test send a
// request with a missing field or a wrong type, which a typed builder would not allow.
std::string predict_line(int id, const std::string& req) {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":"predict_output","args":{"req":)" + req + "}}";
}

TEST(PredictOutputCommand, AnswersThroughTheBridge) {
  // The id in each line pairs an answer with its request, so the checks below don't depend on the
  // order in which answers come back.
  const std::vector<json> lines = run_bridge({
      predict_line(1, R"({"path":"/v/clip.mov","preset_id":"video_h264_mp4","video_options":null})"),
      predict_line(2, R"({"path":"/v/clip.mov","preset_id":"video_h264_mp4","video_options":{}})"),
      predict_line(3, R"({"path":"/v/clip.mov","preset_id":"Video_h264_mp4"})"),
      predict_line(4, R"({"path":"/v/clip.mov","preset_id":"video_h264_mp4","video_options":{"crf":28},"x":1})"),
      predict_line(5, R"({"path":"/f/shot01","preset_id":"png_prores_hq","framerate":null})"),
      predict_line(6, R"({"preset_id":"video_h264_mp4"})"),
      predict_line(7, R"({"path":"/v/clip.mov","preset_id":"video_h264_mp4","video_options":{"crf":"18"}})"),
      predict_line(8, R"({"path":"/p/photo.png","preset_id":"image_jpeg","image_options":{"icc_mode":"convert",)"
                      R"("icc_profile":"/icc/Display P3.icc","intent":"relative","jpeg_quality":80}})"),
      predict_line(9, R"({"path":"/p/photo.png","preset_id":"image_tiff","image_options":null})"),
      predict_line(10, R"({"path":"/p/photo.png","preset_id":"image_png","image_options":{"icc_mode":"strip"}})"),
  });
  EXPECT_EQ(answer_for(lines, 1)["ok"], "/v/clip_h264_crf20.mp4");
  // An empty options object means the same as null: every field takes its default, hence crf 20
  // again.
  EXPECT_EQ(answer_for(lines, 2)["ok"], "/v/clip_h264_crf20.mp4");
  // An unknown preset is not an error but an empty path. Ids are matched by exact case, so the
  // capital V is enough to miss.
  EXPECT_EQ(answer_for(lines, 3)["ok"], "");
  // The unknown field "x" in this request is ignored.
  EXPECT_EQ(answer_for(lines, 4)["ok"], "/v/clip_h264_crf28.mp4");
  EXPECT_EQ(answer_for(lines, 5)["ok"], "/f/shot01/shot01.mov");
  // Unlike an unknown preset, a request of the wrong shape is an error, and its text names the
  // argument, the command and the field or type at fault.
  EXPECT_EQ(answer_for(lines, 6)["err"],
            "invalid args `req` for command `predict_output`: missing field `path`");
  EXPECT_EQ(answer_for(lines, 7)["err"],
            "invalid args `req` for command `predict_output`: invalid type: string \"18\", expected u32");
  EXPECT_EQ(answer_for(lines, 8)["ok"], "/p/photo_DisplayP3_q80.jpg");
  EXPECT_EQ(answer_for(lines, 9)["ok"], "/p/photo.tiff");
  EXPECT_EQ(answer_for(lines, 10)["ok"], "/p/photo_stripped.png");
}

// As in predict_line, reqs is pasted in raw, so the fourth request below can pass a single object
// where a list belongs.
std::string predict_many_line(int id, const std::string& reqs) {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":"predict_outputs","args":{"reqs":)" + reqs + "}}";
}

TEST(PredictOutputsCommand, AnswersEveryRequestInOrderAsPredictOutputWould) {
  const std::vector<json> lines = run_bridge({
      predict_many_line(1, R"([{"path":"/v/clip.mov","preset_id":"video_h264_mp4","video_options":{"crf":28}},)"
                           R"({"path":"/p/photo.png","preset_id":"image_png","image_options":{"icc_mode":"strip"}},)"
                           R"({"path":"/v/clip.mov","preset_id":"no_such_preset"},)"
                           R"({"path":"/f/shot01","preset_id":"png_prores_hq","framerate":"24"}])"),
      predict_many_line(2, "[]"),
      predict_many_line(3, R"([{"path":"/v/clip.mov","preset_id":"video_h264_mp4"},{"preset_id":"image_png"}])"),
      predict_many_line(4, R"({"path":"/v/clip.mov","preset_id":"video_h264_mp4"})"),
  });
  // The unknown preset keeps its place as an empty string, so the answer at index i belongs to the
  // request at index i.
  EXPECT_EQ(answer_for(lines, 1)["ok"],
            json({"/v/clip_h264_crf28.mp4", "/p/photo_stripped.png", "", "/f/shot01/shot01.mov"}));
  EXPECT_EQ(answer_for(lines, 2)["ok"], json::array());
  // One malformed request refuses the call: the page never sends one, so a partial answer would hide a fault.
  EXPECT_TRUE(answer_for(lines, 3).contains("err")) << answer_for(lines, 3);
  // A lone request is not taken as a list of one.
  EXPECT_TRUE(answer_for(lines, 4).contains("err")) << answer_for(lines, 4);
}

}  // namespace
}  // namespace klarvo
