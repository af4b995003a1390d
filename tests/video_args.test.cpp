// The ffmpeg arguments and name suffix of every video preset, and how the page's options are read.
#include <gtest/gtest.h>

#include "jobs/video_args.h"

namespace klarvo {
namespace {

using Args = std::vector<std::string>;

// The order matters to the cases below: index 3 is the CRF value, and the last four entries are
// the sound arguments. Cases that put colour tags before the sound cut the list at end() - 4,
// which leaves twelve entries. Keep both in step when changing it.
const Args kH264Default = {"-c:v", "libx264", "-crf", "20", "-preset", "medium", "-profile:v", "main", "-pix_fmt",
                           "yuv420p", "-movflags", "+faststart", "-c:a", "aac", "-b:a", "192k"};
const Args kProresHq = {"-c:v", "prores_ks", "-profile:v", "3", "-vendor", "apl0", "-pix_fmt", "yuv422p10le",
                        "-c:a", "pcm_s16le"};

// Takes the value unchecked, so the id has to be that of an existing preset.
Preset preset(const std::string& id) { return find_preset(id).value(); }

// An enabled override with no names set; each case fills in the names it wants to see as tags.
ColorOverride color(bool metadata_only, bool rescale_pixels) {
  ColorOverride c;
  c.enabled = true;
  c.metadata_only = metadata_only;
  c.rescale_pixels = rescale_pixels;
  return c;
}

VideoOptions with_color(ColorOverride c) {
  VideoOptions o;
  o.color = std::move(c);
  return o;
}

// The transfer is given twice, as a name for ffmpeg's flag and as a number for the H.264 bitstream
// filter. The two must mean the same curve: "iec61966-2-1" goes with 13 and "bt709" with 1.
Args qt_args(const std::string& trc, const std::string& code) {
  return {"-c", "copy", "-color_trc", trc, "-color_primaries", "bt709", "-colorspace", "bt709", "-movflags",
          "+faststart+write_colr", "-bsf:v",
          "h264_metadata=video_full_range_flag=0:colour_primaries=1:transfer_characteristics=" + code +
              ":matrix_coefficients=1"};
}

TEST(ColorFlagArgs, FlagsInFixedOrderOnlyWhenEnabled) {
  ColorOverride c;
  c.primaries = "bt2020";
  c.transfer = "smpte2084";
  c.matrix = "bt2020nc";
  c.range = "";
  EXPECT_EQ(color_flag_args(c), Args{});  // disabled: names are ignored
  c.enabled = true;
  // An empty range is still a value and yields its flag with an empty argument. Only an unset name
  // leaves its flag out, as the resets below show.
  EXPECT_EQ(color_flag_args(c), (Args{"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace",
                                      "bt2020nc", "-color_range", ""}));
  c.primaries.reset();
  c.range.reset();
  EXPECT_EQ(color_flag_args(c), (Args{"-color_trc", "smpte2084", "-colorspace", "bt2020nc"}));
}

// One call of build_video_args with everything it should return. The name goes into the failure
// trace only.
struct BuildCase {
  const char* name;
  std::string preset;
  VideoOptions options;
  Args args;
  std::string suffix;
};

std::vector<BuildCase> build_cases() {
  std::vector<BuildCase> cases;
  cases.push_back({"h264_defaults", "video_h264_mp4", {}, kH264Default, "_h264_crf20"});
  {
    // Both filters share one -vf, halving first and range second, since they belong to a single
    // chain. Halving as trunc(iw/4)*2 keeps sizes even: 160 gives 80, and so does 162, where plain
    // halving would give 81. The tags follow the video arguments, then the grain tuning, and -an
    // takes the place of the sound arguments.
    VideoOptions o;
    o.crf = 23;
    o.scale_half = true;
    o.preserve_grain = true;
    o.include_audio = false;
    o.color = color(false, true);
    o.color.primaries = "bt709";
    o.color.range = "tv";
    cases.push_back({"h264_everything", "video_h264_mp4", o,
                     {"-vf", "scale=trunc(iw/4)*2:trunc(ih/4)*2,scale=in_range=auto:out_range=limited", "-c:v",
                      "libx264", "-crf", "23", "-preset", "medium", "-profile:v", "main", "-pix_fmt", "yuv420p",
                      "-movflags", "+faststart", "-color_primaries", "bt709", "-color_range", "tv", "-tune", "grain",
                      "-an"},
                     "_h264_crf23_50_grain_noaudio_colortagged"});
  }
  {
    VideoOptions o = with_color(color(false, false));
    o.color.transfer = "bt709";
    Args args = kProresHq;
    // For ProRes the tags go after the whole recipe, sound included, unlike the MP4 preset, where
    // they come before the sound.
    args.insert(args.end(), {"-color_trc", "bt709"});
    cases.push_back({"prores_tagged", "video_prores_hq", o, args, "_proresHQ_colortagged"});
  }
  // In retag mode the preset no longer matters, not even one that extracts sound: the streams are
  // copied, and the CRF and the halving set below leave no trace in arguments or suffix.
  for (const std::string id : {"video_h264_mp4", "video_prores_proxy", "video_qt_color_fix", "video_extract_wav",
                               "video_extract_mp3"}) {
    VideoOptions o = with_color(color(true, false));
    o.color.transfer = "bt709";
    o.crf = 30;
    o.scale_half = true;
    cases.push_back({"retag", id, o, {"-c", "copy", "-color_trc", "bt709"}, "_retagged"});
  }
  // With no names there is nothing to tag, but the mode still decides: a plain copy with the retag
  // suffix.
  cases.push_back({"retag_no_names", "video_h264_mp4", with_color(color(true, false)), {"-c", "copy"}, "_retagged"});
  {
    // Rescaling is not a retag even with metadata_only: it re-encodes with the filter and the tags.
    VideoOptions o = with_color(color(true, true));
    o.color.range = "pc";
    // "pc" becomes "full" in the filter but stays "pc" in the tag; "tv" becomes "limited" in the
    // same way.
    Args args = {"-vf", "scale=in_range=auto:out_range=full"};
    Args encode(kH264Default.begin(), kH264Default.end() - 4);
    args.insert(args.end(), encode.begin(), encode.end());
    args.insert(args.end(), {"-color_range", "pc", "-c:a", "aac", "-b:a", "192k"});
    cases.push_back({"rescale_pc", "video_h264_mp4", o, args, "_h264_crf20_colortagged"});
  }
  {
    VideoOptions o = with_color(color(false, true));
    o.color.range = "limited";  // not a rescale target: a tag only
    Args args(kH264Default.begin(), kH264Default.end() - 4);
    // Rescaling is asked for, yet no -vf is expected, and the tag carries the name just as it was
    // given.
    args.insert(args.end(), {"-color_range", "limited", "-c:a", "aac", "-b:a", "192k"});
    cases.push_back({"range_other_than_tv_pc", "video_h264_mp4", o, args, "_h264_crf20_colortagged"});
  }
  {
    VideoOptions o;
    o.color.primaries = "bt2020";  // disabled override: no tags, no suffix
    o.crf = 0;
    Args args = kH264Default;
    // Zero is a CRF like any other and must not be taken for "not given", which would bring back
    // 20.
    args[3] = "0";
    cases.push_back({"crf0_disabled_override", "video_h264_mp4", o, args, "_h264_crf0"});
  }
  {
    VideoOptions o;
    o.scale_half = true;
    o.crf = 40;
    o.color = color(false, true);
    o.color.range = "tv";
    // This preset's arguments are fixed: halving, CRF, rescaling and the "tv" range add nothing,
    // and the suffix gets no "_colortagged".
    cases.push_back({"qt_fix_ignores_options", "video_qt_color_fix", o, qt_args("iec61966-2-1", "13"), "_qtgamma"});
  }
  cases.push_back({"qt_restore", "video_qt_color_restore", {}, qt_args("bt709", "1"), "_bt709"});
  // Expected arguments come from the preset itself, so this case and the next check that they pass
  // through unchanged, not what they are.
  cases.push_back({"prores_proxy", "video_prores_proxy", {}, preset("video_prores_proxy").args, "_proxy"});
  cases.push_back({"prores_lt", "video_prores_lt", {}, preset("video_prores_lt").args, "_proresLT"});
  // Without a suffix the output differs from its source by extension alone.
  cases.push_back({"wav", "video_extract_wav", {}, {"-vn", "-c:a", "pcm_s16le"}, ""});
  {
    VideoOptions o = with_color(color(false, false));
    o.color.matrix = "bt709";
    o.include_audio = false;  // no effect outside the MP4 preset
    cases.push_back({"mp3_tagged", "video_extract_mp3", o,
                     {"-vn", "-c:a", "libmp3lame", "-q:a", "2", "-colorspace", "bt709"}, "_colortagged"});
  }
  return cases;
}

TEST(BuildVideoArgs, ModesAndSuffixes) {
  for (const BuildCase& c : build_cases()) {
    // Several cases share the name "retag", so the preset is needed to tell which one failed.
    SCOPED_TRACE(std::string(c.name) + " " + c.preset);
    const VideoArgs built = build_video_args(preset(c.preset), c.options);
    EXPECT_EQ(built.args, c.args);
    EXPECT_EQ(built.suffix, c.suffix);
  }
}

TEST(BuildVideoArgs, RetagModeNeedsEnabledMetadataOnlyWithoutRescale) {
  EXPECT_FALSE(is_retag_mode({}));
  EXPECT_TRUE(is_retag_mode(with_color(color(true, false))));
  // Rescaling changes the pixels, which a stream copy cannot do, so it wins over metadata_only.
  EXPECT_FALSE(is_retag_mode(with_color(color(true, true))));
  EXPECT_FALSE(is_retag_mode(with_color(color(false, false))));
}

// H.264 takes even sizes only: a full-size encode of an odd-sized source is cropped first; the
// half-size one already rounds down, and other recipes do not care.
TEST(BuildVideoArgs, OddSizedSourceCroppedToEvenForFullSizeH264) {
  // For a width of 161 the crop gives trunc(80.5)*2 = 160; an even size comes out unchanged. The
  // filter goes in front of the default arguments.
  Args cropped = {"-vf", "crop=trunc(iw/2)*2:trunc(ih/2)*2:0:0"};
  cropped.insert(cropped.end(), kH264Default.begin(), kH264Default.end());
  VideoOptions half;
  half.scale_half = true;
  // The third argument says that the source has an odd side. It adds the crop here, but changes
  // nothing for the halved encode or for ProRes below.
  EXPECT_EQ(build_video_args(preset("video_h264_mp4"), {}, true).args, cropped);
  EXPECT_EQ(build_video_args(preset("video_h264_mp4"), {}, true).suffix, "_h264_crf20");
  EXPECT_EQ(build_video_args(preset("video_h264_mp4"), half, true).args,
            build_video_args(preset("video_h264_mp4"), half).args);
  EXPECT_EQ(build_video_args(preset("video_prores_hq"), {}, true).args, kProresHq);
}

// ---- reading the page's options ----

Result<VideoOptions> read(const std::string& text) {
  const Result<JsonInput> parsed = parse_json_input(text);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that has a result.
  EXPECT_TRUE(parsed.ok()) << text;
  return read_value<VideoOptions>(JsonView(parsed.value()));
}

TEST(VideoOptionsRecord, MissingKeysTakeDefaults) {
  // Null counts as missing, for a number as well as for the whole colour record, and the unknown
  // key "x" is passed over.
  for (const std::string text : {R"({})", R"({"color":null,"crf":null,"x":1})", R"({"color":{}})"}) {
    const Result<VideoOptions> o = read(text);
    ASSERT_TRUE(o.ok()) << text << ": " << o.error();
    EXPECT_EQ(o.value().crf, 20u);
    EXPECT_FALSE(o.value().scale_half);
    EXPECT_TRUE(o.value().include_audio);
    EXPECT_FALSE(o.value().preserve_grain);
    EXPECT_FALSE(o.value().color.enabled);
    // This default decides the mode: a page that sends just "enabled" and some names gets a retag,
    // and has to send false to have the video encoded again.
    EXPECT_TRUE(o.value().color.metadata_only);
    EXPECT_FALSE(o.value().color.rescale_pixels);
    EXPECT_FALSE(o.value().color.primaries || o.value().color.transfer || o.value().color.matrix ||
                 o.value().color.range);
  }
}

TEST(VideoOptionsRecord, ReadsEveryField) {
  const Result<VideoOptions> o = read(
      R"({"crf":18,"scale_half":true,"include_audio":false,"preserve_grain":true,"color":{"enabled":true,
          "primaries":"bt2020","transfer":null,"matrix":"bt2020nc","range":"pc","rescale_pixels":true,
          "metadata_only":false}})");
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o.value().crf, 18u);
  EXPECT_TRUE(o.value().scale_half);
  EXPECT_FALSE(o.value().include_audio);
  EXPECT_TRUE(o.value().preserve_grain);
  const ColorOverride& c = o.value().color;
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.primaries, "bt2020");
  // A null name reads as unset, so no flag is made for it, whereas an empty string would make one.
  EXPECT_FALSE(c.transfer);
  EXPECT_EQ(c.matrix, "bt2020nc");
  EXPECT_EQ(c.range, "pc");
  EXPECT_TRUE(c.rescale_pixels);
  EXPECT_FALSE(c.metadata_only);
}

TEST(VideoOptionsRecord, WrongTypesAndRepeatsAreUnreadable) {
  // The whole message is compared. Inside "color" it names the field alone, without the path to
  // it, as for "enabled" and "range" here.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"crf":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"crf":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"scale_half":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"crf":18,"crf":19})", "duplicate field `crf`"},
      {R"({"color":{"enabled":true,"enabled":false}})", "duplicate field `enabled`"},
      {R"({"color":{"range":5}})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& [text, why] : cases) {
    const Result<VideoOptions> o = read(text);
    ASSERT_FALSE(o.ok()) << text;
    EXPECT_EQ(o.error(), why) << text;
  }
}

}  // namespace
}  // namespace klarvo
