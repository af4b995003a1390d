/*
 * Pins the preset table that all_presets() returns: its order, its JSON form and the recipe of its
 * rows. Expectations pass through write_value and dump_json in one direction and read_value in the
 * other, so a change to the serialised shape shows up here too. Single rows are looked up by id
 * with find_preset, which gives an empty optional for an unknown id.
 */
#include <gtest/gtest.h>

#include "presets.h"

namespace klarvo {
namespace {

TEST(Presets, TheTableInOrderWithKindsAsObjects) {
  const std::vector<Preset> presets = all_presets();
  // Ends the test on a wrong size, because the loop below indexes ids, which has exactly 14
  // entries.
  ASSERT_EQ(presets.size(), 14u);
  const char* ids[] = {"video_h264_mp4",   "video_prores_proxy", "video_prores_lt",        "video_prores_hq",
                       "video_qt_color_fix", "video_qt_color_restore", "video_extract_wav", "video_extract_mp3",
                       "png_mp4_crf20",    "png_prores_hq",      "image_png",              "image_jpeg",
                       "image_tiff",       "image_heic"};
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].id, ids[i]);
    const json kind = write_value(presets[i])["kind"];
    // The kind follows from the position: rows 0 to 7 are video, 8 and 9 png_sequence, 10 to 13
    // image. One more video row moves both bounds.
    const char* expected = i < 8 ? "video" : i < 10 ? "png_sequence" : "image";
    EXPECT_EQ(kind, json({{"kind", expected}})) << ids[i];
  }
}

TEST(Presets, RowsThatDifferFromTheirNeighbours) {
  // Compares the whole text, so key order and the empty args and out_suffix count as well; the
  // recipe is not part of it.
  EXPECT_EQ(dump_json(write_value(all_presets().front())),
            R"j({"id":"video_h264_mp4","name":"Video → MP4 (h264)","kind":{"kind":"video"},"args":[],"out_ext":"mp4","out_suffix":""})j");
  EXPECT_EQ(find_preset("video_prores_proxy")->out_suffix, "_proxy");
  EXPECT_EQ(find_preset("video_prores_lt")->args[3], "1");
  EXPECT_EQ(find_preset("video_prores_hq")->args,
            (std::vector<std::string>{"-c:v", "prores_ks", "-profile:v", "3", "-vendor", "apl0", "-pix_fmt",
                                      "yuv422p10le", "-c:a", "pcm_s16le"}));
  EXPECT_EQ(find_preset("png_prores_hq")->args.size(), 8u);
  EXPECT_EQ(find_preset("png_prores_hq")->out_suffix, "");
  EXPECT_EQ(find_preset("image_jpeg")->out_ext, "jpg");
  EXPECT_EQ(find_preset("video_qt_color_restore")->name, "Video → Återställ gamma-hack (bt709-transfer, lossless)");
  EXPECT_EQ(find_preset("video_qt_color_fix")->out_ext, "mp4");
}

TEST(Presets, EachRowNamesItsRecipe) {
  const std::vector<std::pair<std::string, Recipe>> special = {
      {"video_h264_mp4", Recipe::kH264},
      {"video_qt_color_fix", Recipe::kQuickTimeFix},
      {"video_qt_color_restore", Recipe::kQuickTimeRestore},
  };
  for (const Preset& preset : all_presets()) {
    // A row missing from special must carry kFixedArgs, so a new row with another recipe fails
    // until it is listed there.
    Recipe expected = Recipe::kFixedArgs;
    for (const auto& [id, recipe] : special) {
      if (preset.id == id) expected = recipe;
    }
    EXPECT_EQ(preset.recipe, expected) << preset.id;
  }
}

TEST(Presets, LookupIsExact) {
  EXPECT_TRUE(find_preset("image_heic").has_value());
  // Wrong case, a trailing space, the empty id and a mere prefix of image_png must all miss.
  for (const char* id : {"IMAGE_HEIC", "image_heic ", "", "image"}) EXPECT_FALSE(find_preset(id).has_value()) << id;
}

TEST(Presets, KindReadsBackFromItsObjectForm) {
  auto kind = read_value<PresetKind>(JsonView(json::parse(R"({"kind":"png_sequence"})")));
  ASSERT_TRUE(kind.ok());
  EXPECT_EQ(kind.value(), PresetKind::kPngSequence);
  EXPECT_FALSE(read_value<PresetKind>(JsonView(json("video"))).ok());
}

}  // namespace
}  // namespace klarvo
